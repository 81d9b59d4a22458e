#pragma once

#include <cstdint>

#include "buffer/chunk_buffer.hpp"

namespace chunkreplay {

// In-place forms, for an owner that replaces its buffer or list by the result.
namespace inplace {
void deleteRange(ChunkBuffer& buffer, std::int32_t position, std::int32_t count);
void dropRight(ChunkList& list, std::int32_t start, std::int32_t end);
// buffer.before is the list whose first chunk ends at `end`; buffer.after is
// the after list to keep.
void dropLeft(ChunkBuffer& buffer, std::int32_t end, std::int32_t position);
}  // namespace inplace

// Removes the bytes from `position` up to, not including, position + count
// (count at least 1), clipped to the document. Takes route R, F, M or L by
// where the range lies against the cursor.
[[nodiscard]] inline ChunkBuffer deleteRange(ChunkBuffer buffer, std::int32_t position, std::int32_t count) {
    inplace::deleteRange(buffer, position, count);
    return buffer;
}

// An after-side list whose first chunk starts at `start`, without every byte
// before `end`.
[[nodiscard]] inline ChunkList dropRight(ChunkList list, std::int32_t start, std::int32_t end) {
    inplace::dropRight(list, start, end);
    return list;
}

// A before-side list whose first chunk ends at `end`: drops the chunks at or
// after `position`; the kept prefix of the chunk holding it moves in front of
// `after`, and the cursor lands at that chunk's start.
[[nodiscard]] inline ChunkBuffer dropLeft(ChunkList list, std::int32_t end, ChunkList after, std::int32_t position) {
    ChunkBuffer buffer{std::move(list), std::move(after), 0};
    inplace::dropLeft(buffer, end, position);
    return buffer;
}

}  // namespace chunkreplay
