#include <chunkreplay/bench/bench_command_line.hpp>

#include <CLI/CLI.hpp>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <random>
#include <string_view>

#include <chunkreplay/bench/known_structures.hpp>
#include <chunkreplay/recording/printable.hpp>
#include <chunkreplay/tools/command_line.hpp>

namespace chunkreplay::bench {
namespace {

constexpr std::string_view kProgram = "replay-bench";

// Digits alone, and a value that fits: 64-bit parsing from the C library
// would take "-1" and wrap it, or clamp a value too large.
std::optional<std::uint64_t> seedOf(const std::string& text) {
    std::uint64_t seed = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seed);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return seed;
}

std::uint64_t freshSeed() {
    try {
        return std::random_device()();
    } catch (const std::exception&) {
        // No entropy source: the clock differs from run to run as well.
        return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) & 0xFFFFFFFF;
    }
}

// The refusals that take more than one option into account; the first one.
std::optional<std::string> refusal(const Options& options, bool structuresGiven) {
    if (options.withHistory && (!structuresGiven || options.structures.size() != 1)) {
        return "--history takes one --structure";
    }
    if (options.plan.maxRounds < options.plan.minRounds) {
        return "--max-rounds must be at least --min-rounds";
    }
    for (std::size_t index = 0; index < options.structures.size(); ++index) {
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (options.structures[earlier] == options.structures[index]) {
                return "--structure: " + options.structures[index] + " is given twice";
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::string recordingName(const Options& options) {
    if (!options.name.empty()) {
        return options.name;
    }
    return options.file == "-" ? "standard input" : options.file;
}

std::variant<Options, int> readCommandLine(int argc, char** argv) {
    Options options;
    options.structures = knownNames();
    CLI::App app(
        "Times text structures replaying a recording, in process, in rounds that replay it once with each "
        "structure in a shuffled order, and checks every final text against the recording's endContent (or the "
        "plain replay of its edits when it has none).",
        "replay-bench");
    const std::string known = nameList();
    app.add_option("--structure", options.structures, "Comma-separated structures among " + known + " (default all)")
        ->type_name("LIST")
        ->delimiter(',')
        ->check([known](const std::string& name) {
            return structureNamed(name) ? std::string() : "unknown structure (" + known + ")";
        });
    app.add_option("--name", options.name, "The recording's name in messages (default: FILE)");
    app.add_flag("--probe", options.probe, "Only read the recording and print its edits and final length");
    app.add_option("--min-rounds", options.plan.minRounds, "Runs at least N rounds (default 5)")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--max-rounds", options.plan.maxRounds, "Runs at most N rounds (default 2000)")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--warmup-rounds", options.plan.warmupRounds,
                   "Replays N untimed rounds first, in the order given (default 1)")
        ->check(CLI::Range(0, 1000));
    app.add_option("--min-time", options.plan.minSeconds,
                   "Runs rounds until S seconds of replaying in all are spent (default 0.5)")
        ->check(CLI::Range(0.0, 3600.0))
        ->check([](const std::string& text) {
            // The range lets NaN through, which no time would ever reach.
            return std::isnan(std::strtod(text.c_str(), nullptr)) ? std::string("not a number of seconds")
                                                                  : std::string();
        });
    std::string seed;
    app.add_option("--seed", seed, "Seed of the rounds' orders (default: a fresh one, printed)")
        ->type_name("UINT64")
        ->check([](const std::string& text) {
            return seedOf(text) ? std::string() : std::string("not a whole number from 0 to 2^64 - 1");
        });
    app.add_option("--history", options.history,
                   "Only the price of keeping history: one --structure holds the version after every K-th edit "
                   "to the end of the replay (none when 0: the baseline of its peak memory)")
        ->type_name("K")
        ->check(CLI::Range(std::size_t{0}, std::size_t{1} << 40));
    app.add_option("--history-limit", options.historyLimitMib,
                   "With --history, the MiB of memory the versions may take before the run stops and says so "
                   "(default 2048)")
        ->type_name("MIB")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 30));
    int pin = -1;
    app.add_option("--pin", pin, "Runs on this CPU alone (one of those the process may use)")->type_name("CPU");
    CLI::Option* const file =
        app.add_option("FILE", options.file, "Recording (.json or .json.gz), or - for standard input");
    app.add_flag("--list", options.list, "Only print the names of the structures it times, one a line")->excludes(file);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        // One line, like every other error of this tool.
        errorLine(kProgram, printable(error.what()));
        return kStatusUnusable;
    }
    if (!options.list && file->count() == 0) {
        errorLine(kProgram, "FILE is required (see --help)");
        return kStatusUnusable;
    }
    options.withHistory = app.count("--history") != 0;
    if (const std::optional<std::string> refused = refusal(options, app.count("--structure") != 0)) {
        errorLine(kProgram, *refused);
        return kStatusUnusable;
    }
    if (app.count("--pin") != 0) {
        options.pin = pin;
    }
    options.plan.seed = seed.empty() ? freshSeed() : *seedOf(seed);
    return options;
}

}  // namespace chunkreplay::bench
