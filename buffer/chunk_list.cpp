#include <chunkreplay/buffer/chunk_list.hpp>

#include <chunkreplay/buffer/storage.hpp>

namespace chunkreplay {

void ChunkList::popShared(ChunkList& list) noexcept {
    ChunkCell* cell = list.rest_;
    list.head_ = cell->head;
    list.rest_ = retained(cell->tail);
    --cell->refs;  // shared: another holder keeps it
}

// The push first: when its cell cannot be had, neither list has changed.
void ChunkList::moveHeadAcross(ChunkList& from, ChunkList& to) {
    push(to, from.head());
    static_cast<void>(pop(from));
}

void ChunkList::joinBehindHeadCopying(ChunkList& list, const Chunk& piece) {
    updateHead(list, [&piece](Chunk head) { return concatChunks(std::move(head), piece); });
}

void ChunkList::joinInFrontOfHeadCopying(ChunkList& list, const Chunk& piece) {
    updateHead(list, [&piece](Chunk head) { return concatChunks(piece, std::move(head)); });
}

void ChunkList::cutHeadCopying(ChunkList& list, std::size_t start, std::size_t length) {
    updateHead(list, [start, length](Chunk head) {
        return sliceChunk(std::move(head), static_cast<std::int32_t>(start), static_cast<std::int32_t>(length));
    });
}

void ChunkList::spliceIntoHeadCopying(ChunkList& list, std::size_t offset, const Chunk& text) {
    updateHead(list, [offset, &text](Chunk head) { return spliceChunk(std::move(head), offset, text); });
}

void ChunkList::joinSliceInFrontOfHead(ChunkList& list, const Chunk& source, std::size_t offset, std::size_t count) {
    updateHead(list, [&source, offset, count](Chunk head) {
        return concatSliceChunks(source, offset, count, std::move(head));
    });
}

void ChunkList::joinSliceBehindHeadCopying(ChunkList& list, const Chunk& source, std::size_t offset,
                                           std::size_t count) {
    updateHead(list, [&source, offset, count](Chunk head) {
        return concatChunkSlice(std::move(head), source, offset, count);
    });
}

void ChunkList::dropHead(ChunkList& list) { static_cast<void>(pop(list)); }

void ChunkList::destroyFrom(ChunkCell* cell) noexcept {
    while (cell != nullptr) {
        // Read first, because the cell is gone after release.
        ChunkCell* next = cell->tail;
        cell->~ChunkCell();
        storage::release(cell, sizeof(ChunkCell));
        if (next == nullptr || --next->refs != 0) {
            return;
        }
        cell = next;
    }
}

}  // namespace chunkreplay
