// replay-trace: replays a recording at run time through the same buffer code
// as the deliverables, and shows what the replay did.
//
// Status: 0 replayed; 1 a failure line (as a deliverable would end); 2 the
// recording or the command line is unusable; 3 --check found the buffer's
// text differing from the plain replay.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <limits>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "buffer/chunk_buffer.hpp"
#include "process/failure.hpp"
#include "process/termination.hpp"
#include "replay/apply_edit.hpp"
#include "tools/plain_document.hpp"
#include "tools/replay_figures.hpp"
#include "tools/text_chunks.hpp"
#include "recording/recording.hpp"

namespace chunkreplay {
namespace {

constexpr int kStatusUnusable = 2;
constexpr int kStatusMismatch = 3;

constexpr const char* kDescription = R"(Replays an editing-trace recording through the chunk buffer of the replay
programs, with the same checks, failure line and statuses, and optionally shows
what the replay did.

FILE is a recording in the editing-trace JSON format
  {"startContent": "", "endContent": "...",
   "txns": [{"patches": [[position, deleteCount, insertText], ...]}, ...]}
plain or gzip-compressed (recognised by its first bytes), or - for standard
input. Positions count code points: an all-ASCII recording is used as it is;
one with non-ASCII text is converted to byte offsets and must then keep every
edit inside the document.

Without options nothing is printed: status 0, or on a failure the line
"unhandled exception: <name>" on standard error and status 1.

Statuses: 0 replayed, 1 failure line, 2 unusable recording or command line,
3 --check found a difference.)";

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
every edit. At the first difference it names the edit and ends with status 3.

--repeat N and --time replay N times (1 without --repeat) after reading the
file once; --time reports on standard error the median and minimum time of
those replays, without the reading, in ns per edit.

Example: replay-trace --stats --check paper.json.gz)";

void write(const std::string& text) { static_cast<void>(std::fwrite(text.data(), 1, text.size(), stdout)); }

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

std::string stepLine(std::size_t index, const BufferLayout& layout) {
    return "{\"edit\": " + std::to_string(index) + ", \"cursor\": " + std::to_string(layout.cursor) +
           ", \"before\": " + jsonArray(layout.before) + ", \"after\": " + jsonArray(layout.after) + "}\n";
}

std::string statsObject(const Recording& recording, const ChunkBuffer& buffer, const PeakFigures& peaks) {
    const BufferLayout layout = BufferLayout::of(buffer);
    const char* endContent = !recording.endContent                   ? "absent"
                             : holdsText(buffer, *recording.endContent) ? "match"
                                                                        : "mismatch";
    std::string object = "{\n";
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
    field("endContent", std::string("\"") + endContent + "\"", true);
    return object + "}\n";
}

struct Options {
    std::string file;
    bool stats = false;
    bool steps = false;
    bool check = false;
    bool time = false;
    int repeat = 0;  // 0: not given
};

// The replay that --stats, --steps and --check look at, edit by edit.
// Returns the exit status; a failure propagates.
int observedReplay(const Options& options, const Recording& recording, const TextChunks& texts,
                   const std::string& name) {
    ChunkBuffer buffer = emptyBuffer();
    PeakFigures peaks;
    PlainDocument plain;
    for (std::size_t index = 0; index < recording.edits.size(); ++index) {
        const RecordedEdit& edit = recording.edits[index];
        buffer = applyEdit(std::move(buffer), edit.position, edit.deleteCount, texts[edit.text]);
        if (options.steps) {
            write(stepLine(index, BufferLayout::of(buffer)));
        }
        if (options.stats) {
            peaks.observe(buffer, edit.position, edit.deleteCount, recording.textOf(edit).size());
        }
        if (options.check) {
            plain.apply(edit.position, edit.deleteCount, recording.textOf(edit));
            if (!holdsText(buffer, plain.text())) {
                std::fflush(stdout);
                std::cerr << name << ": edit " << index
                          << ": the buffer's text differs from the plain replay of the same edits\n";
                return kStatusMismatch;
            }
        }
    }
    if (options.stats) {
        write(statsObject(recording, buffer, peaks));
    }
    return 0;
}

