#include <chunkreplay/buffer/delete.hpp>

#include <cassert>

#include <chunkreplay/buffer/byte_count.hpp>
#include <chunkreplay/buffer/cursor.hpp>
#include <chunkreplay/buffer/cut.hpp>
#include <chunkreplay/buffer/detail/fast_push.hpp>
#include <chunkreplay/buffer/detail/list_storage.hpp>
#include <chunkreplay/buffer/merge_limit.hpp>
#include <chunkreplay/buffer/push.hpp>
#include <chunkreplay/process/checked.hpp>

// The offsets here are the range's ends and the edges of chunks in the
// document, so their sums and differences are documentSum and
// documentDifference and the chunks' lengths lengthInDocument: under the
// proven policy (every edit inside the document, every length and sum below
// 2^31) none of their checks can fail, and they are left out.

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN
namespace inplace {

namespace {

using detail::ListStorage;

// The bytes of c (which starts at chunkStart) from `end` on.
Chunk suffixFrom(Chunk c, std::int32_t chunkStart, std::int32_t end) {
    const Cut cut = cutFrom(c, chunkStart, end);
    return suffixOf(std::move(c), cut);
}

// before = pushBefore(rest, prefix) for before = (c, rest) and the prefix of
// c of length k, in two halves: the tests of pushBefore, then the work, so
// that a caller can read c in between. c's cell (and storage) become the
// prefix's unless the prefix joins the chunk behind it.
[[gnu::always_inline]] inline bool prefixJoinsBehind(const ChunkList& before, std::int32_t k) {
    const Chunk* behind = before.headOfTail();
    return behind != nullptr && lengthsJoin(lengthInDocument(behind->size()), k);
}
[[gnu::always_inline]] inline void keepPrefixOfHead(ChunkList& before, std::int32_t k, bool joinsBehind) {
    if (joinsBehind) {
        Chunk prefix = sliceChunk(ListStorage::pop(before), 0, k);
        ListStorage::joinBehindHead(before, prefix);
        return;
    }
    ListStorage::cutHead(before, 0, byteCount(k));
}

// Route R with the range strictly inside c, whose prefix joins the head of
// before: the prefix's bytes go there straight from c, and c is left to the
// suffix. The tests of both pushes come first, in their order. Flattened,
// as the routes are: its joins and copies are one piece of code.
[[gnu::noinline, gnu::flatten]] void joinPrefixAndPushSuffix(ChunkBuffer& buffer, Chunk c, Cut cut) {
    const bool suffixJoins = detail::joinsHeadWithin(buffer.after, cut.m);
    ListStorage::joinSliceBehindHead(buffer.before, c, 0, byteCount(cut.k));
    detail::joinOrPushSliceAfter(buffer.after, std::move(c), cut, suffixJoins);
}

// Route R: the range starts after the cursor. Flattened: its cuts and pushes
// are one route's code, and calls into them cost more than they save here.
[[gnu::noinline, gnu::flatten]] void walkRight(ChunkBuffer& buffer, std::int32_t position, std::int32_t end) {
    assert(position < end);  // deleteRange's count is at least 1
    // e is the end of c, as the seek's last test computed it.
    const std::int32_t e = inplace::seekRight(buffer, position);
    auto& [before, after, cursor] = buffer;
    // The range starts past the end of the document, never under
    // kEditsStayInside.
    if (!kEditsStayInside && after.empty()) {
        return;
    }
    const std::int32_t s = cursor;
    Chunk c = ListStorage::pop(after);
    // Where the cursor moves to s + k (k = position - s, or |prefix|, which is
    // k), the sum is position itself and cannot overflow: k was computed from
    // it without overflow.
    if (e == position) {
        // c stays whole in front of what the range leaves; the cursor stays at s.
        inplace::dropRight(after, e, end);
        inplace::pushAfter(after, std::move(c));
    } else if (e < end) {
        const std::int32_t k = documentDifference(position, s);
        Chunk prefix = sliceChunk(std::move(c), 0, k);
        cursor = position;
        inplace::pushBefore(before, std::move(prefix));
        inplace::dropRight(after, e, end);
    } else if (e == end) {
        const std::int32_t k = documentDifference(position, s);
        Chunk prefix = sliceChunk(std::move(c), 0, k);
        cursor = position;
        inplace::pushBefore(before, std::move(prefix));
    } else {  // the range lies strictly inside c
        // pushBefore's tests, then the suffix pushed while c is still whole,
        // so that its bytes can be read from c; then the prefix. Whichever
        // is the longer keeps c's storage when c is unique (the prefix
        // does when the suffix joins).
        // Here s < position < end < e, and the seek computed e as s + |c|.
        const Cut cut = cutAround(s, position, end, e);
        cursor = position;
        const bool prefixJoins = detail::joinsHead(before, cut.k);
        if (prefixJoins) {
            joinPrefixAndPushSuffix(buffer, std::move(c), cut);
            return;
        }
        detail::pushSliceAfterKeepingPrefix(after, c, cut.k, cut.i, cut.m);
        detail::joinOrPushBefore(before, sliceChunk(std::move(c), 0, cut.k), prefixJoins);
    }
}

// Route L when the range reaches the start of c, which is b: the cases end = b,
// position < b and position = b. Flattened like route R.
[[gnu::noinline, gnu::flatten]] void walkLeftFromChunkStart(ChunkBuffer& buffer, std::int32_t position,
                                                            std::int32_t end, std::int32_t b) {
    auto& [before, after, cursor] = buffer;
    if (end == b) {  // c lies wholly after the range: moves as a stepLeft would
        inplace::pushAfter(after, ListStorage::pop(before));
        inplace::dropLeft(buffer, b, position);
        return;
    }
    if (position < b) {
        inplace::pushAfter(after, suffixFrom(ListStorage::pop(before), b, end));
        inplace::dropLeft(buffer, b, position);
        return;
    }
    // position = b
    inplace::pushAfter(after, suffixFrom(ListStorage::pop(before), b, end));
    cursor = b;
}

// Route L inside c (b < position) with a suffix of at least one byte, and a
// prefix that joins the chunk behind c: the prefix's bytes go there straight
// from c, and c is left to the suffix. The tests of both pushes come first,
// in their order. Flattened like the one above.
[[gnu::noinline, gnu::flatten]] void joinPrefixBehindAndPushSuffix(ChunkBuffer& buffer, Cut cut) {
    const bool suffixJoins = detail::joinsHeadWithin(buffer.after, cut.m);
    Chunk c = ListStorage::pop(buffer.before);
    ListStorage::joinSliceBehindHead(buffer.before, c, 0, static_cast<std::size_t>(cut.k));
    detail::joinOrPushSliceAfter(buffer.after, std::move(c), cut, suffixJoins);
}

// Route L: the range ends at or before the cursor. The seek aims at end, not
// at position.
// Backspace (b < position) is the common case and stays inline; the others are
// out of line.
void walkLeft(ChunkBuffer& buffer, std::int32_t position, std::int32_t end) {
    // b is the start of c, as the seek's last test computed it.
    const std::int32_t b = inplace::seekLeft(buffer, end);
    auto& [before, after, cursor] = buffer;
    // The range ends before the start of the document, never under
    // kEditsStayInside.
    if (!kEditsStayInside && before.empty()) {
        return;
    }
    if (position <= b) {
        walkLeftFromChunkStart(buffer, position, end, b);
        return;
    }
    // b < position: the suffix is empty when the range ended at the cursor,
    // and is pushed all the same.
    // Here b < position < cursor and b <= end <= cursor, and the seek computed
    // b as cursor - |c|: so k = position - b lies strictly inside c, and the
    // new cursor b + k is position itself.
    const std::int32_t k = position - b;
    const std::int32_t s = cursor;
    cursor = position;
    const bool prefixJoins = prefixJoinsBehind(before, k);
    if (end == s) {  // the range ended at the cursor: the suffix is empty
        keepPrefixOfHead(before, k, prefixJoins);
        detail::pushEmptyAfter(after);
        return;
    }
    // The suffix is pushed while c is still whole, so that its bytes can be
    // read from c; the tests of pushBefore have been made by then, as their
    // order wants.
    const Cut cut = cutAround(b, position, end, s);
    if (prefixJoins) {
        joinPrefixBehindAndPushSuffix(buffer, cut);
        return;
    }
    detail::pushSliceAfterKeepingPrefix(after, ListStorage::ownHead(before), cut.k, cut.i, cut.m);
    keepPrefixOfHead(before, k, prefixJoins);
}

// Route M: the range holds the cursor.
[[gnu::noinline]] void deleteAroundCursor(ChunkBuffer& buffer, std::int32_t position, std::int32_t end) {
    inplace::dropRight(buffer.after, buffer.cursor, end);
    inplace::dropLeft(buffer, buffer.cursor, position);
}

}  // namespace

void deleteRange(ChunkBuffer& buffer, std::int32_t position, std::int32_t count) {
    // Proven: every edit's range ends inside the document (documentSum).
    const std::int32_t end = documentSum(position, count);
    if (buffer.cursor < position) {  // R
        walkRight(buffer, position, end);
        return;
    }
    if (buffer.cursor == position) {  // F: no join between the two sides afterwards
        inplace::dropRight(buffer.after, buffer.cursor, end);
        return;
    }
    if (buffer.cursor < end) {  // M
        deleteAroundCursor(buffer, position, end);
        return;
    }
    walkLeft(buffer, position, end);  // L
}

[[gnu::noinline]] void dropLeft(ChunkBuffer& buffer, std::int32_t headEnd, std::int32_t position) {
    auto& [list, after, cursor] = buffer;
    // An emptied list ends the loop: the range began before the document.
    // Not under kEditsStayInside: position >= 0, and the chunks left end at
    // headEnd, above position while the loop goes on.
    while (kEditsStayInside || !list.empty()) {
        const std::int32_t b = documentDifference(headEnd, lengthInDocument(list.head().size()));
        Chunk c = ListStorage::pop(list);
        if (position < b) {
            headEnd = b;  // the start of the chunk dropped is the end of the next
            continue;
        }
        cursor = b;
        if (position == b) {
            return;
        }
        // The kept prefix moves after the cursor, which lands at the start of
        // the cut chunk, not at position.
        const std::int32_t k = documentDifference(position, b);
        inplace::pushAfter(after, sliceChunk(std::move(c), 0, k));
        return;
    }
    cursor = headEnd;
}

}  // namespace inplace
CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay
