#pragma once
// Writes a recording as one data-set unit: C++ source that defines, inside
// namespace chunkreplay, the pooled texts (`TextPool` and `textPool`), the
// record table `editRecords` and `editCount`, as trace/edit.hpp declares them,
// and replayRecording (replay/replay_recording.hpp), which replays them under
// the unit's check policy: proven when factsOf the recording is, checked
// otherwise. The facts are written into the unit as constants, and a proven
// unit static_asserts them against the bounds the proven policy needs.
//
// The pool is two arrays, as buffer/byte_area.hpp's ConstantPoolLayout lays
// constant chunks out: one ChunkHeader per distinct text, the empty text
// always first, then the bytes of all texts in one char array. A header's
// offset reaches past the headers to its own text, so every pooled text is a
// constant chunk in place. Records name their text's header by its offset in
// the pool, never by pointer, so nothing in the unit needs a load-time
// relocation; and the unit holds a fixed number of declarations whatever the
// number of texts, so it compiles in time linear in its size. static_asserts
// in the unit pin the layout written against the compiler's own.
//
// Nothing taken from the recording reaches the unit except numbers and the
// texts, and the texts only through appendStringLiteral. The recording's name
// is not written at all.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <chunkreplay/buffer/byte_area.hpp>
#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay {

// Where the pooled texts go inside `TextPool`: the offset of each
// Recording::texts entry's header (an Edit's textOffset), and the pool's size.
struct TextPoolLayout {
    std::vector<std::uint64_t> offsets;
    std::uint64_t headers = 0;  // header count, the empty text's included
    std::uint64_t textBytes = 0;
    std::uint64_t size = 0;

    [[nodiscard]] ConstantPoolLayout pool() const noexcept { return {headers, textBytes}; }
};

// Throws UnitTooLarge when the pool passes the 32-bit offsets of a unit.
[[nodiscard]] TextPoolLayout layOutTextPool(const Recording& recording);

// What the generator shows from a recording's own lengths, in one walk over
// its edits, for the check policy of its unit (process/check_policy.hpp). The
// document's length follows every edit as the buffer clips it: a deletion
// removes only what lies inside the document, an insertion adds its whole
// text wherever it lands. All of it is 64-bit, so no value here wraps.
struct RecordingFacts {
    // Every edit has 0 <= position <= length, deleteCount >= 0 and
    // position + deleteCount <= length, the length before the edit.
    bool editsInsideDocument = true;
    std::int64_t longestDocument = 0;  // after any edit
    std::int64_t longestText = 0;
    // Of the sums the rules form: an edit's position + deleteCount, and the
    // document's length after its deletion plus its text.
    std::int64_t largestSum = 0;
    std::int64_t length = 0;  // the document's, after the edits taken so far

    // Takes the next edit of the recording into the facts.
    void take(std::int32_t position, std::int32_t deleteCount, std::uint64_t textLength) noexcept;

    // Whether the unit may take the proven policy: inside, and every value
    // above within proof::kLargestValue.
    [[nodiscard]] bool proven() const noexcept;
};

[[nodiscard]] RecordingFacts factsOf(const Recording& recording);

// A recording too large for one unit (its pool does not fit 32-bit offsets).
class UnitTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The source of the data-set unit of `recording`.
[[nodiscard]] std::string traceUnitSource(const Recording& recording);

// Appends `bytes` as C++ narrow string literals that denote exactly those
// bytes: adjacent literals, broken after each line feed and every hundred or
// so characters, each continuation line starting with `indent`. The result is
// printable ASCII whatever the bytes are, and no byte can end a literal, start
// a comment or escape into code.
void appendStringLiteral(std::string& out, std::string_view bytes, std::string_view indent);

}  // namespace chunkreplay
