#include <chunkreplay/bench/round_figures.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace chunkreplay::bench {
namespace {

double quantileOfSorted(const std::vector<double>& sorted, double q) {
    const double rank = static_cast<double>(sorted.size() - 1) * q;
    const double below = std::floor(rank);
    const auto index = static_cast<std::size_t>(below);
    if (index + 1 >= sorted.size()) {
        return sorted.back();
    }
    return sorted[index] + (sorted[index + 1] - sorted[index]) * (rank - below);
}

std::vector<double> sortedCopy(std::span<const double> values) {
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

}  // namespace

double quantileOf(std::span<const double> values, double q) { return quantileOfSorted(sortedCopy(values), q); }

Spread spreadOf(std::span<const double> values) {
    const std::vector<double> sorted = sortedCopy(values);
    return {quantileOfSorted(sorted, 0.5), quantileOfSorted(sorted, 0.25), quantileOfSorted(sorted, 0.75),
            sorted.front(), sorted.back()};
}

std::vector<double> ratiosPerRound(std::span<const double> times, std::span<const double> floor) {
    std::vector<double> ratios;
    ratios.reserve(times.size());
    for (std::size_t round = 0; round < times.size() && round < floor.size(); ++round) {
        if (floor[round] > 0) {
            ratios.push_back(times[round] / floor[round]);
        }
    }
    return ratios;
}

}  // namespace chunkreplay::bench
