#pragma once
// Timing one structure on a recording read at run time: the edits are replayed
// into a fresh document again and again, only the edits timed (not building
// or tearing down the document), and the first replay's final text is held
// against the recording's endContent.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include <chunkreplay/bench/structure.hpp>
#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay::bench {

// When to stop repeating: after at least minRuns replays and minSeconds of
// replaying, or after maxRuns whatever the time.
struct RunPlan {
    int minRuns = 5;
    int maxRuns = 2000;
    double minSeconds = 0.5;
};

struct StructureTimes {
    std::vector<double> nanoseconds;  // per replay, in the order run
    std::size_t length = 0;           // of the final document
    bool endContentChecked = false;   // false: the recording has none
};

// A structure whose final text differs from the recording's endContent; what()
// names the structure and the recording.
class TextMismatch : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `name` is the recording's name in messages. Throws TextMismatch, or the
// Failure of a chunk-zipper edit that cannot be applied.
[[nodiscard]] StructureTimes timeStructure(Structure structure, const Recording& recording, const std::string& name,
                                           const RunPlan& plan);

}  // namespace chunkreplay::bench
