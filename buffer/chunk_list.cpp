#include "buffer/chunk_list.hpp"

#include <new>

#include "buffer/storage.hpp"

namespace chunkreplay {

ChunkList ChunkList::cons(Chunk head, ChunkList tail) {
    void* block = storage::allocate(sizeof(ChunkCell));
    auto* cell = new (block) ChunkCell{1, std::move(head), std::exchange(tail.cell_, nullptr)};
    return ChunkList(cell);
}

ChunkList::Parts ChunkList::uncons(ChunkList list) {
    ChunkCell* cell = list.cell_;
    if (cell->refs == 1) {
        list.cell_ = nullptr;
        Parts parts{std::move(cell->head), ChunkList(cell->tail)};
        cell->~ChunkCell();
        storage::release(cell, sizeof(ChunkCell));
        return parts;
    }
    return Parts{cell->head, list.tail()};
}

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
