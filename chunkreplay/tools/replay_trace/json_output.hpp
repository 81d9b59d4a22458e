#pragma once
// What --steps and --stats print: one JSON line per edit, and one object
// after the replay.

#include <cstddef>
#include <string>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/check/buffer_layout.hpp>
#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/tools/replay_figures.hpp>

namespace chunkreplay::replay_trace {

// {"edit": i, "cursor": c, "before": [...], "after": [...]} and a line break.
[[nodiscard]] std::string stepLine(std::size_t index, const BufferLayout& layout);

// The figures of the final buffer and the peaks of the replay, one key to a line.
[[nodiscard]] std::string statsObject(const Recording& recording, const ChunkBuffer& buffer, const PeakFigures& peaks);

}  // namespace chunkreplay::replay_trace
