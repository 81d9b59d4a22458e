#include "buffer/push.hpp"

#include "buffer/merge_limit.hpp"
#include "process/checked.hpp"

namespace chunkreplay {

ChunkList pushAfter(ChunkList list, Chunk piece) {
    if (list.empty()) {
        return ChunkList::of(std::move(piece));
    }
    const std::int32_t pieceLength = lengthOf(piece.size());
    const std::int32_t headLength = lengthOf(list.head().size());
    if (fitsMergeLimit(checkedAdd(headLength, pieceLength))) {
        return ChunkList::updateHead(std::move(list), [&piece](Chunk head) {
            return concatChunks(std::move(piece), std::move(head));
        });
    }
    return ChunkList::cons(std::move(piece), std::move(list));
}

ChunkList pushBefore(ChunkList list, Chunk piece) {
    if (list.empty()) {
        return ChunkList::of(std::move(piece));
    }
    const std::int32_t headLength = lengthOf(list.head().size());
    const std::int32_t pieceLength = lengthOf(piece.size());
    if (fitsMergeLimit(checkedAdd(headLength, pieceLength))) {
        return ChunkList::updateHead(std::move(list), [&piece](Chunk head) {
            return concatChunks(std::move(head), std::move(piece));
        });
    }
    return ChunkList::cons(std::move(piece), std::move(list));
}

}  // namespace chunkreplay
