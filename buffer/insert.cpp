#include "buffer/insert.hpp"

#include "buffer/cursor.hpp"
#include "buffer/merge_limit.hpp"
#include "buffer/push.hpp"
#include "buffer/split.hpp"
#include "process/checked.hpp"

namespace chunkreplay::inplace {

namespace {

void push(ChunkList& list, Chunk chunk) { ChunkList::push(list, std::move(chunk)); }

// Rule A: the position is the cursor. The chunk before the cursor is tried
// first; the text never joins both neighbours.
void arriveAtCursor(ChunkBuffer& buffer, Chunk text, std::int32_t n) {
    auto& [before, after, cursor] = buffer;
    // A1
    if (before.empty()) {
        push(before, std::move(text));
        cursor = checkedAdd(cursor, n);
        return;
    }
    // A2
    const std::int32_t headLength = lengthOf(before.head().size());
    if (fitsMergeLimit(checkedAdd(headLength, n))) {
        cursor = checkedAdd(cursor, n);
        ChunkList::joinBehindHead(before, text);  // h·text
        return;
    }
    // A3
    if (after.empty()) {
        push(before, std::move(text));
        cursor = checkedAdd(cursor, n);
        return;
    }
    // A4: the text lies just after the cursor, which does not move.
    const std::int32_t nextLength = lengthOf(after.head().size());
    if (fitsMergeLimit(checkedAdd(nextLength, n))) {
        ChunkList::joinInFrontOfHead(after, text);  // text·a
        return;
    }
    // A5
    push(before, std::move(text));
    cursor = checkedAdd(cursor, n);
}

// Rule B: the position is the start of c, the chunk just before the cursor.
void arriveAtStartOfBefore(ChunkBuffer& buffer, Chunk text, std::int32_t n) {
    auto& [before, after, cursor] = buffer;
    const std::int32_t newCursor = checkedAdd(cursor, n);
    if (fitsMergeLimit(checkedAdd(lengthOf(before.head().size()), n))) {
        ChunkList::joinInFrontOfHead(before, text);  // text·c
    } else {
        // c stays nearest to the cursor; the text is not tried against the
        // chunk behind it.
        Chunk c = ChunkList::pop(before);
        push(before, std::move(text));
        push(before, std::move(c));
    }
    cursor = newCursor;
}

// Rule C: the position lies strictly inside c, the chunk just before the
// cursor, which starts at `start`.
void splitBefore(ChunkBuffer& buffer, std::int32_t position, std::int32_t start, Chunk text, std::int32_t n) {
    auto& [before, after, cursor] = buffer;
    const SplitPoint split = splitPoint(before.head(), checkedSub(position, start), n);
    switch (chooseSplitCase(split, n)) {
        case SplitCase::joinAll: {  // C1: (prefix·text·suffix, rest)
            ChunkList::spliceIntoHead(before, static_cast<std::size_t>(split.k), text);
            cursor = checkedAdd(cursor, n);
            return;
        }
        case SplitCase::joinPrefix: {  // C2: (prefix·text, rest), suffix pushed after
            cursor = checkedAdd(checkedAdd(start, split.k), n);
            Chunk suffix = suffixOf(before.head(), split);
            ChunkList::updateHead(before, [&split, &text](Chunk c) {
                return concatChunks(prefixOf(std::move(c), split), std::move(text));
            });
            inplace::pushAfter(after, std::move(suffix));
            return;
        }
        case SplitCase::joinSuffix: {  // C3: prefix pushed onto rest, text·suffix put in front
            cursor = checkedAdd(start, split.k);
            Chunk c = ChunkList::pop(before);
            Chunk suffix = suffixOf(c, split);
            inplace::pushBefore(before, prefixOf(std::move(c), split));
            push(after, concatChunks(std::move(text), std::move(suffix)));
            return;
        }
        case SplitCase::joinNone: {  // C4: all three pieces go after the cursor
            Chunk c = ChunkList::pop(before);
            Chunk suffix = suffixOf(c, split);
            push(after, std::move(suffix));
            push(after, std::move(text));
            push(after, prefixOf(std::move(c), split));
            cursor = start;
            return;
        }
    }
}

// Rule D: the position is the end of a, the chunk just after the cursor.
void arriveAtEndOfAfter(ChunkBuffer& buffer, Chunk text, std::int32_t n) {
    ChunkList& after = buffer.after;
    if (fitsMergeLimit(checkedAdd(lengthOf(after.head().size()), n))) {
        ChunkList::joinBehindHead(after, text);  // a·text
        return;
    }
    // The text may still join the chunk that follows a.
    Chunk a = ChunkList::pop(after);
    inplace::pushAfter(after, std::move(text));
    push(after, std::move(a));
}

// Rule E: the position lies strictly inside a, the chunk just after the cursor.
// Not the mirror of rule C: the prefix goes to the before side without a join
// test, and with no join at all the text and prefix stay before the cursor.
void splitAfter(ChunkBuffer& buffer, std::int32_t position, Chunk text, std::int32_t n) {
    auto& [before, after, cursor] = buffer;
    const SplitPoint split = splitPoint(after.head(), checkedSub(position, cursor), n);
    switch (chooseSplitCase(split, n)) {
        case SplitCase::joinAll: {  // E1: (prefix·text·suffix, before)
            cursor = checkedAdd(checkedAdd(checkedAdd(cursor, split.k), n), split.m);
            Chunk a = ChunkList::pop(after);
            push(before, spliceChunk(std::move(a), static_cast<std::size_t>(split.k), text));
            return;
        }
        case SplitCase::joinPrefix: {  // E2: (prefix·text, before), suffix pushed onto rest
            cursor = checkedAdd(checkedAdd(cursor, split.k), n);
            Chunk a = ChunkList::pop(after);
            Chunk suffix = suffixOf(a, split);
            push(before, concatChunks(prefixOf(std::move(a), split), std::move(text)));
            inplace::pushAfter(after, std::move(suffix));
            return;
        }
        case SplitCase::joinSuffix: {  // E3: prefix put in front with no join test
            cursor = checkedAdd(cursor, split.k);
            Chunk a = ChunkList::pop(after);
            Chunk suffix = suffixOf(a, split);
            push(before, prefixOf(std::move(a), split));
            push(after, concatChunks(std::move(text), std::move(suffix)));
            return;
        }
        case SplitCase::joinNone: {  // E4: (text, prefix, before), suffix pushed onto rest
            cursor = checkedAdd(checkedAdd(cursor, split.k), n);
            Chunk a = ChunkList::pop(after);
            Chunk suffix = suffixOf(a, split);
            push(before, prefixOf(std::move(a), split));
            push(before, std::move(text));
            inplace::pushAfter(after, std::move(suffix));
            return;
        }
    }
}

}  // namespace

void insertAt(ChunkBuffer& buffer, std::int32_t position, Chunk text) {
    const std::int32_t n = lengthOf(text.size());
    // Step 1
    if (position == buffer.cursor) {
        arriveAtCursor(buffer, std::move(text), n);
        return;
    }
    // Step 2
    if (position < buffer.cursor) {
        inplace::seekLeft(buffer, position);
        if (buffer.before.empty()) {  // 2a: only a negative position gets here
            push(buffer.before, std::move(text));
            buffer.cursor = n;
            return;
        }
        const std::int32_t start = checkedSub(buffer.cursor, lengthOf(buffer.before.head().size()));
        if (position == start) {
            arriveAtStartOfBefore(buffer, std::move(text), n);
            return;
        }
        splitBefore(buffer, position, start, std::move(text), n);
        return;
    }
    // Step 3
    inplace::seekRight(buffer, position);
    if (buffer.after.empty()) {  // 3a: past the end, appended
        push(buffer.after, std::move(text));
        return;
    }
    const std::int32_t end = checkedAdd(buffer.cursor, lengthOf(buffer.after.head().size()));
    if (position == end) {
        arriveAtEndOfAfter(buffer, std::move(text), n);
        return;
    }
    splitAfter(buffer, position, std::move(text), n);
}

}  // namespace chunkreplay::inplace
