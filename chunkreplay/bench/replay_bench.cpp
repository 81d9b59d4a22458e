// replay-bench: times text structures replaying a recording read at run time,
// in process, in interleaved rounds (bench/structure_timing.hpp), and checks
// each one's final text against the recording's endContent, or against the
// plain replay of its edits when it has none. scripts/bench.sh runs it once
// per recording.
//
// Prints one line of JSON on standard output:
//   {"edits": E, "length": L, "endContent": "match"|"absent", "seed": S,
//    "rounds": R, "cpu": C|null, "structures": [
//      {"structure": "chunk", "nanoseconds": [t1, ...],
//       "samples_ns_per_edit": [...], "median_ns_per_edit": m,
//       "quartiles_ns_per_edit": [q1, q3], "min_ns_per_edit": a,
//       "max_ns_per_edit": b,
//       "ratio_to_gap_per_round": [...], "median_ratio_to_gap": r,
//       "quartiles_ratio_to_gap": [q1, q3],
//       "ratio_to_gap_careful_per_round": [...], ...}, ...]}
// with the time of each replay, one per round, and the ratios to each floor
// (gap, gap-careful) that is among the structures; or with --probe only
//   {"edits": E, "length": L, "endContent": "present"|"absent", "converted": true|false}
// and with --list only the names of the structures it was built with, one a
// line, the chunk zipper first: the list scripts/bench.sh reads.
//
// With --history K and one --structure, the price of keeping history
// (bench/structure_history.hpp): the structure holds the version after every
// K-th edit (none when K is 0, the baseline of the process's peak memory):
//   {"edits": E, "length": L, "structure": "gap", "every": K, "held": H,
//    "seed": S, "rounds": R, "cpu": C|null, "limit_mib": M, "exceeded": false,
//    "peak_rss_kib": P, "plain_nanoseconds": [...],
//    "history_nanoseconds": [...], "read_after": [...], "read_nanoseconds": [...]}
// or, when the versions did not fit in --history-limit MiB more address
// space, the same with "exceeded": true and no figures.
//
// Status: 0 measured; 1 an edit failed (failure line); 2 unusable recording or
// command line; 3 a final text differs from the one expected; 4 the recording
// is not sequential (one line saying why on standard error).

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <chunkreplay/bench/document_edit.hpp>
#include <chunkreplay/bench/gap_buffer.hpp>
#include <chunkreplay/bench/round_figures.hpp>
#include <chunkreplay/bench/structure.hpp>
#include <chunkreplay/bench/structure_history.hpp>
#include <chunkreplay/bench/structure_timing.hpp>
#include <chunkreplay/process/failure.hpp>
#include <chunkreplay/process/termination.hpp>
#include <chunkreplay/recording/printable.hpp>
#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/tools/command_line.hpp>

namespace chunkreplay::bench {
namespace {

constexpr std::string_view kProgram = "replay-bench";
constexpr int kStatusMismatch = 3;
constexpr int kStatusNotSequential = 4;

// The chunk zipper, then the registered structures.
std::vector<StructureEntry> allStructures() {
    std::vector<StructureEntry> structures{chunkStructure()};
    const std::span<const StructureEntry> registered = registeredStructures();
    structures.insert(structures.end(), registered.begin(), registered.end());
    return structures;
}

std::optional<StructureEntry> structureNamed(std::string_view name) {
    for (const StructureEntry& structure : allStructures()) {
        if (structure.name == name) {
            return structure;
        }
    }
    return std::nullopt;
}

std::vector<std::string> allNames() {
    std::vector<std::string> names;
    for (const StructureEntry& structure : allStructures()) {
        names.emplace_back(structure.name);
    }
    return names;
}

// "chunk, gap, ..." for the help and the refusal of an unknown name.
std::string structureList() {
    std::string list;
    for (const std::string& name : allNames()) {
        list += (list.empty() ? "" : ", ") + name;
    }
    return list;
}

struct Options {
    std::string file;
    std::vector<std::string> structures = allNames();
    bool list = false;
    std::string name;  // of the recording in messages; the file's by default
    bool probe = false;
    int pin = -1;  // the CPU to run on with --pin
    bool pinned = false;
    RoundPlan plan;
    std::size_t history = 0;  // --history K
    bool withHistory = false;
    std::size_t historyLimitMib = 2048;
};

// The recording's name in messages: --name, else the file's.
std::string recordingName(const Options& options) {
    if (!options.name.empty()) {
        return options.name;
    }
    return options.file == "-" ? "standard input" : options.file;
}

// Output to a closed pipe or a full disk must not pass for a measurement.
int writeLine(const std::string& line) {
    if (std::fputs(line.c_str(), stdout) == EOF || std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
        errorLine(kProgram, "cannot write the result to standard output");
        return kStatusUnusable;
    }
    return 0;
}

// A JSON number, to ten digits or whole; null for what JSON cannot hold.
enum class Digits { ten, whole };

std::string number(double value, Digits digits = Digits::ten) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[40];
    if (digits == Digits::whole) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        std::snprintf(text, sizeof text, "%.10g", value);
    }
    return text;
}

