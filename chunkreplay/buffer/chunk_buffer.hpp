#pragma once
// ChunkBuffer: the document as a zipper of chunks around a cursor.
//
// Invariants kept by every operation:
//  - the document is the chunks of `before` in reverse order followed by the
//    chunks of `after` in order (both lists are nearest to the cursor first);
//  - `cursor` is the total length of the `before` chunks.
// Nothing else is stored: not the document's length, not a chunk count.
//
// Operations take buffers by value and return new ones. A value the caller
// still holds stays valid and unchanged; a value moved in may have its
// unshared cells and chunks reused for the result.
//
// Cost: emptyBuffer and a copy are O(1), a copy counting two references per
// list; the release of the last value that holds cells and chunks frees them,
// O(cells freed).

#include <cstdint>

#include <chunkreplay/buffer/chunk_list.hpp>
#include <chunkreplay/buffer/merge_limit.hpp>

namespace chunkreplay {

struct ChunkBuffer {
    ChunkList before;
    ChunkList after;
    std::int32_t cursor = 0;
};

[[nodiscard]] inline ChunkBuffer emptyBuffer() { return ChunkBuffer{}; }

}  // namespace chunkreplay
