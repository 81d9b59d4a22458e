#pragma once
// What keeping a history costs a structure: a replay that holds the version
// after every K-th edit until its end, as an editor's undo history does,
// against the same replay holding nothing. In rounds, each replaying the
// recording once each way in an order shuffled anew, so that the machine's
// load falls on both alike. After the rounds one more replay holds its
// versions while the process's peak memory is read, and some of them are
// read back in full, each timed and held against the plain replay's text
// after the same edit.

#include <cstddef>
#include <string>
#include <vector>

#include <chunkreplay/bench/structure.hpp>
#include <chunkreplay/bench/structure_timing.hpp>
#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay::bench {

// At most this many held versions are read back, evenly spread from the
// first to the last: reading every one of 260,000 copies of a 100 KB text
// would take longer than the replays.
inline constexpr std::size_t kReadBackVersions = 101;

struct HistoryTimes {
    std::size_t every = 0;                   // 0: nothing held, the baseline
    std::size_t held = 0;                    // versions one replay holds
    std::vector<double> plainNanoseconds;    // [round]: the replay holding nothing
    std::vector<double> historyNanoseconds;  // [round]: the replay holding the versions, copies included
    std::vector<std::size_t> readAfter;      // the edits (from 1) after which the versions read back were held
    std::vector<double> readNanoseconds;     // the time of each one's text()
    std::size_t length = 0;                  // of the final document
    long peakKib = 0;                        // the process's peak RSS with the last replay's versions held
};

// Throws TextMismatch when the final text or a version read back differs,
// NotCopyable, or the Failure of a chunk-zipper edit that cannot be applied.
[[nodiscard]] HistoryTimes timeHistory(const StructureEntry& structure, const Recording& recording,
                                       const std::string& name, std::size_t every, const RoundPlan& plan);

}  // namespace chunkreplay::bench