std::string numbers(std::span<const double> values, Digits digits = Digits::ten) {
    std::string list = "[";
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (index != 0) {
            list += ", ";
        }
        list += number(values[index], digits);
    }
    return list + "]";
}

int probe(const Recording& recording) {
    // The gap buffer is the cheapest way to learn the final length.
    GapBuffer document;
    for (const RecordedEdit& edit : recording.edits) {
        applyEditTo(document, edit.position, edit.deleteCount, recording.textOf(edit));
    }
    return writeLine("{\"edits\": " + std::to_string(recording.edits.size()) +
                     ", \"length\": " + std::to_string(document.size()) + ", \"endContent\": \"" +
                     (recording.endContent ? "present" : "absent") +
                     "\", \"converted\": " + (recording.convertedFromCodePoints ? "true" : "false") + "}");
}

// A floor's ns per edit by round, and its name in the result's keys.
struct Floor {
    std::string key;  // gap_careful for gap-careful
    std::vector<double> perEdit;
};

std::vector<double> perEditOf(std::span<const double> nanoseconds, double edits) {
    std::vector<double> perEdit;
    perEdit.reserve(nanoseconds.size());
    for (const double time : nanoseconds) {
        perEdit.push_back(time / edits);
    }
    return perEdit;
}

// One structure's entry of the result line, with its ratios to each floor
// among the structures timed.
std::string structureFigures(std::string_view structure, std::span<const double> nanoseconds, double edits,
                             std::span<const Floor> floors) {
    const std::vector<double> perEdit = perEditOf(nanoseconds, edits);
    const Spread spread = spreadOf(perEdit);
    std::string entry =
        "{\"structure\": \"" + std::string(structure) +
        "\", \"nanoseconds\": " + numbers(nanoseconds, Digits::whole) +
        ", \"samples_ns_per_edit\": " + numbers(perEdit) + ", \"median_ns_per_edit\": " + number(spread.median) +
        ", \"quartiles_ns_per_edit\": [" + number(spread.lowerQuartile) + ", " + number(spread.upperQuartile) +
        "], \"min_ns_per_edit\": " + number(spread.minimum) + ", \"max_ns_per_edit\": " + number(spread.maximum);
    for (const Floor& floor : floors) {
        const std::vector<double> ratios = ratiosPerRound(perEdit, floor.perEdit);
        entry += ", \"ratio_to_" + floor.key + "_per_round\": " + numbers(ratios);
        if (!ratios.empty()) {
            const Spread ratioSpread = spreadOf(ratios);
            entry += ", \"median_ratio_to_" + floor.key + "\": " + number(ratioSpread.median) + ", \"quartiles_ratio_to_" +
                     floor.key + "\": [" + number(ratioSpread.lowerQuartile) + ", " +
                     number(ratioSpread.upperQuartile) + "]";
        } else {
            entry += ", \"median_ratio_to_" + floor.key + "\": null, \"quartiles_ratio_to_" + floor.key + "\": null";
        }
    }
    return entry + "}";
}

