#pragma once
// The text structures replay-bench times on a recording: the chunk zipper
// (twice: the deliverables' path and the checked rules a tool calls) and the
// structures registered with add_benchmark_structure (the baselines of bench/
// among them), by the names the benchmark's tables use. Every one replays the
// recording's table as its data-set unit would hold it (bench/unit_table.hpp),
// through the loop of its whole-process program. The gap buffers are the
// floors the benchmark's ratios are taken against.

#include <array>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <chunkreplay/bench/baseline_replay.hpp>
#include <chunkreplay/bench/document_edit.hpp>
#include <chunkreplay/bench/text_structure.hpp>
#include <chunkreplay/bench/unit_table.hpp>
#include <chunkreplay/buffer/inserted_text.hpp>
#include <chunkreplay/trace/edit.hpp>

namespace chunkreplay::bench {

// The versions one replay held: the document after every K-th edit, oldest
// first, each a value of the structure that stays as it was.
class HeldVersions {
public:
    HeldVersions() = default;
    HeldVersions(const HeldVersions&) = delete;
    HeldVersions& operator=(const HeldVersions&) = delete;
    virtual ~HeldVersions() = default;

    [[nodiscard]] virtual std::size_t count() const noexcept = 0;
    // One held version's whole text, read back from the structure.
    [[nodiscard]] virtual std::string text(std::size_t index) const = 0;
};

// A replay that held its versions: the time of the edits and of the copies
// that keep them, in ns, and the versions, alive until the caller drops them.
struct HistoryReplay {
    double nanoseconds = 0;
    std::unique_ptr<HeldVersions> versions;
};

// A structure without a copy constructor cannot hold a version of itself.
class NotCopyable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One structure's replays of the table it was made for, whatever its
// document type.
class Replayer {
public:
    Replayer() = default;
    Replayer(const Replayer&) = delete;
    Replayer& operator=(const Replayer&) = delete;
    virtual ~Replayer() = default;

    // Replays into a fresh document; the time of the edits alone, in ns.
    virtual double timedReplay() = 0;
    // Replays into a fresh document; its final text when that is not `expected`.
    [[nodiscard]] virtual std::optional<std::string> mismatch(std::string_view expected) = 0;
    // Replays into a fresh document and keeps a copy of it after every
    // `every`-th edit (none when 0) until the end. Throws NotCopyable.
    [[nodiscard]] virtual HistoryReplay historyReplay(std::size_t every) = 0;
};

// Whether the version after edit `done` (counted from 1) is held.
[[nodiscard]] constexpr bool heldAfter(std::size_t done, std::size_t every) noexcept {
    return every != 0 && done % every == 0;
}

// A structure by its name, and its replayer for a recording's table, which
// outlives the replayer.
struct StructureEntry {
    std::string_view name;
    std::unique_ptr<Replayer> (*replayer)(const UnitTable& table);
};

// The chunk zipper as the replay programs run it (the row `chunk`).
[[nodiscard]] const StructureEntry& chunkStructure() noexcept;
// The chunk zipper under the checked rules, one call per edit, as a tool
// that replays at run time runs it (the row `chunk-checked`).
[[nodiscard]] const StructureEntry& chunkCheckedStructure() noexcept;

// The structures this program was built with beside the chunk zipper, in the
// order they were registered: defined in the source CMake writes for it.
[[nodiscard]] std::span<const StructureEntry> registeredStructures() noexcept;

// The floors, in the order of the ratios taken against them.
inline constexpr std::array<std::string_view, 2> kFloors{"gap", "gap-careful"};

// The loop of the structures' whole-process programs over records of
// `table`, each text read from the table's pool.
template <class Document>
void replayRecords(Document& document, std::span<const Edit> records, const UnitTable& table, std::size_t& length) {
    applyRecords(
        document, records, [&table](const Edit& edit) -> const ChunkHeader& { return table.textOf(edit); }, length);
}

// A mutable structure of text_structure.hpp, fed the same table from the
// same memory as every other, through the loop of its whole-process program.
template <TextStructure Structure>
class StructureReplayer final : public Replayer {
public:
    explicit StructureReplayer(const UnitTable& table) : table_(&table) {}

    double timedReplay() override;

    std::optional<std::string> mismatch(std::string_view expected) override {
        Structure document;
        replay(document);
        std::string text = document.text();
        if (text == expected) {
            return std::nullopt;
        }
        return text;
    }

    HistoryReplay historyReplay(std::size_t every) override;

private:
    void replay(Structure& document) const {
        EditorOf<Structure> editor(document);
        std::size_t length = 0;
        replayRecords(editor, table_->records(), *table_, length);
    }

    const UnitTable* table_;
};

// Only the edits are timed: not building or tearing down the document.
template <TextStructure Structure>
double StructureReplayer<Structure>::timedReplay() {
    using Clock = std::chrono::steady_clock;
    Structure document;
    const auto start = Clock::now();
    replay(document);
    const auto stop = Clock::now();
    return std::chrono::duration<double, std::nano>(stop - start).count();
}

template <class Structure>
class StructureVersions final : public HeldVersions {
public:
    std::vector<Structure> versions;

    [[nodiscard]] std::size_t count() const noexcept override { return versions.size(); }
    [[nodiscard]] std::string text(std::size_t index) const override { return versions[index].text(); }
};

// The copies are timed with the edits: they are what keeping a history costs.
// An Editor may keep state of its own until it goes, so each copy is taken
// with none open, and the next edits get a new one.
template <TextStructure Structure>
HistoryReplay StructureReplayer<Structure>::historyReplay(std::size_t every) {
    if constexpr (!std::copy_constructible<Structure>) {
        static_cast<void>(every);
        throw NotCopyable("a structure keeps a history as copies of itself: it needs a copy constructor");
    } else {
        using Clock = std::chrono::steady_clock;
        auto held = std::make_unique<StructureVersions<Structure>>();
        const std::span<const Edit> records = table_->records();
        const std::size_t edits = records.size();
        held->versions.reserve(every == 0 ? 0 : edits / every);
        Structure document;
        const auto start = Clock::now();
        std::size_t done = 0;
        std::size_t length = 0;
        while (done < edits) {
            // Up to the next version held, or to the end.
            const std::size_t stop = every == 0 || edits - done < every ? edits : done + every;
            {
                EditorOf<Structure> editor(document);
                replayRecords(editor, records.subspan(done, stop - done), *table_, length);
                done = stop;
            }
            if (heldAfter(done, every)) {
                held->versions.push_back(document);
            }
        }
        const auto end = Clock::now();
        return {std::chrono::duration<double, std::nano>(end - start).count(), std::move(held)};
    }
}

// The entry of a registered structure; NAME as the tables show it.
template <TextStructure Structure>
[[nodiscard]] constexpr StructureEntry structureOf(std::string_view name) noexcept {
    return {name, [](const UnitTable& table) -> std::unique_ptr<Replayer> {
                return std::make_unique<StructureReplayer<Structure>>(table);
            }};
}

}  // namespace chunkreplay::bench
