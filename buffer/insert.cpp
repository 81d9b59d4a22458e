#include "buffer/insert.hpp"

#include "buffer/cursor.hpp"
#include "buffer/merge_limit.hpp"
#include "buffer/push.hpp"
#include "buffer/split.hpp"
#include "process/checked.hpp"

namespace chunkreplay {

namespace {

ChunkList cons(Chunk head, ChunkList tail) { return ChunkList::cons(std::move(head), std::move(tail)); }

// Rule A: the position is the cursor. The chunk before the cursor is tried
// first; the text never joins both neighbours.
ChunkBuffer arriveAtCursor(ChunkBuffer buffer, Chunk text, std::int32_t n) {
    auto& [before, after, cursor] = buffer;
    // A1
    if (before.empty()) {
        before = ChunkList::of(std::move(text));
        cursor = checkedAdd(cursor, n);
        return buffer;
    }
    // A2
    const std::int32_t headLength = lengthOf(before.head().size());
    if (fitsMergeLimit(checkedAdd(headLength, n))) {
        cursor = checkedAdd(cursor, n);
        auto [head, rest] = ChunkList::uncons(std::move(before));
        before = cons(concatChunks(std::move(head), std::move(text)), std::move(rest));
        return buffer;
    }
    // A3
    if (after.empty()) {
        before = cons(std::move(text), std::move(before));
        cursor = checkedAdd(cursor, n);
        return buffer;
    }
    // A4: the text lies just after the cursor, which does not move.
    const std::int32_t nextLength = lengthOf(after.head().size());
    if (fitsMergeLimit(checkedAdd(nextLength, n))) {
        auto [next, rest] = ChunkList::uncons(std::move(after));
        after = cons(concatChunks(std::move(text), std::move(next)), std::move(rest));
        return buffer;
    }
    // A5
    before = cons(std::move(text), std::move(before));
    cursor = checkedAdd(cursor, n);
    return buffer;
}

// Rule B: the position is the start of c, the chunk just before the cursor.
ChunkBuffer arriveAtStartOfBefore(ChunkBuffer buffer, Chunk text, std::int32_t n) {
    const std::int32_t newCursor = checkedAdd(buffer.cursor, n);
    const std::int32_t joined = checkedAdd(lengthOf(buffer.before.head().size()), n);
    auto [c, rest] = ChunkList::uncons(std::move(buffer.before));
    if (fitsMergeLimit(joined)) {
        buffer.before = cons(concatChunks(std::move(text), std::move(c)), std::move(rest));
    } else {
        // c stays nearest to the cursor; the text is not tried against the
        // chunk behind it.
        buffer.before = cons(std::move(c), cons(std::move(text), std::move(rest)));
    }
    buffer.cursor = newCursor;
    return buffer;
}

// Rule C: the position lies strictly inside c, the chunk just before the
// cursor, which starts at `start`.
ChunkBuffer splitBefore(ChunkBuffer buffer, std::int32_t position, std::int32_t start, Chunk text,
                        std::int32_t n) {
    auto& [before, after, cursor] = buffer;
    const std::int32_t k = checkedSub(position, start);
    auto [c, rest] = ChunkList::uncons(std::move(before));
    Split split = splitChunk(std::move(c), k, n);
    switch (chooseSplitCase(split, n)) {
        case SplitCase::joinAll:  // C1
            before = cons(concatChunks(concatChunks(std::move(split.prefix), std::move(text)), std::move(split.suffix)),
                          std::move(rest));
            cursor = checkedAdd(cursor, n);
            break;
        case SplitCase::joinPrefix:  // C2
            cursor = checkedAdd(checkedAdd(start, split.prefixLength), n);
            before = cons(concatChunks(std::move(split.prefix), std::move(text)), std::move(rest));
            after = pushAfter(std::move(after), std::move(split.suffix));
            break;
        case SplitCase::joinSuffix:  // C3: put in front, no join with the old head of after
            cursor = checkedAdd(start, split.prefixLength);
            before = pushBefore(std::move(rest), std::move(split.prefix));
            after = cons(concatChunks(std::move(text), std::move(split.suffix)), std::move(after));
            break;
        case SplitCase::joinNone:  // C4: all three pieces go after the cursor
            before = std::move(rest);
            after = cons(std::move(split.prefix), cons(std::move(text), cons(std::move(split.suffix), std::move(after))));
            cursor = start;
            break;
    }
    return buffer;
}

// Rule D: the position is the end of a, the chunk just after the cursor.
ChunkBuffer arriveAtEndOfAfter(ChunkBuffer buffer, Chunk text, std::int32_t n) {
    const std::int32_t joined = checkedAdd(lengthOf(buffer.after.head().size()), n);
    auto [a, rest] = ChunkList::uncons(std::move(buffer.after));
    if (fitsMergeLimit(joined)) {
        buffer.after = cons(concatChunks(std::move(a), std::move(text)), std::move(rest));
    } else {
        // The text may still join the chunk that follows a.
        buffer.after = cons(std::move(a), pushAfter(std::move(rest), std::move(text)));
    }
    return buffer;
}

// Rule E: the position lies strictly inside a, the chunk just after the cursor.
// Not the mirror of rule C: the prefix goes to the before side without a join
// test, and with no join at all the text and prefix stay before the cursor.
ChunkBuffer splitAfter(ChunkBuffer buffer, std::int32_t position, Chunk text, std::int32_t n) {
    auto& [before, after, cursor] = buffer;
    const std::int32_t k = checkedSub(position, cursor);
    auto [a, rest] = ChunkList::uncons(std::move(after));
    Split split = splitChunk(std::move(a), k, n);
    switch (chooseSplitCase(split, n)) {
        case SplitCase::joinAll:  // E1
            cursor = checkedAdd(checkedAdd(checkedAdd(cursor, split.prefixLength), n), split.suffixLength);
            before = cons(concatChunks(concatChunks(std::move(split.prefix), std::move(text)), std::move(split.suffix)),
                          std::move(before));
            after = std::move(rest);
            break;
        case SplitCase::joinPrefix:  // E2
            cursor = checkedAdd(checkedAdd(cursor, split.prefixLength), n);
            before = cons(concatChunks(std::move(split.prefix), std::move(text)), std::move(before));
            after = pushAfter(std::move(rest), std::move(split.suffix));
            break;
        case SplitCase::joinSuffix:  // E3
            cursor = checkedAdd(cursor, split.prefixLength);
            before = cons(std::move(split.prefix), std::move(before));
            after = cons(concatChunks(std::move(text), std::move(split.suffix)), std::move(rest));
            break;
        case SplitCase::joinNone:  // E4
            cursor = checkedAdd(checkedAdd(cursor, split.prefixLength), n);
            before = cons(std::move(text), cons(std::move(split.prefix), std::move(before)));
            after = pushAfter(std::move(rest), std::move(split.suffix));
            break;
    }
    return buffer;
}

}  // namespace

ChunkBuffer insertAt(ChunkBuffer buffer, std::int32_t position, Chunk text) {
    const std::int32_t n = lengthOf(text.size());
    // Step 1
    if (position == buffer.cursor) {
        return arriveAtCursor(std::move(buffer), std::move(text), n);
    }
    // Step 2
    if (position < buffer.cursor) {
        buffer = seekLeft(std::move(buffer), position);
        if (buffer.before.empty()) {  // 2a: only a negative position gets here
            buffer.before = ChunkList::of(std::move(text));
            buffer.cursor = n;
            return buffer;
        }
        const std::int32_t start = checkedSub(buffer.cursor, lengthOf(buffer.before.head().size()));
        if (position == start) {
            return arriveAtStartOfBefore(std::move(buffer), std::move(text), n);
        }
        return splitBefore(std::move(buffer), position, start, std::move(text), n);
    }
    // Step 3
    buffer = seekRight(std::move(buffer), position);
    if (buffer.after.empty()) {  // 3a: past the end, appended
        buffer.after = ChunkList::of(std::move(text));
        return buffer;
    }
    const std::int32_t end = checkedAdd(buffer.cursor, lengthOf(buffer.after.head().size()));
    if (position == end) {
        return arriveAtEndOfAfter(std::move(buffer), std::move(text), n);
    }
    return splitAfter(std::move(buffer), position, std::move(text), n);
}

}  // namespace chunkreplay
