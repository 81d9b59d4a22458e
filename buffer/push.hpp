#pragma once
// The joining pushes: put a piece next to the cursor, joined with the chunk it
// meets when the two fit within kMergeLimit.

#include "buffer/chunk_list.hpp"
#include "buffer/merge_limit.hpp"
#include "process/checked.hpp"

namespace chunkreplay {

// In-place forms, for an owner that replaces its list by the result.
namespace inplace {

inline void pushAfter(ChunkList& list, Chunk piece) {
    if (list.empty()) {
        ChunkList::push(list, std::move(piece));
        return;
    }
    const std::int32_t pieceLength = lengthOf(piece);
    const std::int32_t headLength = lengthOf(list.head());
    if (lengthsJoin(headLength, pieceLength)) {
        ChunkList::joinInFrontOfHead(list, piece);
        return;
    }
    ChunkList::push(list, std::move(piece));
}

// pushAfter(list, sliceChunk(chunk, offset, count)) for a non-empty slice
// that the caller has checked: the same tests in the same order (the slice's
// lengthOf is count, which cannot fail). When the slice joins a head that has
// room for it in front, its bytes go there straight from `chunk`, with no
// chunk of their own on the way.
inline void pushSliceAfter(ChunkList& list, const Chunk& chunk, std::int32_t offset, std::int32_t count) {
    if (!list.empty() && lengthsJoin(lengthOf(list.head()), count)) {
        const auto start = static_cast<std::size_t>(offset);
        const auto length = static_cast<std::size_t>(count);
        if (!ChunkList::tryPrependToHead(list, chunk.data() + start, length)) {
            ChunkList::joinSliceInFrontOfHead(list, chunk, start, length);
        }
        return;
    }
    ChunkList::push(list, sliceChunk(chunk, offset, count));
}

// pushAfter of an empty piece, the suffix a backspace leaves: it stays a chunk
// of its own only in front of a head too long to join; otherwise the list is
// unchanged. (lengthOf of the piece is 0 and the sum cannot overflow.)
inline void pushEmptyAfter(ChunkList& list) {
    if (list.empty() || !fitsMergeLimit(lengthOf(list.head()))) {
        ChunkList::push(list, Chunk());
    }
}

inline void pushBefore(ChunkList& list, Chunk piece) {
    if (list.empty()) {
        ChunkList::push(list, std::move(piece));
        return;
    }
    const std::int32_t headLength = lengthOf(list.head());
    const std::int32_t pieceLength = lengthOf(piece);
    if (lengthsJoin(headLength, pieceLength)) {
        ChunkList::joinBehindHead(list, piece);
        return;
    }
    ChunkList::push(list, std::move(piece));
}

// The tests of pushAfter for a piece of `pieceLength` bytes, its lengthOf
// already taken: the head's lengthOf, then the join test.
inline bool pushAfterJoins(const ChunkList& list, std::int32_t pieceLength) {
    return !list.empty() && lengthsJoin(lengthOf(list.head()), pieceLength);
}

// pushBefore in two halves, for a caller whose other work must come between
// the tests and the push: the tests, for a piece of `pieceLength` bytes (its
// lengthOf already taken), then the push as they decided.
inline bool pushBeforeJoins(const ChunkList& list, std::int32_t pieceLength) {
    return !list.empty() && lengthsJoin(lengthOf(list.head()), pieceLength);
}
inline void pushBeforeAs(ChunkList& list, Chunk piece, bool joins) {
    if (joins) {
        ChunkList::joinBehindHead(list, piece);
        return;
    }
    ChunkList::push(list, std::move(piece));
}

}  // namespace inplace

// For after lists: the piece lies just before the list's first byte.
// Checks: lengthOf piece, lengthOf head, then checkedAdd.
[[nodiscard]] inline ChunkList pushAfter(ChunkList list, Chunk piece) {
    inplace::pushAfter(list, std::move(piece));
    return list;
}

// For before lists: the piece lies just after the list's head chunk.
// Checks: lengthOf head, then checkedAdd (the caller measured the piece).
[[nodiscard]] inline ChunkList pushBefore(ChunkList list, Chunk piece) {
    inplace::pushBefore(list, std::move(piece));
    return list;
}

}  // namespace chunkreplay
