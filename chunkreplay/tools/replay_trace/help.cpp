#include <chunkreplay/tools/replay_trace/help.hpp>

#include <initializer_list>
#include <string>
#include <string_view>

#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/tools/recording_description.hpp>

namespace chunkreplay::replay_trace {

namespace {

// Each part is one paragraph, or one option's description.
constexpr std::string_view kWhatItDoes = R"(Replays an editing-trace recording through the chunk buffer of the replay
programs, with the same checks, failure line and statuses, and optionally shows
what the replay did.)";

constexpr std::string_view kRecordingFile = R"(FILE is a recording in the editing-trace JSON format
  {"startContent": "", "endContent": "...",
   "txns": [{"patches": [[position, deleteCount, insertText], ...]}, ...]}
plain or gzip-compressed (recognised by its first bytes), or - for standard
input; write a file whose name starts with - as ./-name. Positions count code
points: an all-ASCII recording is used as it is; one with non-ASCII text is
converted to byte offsets and must then keep every edit inside the document.
Recordings of concurrent editing ("kind": "concurrent") are refused.)";

constexpr std::string_view kWithoutOptions = R"(Without options nothing is printed: status 0, or on a failure the line
"unhandled exception: <name>" on standard error and status 1, or, when the
final document is not the recording's endContent, one line and status 3.)";

constexpr std::string_view kStatuses = R"(Statuses: 0 replayed; 1 failure line, or out of memory during the replay;
2 unusable recording or command line, or standard output could not be
written; 3 --check found a difference, or the final document differs from the
recording's endContent (checked in every mode, after what the mode prints).)";

constexpr std::string_view kStatsOption = R"(--stats prints, after the replay, one JSON object with the keys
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
                     "absent" when it has none)";

constexpr std::string_view kStepsOption = R"(--steps prints after each edit one line
  {"edit": i, "cursor": c, "before": [...], "after": [...]}
When an edit fails, the lines before it stay printed, then the failure line
goes to standard error and the status is 1.)";

constexpr std::string_view kCheckOption =
    R"(--check replays the same edits on a plain byte string with the same clipping
(an insertion before 0 goes to the start, past the end to the end; a deletion
removes only what lies inside the document) and compares the texts after
every edit: the chunks the edit changed at once, the whole texts at growing
intervals, so the check costs what the edit itself cost (the chunks the cursor
passed), not the document's length. At the first difference it names the edit
and ends with status 3.)";

constexpr std::string_view kRepeatAndTime =
    R"(--repeat N and --time replay N times (1 without --repeat) after reading the
file once; --time reports on standard error the median and minimum time of
those replays, without the reading, in ns per edit. The minimum is exact, and
so is the median up to 1001 runs; beyond that the median comes from a
histogram of 1% wide buckets, so memory stays bounded for any N. A recording
of no edits gets "no edits to time" instead, and the replay's own status.)";

// The default comes from the reader itself, so the text cannot fall behind it.
std::string maxInputBytesOption() {
    return "--max-input-bytes N refuses a recording of more than N bytes of JSON text,\n"
           "counted after gzip decompression (default " +
           std::to_string(kDefaultMaxInputBytes) + ").";
}

constexpr std::string_view kNotes = R"(N is a count in plain decimal digits. Errors are one line each, starting with
"replay-trace: "; a write error on standard output ends the run with status 2.)";

constexpr std::string_view kExample = R"(Example: replay-trace --stats --check paper.json.gz)";

// The parts with a blank line between each two.
std::string paragraphs(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
        if (!text.empty()) {
            text += "\n\n";
        }
        text += part;
    }
    return text;
}

}  // namespace

std::string helpDescription() { return paragraphs({kWhatItDoes, kRecordingFile, kWithoutOptions, kStatuses}); }

std::string helpFooter() {
    const std::string maxInputBytes = maxInputBytesOption();
    return paragraphs(
        {kStatsOption, kStepsOption, kCheckOption, kRepeatAndTime, descriptionKeys(), maxInputBytes, kNotes, kExample});
}

}  // namespace chunkreplay::replay_trace
