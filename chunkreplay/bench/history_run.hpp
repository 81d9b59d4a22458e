#pragma once
// replay-bench --history K: one structure's price of keeping history
// (structure_history.hpp), in a process whose growth is bounded, since copies
// of a large document made after every edit would take the machine's memory.

#include <chunkreplay/bench/bench_command_line.hpp>
#include <chunkreplay/bench/structure.hpp>
#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay::bench {

// Prints the result line (historyLine, or historyExceededLine when the
// versions did not fit in options.historyLimitMib): status 0, or
// kStatusUnusable with one line when the process's memory cannot be bounded or
// the structure cannot be copied. Throws TextMismatch, or the Failure of a
// chunk-zipper edit that cannot be applied.
[[nodiscard]] int measureHistory(const StructureEntry& structure, const Recording& recording, const Options& options);

}  // namespace chunkreplay::bench
