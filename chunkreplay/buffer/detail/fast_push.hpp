#pragma once
// The pushes' lean forms for the rule cases that have more to go on than a
// piece: a slice whose bytes are read straight from the chunk it lies in, an
// empty piece, or tests made before other work. Each makes pushAfter's or
// pushBefore's tests in their order and gives what they would.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

#include <chunkreplay/buffer/chunk_list.hpp>
#include <chunkreplay/buffer/chunk_operations.hpp>
#include <chunkreplay/buffer/cut.hpp>
#include <chunkreplay/buffer/detail/chunk_storage.hpp>
#include <chunkreplay/buffer/detail/list_storage.hpp>
#include <chunkreplay/buffer/merge_limit.hpp>
#include <chunkreplay/process/check_policy.hpp>
#include <chunkreplay/process/checked.hpp>

namespace chunkreplay::detail {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN

// The tests of both pushes once the piece's lengthOf is taken: the list is
// not empty, then the head's lengthOf, then the checked sum against the join
// limit. A caller whose other work must come between the tests and the push
// makes them with this, then pushes as they decided (joinOrPushBefore).
inline bool joinsHead(const ChunkList& list, std::int32_t pieceLength) {
    return !list.empty() && lengthsJoin(lengthInDocument(list.head().size()), pieceLength);
}

// joinsHead with chunkJoins, one test for a short head; the same answers and
// failures. Only where a short head is the common case: elsewhere the extra
// branch costs more than it saves.
inline bool joinsHeadWithin(const ChunkList& list, std::int32_t pieceLength) {
    return !list.empty() && chunkJoins(list.head().size(), pieceLength);
}

// The join of a slice that has passed its join test: its bytes go in front
// of the head's, in place when the head has room in front, with no chunk of
// their own on the way.
inline void joinSliceInFrontOfHead(ChunkList& list, Chunk& chunk, std::int32_t offset, std::int32_t count) {
    ListStorage::joinSliceInFrontOfHead(list, chunk, static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

// Every slice that the forms below push after the cursor is the suffix of a
// cut: it starts inside the chunk (0 < offset), is not empty, and ends by the
// chunk's end.
[[nodiscard]] inline bool suffixInside(const Chunk& chunk, std::int32_t offset, std::int32_t count) noexcept {
    return 0 < offset && 0 < count &&
           static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(count) <= chunk.size();
}

// The push of such a slice that does not join: sliceChunk would copy it, so
// the copy is made straight away, with its room in front for the next join.
inline void pushSuffixCopy(ChunkList& list, Chunk& chunk, std::int32_t offset, std::int32_t count) {
    assert(suffixInside(chunk, offset, count));
    ListStorage::push(list,
                      sliceCopyForAfter(chunk, static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
}

// pushAfter(list, sliceChunk(chunk, offset, count)) for a non-empty slice
// that the caller has checked and that starts inside the chunk (a suffix of a
// cut, 0 < offset): the same tests in the same order (the slice's
// lengthOf is count, which cannot fail). When the slice joins a head that has
// room for it in front, its bytes go there straight from `chunk`, with no
// chunk of their own on the way.
inline void pushSliceAfter(ChunkList& list, Chunk& chunk, std::int32_t offset, std::int32_t count) {
    if (joinsHead(list, count)) {
        joinSliceInFrontOfHead(list, chunk, offset, count);
        return;
    }
    pushSuffixCopy(list, chunk, offset, count);
}

// pushSliceAfter for the suffix of a cut (k, i, m) of a chunk that the caller
// owns and cuts to its prefix next (0 < k <= i). When the suffix does not join
// and is the longer piece of a chunk that nothing else sees, the chunk's
// storage goes with the suffix, trimmed where it is, and `chunk` becomes a
// copy of the prefix alone: k bytes copied instead of m, and the prefix slice
// that follows is all of it.
// The join, which most suffixes make, is inline where the cut is; the rest is
// out of line and flattened, its copies one piece of code. Called for every
// cut before the cursor from the replay loop, the whole of it out of line
// would cost a call's saved registers on every such cut.
// The cut comes as its three lengths, each in a register of its own: a Cut
// would come packed, two in one register.
[[gnu::noinline, gnu::flatten]] inline void pushSuffixKeepingPrefix(ChunkList& list, Chunk& chunk, std::int32_t k,
                                                                    std::int32_t i, std::int32_t m) {
    assert(0 < k && k <= i && suffixInside(chunk, i, m));
    if (k < m && chunk.isUnique()) {
        Chunk prefix = sliceCopy(chunk, 0, static_cast<std::size_t>(k));
        ChunkStorage::trimTo(chunk, static_cast<std::size_t>(i), static_cast<std::size_t>(m));
        ListStorage::push(list, std::exchange(chunk, std::move(prefix)));
        return;
    }
    pushSuffixCopy(list, chunk, i, m);
}
inline void pushSliceAfterKeepingPrefix(ChunkList& list, Chunk& chunk, std::int32_t k, std::int32_t i, std::int32_t m) {
    if (joinsHeadWithin(list, m)) {
        joinSliceInFrontOfHead(list, chunk, i, m);
        return;
    }
    pushSuffixKeepingPrefix(list, chunk, k, i, m);
}

// pushSliceAfter of the suffix of a cut once joinsHead or joinsHeadWithin has
// decided `joins`, for a chunk handed over whose prefix has gone elsewhere
// already: when the suffix does not join and nothing else sees the chunk,
// its storage goes with the suffix, trimmed where it is.
inline void joinOrPushSliceAfter(ChunkList& list, Chunk chunk, Cut cut, bool joins) {
    if (joins) {
        joinSliceInFrontOfHead(list, chunk, cut.i, cut.m);
        return;
    }
    assert(suffixInside(chunk, cut.i, cut.m));
    if (chunk.isUnique()) {
        ChunkStorage::trimTo(chunk, static_cast<std::size_t>(cut.i), static_cast<std::size_t>(cut.m));
        ListStorage::push(list, std::move(chunk));
        return;
    }
    pushSuffixCopy(list, chunk, cut.i, cut.m);
}

// pushAfter of an empty piece, the suffix a backspace leaves: it stays a chunk
// of its own only in front of a head too long to join; otherwise the list is
// unchanged. (lengthOf of the piece is 0 and the sum cannot overflow.) A head
// of at most kMergeLimit bytes passes lengthOf, so that check is made only
// for a longer one.
inline void pushEmptyAfter(ChunkList& list) {
    if (!list.empty()) {
        const std::uint64_t headSize = list.head().size();
        if (headSize < static_cast<std::uint64_t>(kMergeLimit + 1)) [[likely]] {
            return;
        }
        static_cast<void>(lengthInDocument(headSize));
    }
    ListStorage::push(list, Chunk());
}

// pushBefore once joinsHead has decided `joins`.
inline void joinOrPushBefore(ChunkList& list, Chunk piece, bool joins) {
    if (joins) {
        ListStorage::joinBehindHead(list, piece);
        return;
    }
    ListStorage::push(list, std::move(piece));
}

CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay::detail
