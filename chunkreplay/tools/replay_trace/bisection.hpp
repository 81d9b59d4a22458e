#pragma once
// Where --check's whole-text comparison first went wrong. It compares the
// whole texts only at growing intervals, so a difference it finds there
// may have begun at any edit since the last comparison that agreed.

#include <cstdint>

#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/tools/text_chunks.hpp>

namespace chunkreplay::replay_trace {

// The edit after which the texts differ while they agreed before it, between
// the last whole comparison that agreed (after `agreed` edits) and the one
// that did not (after edit `found`): a bisection of whole replays, so a
// logarithmic number of them.
[[nodiscard]] std::uint64_t firstWholeDifference(const Recording& recording, const TextChunks& texts,
                                                 std::uint64_t agreed, std::uint64_t found);

}  // namespace chunkreplay::replay_trace
