// replay-bench: times text structures replaying a recording read at run time,
// in process, in interleaved rounds (bench/structure_timing.hpp), and checks
// each one's final text against the recording's endContent, or against the
// plain replay of its edits when it has none. scripts/bench.sh runs it once
// per recording and takes its statistics from the raw figures it prints: one
// line of JSON (bench/bench_result.hpp) with each structure's time per edit
// and its ratio to each floor (gap, gap-careful) among the structures, round
// by round; with --probe only the recording's edits and final length; with
// --list only the names of the structures it was built with, one a line, the
// chunk zipper first.
//
// With --history K and one --structure, the price of keeping history
// (bench/history_run.hpp): the structure holds the version after every K-th
// edit (none when K is 0, the baseline of the process's peak memory), or the
// line says that the versions did not fit in --history-limit MiB.
//
// Status: 0 measured; 1 an edit failed (failure line); 2 unusable recording or
// command line; 3 a final text differs from the one expected; 4 the recording
// is not sequential (one line saying why on standard error).

#include <iostream>
#include <new>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <chunkreplay/bench/bench_command_line.hpp>
#include <chunkreplay/bench/bench_result.hpp>
#include <chunkreplay/bench/cpu_pin.hpp>
#include <chunkreplay/bench/document_edit.hpp>
#include <chunkreplay/bench/gap_buffer.hpp>
#include <chunkreplay/bench/history_run.hpp>
#include <chunkreplay/bench/known_structures.hpp>
#include <chunkreplay/bench/round_figures.hpp>
#include <chunkreplay/bench/structure_timing.hpp>
#include <chunkreplay/process/failure.hpp>
#include <chunkreplay/process/termination.hpp>
#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/tools/command_line.hpp>

namespace chunkreplay::bench {
namespace {

constexpr std::string_view kProgram = "replay-bench";
constexpr int kStatusMismatch = 3;
constexpr int kStatusNotSequential = 4;

int probe(const Recording& recording) {
    // The gap buffer is the cheapest way to learn the final length.
    GapBuffer document;
    for (const RecordedEdit& edit : recording.edits) {
        applyEditTo(document, edit.position, edit.deleteCount, recording.textOf(edit));
    }
    return writeLine(probeLine(recording.edits.size(), document.size(), recording.endContent.has_value(),
                               recording.convertedFromCodePoints));
}

int measureRounds(std::span<const StructureEntry> structures, const Recording& recording, const Options& options) {
    const RoundTimes times = timeRounds(structures, recording, recordingName(options), options.plan);
    return writeLine(roundsLine(figuresOf(options.structures, times.nanoseconds, recording.edits.size()),
                                options.plan.seed, times.orders.size(), options.pin));
}

int run(const Options& options) {
    if (options.list) {
        std::string names;
        for (const std::string& name : knownNames()) {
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
        return measureRounds(structures, recording, options);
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
    using namespace chunkreplay;
    std::variant<bench::Options, int> read = bench::readCommandLine(argc, argv);
    if (const int* status = std::get_if<int>(&read)) {
        return *status;
    }
    const bench::Options& options = std::get<bench::Options>(read);
    if (options.pin) {
        if (const auto reason = bench::pinTo(*options.pin)) {
            errorLine(bench::kProgram, *reason);
            return kStatusUnusable;
        }
    }
    try {
        return bench::run(options);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
    }
}
