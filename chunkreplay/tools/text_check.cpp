#include <chunkreplay/tools/text_check.hpp>

#include <algorithm>

#include <chunkreplay/check/holds_text.hpp>

namespace chunkreplay {

bool TextCheck::changesMatch(const ChunkBuffer& buffer, ClippedEdit change, std::uint64_t inserted) {
    const auto length = static_cast<std::int64_t>(plain_.length());
    if (buffer.cursor < 0 || buffer.cursor > length) {
        return false;
    }
    bool same = true;
    // The chunk's bytes from `start` on, read where they lie.
    const auto holdsChunk = [this](std::uint64_t start, const Chunk& chunk) {
        const ChunkRuns runs = chunk.runs();
        return plain_.holds(start, runs.first) && plain_.holds(start + runs.first.size(), runs.second);
    };
    // A before cell at distance d holds [d - size, d); an after cell at
    // distance d holds [length - d, length - d + size).
    const auto compareBefore = [&](const Chunk& chunk, std::int64_t distance) {
        const std::int64_t start = distance - static_cast<std::int64_t>(chunk.size());
        same = same && start >= 0 && holdsChunk(static_cast<std::uint64_t>(start), chunk);
    };
    const auto compareAfter = [&](const Chunk& chunk, std::int64_t distance) {
        same = same && distance <= length && holdsChunk(static_cast<std::uint64_t>(length - distance), chunk);
    };
    ListChanges before =
        walkChanges(buffer.before, buffer.cursor, before_, static_cast<std::int64_t>(before_.bytes), compareBefore);
    ListChanges after = walkChanges(buffer.after, length - buffer.cursor, after_,
                                    static_cast<std::int64_t>(after_.bytes), compareAfter);
    if (!same || before.side.bytes != static_cast<std::uint64_t>(buffer.cursor) ||
        before.side.bytes + after.side.bytes != plain_.length()) {
        return false;
    }

    // Shared cells that reach into what the edit changed, [start, start +
    // inserted) now, are compared too. A correct buffer has none, or one
    // that the cursor stopped inside of.
    if (change.deleted != 0 || inserted != 0) {
        const auto beforeLimit = static_cast<std::int64_t>(change.start);
        for (ChunkList cell = before.shared; same && !cell.empty() && before.sharedDistance > beforeLimit;
             cell = cell.tail()) {
            compareBefore(cell.head(), before.sharedDistance);
            before.sharedDistance -= static_cast<std::int64_t>(cell.head().size());
        }
        const std::int64_t afterLimit = length - static_cast<std::int64_t>(change.start + inserted);
        for (ChunkList cell = after.shared; same && !cell.empty() && after.sharedDistance > afterLimit;
             cell = cell.tail()) {
            compareAfter(cell.head(), after.sharedDistance);
            after.sharedDistance -= static_cast<std::int64_t>(cell.head().size());
        }
    }
    before_ = std::move(before.side);
    after_ = std::move(after.side);
    return same;
}

TextCheck::Verdict TextCheck::observe(const ChunkBuffer& buffer, std::int32_t position, std::int32_t deleteCount,
                                      std::string_view text) {
    const ClippedEdit change = plain_.apply(position, deleteCount, text);
    ++edits_;
    if (!changesMatch(buffer, change, text.size())) {
        return Verdict::kDiffers;
    }
    if (edits_ >= nextWhole_) {
        if (!holdsText(buffer, plain_)) {
            return Verdict::kDiffersSomewhereBefore;
        }
        wholeMatch_ = edits_;
        nextWhole_ = edits_ + std::max<std::uint64_t>(edits_, plain_.length() / 64);
    }
    return Verdict::kSame;
}

}  // namespace chunkreplay