int measure(std::span<const StructureEntry> structures, const Recording& recording, const Options& options) {
    const std::string name = recordingName(options);
    const RoundTimes times = timeRounds(structures, recording, name, options.plan);
    // An empty recording still takes the time of its (empty) replay.
    const double edits = static_cast<double>(std::max<std::size_t>(recording.edits.size(), 1));
    std::vector<Floor> floors;
    for (const std::string_view floor : kFloors) {
        for (std::size_t index = 0; index < structures.size(); ++index) {
            if (structures[index].name == floor) {
                std::string key(floor);
                std::replace(key.begin(), key.end(), '-', '_');
                floors.push_back({key, perEditOf(times.nanoseconds[index], edits)});
            }
        }
    }
    std::string line =
        "{\"edits\": " + std::to_string(recording.edits.size()) + ", \"length\": " + std::to_string(times.length) +
        ", \"endContent\": \"" + (times.endContentChecked ? "match" : "absent") +
        "\", \"seed\": " + std::to_string(options.plan.seed) + ", \"rounds\": " + std::to_string(times.orders.size()) +
        ", \"cpu\": " + (options.pinned ? std::to_string(options.pin) : "null") + ", \"structures\": [";
    for (std::size_t index = 0; index < structures.size(); ++index) {
        if (index != 0) {
            line += ", ";
        }
        line += structureFigures(structures[index].name, times.nanoseconds[index], edits, floors);
    }
    return writeLine(line + "]}");
}

// The address space this process uses now, in bytes; 0 when unknown.
std::size_t addressSpace() {
    std::FILE* const statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    unsigned long pages = 0;
    const bool read = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// Copies of a large document made after every edit would take the machine's
// memory: the process may grow by `mib` beyond what it holds now, and an
// allocation past that fails.
bool limitGrowth(std::size_t mib) {
    const std::size_t now = addressSpace();
    if (now == 0) {
        return false;
    }
    const rlimit limit{now + (mib << 20), now + (mib << 20)};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

int measureHistory(const StructureEntry& structure, const Recording& recording, const Options& options) {
    const std::string name = recordingName(options);
    const std::size_t every = options.history;
    std::string line = "{\"edits\": " + std::to_string(recording.edits.size()) + ", \"structure\": \"" +
                       std::string(structure.name) + "\", \"every\": " + std::to_string(every) +
                       ", \"seed\": " + std::to_string(options.plan.seed) +
                       ", \"cpu\": " + (options.pinned ? std::to_string(options.pin) : "null") +
                       ", \"limit_mib\": " + std::to_string(options.historyLimitMib);
    HistoryTimes times;
    try {
        if (!limitGrowth(options.historyLimitMib)) {
            errorLine(kProgram, "--history: cannot bound the process's memory");
            return kStatusUnusable;
        }
        times = timeHistory(structure, recording, name, every, options.plan);
    } catch (const std::bad_alloc&) {
        return writeLine(line + ", \"exceeded\": true}");
    } catch (const NotCopyable& refused) {
        errorLine(kProgram, "--history: " + std::string(structure.name) + ": " + refused.what());
        return kStatusUnusable;
    }
    return writeLine(line + ", \"exceeded\": false, \"length\": " + std::to_string(times.length) +
                     ", \"held\": " + std::to_string(times.held) +
                     ", \"rounds\": " + std::to_string(times.plainNanoseconds.size()) +
                     ", \"peak_rss_kib\": " + std::to_string(times.peakKib) +
                     ", \"plain_nanoseconds\": " + numbers(times.plainNanoseconds, Digits::whole) +
                     ", \"history_nanoseconds\": " + numbers(times.historyNanoseconds, Digits::whole) +
                     ", \"read_after\": " +
                     numbers(std::vector<double>(times.readAfter.begin(), times.readAfter.end()), Digits::whole) +
                     ", \"read_nanoseconds\": " + numbers(times.readNanoseconds, Digits::whole) + "}");
}

int run(const Options& options) {
    if (options.list) {
        std::string names;
        for (const std::string& name : allNames()) {
            names += (names.empty() ? "" : "\n") + name;
        }
        return writeLine(names);
    }
    std::vector<StructureEntry> structures;
    for (const std::string& name : options.structures) {
        structures.push_back(*structureNamed(name));
    }
    Recording recording;
    try {
        recording = readRecording(options.file);
    } catch (const NotSequential& error) {
        std::cerr << error.what() << '\n';
        return kStatusNotSequential;
    } catch (const RecordingError& error) {
        std::cerr << error.what() << '\n';
        return kStatusUnusable;
    }
    if (options.probe) {
        return probe(recording);
    }
    try {
        if (options.withHistory) {
            return measureHistory(structures.front(), recording, options);
        }
        return measure(structures, recording, options);
    } catch (const TextMismatch& mismatch) {
        errorLine(kProgram, mismatch.what());
        return kStatusMismatch;
    } catch (const Failure& failure) {
        reportFailure(failure);
    }
}

constexpr std::size_t kCpuSlots = CPU_SETSIZE;

// The CPUs of a set as "0-3,6", for the message that refuses one outside it.
std::string cpuList(const cpu_set_t& set) {
    std::string list;
    for (std::size_t cpu = 0; cpu < kCpuSlots; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) {
            continue;
        }
        std::size_t last = cpu;
        while (last + 1 < kCpuSlots && CPU_ISSET(last + 1, &set)) {
            ++last;
        }
        if (!list.empty()) {
            list += ',';
        }
        list += std::to_string(cpu);
        if (last > cpu) {
            list += '-';
            list += std::to_string(last);
        }
        cpu = last;
    }
    return list;
}

// Binds this process to one CPU of those it may use; the reason it cannot.
std::optional<std::string> pinTo(int cpu) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return "--pin " + std::to_string(cpu) + ": cannot read the CPUs this process may use: " + std::strerror(errno);
    }
    const auto slot = static_cast<std::size_t>(cpu);
    if (cpu < 0 || slot >= kCpuSlots || !CPU_ISSET(slot, &allowed)) {
        return "--pin " + std::to_string(cpu) + ": not among the CPUs this process may use (" + cpuList(allowed) + ")";
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(slot, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) {
        return "--pin " + std::to_string(cpu) + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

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

}  // namespace
}  // namespace chunkreplay::bench

