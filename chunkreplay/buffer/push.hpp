#pragma once
// The joining pushes: put a piece next to the cursor, joined with the chunk it
// meets when the two fit within kMergeLimit.
//
// Cost of either, in place or not: O(1), at most one cell made, when the
// piece does not join; a join copies or moves O(kMergeLimit) bytes, the joined
// chunk being at most that long.

#include <utility>

#include <chunkreplay/buffer/chunk_list.hpp>
#include <chunkreplay/buffer/detail/fast_push.hpp>
#include <chunkreplay/buffer/detail/list_storage.hpp>
#include <chunkreplay/process/check_policy.hpp>

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN

// In-place forms, for an owner that replaces its list by the result.
namespace inplace {

// The piece's lengthOf is taken only when the list is not empty.
inline void pushAfter(ChunkList& list, Chunk piece) {
    if (!list.empty() && detail::joinsHead(list, lengthInDocument(piece.size()))) {
        detail::ListStorage::joinInFrontOfHead(list, piece);
        return;
    }
    detail::ListStorage::push(list, std::move(piece));
}

// As pushAfter, the piece's lengthOf only for a non-empty list (where the
// rules take the head's first; both fail alike).
inline void pushBefore(ChunkList& list, Chunk piece) {
    const bool joins = !list.empty() && detail::joinsHead(list, lengthInDocument(piece.size()));
    detail::joinOrPushBefore(list, std::move(piece), joins);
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

CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay
