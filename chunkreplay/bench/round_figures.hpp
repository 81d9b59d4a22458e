#pragma once
// The figures of interleaved rounds that the benchmark command reads: each
// structure's time per edit in every round, and its ratio to each floor
// taken round by round, so that load which both replays of a round share
// cancels out. The command takes medians and spreads from these itself.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chunkreplay::bench {

struct FloorRatios {
    std::string_view floor;        // one of kFloors
    std::vector<double> perRound;  // may be shorter than the rounds: see ratiosPerRound
};

struct RoundFigures {
    std::string structure;
    std::vector<double> nsPerEdit;    // [round]
    std::vector<FloorRatios> ratios;  // to each floor among the structures timed, in the order of kFloors
};

// `nanoseconds[s][round]` is the replay time of `structures[s]` in that round,
// as timeRounds gives it; a recording of no edits counts as one edit.
[[nodiscard]] std::vector<RoundFigures> figuresOf(std::span<const std::string> structures,
                                                  std::span<const std::vector<double>> nanoseconds, std::size_t edits);

// times[i] / floor[i] for every round i, both spans of one length; a round
// whose floor is not above 0 gives no ratio, so the result may be shorter.
[[nodiscard]] std::vector<double> ratiosPerRound(std::span<const double> times, std::span<const double> floor);

}  // namespace chunkreplay::bench
