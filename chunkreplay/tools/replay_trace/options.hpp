#pragma once
// replay-trace's command line: what it asks for, or the status to end with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay::replay_trace {

inline constexpr std::string_view kProgram = "replay-trace";

struct Options {
    std::string file;
    bool describe = false;
    bool stats = false;
    bool steps = false;
    bool check = false;
    bool time = false;
    std::uint64_t repeat = 0;  // 0: not given
    std::uint64_t maxInputBytes = kDefaultMaxInputBytes;
};

// Parses the command line into `options`; the status to end with when the
// run should not go on (--help and --version answered, or an error line
// written).
[[nodiscard]] std::optional<int> parseCommandLine(int argc, char** argv, Options& options);

}  // namespace chunkreplay::replay_trace
