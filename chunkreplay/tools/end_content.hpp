#pragma once
// Whether a recording's edits give its endContent: what replay-trace checks
// after every mode, and trace-unit warns of when it builds a program that
// would replay such a recording with status 0.

#include <optional>
#include <string>
#include <string_view>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay {

// "the final document (N bytes) first differs from the recording's endContent
// (M bytes) at byte K".
[[nodiscard]] std::string endContentDifference(const ChunkBuffer& buffer, std::string_view endContent);

// The recording replayed as a deliverable replays it, and its final document
// held against endContent: the difference, or nothing when the two agree,
// when the recording has no endContent, or when an edit fails first (the
// program then ends with its failure line anyway). Costs one replay.
[[nodiscard]] std::optional<std::string> endContentMismatch(const Recording& recording);

}  // namespace chunkreplay
