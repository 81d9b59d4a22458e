// replay-trace: replays a recording at run time through the same buffer code
// as the deliverables, and shows what the replay did.
//
// Status: 0 replayed; 1 a failure line (as a deliverable would end) or out of
// memory; 2 the recording or the command line is unusable, or the output
// could not be written; 3 --check or the recording's endContent found the
// buffer's text differing.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/check/buffer_layout.hpp>
#include <chunkreplay/check/buffer_text.hpp>
#include <chunkreplay/check/plain_document.hpp>
#include <chunkreplay/process/failure.hpp>
#include <chunkreplay/process/termination.hpp>
#include <chunkreplay/recording/printable.hpp>
#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include <chunkreplay/tools/command_line.hpp>
#include <chunkreplay/tools/replay_figures.hpp>
#include <chunkreplay/tools/run_times.hpp>
#include <chunkreplay/tools/standard_output.hpp>
#include <chunkreplay/tools/text_check.hpp>
#include <chunkreplay/tools/text_chunks.hpp>

namespace chunkreplay {
namespace {

// Reads one recording, turns its texts into chunks once, and runs its edits through the buffer in
// one or two passes. main hands over to replayTraceMain, which has parseCommandLine fill an
// Options and then gives it to run. An observed pass looks at the buffer after each edit for
// --stats, --steps and --check; a timed pass follows when times or repeats are asked for, or when
// nothing is observed. The pass that ran last supplies the final buffer, which is compared with
// endContent. Standard output is buffered, so it is flushed before a mismatch or failure line and
// closed at the very end.
constexpr std::string_view kProgram = "replay-trace";
// Shared by two findings: a --check difference, which ends the run before --stats prints, and an
// endContent difference, which is looked for after the printing is done.
constexpr int kStatusMismatch = 3;

constexpr const char* kDescription = R"(Replays an editing-trace recording through the chunk buffer of the replay
programs, with the same checks, failure line and statuses, and optionally shows
what the replay did.

FILE is a recording in the editing-trace JSON format
  {"startContent": "", "endContent": "...",
   "txns": [{"patches": [[position, deleteCount, insertText], ...]}, ...]}
plain or gzip-compressed (recognised by its first bytes), or - for standard
input; write a file whose name starts with - as ./-name. Positions count code
points: an all-ASCII recording is used as it is; one with non-ASCII text is
converted to byte offsets and must then keep every edit inside the document.
Recordings of concurrent editing ("kind": "concurrent") are refused.

Without options nothing is printed: status 0, or on a failure the line
"unhandled exception: <name>" on standard error and status 1.

Statuses: 0 replayed; 1 failure line, or out of memory during the replay;
2 unusable recording or command line, or standard output could not be
written; 3 --check found a difference, or the final document differs from the
recording's endContent (checked in every mode, after what the mode prints).)";

// Becomes the footer of the help. details() searches it for the words "N is a count" and puts the
// paragraph on --max-input-bytes in front of them, so that phrase has to stay, and no earlier
// paragraph may contain it.
constexpr const char* kDetails = R"(--stats prints, after the replay, one JSON object with the keys
  "edits"            edits in the recording
  "length"           bytes in the final document
  "cursor"           the final cursor offset
  "before", "after"  chunk lengths on each side, nearest the cursor first
  "chunks"           chunks in the final buffer
  "emptyChunks"      empty chunks among them
  "longestChunk"     the longest of them
  "peakChunks"       the most chunks at once after any edit
  "peakChunkLength"  the longest chunk after any edit
  "endContent"       "match" or "mismatch" against the recording's endContent,
                     "absent" when it has none

--steps prints after each edit one line
  {"edit": i, "cursor": c, "before": [...], "after": [...]}
When an edit fails, the lines before it stay printed, then the failure line
goes to standard error and the status is 1.

--check replays the same edits on a plain byte string with the same clipping
(an insertion before 0 goes to the start, past the end to the end; a deletion
removes only what lies inside the document) and compares the texts after
every edit: the chunks the edit changed at once, the whole texts at growing
intervals, so the check costs what the edit itself cost (the chunks the cursor
passed), not the document's length. At the first difference it names the edit
and ends with status 3.

--repeat N and --time replay N times (1 without --repeat) after reading the
file once; --time reports on standard error the median and minimum time of
those replays, without the reading, in ns per edit. The minimum is exact, and
so is the median up to 1001 runs; beyond that the median comes from a
histogram of 1% wide buckets, so memory stays bounded for any N.

N is a count in plain decimal digits. Errors are one line each, starting with
"replay-trace: "; a write error on standard output ends the run with status 2.

Example: replay-trace --stats --check paper.json.gz)";

// Builds the footer at run time so that the default limit it quotes follows kDefaultMaxInputBytes
// instead of being typed into the text a second time.
std::string details() {
    const std::string_view all = kDetails;
    // Were the phrase gone, find would give npos and the second substr below would throw
    // std::out_of_range, on every run and not just for --help, since parseCommandLine always
    // builds the footer.
    const std::size_t notes = all.find("N is a count");
    return std::string(all.substr(0, notes)) +
           "--max-input-bytes N refuses a recording of more than N bytes of JSON text,\n"
           "counted after gzip decompression (default " +
           std::to_string(kDefaultMaxInputBytes) + ").\n\n" + std::string(all.substr(notes));
}

// The separator goes in front of every element but the first, so {3, 0, 5} gives "[3, 0, 5]" and
// an empty list gives "[]".
std::string jsonArray(const std::vector<std::uint64_t>& values) {
    std::string array = "[";
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (index != 0) {
            array += ", ";
        }
        array += std::to_string(values[index]);
    }
    return array + "]";
}

// The index counts from 0, as the edit number in a --check message does, so the two can be
// matched. For edit 0 with the cursor at 5, one chunk of 5 before it and none after: {"edit": 0,
// "cursor": 5, "before": [5], "after": []}.
std::string stepLine(std::size_t index, const BufferLayout& layout) {
    return "{\"edit\": " + std::to_string(index) + ", \"cursor\": " + std::to_string(layout.cursor) +
           ", \"before\": " + jsonArray(layout.before) + ", \"after\": " + jsonArray(layout.after) + "}\n";
}

// The final figures come from one layout of the final buffer; the peaks cannot be read from it and
// come from the observations made along the way.
std::string statsObject(const Recording& recording, const ChunkBuffer& buffer, const PeakFigures& peaks) {
    const BufferLayout layout = BufferLayout::of(buffer);
    // Absence is tested first because the optional may be dereferenced only when it holds a value.
    // The result here is only printed; run compares again to choose the status.
    const char* endContent = !recording.endContent                      ? "absent"
                             : holdsText(buffer, *recording.endContent) ? "match"
                                                                        : "mismatch";
    std::string object = "{\n";
    // Takes the value as finished JSON text, so numbers and arrays go in as they are. The last
    // field must say so, because JSON allows no comma before the closing brace.
    const auto field = [&object](const char* key, const std::string& value, bool last = false) {
        object += std::string("  \"") + key + "\": " + value + (last ? "\n" : ",\n");
    };
    field("edits", std::to_string(recording.edits.size()));
    field("length", std::to_string(layout.length()));
    field("cursor", std::to_string(layout.cursor));
    field("before", jsonArray(layout.before));
    field("after", jsonArray(layout.after));
    field("chunks", std::to_string(layout.chunks()));
    field("emptyChunks", std::to_string(layout.emptyChunks()));
    field("longestChunk", std::to_string(layout.longestChunk()));
    field("peakChunks", std::to_string(peaks.chunks()));
    field("peakChunkLength", std::to_string(peaks.chunkLength()));
    // The one string among the values, hence the quotes added here.
    field("endContent", std::string("\"") + endContent + "\"", true);
    return object + "}\n";
}

struct Options {
    std::string file;
    bool stats = false;
    bool steps = false;
    bool check = false;
    bool time = false;
    // A value above 0 brings on the timed pass even after an observed one; at 0 a timed pass still
    // makes one run.
    std::uint64_t repeat = 0;  // 0: not given
    std::uint64_t maxInputBytes = kDefaultMaxInputBytes;
};

// What a replay ended with: the final buffer, or the status it already ended with.
struct Outcome {
    // Default-constructed when status is not 0; run returns the status before it would look at the
    // buffer.
    ChunkBuffer buffer;
    int status = 0;
};

