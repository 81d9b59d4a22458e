// The figures replay-bench prints from its rounds, on times made up so that
// each figure is known.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <chunkreplay/bench/round_figures.hpp>

namespace chunkreplay::bench {
namespace {

TEST(RoundFiguresTest, QuartilesAreTheInclusiveOnesOfTheBenchmarkTables) {
    struct Case {
        std::vector<double> values;
        double lower, median, upper;
    };
    // As Python's statistics.quantiles(values, n=4, method="inclusive") gives them.
    const Case cases[] = {
        {{5.0}, 5.0, 5.0, 5.0},
        {{3, 1, 2}, 1.5, 2.0, 2.5},
        {{4, 1, 3, 2}, 1.75, 2.5, 3.25},
        {{10, 0.5, 7, 7, 2.25, 9, 1}, 1.625, 7.0, 8.0},
    };
    for (const Case& test : cases) {
        const Spread spread = spreadOf(test.values);
        EXPECT_DOUBLE_EQ(spread.lowerQuartile, test.lower);
        EXPECT_DOUBLE_EQ(spread.median, test.median);
        EXPECT_DOUBLE_EQ(spread.upperQuartile, test.upper);
        EXPECT_DOUBLE_EQ(spread.minimum, *std::min_element(test.values.begin(), test.values.end()));
        EXPECT_DOUBLE_EQ(spread.maximum, *std::max_element(test.values.begin(), test.values.end()));
        EXPECT_DOUBLE_EQ(quantileOf(test.values, 0.5), test.median);
    }
}

TEST(RoundFiguresTest, RatiosAreTakenRoundByRound) {
    // A slow second round for both: its ratio is the others', where the
    // ratio of the medians would mix rounds.
    const std::vector<double> chunk{12, 40, 13, 12.5};
    const std::vector<double> gap{6, 20, 6.5, 6.25};
    const std::vector<double> ratios = ratiosPerRound(chunk, gap);
    EXPECT_EQ(ratios, (std::vector<double>{2, 2, 2, 2}));
    // A round whose floor took no time gives no ratio.
    EXPECT_EQ(ratiosPerRound(std::vector<double>{3, 4}, std::vector<double>{0, 2}), std::vector<double>{2});
}

}  // namespace
}  // namespace chunkreplay::bench
