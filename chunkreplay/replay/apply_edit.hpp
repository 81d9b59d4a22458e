#pragma once

#include <cstdint>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/buffer/inserted_text.hpp>
#include <chunkreplay/process/check_policy.hpp>
#include <chunkreplay/trace/edit.hpp>

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN

namespace inplace {
void applyEdit(ChunkBuffer& buffer, std::int32_t position, std::int32_t deleteCount, const Chunk& insertText);
// The same for a constant text (buffer/inserted_text.hpp).
void applyEdit(ChunkBuffer& buffer, std::int32_t position, std::int32_t deleteCount, ConstantText insertText);
}  // namespace inplace

// One edit: deleteRange when deleteCount >= 1, then lengthOf the text, then
// insertAt at the same position when the text is not empty.
[[nodiscard]] inline ChunkBuffer applyEdit(ChunkBuffer buffer, std::int32_t position, std::int32_t deleteCount,
                                           const Chunk& insertText) {
    inplace::applyEdit(buffer, position, deleteCount, insertText);
    return buffer;
}

// applyEdit for a record of the linked-in trace (only a program or test that
// links a data-set unit may call it).
[[nodiscard]] inline ChunkBuffer applyEdit(ChunkBuffer buffer, const Edit& edit) {
    return applyEdit(std::move(buffer), edit.position, edit.deleteCount, edit.insertText());
}

CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay
