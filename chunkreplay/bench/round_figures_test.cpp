// The figures replay-bench prints from its rounds, on times made up so that
// each ratio is known: per edit, and to each floor round by round.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <chunkreplay/bench/round_figures.hpp>

namespace chunkreplay::bench {
namespace {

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

// Every structure gets a ratio list for each floor that was timed beside it,
// in the floors' order whatever the structures' order, and none for a floor
// that was not.
TEST(RoundFiguresTest, EachStructureHasARatioToEachFloorTimed) {
    struct Case {
        std::vector<std::string> structures;
        std::size_t edits;
        std::vector<std::string_view> floors;  // of every structure's ratios
    };
    const Case cases[] = {
        {{"chunk", "gap-careful", "gap"}, 4, {"gap", "gap-careful"}},
        {{"gap-careful", "chunk"}, 4, {"gap-careful"}},
        {{"chunk", "string"}, 4, {}},
        // No edits: the replay's time is taken as one edit's.
        {{"gap", "chunk"}, 0, {"gap"}},
    };
    for (const Case& test : cases) {
        // Structure s takes (s + 1) * 8 ns in round 0 and twice that in round 1.
        std::vector<std::vector<double>> nanoseconds;
        for (std::size_t index = 0; index < test.structures.size(); ++index) {
            const double time = static_cast<double>(index + 1) * 8;
            nanoseconds.push_back({time, 2 * time});
        }
        const std::vector<RoundFigures> figures = figuresOf(test.structures, nanoseconds, test.edits);
        ASSERT_EQ(figures.size(), test.structures.size());
        const double divisor = test.edits == 0 ? 1 : static_cast<double>(test.edits);
        for (std::size_t index = 0; index < figures.size(); ++index) {
            const RoundFigures& structure = figures[index];
            EXPECT_EQ(structure.structure, test.structures[index]);
            EXPECT_EQ(structure.nsPerEdit,
                      (std::vector<double>{nanoseconds[index][0] / divisor, nanoseconds[index][1] / divisor}));
            ASSERT_EQ(structure.ratios.size(), test.floors.size()) << structure.structure;
            for (std::size_t floor = 0; floor < test.floors.size(); ++floor) {
                EXPECT_EQ(structure.ratios[floor].floor, test.floors[floor]);
                std::size_t timed = 0;
                while (test.structures[timed] != test.floors[floor]) {
                    ++timed;
                }
                const double ratio = static_cast<double>(index + 1) / static_cast<double>(timed + 1);
                EXPECT_EQ(structure.ratios[floor].perRound, (std::vector<double>{ratio, ratio}))
                    << structure.structure << " to " << test.floors[floor];
            }
        }
    }
}

}  // namespace
}  // namespace chunkreplay::bench
