#pragma once

#include <cstdint>

#include "buffer/chunk_buffer.hpp"

namespace chunkreplay {

// Removes the bytes from `position` up to, not including, position + count
// (count at least 1), clipped to the document. Takes route R, F, M or L by
// where the range lies against the cursor.
[[nodiscard]] ChunkBuffer deleteRange(ChunkBuffer buffer, std::int32_t position, std::int32_t count);

// An after-side list whose first chunk starts at `start`, without every byte
// before `end`.
[[nodiscard]] ChunkList dropRight(ChunkList list, std::int32_t start, std::int32_t end);

// A before-side list whose first chunk ends at `end`: drops the chunks at or
// after `position`; the kept prefix of the chunk holding it moves in front of
// `after`, and the cursor lands at that chunk's start.
[[nodiscard]] ChunkBuffer dropLeft(ChunkList list, std::int32_t end, ChunkList after, std::int32_t position);

}  // namespace chunkreplay
