#include <chunkreplay/bench/round_figures.hpp>

#include <algorithm>
#include <cstddef>
#include <utility>

#include <chunkreplay/bench/structure.hpp>

namespace chunkreplay::bench {

std::vector<RoundFigures> figuresOf(std::span<const std::string> structures,
                                    std::span<const std::vector<double>> nanoseconds, std::size_t edits) {
    // An empty recording still takes the time of its (empty) replay.
    const auto divisor = static_cast<double>(std::max<std::size_t>(edits, 1));
    std::vector<RoundFigures> figures;
    for (std::size_t index = 0; index < structures.size() && index < nanoseconds.size(); ++index) {
        RoundFigures structure{structures[index], {}, {}};
        for (const double time : nanoseconds[index]) {
            structure.nsPerEdit.push_back(time / divisor);
        }
        figures.push_back(std::move(structure));
    }
    for (const std::string_view floor : kFloors) {
        const auto timed = std::find_if(figures.begin(), figures.end(), [floor](const RoundFigures& structure) {
            return structure.structure == floor;
        });
        if (timed == figures.end()) {
            continue;
        }
        for (RoundFigures& structure : figures) {
            structure.ratios.push_back({floor, ratiosPerRound(structure.nsPerEdit, timed->nsPerEdit)});
        }
    }
    return figures;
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