// Whether the buffer and the plain document agree after the first `count`
// edits, replayed as the observed replay does (the previous buffer kept).
bool wholeTextsAgreeAfter(std::uint64_t count, const Recording& recording, const TextChunks& texts) {
    // Expects count to be at most the number of edits. The bisection keeps to this: its middle
    // lies below found + 1, and found is the index of an edit.
    ChunkBuffer buffer = emptyBuffer();
    ChunkBuffer previous;
    PlainDocument plain;
    for (std::uint64_t index = 0; index < count; ++index) {
        const RecordedEdit& edit = recording.edits[index];
        // A second holder of the same cells, so that the edit below works under the same sharing
        // as in the observed replay. Without it the cells could be changed in place, and a
        // difference that depends on sharing might not show up again.
        previous = buffer;
        buffer = applyEdit(std::move(buffer), edit.position, edit.deleteCount, texts[edit.text]);
        plain.apply(edit.position, edit.deleteCount, recording.textOf(edit));
    }
    return holdsText(buffer, plain.text());
}

// The edit after which the texts differ while they agreed before it, between
// the last whole comparison that agreed (after `agreed` edits) and the one
// that did not (after edit `found`): a bisection of whole replays, so a
// logarithmic number of them.
std::uint64_t firstWholeDifference(const Recording& recording, const TextChunks& texts, std::uint64_t agreed,
                                   std::uint64_t found) {
    // Both bounds are counts of edits, and each step keeps agreement at low and difference at
    // high. With agreed 4 and found 9 the bounds are 4 and 10; if 7 differs, 5 agrees and 6
    // differs, they close at 5 and 6 and the result is edit 5.
    std::uint64_t low = agreed;      // texts agree after this many edits
    // Edit `found` is an index from 0, so the texts that differed were those after found + 1
    // edits.
    std::uint64_t high = found + 1;  // and differ after this many
    while (high - low > 1) {
        // Strictly between the bounds while they are more than 1 apart, so each round narrows
        // them. If agreed equals found there is no round at all and found is returned.
        const std::uint64_t middle = low + (high - low) / 2;
        (wholeTextsAgreeAfter(middle, recording, texts) ? low : high) = middle;
    }
    // Turns the count back into an index: the last of the first `high` edits is number high - 1.
    return high - 1;
}

// The replay that --stats, --steps and --check look at, edit by edit.
// A failure propagates.
Outcome observedReplay(const Options& options, const Recording& recording, const TextChunks& texts,
                       const std::string& name) {
    // Within one edit the order is apply, print the step, note the peaks, check the text. With
    // --steps and --check together, the line of the edit at which a difference is noticed is
    // therefore already written.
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
            // Has to see every edit in turn: it works out the new document length from the buffer
            // it saw last and this edit's position, deleteCount and text length.
            peaks.observe(buffer, edit.position, edit.deleteCount, recording.textOf(edit).size());
        }
        if (options.check) {
            const TextCheck::Verdict verdict =
                check.observe(buffer, edit.position, edit.deleteCount, recording.textOf(edit));
            if (verdict != TextCheck::Verdict::kSame) {
                // kDiffers concerns the chunks this edit changed, so the edit at hand is the one
                // to name. The other verdict comes from a whole comparison, made only at
                // intervals, so the edit to blame may be any since wholeMatch() and is found by
                // replaying.
                const std::uint64_t first = verdict == TextCheck::Verdict::kDiffers
                                                ? index
                                                : firstWholeDifference(recording, texts, check.wholeMatch(), index);
                // The buffered step lines must go out before the error line, or the two streams
                // would appear in the wrong order.
                flushOutput();
                errorLine(kProgram, printable(name) + ": edit " + std::to_string(first) +
                          ": the buffer's text differs from the plain replay of the same edits");
                return {ChunkBuffer(), kStatusMismatch};
            }
        }
    }
    // Reached only when every edit went through and no check failed, so a partial replay never
    // prints figures.
    if (options.stats) {
        writeOutput(statsObject(recording, buffer, peaks));
    }
    return {std::move(buffer), 0};
}

