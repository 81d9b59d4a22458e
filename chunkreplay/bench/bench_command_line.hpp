#pragma once
// replay-bench's command line: what a run is asked to do, read and checked
// before anything is timed.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <chunkreplay/bench/structure_timing.hpp>

namespace chunkreplay::bench {

struct Options {
    std::string file;                     // "-" for standard input
    std::vector<std::string> structures;  // known names, none twice
    bool list = false;
    std::string name;  // of the recording in messages; the file's by default
    bool probe = false;
    std::optional<int> pin;   // the CPU to run on alone
    RoundPlan plan;           // its seed the one given, or a fresh one
    std::size_t history = 0;  // --history K
    bool withHistory = false;
    std::size_t historyLimitMib = 2048;
};

// The recording's name in messages: --name, else the file's.
[[nodiscard]] std::string recordingName(const Options& options);

// The options to run with, or the status to exit with: 0 once --help is
// printed, kStatusUnusable once one line on standard error has refused the
// command line.
[[nodiscard]] std::variant<Options, int> readCommandLine(int argc, char** argv);

}  // namespace chunkreplay::bench
