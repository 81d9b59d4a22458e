#include "replay/apply_edit.hpp"

#include "buffer/delete.hpp"
#include "buffer/insert.hpp"
#include "process/checked.hpp"

namespace chunkreplay {

ChunkBuffer applyEdit(ChunkBuffer buffer, std::int32_t position, std::int32_t deleteCount,
                      const Chunk& insertText) {
    if (deleteCount >= 1) {
        buffer = deleteRange(std::move(buffer), position, deleteCount);
    }
    const std::int32_t length = lengthOf(insertText.size());
    if (length >= 1) {
        buffer = insertAt(std::move(buffer), position, insertText);
    }
    return buffer;
}

}  // namespace chunkreplay
