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
        before = ChunkList::updateHead(std::move(before), [&text](Chunk head) {
            return concatChunks(std::move(head), std::move(text));
        });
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
        after = ChunkList::updateHead(std::move(after), [&text](Chunk next) {
            return concatChunks(std::move(text), std::move(next));
        });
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
    if (fitsMergeLimit(joined)) {
        buffer.before = ChunkList::updateHead(std::move(buffer.before), [&text](Chunk c) {
            return concatChunks(std::move(text), std::move(c));
        });
    } else {
        // c stays nearest to the cursor; the text is not tried against the
        // chunk behind it.
        auto [c, rest] = ChunkList::uncons(std::move(buffer.before));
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
    const SplitPoint split = splitPoint(before.head(), checkedSub(position, start), n);
    switch (chooseSplitCase(split, n)) {
        case SplitCase::joinAll: {  // C1: (prefix·text·suffix, rest)
            before = ChunkList::updateHead(std::move(before), [&split, &text](Chunk c) {
                return spliceChunk(std::move(c), static_cast<std::size_t>(split.k), text);
            });
            cursor = checkedAdd(cursor, n);
            break;
        }
        case SplitCase::joinPrefix: {  // C2: (prefix·text, rest), suffix pushed after
            cursor = checkedAdd(checkedAdd(start, split.k), n);
            Chunk suffix = suffixOf(before.head(), split);
            before = ChunkList::updateHead(std::move(before), [&split, &text](Chunk c) {
                return concatChunks(prefixOf(std::move(c), split), std::move(text));
            });
            after = pushAfter(std::move(after), std::move(suffix));
            break;
        }
        case SplitCase::joinSuffix: {  // C3: prefix pushed onto rest, text·suffix put in front
            cursor = checkedAdd(start, split.k);
            auto [c, rest] = ChunkList::uncons(std::move(before));
            Chunk suffix = suffixOf(c, split);
            before = pushBefore(std::move(rest), prefixOf(std::move(c), split));
            after = cons(concatChunks(std::move(text), std::move(suffix)), std::move(after));
            break;
        }
        case SplitCase::joinNone: {  // C4: all three pieces go after the cursor
            auto [c, rest] = ChunkList::uncons(std::move(before));
            Chunk suffix = suffixOf(c, split);
            before = std::move(rest);
            after = cons(prefixOf(std::move(c), split), cons(std::move(text), cons(std::move(suffix), std::move(after))));
            cursor = start;
            break;
        }
    }
    return buffer;
}

// Rule D: the position is the end of a, the chunk just after the cursor.
ChunkBuffer arriveAtEndOfAfter(ChunkBuffer buffer, Chunk text, std::int32_t n) {
    const std::int32_t joined = checkedAdd(lengthOf(buffer.after.head().size()), n);
    if (fitsMergeLimit(joined)) {
        buffer.after = ChunkList::updateHead(std::move(buffer.after), [&text](Chunk a) {
            return concatChunks(std::move(a), std::move(text));
        });
    } else {
        // The text may still join the chunk that follows a.
        auto [a, rest] = ChunkList::uncons(std::move(buffer.after));
        buffer.after = cons(std::move(a), pushAfter(std::move(rest), std::move(text)));
    }
    return buffer;
}

// Rule E: the position lies strictly inside a, the chunk just after the cursor.
// Not the mirror of rule C: the prefix goes to the before side without a join
// test, and with no join at all the text and prefix stay before the cursor.
ChunkBuffer splitAfter(ChunkBuffer buffer, std::int32_t position, Chunk text, std::int32_t n) {
    auto& [before, after, cursor] = buffer;
    const SplitPoint split = splitPoint(after.head(), checkedSub(position, cursor), n);
    auto [a, rest] = ChunkList::uncons(std::move(after));
    switch (chooseSplitCase(split, n)) {
        case SplitCase::joinAll:  // E1: (prefix·text·suffix, before)
            cursor = checkedAdd(checkedAdd(checkedAdd(cursor, split.k), n), split.m);
            before = cons(spliceChunk(std::move(a), static_cast<std::size_t>(split.k), text), std::move(before));
            after = std::move(rest);
            break;
        case SplitCase::joinPrefix: {  // E2: (prefix·text, before), suffix pushed onto rest
            cursor = checkedAdd(checkedAdd(cursor, split.k), n);
            Chunk suffix = suffixOf(a, split);
            before = cons(concatChunks(prefixOf(std::move(a), split), std::move(text)), std::move(before));
            after = pushAfter(std::move(rest), std::move(suffix));
            break;
        }
        case SplitCase::joinSuffix: {  // E3: prefix put in front with no join test
            cursor = checkedAdd(cursor, split.k);
            Chunk suffix = suffixOf(a, split);
            before = cons(prefixOf(std::move(a), split), std::move(before));
            after = cons(concatChunks(std::move(text), std::move(suffix)), std::move(rest));
            break;
        }
        case SplitCase::joinNone: {  // E4: (text, prefix, before), suffix pushed onto rest
            cursor = checkedAdd(checkedAdd(cursor, split.k), n);
            Chunk suffix = suffixOf(a, split);
            before = cons(std::move(text), cons(prefixOf(std::move(a), split), std::move(before)));
            after = pushAfter(std::move(rest), std::move(suffix));
            break;
        }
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
