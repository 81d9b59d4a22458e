#pragma once
// Figures of the replay times of interleaved rounds: the spread of one
// structure's times between rounds, and its ratio to another structure's time
// taken round by round, so that load that both rounds share cancels out.

#include <span>
#include <vector>

namespace chunkreplay::bench {

// The q-quantile (0 <= q <= 1) by linear interpolation between the values in
// order: rank (n - 1) * q, as Python's statistics.quantiles(method="inclusive")
// takes it, so the benchmark's tables and this agree. Needs at least one value.
[[nodiscard]] double quantileOf(std::span<const double> values, double q);

struct Spread {
    double median = 0;
    double lowerQuartile = 0;
    double upperQuartile = 0;
    double minimum = 0;
    double maximum = 0;
};

// Needs at least one value.
[[nodiscard]] Spread spreadOf(std::span<const double> values);

// times[i] / floor[i] for every round i, both spans of one length; a round
// whose floor is not above 0 gives no ratio, so the result may be shorter.
[[nodiscard]] std::vector<double> ratiosPerRound(std::span<const double> times, std::span<const double> floor);

}  // namespace chunkreplay::bench
