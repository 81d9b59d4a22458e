/*
 * Adds a piece at a list's head, merging it into the head chunk when both fit the limit; the two
 * functions differ in which side of the head's bytes the piece joins.
 */
#include "buffer/push.hpp"

#include "buffer/merge_limit.hpp"
#include "process/checked.hpp"

namespace chunkreplay::inplace {

void pushAfter(ChunkList& list, Chunk piece) {
    if (list.empty()) {
        ChunkList::push(list, std::move(piece));
        return;
    }
    const std::int32_t pieceLength = lengthOf(piece.size());
    const std::int32_t headLength = lengthOf(list.head().size());
    // Both lengths and their sum are checked before the list changes. With a head of 1000 bytes, a
    // piece of 24 joins and one of 25 becomes a new head.
    if (fitsMergeLimit(checkedAdd(headLength, pieceLength))) {
        ChunkList::joinInFrontOfHead(list, piece);
        return;
    }
    ChunkList::push(list, std::move(piece));
}

void pushBefore(ChunkList& list, Chunk piece) {
    if (list.empty()) {
        ChunkList::push(list, std::move(piece));
        return;
    }
    const std::int32_t headLength = lengthOf(list.head().size());
    const std::int32_t pieceLength = lengthOf(piece.size());
    if (fitsMergeLimit(checkedAdd(headLength, pieceLength))) {
        ChunkList::joinBehindHead(list, piece);
        return;
    }
    ChunkList::push(list, std::move(piece));
}

}  // namespace chunkreplay::inplace
