#pragma once
// What replay-bench prints on standard output: one line of JSON per run,
// holding the raw figures only (each round's, each replay's) for the
// benchmark command to take its statistics from.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <chunkreplay/bench/round_figures.hpp>
#include <chunkreplay/bench/structure_history.hpp>

namespace chunkreplay::bench {

// {"edits": E, "length": L, "endContent": "present"|"absent", "converted": B}
[[nodiscard]] std::string probeLine(std::size_t edits, std::size_t length, bool endContent, bool converted);

// {"seed": S, "rounds": R, "cpu": C|null, "structures": [{"structure": "chunk",
//   "samples_ns_per_edit": [...], "ratio_to_gap_per_round": [...],
//   "ratio_to_gap_careful_per_round": [...]}, ...]}
// with a ratio list for each floor among the structures.
[[nodiscard]] std::string roundsLine(std::span<const RoundFigures> figures, std::uint64_t seed, std::size_t rounds,
                                     std::optional<int> cpu);

// {"seed": S, "exceeded": false, "held": H, "peak_rss_kib": P,
//  "plain_nanoseconds": [...], "history_nanoseconds": [...], "read_nanoseconds": [...]}
[[nodiscard]] std::string historyLine(const HistoryTimes& times, std::uint64_t seed);

// {"seed": S, "exceeded": true}: the versions did not fit in --history-limit.
[[nodiscard]] std::string historyExceededLine(std::uint64_t seed);

// Writes `line` and a line break to standard output; kStatusUnusable, with a
// line on standard error, when it cannot: output to a closed pipe or a full
// disk must not pass for a measurement.
[[nodiscard]] int writeLine(const std::string& line);

}  // namespace chunkreplay::bench
