#pragma once

#include "buffer/chunk_buffer.hpp"
#include "trace/edit.hpp"

namespace chunkreplay {

// applyEdit for a record of the linked-in trace.
[[nodiscard]] ChunkBuffer applyEdit(ChunkBuffer buffer, const Edit& edit);

// Applies every record of the trace, in order, to an empty buffer, then ends
// the process with status 0.
[[noreturn]] void replayTrace();

}  // namespace chunkreplay