int main(int argc, char** argv) {
    using chunkreplay::kStatusUnusable;
    using chunkreplay::bench::Options;
    Options options;
    CLI::App app(
        "Times text structures replaying a recording, in process, in rounds that replay it once with each "
        "structure in a shuffled order, and checks every final text against the recording's endContent (or the "
        "plain replay of its edits when it has none).",
        "replay-bench");
    const std::string known = chunkreplay::bench::structureList();
    app.add_option("--structure", options.structures,
                   "Comma-separated structures among " + known + " (default all)")
        ->type_name("LIST")
        ->delimiter(',')
        ->check([known](const std::string& name) {
            return chunkreplay::bench::structureNamed(name) ? std::string()
                                                            : "unknown structure (" + known + ")";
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
            return chunkreplay::bench::seedOf(text) ? std::string()
                                                    : std::string("not a whole number from 0 to 2^64 - 1");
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
    app.add_option("--pin", options.pin, "Runs on this CPU alone (one of those the process may use)")->type_name("CPU");
    CLI::Option* const file =
        app.add_option("FILE", options.file, "Recording (.json or .json.gz), or - for standard input");
    app.add_flag("--list", options.list, "Only print the names of the structures it times, one a line")
        ->excludes(file);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        // One line, like every other error of this tool.
        chunkreplay::errorLine(chunkreplay::bench::kProgram, chunkreplay::printable(error.what()));
        return kStatusUnusable;
    }
    if (!options.list && file->count() == 0) {
        chunkreplay::errorLine(chunkreplay::bench::kProgram, "FILE is required (see --help)");
        return kStatusUnusable;
    }
    options.withHistory = app.count("--history") != 0;
    if (options.withHistory && (app.count("--structure") == 0 || options.structures.size() != 1)) {
        chunkreplay::errorLine(chunkreplay::bench::kProgram, "--history takes one --structure");
        return kStatusUnusable;
    }
    if (options.plan.maxRounds < options.plan.minRounds) {
        chunkreplay::errorLine(chunkreplay::bench::kProgram, "--max-rounds must be at least --min-rounds");
        return kStatusUnusable;
    }
    for (std::size_t index = 0; index < options.structures.size(); ++index) {
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (options.structures[earlier] == options.structures[index]) {
                chunkreplay::errorLine(chunkreplay::bench::kProgram,
                                       "--structure: " + options.structures[index] + " is given twice");
                return kStatusUnusable;
            }
        }
    }
    if (app.count("--pin") != 0) {
        if (const auto reason = chunkreplay::bench::pinTo(options.pin)) {
            chunkreplay::errorLine(chunkreplay::bench::kProgram, *reason);
            return kStatusUnusable;
        }
        options.pinned = true;
    }
    options.plan.seed = seed.empty() ? chunkreplay::bench::freshSeed() : *chunkreplay::bench::seedOf(seed);
    try {
        return chunkreplay::bench::run(options);
    } catch (const std::bad_alloc&) {
        chunkreplay::reportOutOfMemory();
    }
}
