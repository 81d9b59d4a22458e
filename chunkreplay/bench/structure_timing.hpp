#pragma once
// Timing the structures on a recording read at run time, in interleaved
// rounds, each structure replaying the recording's table as its data-set unit
// would hold it (bench/unit_table.hpp) through the loop of its own
// whole-process program: each round replays the edits once into a fresh document of every
// structure, in an order shuffled anew for the round, so that a change in the
// machine's load falls on every structure alike rather than on the one timed
// at that moment. Only the edits are timed (not building or tearing down the
// document). Before the first round every structure replays once, untimed,
// in the order given, and its final text is held against the recording's
// endContent, or against the plain replay of the edits when it has none.

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <chunkreplay/bench/structure.hpp>
#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay::bench {

// When to stop: after at least minRounds rounds and minSeconds of replaying
// in all, or after maxRounds whatever the time. The seed decides the orders.
// Before them, warmupRounds rounds in the order given, untimed: the first
// replays of a process pay for memory it has not touched yet (the gap buffer
// on paper twice its later time), and one round from each of many processes
// would time that instead of the edits.
struct RoundPlan {
    int minRounds = 5;
    int maxRounds = 2000;
    double minSeconds = 0.5;
    std::uint64_t seed = 1;
    int warmupRounds = 1;
};

struct RoundTimes {
    std::vector<std::string> structures;           // their names, as given
    std::vector<std::vector<double>> nanoseconds;  // [structure][round]: the time of each replay
    std::vector<std::vector<std::size_t>> orders;  // [round]: indices into structures, in the order run
    std::size_t length = 0;                        // of the final document
    bool endContentChecked = false;                // false: held against the plain replay
};

// A structure whose final text differs from the one expected; what() names
// the structure and the recording.
class TextMismatch : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `structures`: at least one, no name twice. `name` is the recording's name in
// messages. Throws TextMismatch, or the Failure of a chunk-zipper edit that
// cannot be applied.
[[nodiscard]] RoundTimes timeRounds(std::span<const StructureEntry> structures, const Recording& recording,
                                    const std::string& name, const RoundPlan& plan);

// The order of the next round: a Fisher-Yates shuffle of `order` with each
// draw made by rejection from the 64-bit Mersenne Twister, both fixed by the
// standard, so that a seed gives the same orders with any library.
void shuffleOrder(std::vector<std::size_t>& order, std::mt19937_64& random);

}  // namespace chunkreplay::bench
