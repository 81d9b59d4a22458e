#pragma once
// The joining pushes: put a piece next to the cursor, joined with the chunk it
// meets when the two fit within kMergeLimit.

#include "buffer/chunk_list.hpp"

namespace chunkreplay {

// For after lists: the piece lies just before the list's first byte.
// Checks: lengthOf piece, lengthOf head, then checkedAdd.
[[nodiscard]] ChunkList pushAfter(ChunkList list, Chunk piece);

// For before lists: the piece lies just after the list's head chunk.
// Checks: lengthOf head, then checkedAdd (the caller measured the piece).
[[nodiscard]] ChunkList pushBefore(ChunkList list, Chunk piece);

}  // namespace chunkreplay
