#pragma once
// The text structures replay-bench times on a recording: the chunk zipper and
// the structures registered with add_benchmark_structure (the baselines of
// bench/ among them), by the names the benchmark's tables use. The gap
// buffers are the floors the benchmark's ratios are taken against.

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <chunkreplay/bench/document_edit.hpp>
#include <chunkreplay/bench/text_structure.hpp>
#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/tools/text_chunks.hpp>

namespace chunkreplay::bench {

// One structure's replays, whatever its document type.
class Replayer {
public:
    Replayer() = default;
    Replayer(const Replayer&) = delete;
    Replayer& operator=(const Replayer&) = delete;
    virtual ~Replayer() = default;

    // Replays into a fresh document; the time of the edits alone, in ns.
    virtual double timedReplay(const Recording& recording) = 0;
    // Replays into a fresh document; its final text when that is not `expected`.
    [[nodiscard]] virtual std::optional<std::string> mismatch(const Recording& recording,
                                                              std::string_view expected) = 0;
};

// A structure by its name, and its replayer for the texts of a recording.
struct StructureEntry {
    std::string_view name;
    std::unique_ptr<Replayer> (*replayer)(const TextChunks& texts);
};

// The chunk zipper as the replay programs run it.
[[nodiscard]] const StructureEntry& chunkStructure() noexcept;

// The structures this program was built with beside the chunk zipper, in the
// order they were registered: defined in the source CMake writes for it.
[[nodiscard]] std::span<const StructureEntry> registeredStructures() noexcept;

// The floors, in the order of the ratios taken against them.
inline constexpr std::array<std::string_view, 2> kFloors{"gap", "gap-careful"};

// A mutable structure of text_structure.hpp, fed the same edits from the same
// memory as every other, each clipped by document_edit.hpp.
template <TextStructure Structure>
class StructureReplayer final : public Replayer {
public:
    double timedReplay(const Recording& recording) override;

    std::optional<std::string> mismatch(const Recording& recording, std::string_view expected) override {
        Structure document;
        replay(document, recording);
        std::string text = document.text();
        if (text == expected) {
            return std::nullopt;
        }
        return text;
    }

    static void replay(Structure& document, const Recording& recording) {
        EditorOf<Structure> editor(document);
        for (const RecordedEdit& edit : recording.edits) {
            applyEditTo(editor, edit.position, edit.deleteCount, recording.textOf(edit));
        }
    }
};

// Only the edits are timed: not building or tearing down the document.
template <TextStructure Structure>
double StructureReplayer<Structure>::timedReplay(const Recording& recording) {
    using Clock = std::chrono::steady_clock;
    Structure document;
    const auto start = Clock::now();
    replay(document, recording);
    const auto stop = Clock::now();
    return std::chrono::duration<double, std::nano>(stop - start).count();
}

// The entry of a registered structure; NAME as the tables show it.
template <TextStructure Structure>
[[nodiscard]] constexpr StructureEntry structureOf(std::string_view name) noexcept {
    return {name, [](const TextChunks&) -> std::unique_ptr<Replayer> {
                return std::make_unique<StructureReplayer<Structure>>();
            }};
}

}  // namespace chunkreplay::bench
