#include <chunkreplay/bench/structure_timing.hpp>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/check/buffer_text.hpp>
#include <chunkreplay/recording/printable.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include <chunkreplay/check/plain_document.hpp>
#include <chunkreplay/tools/text_chunks.hpp>

namespace chunkreplay::bench {
namespace {

// The chunk zipper as the replay programs run it: in place, with the texts
// as constant chunks.
class ChunkDocument {
public:
    explicit ChunkDocument(const TextChunks& texts) : texts_(&texts) {}

    void replay(const Recording& recording) {
        for (const RecordedEdit& edit : recording.edits) {
            inplace::applyEdit(buffer_, edit.position, edit.deleteCount, (*texts_)[edit.text]);
        }
    }
    // As replay, keeping the buffer's value after every `every`-th edit.
    // A value held shares the chunks it has with the one edited on, so
    // those chunks are no longer the buffer's alone to reuse in place.
    void replayHolding(const Recording& recording, std::size_t every, std::vector<ChunkBuffer>& held) {
        std::size_t done = 0;
        for (const RecordedEdit& edit : recording.edits) {
            inplace::applyEdit(buffer_, edit.position, edit.deleteCount, (*texts_)[edit.text]);
            if (heldAfter(++done, every)) {
                held.push_back(buffer_);
            }
        }
    }
    [[nodiscard]] bool holds(std::string_view text) const { return holdsText(buffer_, text); }
    [[nodiscard]] std::string text() const { return textOf(buffer_); }

private:
    const TextChunks* texts_;
    ChunkBuffer buffer_ = emptyBuffer();
};

class ChunkReplayer final : public Replayer {
public:
    explicit ChunkReplayer(const TextChunks& texts) : texts_(&texts) {}

    double timedReplay(const Recording& recording) override {
        using Clock = std::chrono::steady_clock;
        ChunkDocument document(*texts_);
        const auto start = Clock::now();
        document.replay(recording);
        const auto stop = Clock::now();
        return std::chrono::duration<double, std::nano>(stop - start).count();
    }

    std::optional<std::string> mismatch(const Recording& recording, std::string_view expected) override {
        ChunkDocument document(*texts_);
        document.replay(recording);
        if (document.holds(expected)) {
            return std::nullopt;
        }
        return document.text();
    }

    HistoryReplay historyReplay(const Recording& recording, std::size_t every) override {
        using Clock = std::chrono::steady_clock;
        auto held = std::make_unique<ChunkVersions>();
        held->versions.reserve(every == 0 ? 0 : recording.edits.size() / every);
        ChunkDocument document(*texts_);
        const auto start = Clock::now();
        document.replayHolding(recording, every, held->versions);
        const auto stop = Clock::now();
        return {std::chrono::duration<double, std::nano>(stop - start).count(), std::move(held)};
    }

private:
    class ChunkVersions final : public HeldVersions {
    public:
        std::vector<ChunkBuffer> versions;

        [[nodiscard]] std::size_t count() const noexcept override { return versions.size(); }
        [[nodiscard]] std::string text(std::size_t index) const override { return textOf(versions[index]); }
    };

    const TextChunks* texts_;
};

// Where the replayed text first differs from the one expected, and both lengths.
std::string difference(std::string_view replayed, std::string_view expected, std::string_view expectedName) {
    const auto [at, unused] = std::mismatch(replayed.begin(), replayed.end(), expected.begin(), expected.end());
    static_cast<void>(unused);
    return "at byte " + std::to_string(at - replayed.begin()) + " (" + std::to_string(replayed.size()) + " bytes, " +
           std::string(expectedName) + " " + std::to_string(expected.size()) + ")";
}

std::string plainReplay(const Recording& recording) {
    PlainDocument plain;
    for (const RecordedEdit& edit : recording.edits) {
        plain.apply(edit.position, edit.deleteCount, recording.textOf(edit));
    }
    return std::string(plain.text());
}

// A value in [0, bound), bound >= 1: values from the largest multiple of bound
// that fits in 64 bits on are drawn again, so that every result is as likely.
std::uint64_t drawBelow(std::mt19937_64& random, std::uint64_t bound) {
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t limit = kLargest - kLargest % bound;
    std::uint64_t value = random();
    while (value >= limit) {
        value = random();
    }
    return value % bound;
}

}  // namespace

const StructureEntry& chunkStructure() noexcept {
    static constexpr StructureEntry chunk{"chunk", [](const TextChunks& texts) -> std::unique_ptr<Replayer> {
                                              return std::make_unique<ChunkReplayer>(texts);
                                          }};
    return chunk;
}

void shuffleOrder(std::vector<std::size_t>& order, std::mt19937_64& random) {
    for (std::size_t index = order.size(); index > 1; --index) {
        std::swap(order[index - 1], order[drawBelow(random, index)]);
    }
}

RoundTimes timeRounds(std::span<const StructureEntry> structures, const Recording& recording,
                      const std::string& name, const RoundPlan& plan) {
    const TextChunks texts(recording);
    std::vector<std::unique_ptr<Replayer>> replayers;
    RoundTimes times;
    for (const StructureEntry& structure : structures) {
        replayers.push_back(structure.replayer(texts));
        times.structures.emplace_back(structure.name);
    }

    times.nanoseconds.resize(structures.size());
    times.endContentChecked = recording.endContent.has_value();
    const std::string expected = recording.endContent ? *recording.endContent : plainReplay(recording);
    const std::string_view expectedName = recording.endContent ? "endContent" : "plain replay";
    times.length = expected.size();
    for (std::size_t index = 0; index < structures.size(); ++index) {
        if (const auto replayed = replayers[index]->mismatch(recording, expected)) {
            throw TextMismatch(times.structures[index] + " on " + printable(name) +
                               ": the final text differs from " +
                               (recording.endContent ? "endContent " : "the plain replay's ") +
                               difference(*replayed, expected, expectedName));
        }
    }

    std::mt19937_64 random(plan.seed);
    std::vector<std::size_t> order(structures.size());
    for (std::size_t index = 0; index < order.size(); ++index) {
        order[index] = index;
    }
    for (int round = 0; round < plan.warmupRounds; ++round) {
        for (const auto& replayer : replayers) {
            static_cast<void>(replayer->timedReplay(recording));
        }
    }
    double spentSeconds = 0;
    while (true) {
        shuffleOrder(order, random);
        for (const std::size_t index : order) {
            const double nanoseconds = replayers[index]->timedReplay(recording);
            times.nanoseconds[index].push_back(nanoseconds);
            spentSeconds += nanoseconds * 1e-9;
        }
        times.orders.push_back(order);
        const auto rounds = static_cast<int>(times.orders.size());
        if (rounds >= plan.maxRounds || (rounds >= plan.minRounds && spentSeconds >= plan.minSeconds)) {
            return times;
        }
    }
}

}  // namespace chunkreplay::bench
