#include "replay/apply_edit.hpp"

#include "buffer/delete.hpp"
#include "buffer/insert.hpp"
#include "process/checked.hpp"

namespace chunkreplay::inplace {

void applyEdit(ChunkBuffer& buffer, std::int32_t position, std::int32_t deleteCount, const Chunk& insertText) {
    if (deleteCount >= 1) {
        inplace::deleteRange(buffer, position, deleteCount);
    }
    const std::int32_t n = lengthOf(insertText);
    if (n >= 1) {
        inplace::insertAt(buffer, position, insertText, n);
    }
}

}  // namespace chunkreplay::inplace