// Replays `runs` times like a deliverable, timing only the edits; returns the
// final buffer of the last run.
ChunkBuffer timedReplays(std::uint64_t runs, const Recording& recording, const TextChunks& texts, RunTimes& times) {
    // Callers pass at least 1 run; with 0 the result would be this default-constructed buffer and
    // not a replayed document.
    ChunkBuffer buffer;
    for (std::uint64_t run = 0; run < runs; ++run) {
        buffer = emptyBuffer();  // the previous run's buffer is released here, untimed
        const auto start = std::chrono::steady_clock::now();
        // In place, as the replay programs do: one value, no moves.
        for (const RecordedEdit& edit : recording.edits) {
            inplace::applyEdit(buffer, edit.position, edit.deleteCount, texts[edit.text]);
        }
        const auto stop = std::chrono::steady_clock::now();
        // One figure for the whole run, in nanoseconds. The clock is read twice a run and not
        // around each edit, so reading it adds next to nothing to the time per edit.
        times.add(std::chrono::duration<double, std::nano>(stop - start).count());
    }
    return buffer;
}

// False when standard error would not take the line.
bool reportTimes(const RunTimes& times, std::size_t edits) {
    // A recording without edits would otherwise divide by zero. A median run of 50000 ns over 2000
    // edits is reported as 25.0 ns per edit.
    const double perEdit = static_cast<double>(std::max<std::size_t>(edits, 1));
    char line[200];
    const int length = std::snprintf(
        line, sizeof line, "replay of %zu edits, %llu runs: median %.1f ns per edit, minimum %.1f ns per edit\n", edits,
        static_cast<unsigned long long>(times.runs()), times.median() / perEdit, times.minimum() / perEdit);
    // snprintf returns the length the full line would have had, or a negative number on an error.
    // The clamp turns that into what the array really holds: 0 to 199 characters, without the
    // terminating null.
    const auto size = static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof line) - 1));
    // The flush makes a failed write show up here instead of after the result has been returned.
    return std::fwrite(line, 1, size, stderr) == size && std::fflush(stderr) == 0;
}

std::string bytesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// Where the final document first differs from the recording's endContent.
std::string endContentDifference(const ChunkBuffer& buffer, const std::string& endContent) {
    // Joins the chunks into one string as long as the document, which is acceptable because this
    // runs only once a difference is known.
    const std::string text = textOf(buffer);
    // Given both ends, mismatch stops where the shorter text stops. "abc" against "abcd" therefore
    // reports byte 3, the length of the shorter one, and an extra or missing tail is found like
    // any other difference.
    const auto first = std::mismatch(text.begin(), text.end(), endContent.begin(), endContent.end());
    return "the final document (" + bytesText(text.size()) + ") first differs from the recording's endContent (" +
           bytesText(endContent.size()) + ") at byte " + std::to_string(first.first - text.begin());
}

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
    // Built once, ahead of both passes, so that making the chunks is never part of a measured
    // time.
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
        // --stats alone skips this pass, and no options at all means one run whose time is not
        // reported. --check --repeat 3 does both: the observed pass first, then three plain runs
        // whose last buffer replaces the observed one.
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
    // Checks the buffer of whichever pass ran last, after any figures and times have been written.
    if (recording.endContent && !holdsText(finalBuffer, *recording.endContent)) {
        flushOutput();
        errorLine(kProgram, printable(name) + ": " + endContentDifference(finalBuffer, *recording.endContent));
        return kStatusMismatch;
    }
    return 0;
}

