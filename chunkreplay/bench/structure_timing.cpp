#include <chunkreplay/bench/structure_timing.hpp>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <chunkreplay/bench/chunk_rows.hpp>
#include <chunkreplay/bench/unit_table.hpp>
#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/buffer/inserted_text.hpp>
#include <chunkreplay/check/holds_text.hpp>
#include <chunkreplay/check/plain_document.hpp>
#include <chunkreplay/recording/printable.hpp>
#include <chunkreplay/replay/apply_edit.hpp>

namespace chunkreplay::bench {
namespace {

// A chunk-zipper row: the deliverables' loop (replayDeliverable) or the
// checked rules called per edit (replayChecked), over the table of the
// recording, in place, with the texts as the pool's constant chunks.
using ChunkLoop = void (*)(ChunkBuffer& buffer, const UnitTable& table);

class ChunkReplayer final : public Replayer {
public:
    ChunkReplayer(const UnitTable& table, ChunkLoop loop) : table_(&table), loop_(loop) {}

    double timedReplay() override {
        using Clock = std::chrono::steady_clock;
        ChunkBuffer buffer = emptyBuffer();
        const auto start = Clock::now();
        loop_(buffer, *table_);
        const auto stop = Clock::now();
        return std::chrono::duration<double, std::nano>(stop - start).count();
    }

    std::optional<std::string> mismatch(std::string_view expected) override {
        ChunkBuffer buffer = emptyBuffer();
        loop_(buffer, *table_);
        if (holdsText(buffer, expected)) {
            return std::nullopt;
        }
        return textOf(buffer);
    }

    // A value held shares the chunks it has with the one edited on, so those
    // chunks are no longer the buffer's alone to reuse in place. Held values
    // are taken between calls of the checked rules, whichever row this is:
    // the deliverables' loop runs a whole table.
    HistoryReplay historyReplay(std::size_t every) override {
        using Clock = std::chrono::steady_clock;
        auto held = std::make_unique<ChunkVersions>();
        const std::span<const Edit> records = table_->records();
        held->versions.reserve(every == 0 ? 0 : records.size() / every);
        ChunkBuffer buffer = emptyBuffer();
        const auto start = Clock::now();
        std::size_t done = 0;
        for (const Edit& edit : records) {
            inplace::applyEdit(buffer, edit.position, edit.deleteCount, ConstantText(table_->textOf(edit)));
            if (heldAfter(++done, every)) {
                held->versions.push_back(buffer);
            }
        }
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

    const UnitTable* table_;
    ChunkLoop loop_;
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

void replayDeliverable(ChunkBuffer& buffer, const UnitTable& table) {
    if (table.proven()) {
        replayTableProven(buffer, table.records(), table.pool());
    } else {
        replayTableChecked(buffer, table.records(), table.pool());
    }
}

namespace {

// One edit through the checked entry, out of line: left to itself, the link
// inlines applyEdit into the loop below, which replay-trace's loops call.
[[gnu::noinline]] void applyOneChecked(ChunkBuffer& buffer, const Edit& edit, const ChunkHeader& text) {
    inplace::applyEdit(buffer, edit.position, edit.deleteCount, ConstantText(text));
}

}  // namespace

// Kept out of the row's timing code; each edit is a call of the checked
// entry, as replay-trace makes one.
[[gnu::noinline]] void replayChecked(ChunkBuffer& buffer, const UnitTable& table) {
    for (const Edit& edit : table.records()) {
        applyOneChecked(buffer, edit, table.textOf(edit));
    }
}

const StructureEntry& chunkStructure() noexcept {
    static constexpr StructureEntry chunk{"chunk", [](const UnitTable& table) -> std::unique_ptr<Replayer> {
                                              return std::make_unique<ChunkReplayer>(table, replayDeliverable);
                                          }};
    return chunk;
}

const StructureEntry& chunkCheckedStructure() noexcept {
    static constexpr StructureEntry chunk{"chunk-checked", [](const UnitTable& table) -> std::unique_ptr<Replayer> {
                                              return std::make_unique<ChunkReplayer>(table, replayChecked);
                                          }};
    return chunk;
}

void shuffleOrder(std::vector<std::size_t>& order, std::mt19937_64& random) {
    for (std::size_t index = order.size(); index > 1; --index) {
        std::swap(order[index - 1], order[drawBelow(random, index)]);
    }
}

RoundTimes timeRounds(std::span<const StructureEntry> structures, const Recording& recording, const std::string& name,
                      const RoundPlan& plan) {
    const UnitTable table(recording);
    std::vector<std::unique_ptr<Replayer>> replayers;
    RoundTimes times;
    for (const StructureEntry& structure : structures) {
        replayers.push_back(structure.replayer(table));
        times.structures.emplace_back(structure.name);
    }

    times.nanoseconds.resize(structures.size());
    times.endContentChecked = recording.endContent.has_value();
    const std::string expected = recording.endContent ? *recording.endContent : plainReplay(recording);
    const std::string_view expectedName = recording.endContent ? "endContent" : "plain replay";
    times.length = expected.size();
    for (std::size_t index = 0; index < structures.size(); ++index) {
        if (const auto replayed = replayers[index]->mismatch(expected)) {
            throw TextMismatch(times.structures[index] + " on " + printable(name) + ": the final text differs from " +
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
            static_cast<void>(replayer->timedReplay());
        }
    }
    double spentSeconds = 0;
    while (true) {
        shuffleOrder(order, random);
        for (const std::size_t index : order) {
            const double nanoseconds = replayers[index]->timedReplay();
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
