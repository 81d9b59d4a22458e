#pragma once
// A recording in the editing-trace JSON format, read into memory:
//
//   {"startContent": "", "endContent": "...",
//    "txns": [{"patches": [[position, deleteCount, insertText], ...]}, ...]}
//
// The edits are the patches in order. Texts are pooled while reading: every
// distinct insertText is kept once and edits refer to it by index, so the
// generator and the replay tool store each text once as well. The pool lays
// each text out as a constant chunk (recording/recorded_texts.hpp), so that a
// replay at run time uses the texts where they lie.
//
// The public format counts code points. A recording whose texts are all ASCII
// is taken as it is; one with non-ASCII text has its positions and counts
// converted to byte offsets, which needs every edit to lie inside the document.
//
// Reading streams: the input passes a block at a time (inflated first when it
// is gzip), and memory holds what the recording holds (its texts, once each,
// and its edits), never its JSON text. Every byte is read: nothing but
// whitespace may follow the document. A recording that cannot be used (not
// found, not JSON, not this format, beyond the read limit, or more than memory
// holds) gives one RecordingError; a concurrent one gives NotSequential.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <chunkreplay/recording/recorded_texts.hpp>
#include <chunkreplay/recording/recording_error.hpp>

namespace chunkreplay {

struct RecordedEdit {
    std::int32_t position;
    std::int32_t deleteCount;
    std::uint32_t text;  // index into Recording::texts

    friend bool operator==(const RecordedEdit&, const RecordedEdit&) = default;
};

struct Recording {
    RecordedTexts texts;  // distinct when read, in order of first use
    std::vector<RecordedEdit> edits;
    std::optional<std::string> endContent;
    bool convertedFromCodePoints = false;
    std::size_t transactions = 0;  // the elements of "txns", patches or none

    [[nodiscard]] std::string_view textOf(const RecordedEdit& edit) const { return texts[edit.text]; }
};

// How much a reader takes in before it refuses a recording. The limit counts
// the bytes of JSON text, after gzip decompression.
inline constexpr std::uint64_t kDefaultMaxInputBytes = std::uint64_t{1} << 30;
struct ReadLimits {
    std::uint64_t maxInputBytes = kDefaultMaxInputBytes;
};

// Reads a plain or gzip-compressed recording (told apart by its first bytes);
// "-" reads standard input. Messages name the file as printable() shows it.
[[nodiscard]] Recording readRecording(const std::string& path, const ReadLimits& limits = {});

// Parses recording bytes that are already in memory, plain or gzip as
// readRecording tells them apart; `name` is used in messages.
[[nodiscard]] Recording parseRecording(std::string_view bytes, const std::string& name, const ReadLimits& limits = {});

}  // namespace chunkreplay