// Parses the command line into `options`; the status to end with when the
// run should not go on.
std::optional<int> parseCommandLine(int argc, char** argv, Options& options) {
    // The flags and FILE are written straight into options during the parse, while the two counts
    // arrive as text and are converted afterwards.
    CLI::App app(kDescription, "replay-trace");
    app.get_formatter()->column_width(24);
    app.set_version_flag("--version", std::string("replay-trace ") + CHUNKREPLAY_VERSION, "Print the version and exit");
    auto* stats = app.add_flag("--stats", options.stats, "After the replay, print one JSON object of figures");
    auto* steps = app.add_flag("--steps", options.steps, "After each edit, print one line of JSON: its layout");
    // One prints a single object and the other a line per edit on the same stream, so the parser
    // refuses them together.
    stats->excludes(steps);
    steps->excludes(stats);
    app.add_flag("--check", options.check, "Replay beside a plain byte string; status 3 where they differ");
    // Kept as text so that plainCount decides what is a number and refusedCount words the error,
    // not the library's own conversion.
    std::string repeat;
    std::string maxInputBytes;
    app.add_option("--repeat", repeat, "Replay N times (N >= 1) after reading the file once")->type_name("N");
    app.add_flag("--time", options.time, "Report the replay time on standard error");
    app.add_option("--max-input-bytes", maxInputBytes, "Refuse a recording of more than N bytes of JSON")
        ->type_name("N");
    app.add_option("FILE", options.file, "Recording (.json or .json.gz), or - for standard input")->type_name("");
    app.footer(details());
    // Surplus arguments are reported below, one line each.
    app.allow_extras();
    // Looks at the raw arguments before the parser does, and needs the options registered above
    // because it is given the app to judge them by.
    if (const std::optional<std::string> error = misreadArgument(app, argc, argv)) {
        errorLine(kProgram, *error);
        return kStatusUnusable;
    }
    // Help and version arrive as exceptions derived from ParseError, so their handlers must stand
    // before the general one, or asking for help would end as an unusable command line.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        writeOutput(app.help());
        return 0;
    } catch (const CLI::CallForVersion& version) {
        writeOutput(std::string(version.what()) + "\n");
        return 0;
    } catch (const CLI::ParseError& error) {
        errorLine(kProgram, printable(error.what()) + " (replay-trace --help lists the options)");
        return kStatusUnusable;
    }
    for (const std::string& extra : app.remaining()) {
        if (extra == "--") {
            continue;  // what follows it is not an option
        }
        errorLine(kProgram, "one recording at a time: unexpected argument " + printable(extra));
        return kStatusUnusable;
    }
    // False means the error line has already been printed and `into` is untouched, so the caller
    // only has to return the status.
    const auto count = [](const std::string& option, const std::string& text, const char* what, std::uint64_t& into) {
        const std::optional<std::uint64_t> value = plainCount(text);
        if (!value) {
            errorLine(kProgram, refusedCount(option, what, text));
            return false;
        }
        into = *value;
        return true;
    };
    // Asks whether the option was given, not whether its text is empty, so an empty value is still
    // put to plainCount instead of passing for an absent option.
    if (app.count("--repeat") != 0 && !count("--repeat", repeat, "a count of runs", options.repeat)) {
        return kStatusUnusable;
    }
    if (app.count("--max-input-bytes") != 0 &&
        !count("--max-input-bytes", maxInputBytes, "a number of bytes", options.maxInputBytes)) {
        return kStatusUnusable;
    }
    // FILE is not marked as required to the parser, so a missing one ends up here and gets this
    // message, as does an empty argument.
    if (options.file.empty()) {
        errorLine(kProgram, "no recording given: replay-trace [options] FILE (replay-trace --help lists the options)");
        return kStatusUnusable;
    }
    return std::nullopt;
}

int replayTraceMain(int argc, char** argv) {
    Options options;
    // Tests whether there is a status, not its value: --help and --version return 0 and must still
    // stop before run.
    if (const std::optional<int> status = parseCommandLine(argc, argv, options)) {
        return *status;
    }
    return run(options);
}

}  // namespace
}  // namespace chunkreplay

int main(int argc, char** argv) {
    // Stands first, ahead of anything that opens a file or writes a line.
    chunkreplay::holdStandardStreams();
    int status = 0;
    try {
        status = chunkreplay::replayTraceMain(argc, argv);
        // The last buffered output, and any error the writes left, shows here.
        chunkreplay::closeOutput();
    } catch (const chunkreplay::WriteError& error) {
        // A failed write outranks the result of the replay: even when status was already set to 0
        // or 3, the run ends with 2, as its output is incomplete.
        chunkreplay::errorLine(chunkreplay::kProgram, std::string("write error: standard output: ") + error.what());
        return chunkreplay::kStatusUnusable;
    } catch (const std::bad_alloc&) {
        // No allocation: there may be no memory left to build a line with.
        static constexpr char kLine[] = "replay-trace: out of memory\n";
        // One less than the array's size leaves out the terminating null. The result is dropped
        // because there is no other place to report to.
        static_cast<void>(std::fwrite(kLine, 1, sizeof kLine - 1, stderr));
        return 1;
    }
    // Reached only once closeOutput has returned without an error, so a 0 also means the output
    // was written.
    return status;
}
