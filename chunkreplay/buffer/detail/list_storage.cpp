#include <chunkreplay/buffer/detail/list_storage.hpp>

namespace chunkreplay::detail {

void ListStorage::popShared(ChunkList& list) noexcept {
    ChunkCell* cell = list.rest_;
    list.head_ = cell->head;
    list.rest_ = ChunkList::retained(cell->tail);
    --cell->refs;  // shared: another holder keeps it
}

// The push first: when its cell cannot be had, neither list has changed.
void ListStorage::moveHeadAcross(ChunkList& from, ChunkList& to) {
    push(to, from.head());
    static_cast<void>(pop(from));
}

void ListStorage::joinBehindHeadOutOfPlace(ChunkList& list, const Chunk& piece) {
    updateHead(list, [&piece](Chunk head) { return concatChunks(std::move(head), piece); });
}

void ListStorage::joinInFrontOfHeadOutOfPlace(ChunkList& list, const Chunk& piece) {
    updateHead(list, [&piece](Chunk head) { return concatChunks(piece, std::move(head)); });
}

void ListStorage::cutHeadOutOfPlace(ChunkList& list, std::size_t start, std::size_t length) {
    updateHead(list, [start, length](Chunk head) {
        return sliceChunk(std::move(head), static_cast<std::int32_t>(start), static_cast<std::int32_t>(length));
    });
}

void ListStorage::spliceIntoHeadOutOfPlace(ChunkList& list, std::size_t offset, Chunk& text) {
    updateHead(list, [offset, &text](Chunk head) { return spliceChunk(std::move(head), offset, text); });
}

void ListStorage::joinSliceInFrontOfHeadOutOfPlace(ChunkList& list, Chunk& source, std::size_t offset,
                                                   std::size_t count) {
    updateHead(list, [&source, offset, count](Chunk head) {
        return concatSliceChunks(source, offset, count, std::move(head));
    });
}

void ListStorage::joinSliceBehindHeadOutOfPlace(ChunkList& list, Chunk& source, std::size_t offset, std::size_t count) {
    updateHead(list, [&source, offset, count](Chunk head) {
        return concatChunkSlice(std::move(head), source, offset, count);
    });
}

void ListStorage::dropHead(ChunkList& list) { static_cast<void>(pop(list)); }

}  // namespace chunkreplay::detail
