#pragma once

#include <cstdint>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/buffer/inserted_text.hpp>
#include <chunkreplay/process/check_policy.hpp>

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN

namespace inplace {
void insertAt(ChunkBuffer& buffer, std::int32_t position, const Chunk& text);
// For a caller that has already taken n = lengthOf(text).
void insertAt(ChunkBuffer& buffer, std::int32_t position, const Chunk& text, std::int32_t n);
// The same for a text whose count the caller has taken (buffer/inserted_text.hpp).
void insertAt(ChunkBuffer& buffer, std::int32_t position, HeldText& text, std::int32_t n);
// The same for a constant text (the replay's), read as ConstantText reads it.
void insertAt(ChunkBuffer& buffer, std::int32_t position, ConstantText text, std::int32_t n);
}  // namespace inplace

// Inserts `text` (at least one byte) at `position`: seeks towards it one whole
// chunk at a time, then places the text by one of the arrival rules A to E
// (docs/design.md).
// A position before the start prepends, one past the end appends. Where a rule
// keeps the text alone, the buffer holds this very chunk, not a copy.
// Cost: O(chunks the cursor passes + s), s the length of the chunk that the
// position splits (0 when it falls on a chunk's edge), since a passed chunk or
// a join copies O(kMergeLimit) bytes and a text that joins nothing is kept,
// not copied; the in-place forms cost the same.
[[nodiscard]] inline ChunkBuffer insertAt(ChunkBuffer buffer, std::int32_t position, Chunk text) {
    inplace::insertAt(buffer, position, text);
    return buffer;
}

CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay
