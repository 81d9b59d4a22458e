#include <chunkreplay/buffer/chunk_list.hpp>

#include <chunkreplay/buffer/storage.hpp>

namespace chunkreplay {

void ChunkList::destroyFrom(ChunkCell* cell) noexcept {
    while (cell != nullptr) {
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