// Replays `runs` times like a deliverable; only the edits are timed, not the
// release of the final buffer.
std::vector<double> timedReplays(int runs, const Recording& recording, const TextChunks& texts) {
    std::vector<double> nanoseconds;
    for (int run = 0; run < runs; ++run) {
        ChunkBuffer buffer = emptyBuffer();
        const auto start = std::chrono::steady_clock::now();
        // In place, as the replay programs do: one value, no moves.
        for (const RecordedEdit& edit : recording.edits) {
            inplace::applyEdit(buffer, edit.position, edit.deleteCount, texts[edit.text]);
        }
        const auto stop = std::chrono::steady_clock::now();
        nanoseconds.push_back(std::chrono::duration<double, std::nano>(stop - start).count());
    }
    return nanoseconds;
}

void reportTimes(std::vector<double> nanoseconds, std::size_t edits) {
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const std::size_t middle = nanoseconds.size() / 2;
    const double median = nanoseconds.size() % 2 == 1 ? nanoseconds[middle]
                                                      : (nanoseconds[middle - 1] + nanoseconds[middle]) / 2;
    const double perEdit = static_cast<double>(std::max<std::size_t>(edits, 1));
    char line[200];
    std::snprintf(line, sizeof line, "replay of %zu edits, %zu runs: median %.1f ns per edit, minimum %.1f ns per edit\n",
                  edits, nanoseconds.size(), median / perEdit, nanoseconds.front() / perEdit);
    std::cerr << line;
}

int run(const Options& options) {
    Recording recording;
    try {
        recording = readRecording(options.file);
    } catch (const RecordingError& error) {
        std::cerr << error.what() << '\n';
        return kStatusUnusable;
    }
    const std::string name = options.file == "-" ? "standard input" : options.file;
    const TextChunks texts(recording);
    const bool observed = options.stats || options.steps || options.check;
    try {
        if (observed) {
            const int status = observedReplay(options, recording, texts, name);
            if (status != 0) {
                return status;
            }
        }
        if (options.time || options.repeat > 0 || !observed) {
            const std::vector<double> times = timedReplays(std::max(options.repeat, 1), recording, texts);
            if (options.time) {
                reportTimes(times, recording.edits.size());
            }
        }
    } catch (const Failure& failure) {
        // Whatever --steps printed stays printed, ahead of the failure line.
        std::fflush(stdout);
        reportFailure(failure);
    }
    return 0;
}

}  // namespace
}  // namespace chunkreplay

int main(int argc, char** argv) {
    using chunkreplay::Options;
    Options options;
    CLI::App app(chunkreplay::kDescription, "replay-trace");
    app.get_formatter()->column_width(24);
    auto* stats = app.add_flag("--stats", options.stats, "After the replay, print one JSON object of figures");
    auto* steps = app.add_flag("--steps", options.steps, "After each edit, print one line of JSON: its layout");
    stats->excludes(steps);
    steps->excludes(stats);
    app.add_flag("--check", options.check, "Replay beside a plain byte string; status 3 where they differ");
    app.add_option("--repeat", options.repeat, "Replay N times (N >= 1) after reading the file once")
        ->type_name("N")
        ->check(CLI::Range(1, std::numeric_limits<int>::max()));
    app.add_flag("--time", options.time, "Report the replay time on standard error");
    app.add_option("FILE", options.file, "Recording (.json or .json.gz), or - for standard input")->required();
    app.footer(chunkreplay::kDetails);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        static_cast<void>(app.exit(error));
        return chunkreplay::kStatusUnusable;
    }
    try {
        return chunkreplay::run(options);
    } catch (const std::bad_alloc&) {
        chunkreplay::reportOutOfMemory();
    }
}
