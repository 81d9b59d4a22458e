// replay-bench: times one text structure replaying a recording read at run
// time, in process, and checks its final text against the recording's
// endContent. scripts/bench.sh runs it once per structure and recording.
//
// Prints one line of JSON on standard output:
//   {"structure": "gap", "edits": E, "length": L, "endContent": "match",
//    "nanoseconds": [t1, t2, ...]}
// with the time of each replay, or with --probe only
//   {"edits": E, "length": L, "endContent": "present"|"absent", "converted": true|false}
//
// Status: 0 measured; 1 an edit failed (failure line); 2 unusable recording or
// command line; 3 the final text differs from endContent; 4 the recording is
// not sequential (one line saying why on standard error).

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include <chunkreplay/bench/document_edit.hpp>
#include <chunkreplay/bench/gap_buffer.hpp>
#include <chunkreplay/bench/structure.hpp>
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

struct Options {
    std::string file;
    std::string structure = "chunk";
    std::string name;  // of the recording in messages; the file's by default
    bool probe = false;
    RunPlan plan;
};

// Output to a closed pipe or a full disk must not pass for a measurement.
int writeLine(const std::string& line) {
    if (std::fputs(line.c_str(), stdout) == EOF || std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
        errorLine(kProgram, "cannot write the result to standard output");
        return kStatusUnusable;
    }
    return 0;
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

int measure(Structure structure, const Recording& recording, const Options& options) {
    const std::string name = !options.name.empty() ? options.name
                             : options.file == "-" ? "standard input"
                                                   : options.file;
    const StructureTimes times = timeStructure(structure, recording, name, options.plan);
    std::string line = "{\"structure\": \"" + std::string(nameOf(structure)) +
                       "\", \"edits\": " + std::to_string(recording.edits.size()) +
                       ", \"length\": " + std::to_string(times.length) + ", \"endContent\": \"" +
                       (times.endContentChecked ? "match" : "absent") + "\", \"nanoseconds\": [";
    char number[32];
    for (std::size_t index = 0; index < times.nanoseconds.size(); ++index) {
        std::snprintf(number, sizeof number, "%s%.0f", index == 0 ? "" : ", ", times.nanoseconds[index]);
        line += number;
    }
    return writeLine(line + "]}");
}

int run(const Options& options) {
    const auto structure = structureNamed(options.structure);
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
        return measure(*structure, recording, options);
    } catch (const TextMismatch& mismatch) {
        errorLine(kProgram, mismatch.what());
        return kStatusMismatch;
    } catch (const Failure& failure) {
        reportFailure(failure);
    }
}

}  // namespace
}  // namespace chunkreplay::bench

int main(int argc, char** argv) {
    using chunkreplay::bench::Options;
    Options options;
    CLI::App app(
        "Times one text structure replaying a recording, in process, and checks its final text "
        "against the recording's endContent.",
        "replay-bench");
    app.add_option("--structure", options.structure, "chunk, gap, string, rope or cord (default chunk)")
        ->check([](const std::string& name) {
            return chunkreplay::bench::structureNamed(name) ? std::string()
                                                            : std::string(
                                                                  "unknown structure (chunk, gap, string, "
                                                                  "rope or cord)");
        });
    app.add_option("--name", options.name, "The recording's name in messages (default: FILE)");
    app.add_flag("--probe", options.probe, "Only read the recording and print its edits and final length");
    app.add_option("--min-runs", options.plan.minRuns, "Replays at least N times (default 5)")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--max-runs", options.plan.maxRuns, "Replays at most N times (default 2000)")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--min-time", options.plan.minSeconds, "Replays for at least S seconds (default 0.5)")
        ->check(CLI::Range(0.0, 3600.0));
    app.add_option("FILE", options.file, "Recording (.json or .json.gz), or - for standard input")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        // One line, like every other error of this tool.
        chunkreplay::errorLine(chunkreplay::bench::kProgram, chunkreplay::printable(error.what()));
        return chunkreplay::kStatusUnusable;
    }
    if (options.plan.maxRuns < options.plan.minRuns) {
        chunkreplay::errorLine(chunkreplay::bench::kProgram, "--max-runs must be at least --min-runs");
        return chunkreplay::kStatusUnusable;
    }
    try {
        return chunkreplay::bench::run(options);
    } catch (const std::bad_alloc&) {
        chunkreplay::reportOutOfMemory();
    }
}
