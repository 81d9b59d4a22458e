#pragma once
// replay-trace's run: the recording read once, then the observed replay that
// --stats, --steps and --check look at edit by edit, and the timed replays
// of --repeat and --time (or of no option at all), each like a deliverable's.

#include <chunkreplay/tools/replay_trace/options.hpp>

namespace chunkreplay::replay_trace {

// Status 3: --check or the recording's endContent found the buffer's text
// differing.
inline constexpr int kStatusMismatch = 3;

// The status to end with. A failure of an edit ends the process with its
// failure line, as a deliverable would.
[[nodiscard]] int run(const Options& options);

}  // namespace chunkreplay::replay_trace
