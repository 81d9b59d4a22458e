#pragma once
// What a recording holds, read from its edits alone: how much it types and
// removes, in bytes and in characters, how local its typing is, and how many
// of its edits the replay has to clip. Nothing is replayed through a buffer;
// the figures are what a reader of a benchmark table needs to judge the
// recording the figures were measured on.
//
// Edits are clipped as the buffer clips them (an insertion before the start
// prepends, one past the end appends, a deletion removes only what lies
// inside), so the deleted figures count what was removed, not what was asked.
// A character is a code point; an all-ASCII recording has one per byte.

#include <cstdint>
#include <string>

#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay {

struct RecordingDescription {
    std::uint64_t transactions = 0;
    std::uint64_t patches = 0;
    std::uint64_t inserts = 0;  // patches with a text
    std::uint64_t deletes = 0;  // patches with a deleteCount of 1 or more
    std::uint64_t insertedBytes = 0;
    std::uint64_t insertedCodePoints = 0;
    std::uint64_t deletedBytes = 0;
    std::uint64_t deletedCodePoints = 0;
    std::uint64_t finalBytes = 0;  // the document after the last edit
    std::uint64_t finalCodePoints = 0;
    std::uint64_t singleCharacterInserts = 0;  // inserts of one code point
    std::uint64_t singleCharacterDeletes = 0;  // deletes that removed one code point
    // Inserts whose text went right after the previous insert's text, with
    // any edits that only delete between the two.
    std::uint64_t insertsAfterPreviousInsert = 0;
    // Edits, of any kind, whose position as recorded is the previous edit's
    // position plus the length of its text: the figure the public corpus's
    // own statistics give for typing that goes on where it left off.
    std::uint64_t editsAtPreviousEnd = 0;
    std::uint64_t longestInsertBytes = 0;
    std::uint64_t longestInsertCodePoints = 0;
    std::uint64_t longestDeleteBytes = 0;  // what it removed, as for deletedBytes
    std::uint64_t longestDeleteCodePoints = 0;
    std::uint64_t nonAsciiCharacters = 0;  // inserted code points above U+007F
    std::uint64_t astralCharacters = 0;    // inserted code points above U+FFFF
    // Edits the replay clips: a position before 0 or past the end, a range
    // past the end, or a negative deleteCount.
    std::uint64_t outsideDocument = 0;

    friend bool operator==(const RecordingDescription&, const RecordingDescription&) = default;
};

// One pass over the edits. An all-ASCII recording needs only the document's
// length; one converted from code points keeps the widths of the document's
// characters as well (runs of equal width, not bytes), to count the
// characters a deletion removes. Time per edit: its text's length and a
// logarithm, never the document's length.
[[nodiscard]] RecordingDescription describeRecording(const Recording& recording);

// The description as one JSON object, one key a line, with the two shares
// (of inserts, of deletes) beside the counts.
[[nodiscard]] std::string descriptionObject(const RecordingDescription& description);

// The keys of descriptionObject, for --help.
[[nodiscard]] const char* descriptionKeys();

}  // namespace chunkreplay
