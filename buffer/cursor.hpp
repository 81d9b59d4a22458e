#pragma once
// Cursor movement. Every chunk the cursor passes is pushed onto the other side
// with pushBefore or pushAfter, so runs of small chunks are compacted as the
// cursor sweeps over them; chunks over kMergeLimit are only moved.

#include <cstdint>

#include "buffer/chunk_buffer.hpp"

namespace chunkreplay {

// Requires a non-empty `after`: the cursor moves over the chunk after it.
[[nodiscard]] ChunkBuffer stepRight(ChunkBuffer buffer);
// Requires a non-empty `before`: the cursor moves back over the chunk before it.
[[nodiscard]] ChunkBuffer stepLeft(ChunkBuffer buffer);

// Steps right while the chunk after the cursor ends strictly before target.
[[nodiscard]] ChunkBuffer seekRight(ChunkBuffer buffer, std::int32_t target);
// Steps left while the chunk before the cursor starts strictly after target.
[[nodiscard]] ChunkBuffer seekLeft(ChunkBuffer buffer, std::int32_t target);

}  // namespace chunkreplay
