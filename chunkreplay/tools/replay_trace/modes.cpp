#include <chunkreplay/tools/replay_trace/modes.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/check/buffer_layout.hpp>
#include <chunkreplay/check/holds_text.hpp>
#include <chunkreplay/process/failure.hpp>
#include <chunkreplay/process/termination.hpp>
#include <chunkreplay/recording/printable.hpp>
#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include <chunkreplay/tools/command_line.hpp>
#include <chunkreplay/tools/end_content.hpp>
#include <chunkreplay/tools/recording_description.hpp>
#include <chunkreplay/tools/replay_figures.hpp>
#include <chunkreplay/tools/replay_trace/bisection.hpp>
#include <chunkreplay/tools/replay_trace/json_output.hpp>
#include <chunkreplay/tools/run_times.hpp>
#include <chunkreplay/tools/standard_output.hpp>
#include <chunkreplay/tools/text_check.hpp>
#include <chunkreplay/tools/text_chunks.hpp>

namespace chunkreplay::replay_trace {

namespace {

// What a replay ended with: the final buffer, or the status it already ended with.
struct Outcome {
    ChunkBuffer buffer;
    int status = 0;
};

// The replay that --stats, --steps and --check look at, edit by edit.
// A failure propagates.
Outcome observedReplay(const Options& options, const Recording& recording, const TextChunks& texts,
                       const std::string& name) {
    ChunkBuffer buffer = emptyBuffer();
    PeakFigures peaks;
    TextCheck check;
    for (std::size_t index = 0; index < recording.edits.size(); ++index) {
        const RecordedEdit& edit = recording.edits[index];
        buffer = applyEdit(std::move(buffer), edit.position, edit.deleteCount, texts[edit.text]);
        if (options.steps) {
            writeOutput(stepLine(index, BufferLayout::of(buffer)));
        }
        if (options.stats) {
            peaks.observe(buffer, edit.position, edit.deleteCount, recording.textOf(edit).size());
        }
        if (options.check) {
            const TextCheck::Verdict verdict =
                check.observe(buffer, edit.position, edit.deleteCount, recording.textOf(edit));
            if (verdict != TextCheck::Verdict::kSame) {
                const std::uint64_t first = verdict == TextCheck::Verdict::kDiffers
                                                ? index
                                                : firstWholeDifference(recording, texts, check.wholeMatch(), index);
                flushOutput();
                errorLine(kProgram, printable(name) + ": edit " + std::to_string(first) +
                                        ": the buffer's text differs from the plain replay of the same edits");
                return {ChunkBuffer(), kStatusMismatch};
            }
        }
    }
    if (options.stats) {
        writeOutput(statsObject(recording, buffer, peaks));
    }
    return {std::move(buffer), 0};
}

// Replays `runs` times like a deliverable, timing only the edits; returns the
// final buffer of the last run.
ChunkBuffer timedReplays(std::uint64_t runs, const Recording& recording, const TextChunks& texts, RunTimes& times) {
    ChunkBuffer buffer;
    for (std::uint64_t run = 0; run < runs; ++run) {
        buffer = emptyBuffer();  // the previous run's buffer is released here, untimed
        const auto start = std::chrono::steady_clock::now();
        // In place, as the replay programs do: one value, no moves.
        for (const RecordedEdit& edit : recording.edits) {
            inplace::applyEdit(buffer, edit.position, edit.deleteCount, texts[edit.text]);
        }
        const auto stop = std::chrono::steady_clock::now();
        times.add(std::chrono::duration<double, std::nano>(stop - start).count());
    }
    return buffer;
}

// False when standard error would not take the line. A recording of no
// edits has nothing to divide the times by: the line says so instead.
bool reportTimes(const RunTimes& times, std::size_t edits) {
    char line[200];
    const auto runs = static_cast<unsigned long long>(times.runs());
    const int length =
        edits == 0
            ? std::snprintf(line, sizeof line, "replay of 0 edits, %llu runs: no edits to time\n", runs)
            : std::snprintf(line, sizeof line,
                            "replay of %zu edits, %llu runs: median %.1f ns per edit, minimum %.1f ns per edit\n",
                            edits, runs, times.median() / static_cast<double>(edits),
                            times.minimum() / static_cast<double>(edits));
    const auto size = static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof line) - 1));
    return std::fwrite(line, 1, size, stderr) == size && std::fflush(stderr) == 0;
}

}  // namespace

int run(const Options& options) {
    const std::string name = options.file == "-" ? "standard input" : options.file;
    Recording recording;
    try {
        recording = readRecording(options.file, ReadLimits{options.maxInputBytes});
    } catch (const RecordingError& error) {
        // NotSequential among them: its message says the recording is one of concurrent editing.
        errorLine(kProgram, printable(error.what()));
        return kStatusUnusable;
    }
    if (options.describe) {
        writeOutput(descriptionObject(describeRecording(recording)));
        return 0;
    }
    const TextChunks texts(recording);
    const bool observed = options.stats || options.steps || options.check;
    ChunkBuffer finalBuffer;
    try {
        if (observed) {
            Outcome outcome = observedReplay(options, recording, texts, name);
            if (outcome.status != 0) {
                return outcome.status;
            }
            finalBuffer = std::move(outcome.buffer);
        }
        if (options.time || options.repeat > 0 || !observed) {
            RunTimes times;
            finalBuffer = timedReplays(std::max<std::uint64_t>(options.repeat, 1), recording, texts, times);
            if (options.time && !reportTimes(times, recording.edits.size())) {
                return kStatusUnusable;  // standard error is gone: nobody to tell
            }
        }
    } catch (const Failure& failure) {
        // Whatever --steps printed stays printed, ahead of the failure line.
        flushOutput();
        reportFailure(failure);
    }
    if (recording.endContent && !holdsText(finalBuffer, *recording.endContent)) {
        flushOutput();
        errorLine(kProgram, printable(name) + ": " + endContentDifference(finalBuffer, *recording.endContent));
        return kStatusMismatch;
    }
    return 0;
}

}  // namespace chunkreplay::replay_trace
