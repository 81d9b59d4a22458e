#include "buffer/delete.hpp"

#include "buffer/cursor.hpp"
#include "buffer/push.hpp"
#include "process/checked.hpp"

namespace chunkreplay {

namespace {

ChunkList cons(Chunk head, ChunkList tail) { return ChunkList::cons(std::move(head), std::move(tail)); }

// The bytes of c (which starts at chunkStart) from `end` on.
Chunk suffixFrom(Chunk c, std::int32_t chunkStart, std::int32_t end) {
    const std::int32_t i = checkedSub(end, chunkStart);
    const std::int32_t m = checkedSub(lengthOf(c.size()), i);
    return sliceChunk(std::move(c), i, m);
}

struct Cut {
    Chunk prefix;
    Chunk suffix;
    std::int32_t k;  // |prefix|
};

// The pieces of c (which starts at chunkStart) that a range lying strictly
// inside it leaves: the bytes before position and those from end on.
Cut cutRange(Chunk c, std::int32_t chunkStart, std::int32_t position, std::int32_t end) {
    const std::int32_t k = checkedSub(position, chunkStart);
    checkSlice(c, 0, k);
    const std::int32_t i = checkedSub(end, chunkStart);
    const std::int32_t m = checkedSub(lengthOf(c.size()), i);
    // Suffix first, so that the prefix can keep c's storage when nothing
    // shares it.
    Chunk suffix = sliceChunk(c, i, m);
    Chunk prefix = sliceChunk(std::move(c), 0, k);
    return Cut{std::move(prefix), std::move(suffix), k};
}

// Route R: the range starts after the cursor.
ChunkBuffer walkRight(ChunkBuffer buffer, std::int32_t position, std::int32_t end) {
    buffer = seekRight(std::move(buffer), position);
    auto& [before, after, cursor] = buffer;
    if (after.empty()) {  // R1: the range starts past the end of the document
        return buffer;
    }
    const std::int32_t s = cursor;
    const std::int32_t e = checkedAdd(s, lengthOf(after.head().size()));
    auto [c, rest] = ChunkList::uncons(std::move(after));
    if (e == position) {
        // c stays whole in front of what the range leaves; the cursor stays at s.
        after = pushAfter(dropRight(std::move(rest), e, end), std::move(c));
    } else if (e < end) {
        const std::int32_t k = checkedSub(position, s);
        Chunk prefix = sliceChunk(std::move(c), 0, k);
        cursor = checkedAdd(s, lengthOf(prefix.size()));
        before = pushBefore(std::move(before), std::move(prefix));
        after = dropRight(std::move(rest), e, end);
    } else if (e == end) {
        const std::int32_t k = checkedSub(position, s);
        Chunk prefix = sliceChunk(std::move(c), 0, k);
        cursor = checkedAdd(s, k);
        before = pushBefore(std::move(before), std::move(prefix));
        after = std::move(rest);
    } else {  // the range lies strictly inside c
        Cut cut = cutRange(std::move(c), s, position, end);
        cursor = checkedAdd(s, cut.k);
        before = pushBefore(std::move(before), std::move(cut.prefix));
        after = pushAfter(std::move(rest), std::move(cut.suffix));
    }
    return buffer;
}

// Route L: the range ends at or before the cursor. The seek aims at end, not
// at position.
ChunkBuffer walkLeft(ChunkBuffer buffer, std::int32_t position, std::int32_t end) {
    buffer = seekLeft(std::move(buffer), end);
    auto& [before, after, cursor] = buffer;
    if (before.empty()) {  // L1: the range ends before the start of the document
        return buffer;
    }
    const std::int32_t s = cursor;
    const std::int32_t b = checkedSub(s, lengthOf(before.head().size()));
    auto [c, rest] = ChunkList::uncons(std::move(before));
    if (end == b) {  // c lies wholly after the range: moves as a stepLeft would
        ChunkList kept = pushAfter(std::move(after), std::move(c));
        return dropLeft(std::move(rest), b, std::move(kept), position);
    }
    if (position < b) {
        ChunkList kept = pushAfter(std::move(after), suffixFrom(std::move(c), b, end));
        return dropLeft(std::move(rest), b, std::move(kept), position);
    }
    if (position == b) {
        after = pushAfter(std::move(after), suffixFrom(std::move(c), b, end));
        before = std::move(rest);
        cursor = b;
        return buffer;
    }
    // b < position: the suffix is empty when the range ended at the cursor,
    // and is pushed all the same.
    Cut cut = cutRange(std::move(c), b, position, end);
    cursor = checkedAdd(b, cut.k);
    before = pushBefore(std::move(rest), std::move(cut.prefix));
    after = pushAfter(std::move(after), std::move(cut.suffix));
    return buffer;
}

}  // namespace

ChunkBuffer deleteRange(ChunkBuffer buffer, std::int32_t position, std::int32_t count) {
    const std::int32_t end = checkedAdd(position, count);
    if (buffer.cursor < position) {  // R
        return walkRight(std::move(buffer), position, end);
    }
    if (buffer.cursor == position) {  // F: no join between the two sides afterwards
        buffer.after = dropRight(std::move(buffer.after), buffer.cursor, end);
        return buffer;
    }
    if (buffer.cursor < end) {  // M
        ChunkList after = dropRight(std::move(buffer.after), buffer.cursor, end);
        return dropLeft(std::move(buffer.before), buffer.cursor, std::move(after), position);
    }
    return walkLeft(std::move(buffer), position, end);  // L
}

ChunkList dropRight(ChunkList list, std::int32_t start, std::int32_t end) {
    // An emptied list ends the loop: the range ran past the end of the document.
    while (!list.empty()) {
        const std::int32_t e = checkedAdd(start, lengthOf(list.head().size()));
        auto [c, rest] = ChunkList::uncons(std::move(list));
        if (e < end) {
            list = std::move(rest);
            start = e;
            continue;
        }
        if (e == end) {
            return std::move(rest);
        }
        // Put in front without a join test.
        return cons(suffixFrom(std::move(c), start, end), std::move(rest));
    }
    return ChunkList();
}

ChunkBuffer dropLeft(ChunkList list, std::int32_t end, ChunkList after, std::int32_t position) {
    // An emptied list ends the loop: the range began before the document.
    while (!list.empty()) {
        const std::int32_t b = checkedSub(end, lengthOf(list.head().size()));
        auto [c, rest] = ChunkList::uncons(std::move(list));
        if (position < b) {
            list = std::move(rest);
            end = b;
            continue;
        }
        if (position == b) {
            return ChunkBuffer{std::move(rest), std::move(after), b};
        }
        // The kept prefix moves after the cursor, which lands at the start of
        // the cut chunk, not at position.
        const std::int32_t k = checkedSub(position, b);
        Chunk prefix = sliceChunk(std::move(c), 0, k);
        return ChunkBuffer{std::move(rest), pushAfter(std::move(after), std::move(prefix)), b};
    }
    return ChunkBuffer{ChunkList(), std::move(after), end};
}

}  // namespace chunkreplay
