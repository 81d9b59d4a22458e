#include <chunkreplay/tools/recording_description.hpp>

#include <algorithm>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include <chunkreplay/recording/code_point_index.hpp>
#include <chunkreplay/tools/json_text.hpp>
#include <chunkreplay/trace/clipped_edit.hpp>

namespace chunkreplay {
namespace {

struct Characters {
    std::uint64_t codePoints = 0;
    std::uint64_t nonAscii = 0;
    std::uint64_t astral = 0;
};

// The reader lets only well-formed UTF-8 in, so every byte that does not
// continue a sequence starts a code point, and its lead byte tells its width.
void countCharacters(std::string_view bytes, Characters& into) {
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        into.codePoints += (value & 0xC0U) != 0x80U ? 1U : 0U;
        into.nonAscii += value >= 0xC0U ? 1U : 0U;
        into.astral += value >= 0xF0U ? 1U : 0U;
    }
}

double share(std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

RecordingDescription describeRecording(const Recording& recording) {
    RecordingDescription description;
    description.transactions = recording.transactions;
    description.patches = recording.edits.size();
    // Only a converted recording has characters wider than a byte to count
    // in what a deletion removes: the widths of the document's characters
    // tell them without its bytes. Every edit of one lies inside the
    // document (the reader refuses it otherwise), so none is clipped.
    std::optional<CodePointIndex> widths;
    if (recording.convertedFromCodePoints) {
        widths.emplace();
    }
    std::int64_t length = 0;
    std::optional<std::int64_t> previousInsertEnd;
    std::optional<std::int64_t> previousEditEnd;
    for (const RecordedEdit& edit : recording.edits) {
        const std::string_view text = recording.textOf(edit);
        const std::int64_t position = edit.position;
        const std::int64_t count = edit.deleteCount;
        const ClippedEdit clipped = clipEdit(edit.position, edit.deleteCount, static_cast<std::uint64_t>(length));
        if (position < 0 || position > length || count < 0 || position + count > length) {
            ++description.outsideDocument;
        }
        description.editsAtPreviousEnd += previousEditEnd == position ? 1U : 0U;
        previousEditEnd = position + static_cast<std::int64_t>(text.size());
        if (count >= 1) {
            ++description.deletes;
            const auto start = static_cast<std::int64_t>(clipped.start);
            const std::uint64_t removed = clipped.deleted;
            std::uint64_t removedCodePoints = removed;
            if (widths) {
                removedCodePoints =
                    static_cast<std::uint64_t>(widths->codePointsBefore(start + static_cast<std::int64_t>(removed)) -
                                               widths->codePointsBefore(start));
            }
            description.deletedBytes += removed;
            description.deletedCodePoints += removedCodePoints;
            description.singleCharacterDeletes += removedCodePoints == 1 ? 1U : 0U;
            description.longestDeleteBytes = std::max(description.longestDeleteBytes, removed);
            description.longestDeleteCodePoints = std::max(description.longestDeleteCodePoints, removedCodePoints);
            length -= static_cast<std::int64_t>(removed);
        }
        if (!text.empty()) {
            ++description.inserts;
            Characters characters;
            countCharacters(text, characters);
            description.insertedBytes += text.size();
            description.insertedCodePoints += characters.codePoints;
            description.nonAsciiCharacters += characters.nonAscii;
            description.astralCharacters += characters.astral;
            description.singleCharacterInserts += characters.codePoints == 1 ? 1U : 0U;
            description.longestInsertBytes = std::max<std::uint64_t>(description.longestInsertBytes, text.size());
            description.longestInsertCodePoints = std::max(description.longestInsertCodePoints, characters.codePoints);
            // Where the text went: the position clipped to the document the
            // deletion left.
            const auto at = static_cast<std::int64_t>(clipped.start);
            description.insertsAfterPreviousInsert += previousInsertEnd == at ? 1U : 0U;
            previousInsertEnd = at + static_cast<std::int64_t>(text.size());
            length += static_cast<std::int64_t>(text.size());
        }
        if (widths) {
            const std::int64_t from = widths->codePointsBefore(position);
            static_cast<void>(widths->replace(from, widths->codePointsBefore(position + count) - from, text));
        }
    }
    description.finalBytes = static_cast<std::uint64_t>(length);
    description.finalCodePoints = static_cast<std::uint64_t>(widths ? widths->codePoints() : length);
    return description;
}

std::string descriptionObject(const RecordingDescription& description) {
    const RecordingDescription& d = description;
    const nlohmann::ordered_json object = {
        {"transactions", d.transactions},
        {"patches", d.patches},
        {"inserts", d.inserts},
        {"deletes", d.deletes},
        {"insertedBytes", d.insertedBytes},
        {"insertedCodePoints", d.insertedCodePoints},
        {"deletedBytes", d.deletedBytes},
        {"deletedCodePoints", d.deletedCodePoints},
        {"finalBytes", d.finalBytes},
        {"finalCodePoints", d.finalCodePoints},
        {"singleCharacterInserts", d.singleCharacterInserts},
        {"singleCharacterInsertShare", share(d.singleCharacterInserts, d.inserts)},
        {"singleCharacterDeletes", d.singleCharacterDeletes},
        {"singleCharacterDeleteShare", share(d.singleCharacterDeletes, d.deletes)},
        {"insertsAfterPreviousInsert", d.insertsAfterPreviousInsert},
        {"editsAtPreviousEnd", d.editsAtPreviousEnd},
        {"longestInsertBytes", d.longestInsertBytes},
        {"longestInsertCodePoints", d.longestInsertCodePoints},
        {"longestDeleteBytes", d.longestDeleteBytes},
        {"longestDeleteCodePoints", d.longestDeleteCodePoints},
        {"nonAsciiCharacters", d.nonAsciiCharacters},
        {"astralCharacters", d.astralCharacters},
        {"outsideDocument", d.outsideDocument},
    };
    return jsonLines(object);
}

const char* descriptionKeys() {
    return R"(--describe prints what the recording holds, without replaying it, as one JSON
object with the keys
  "transactions"                 elements of "txns"
  "patches"                      edits in them
  "inserts", "deletes"           edits with a text, with a deleteCount >= 1
  "insertedBytes", "insertedCodePoints"
  "deletedBytes", "deletedCodePoints"
                                 what the deletions removed, clipped to the
                                 document as the replay clips them
  "finalBytes", "finalCodePoints"
                                 the length of the document after the last
                                 edit
  "singleCharacterInserts", "singleCharacterInsertShare"
                                 inserts of one code point, and their share
                                 of the inserts
  "singleCharacterDeletes", "singleCharacterDeleteShare"
                                 deletes that removed one code point, and
                                 their share of the deletes
  "insertsAfterPreviousInsert"   inserts placed right after the previous
                                 insert's text
  "editsAtPreviousEnd"           edits whose position as recorded is the
                                 previous edit's position plus the length of
                                 its text (the public corpus's own figure for
                                 typing that goes on where it left off)
  "longestInsertBytes", "longestInsertCodePoints"
  "longestDeleteBytes", "longestDeleteCodePoints"
                                 the longest text inserted, the most that one
                                 deletion removed
  "nonAsciiCharacters", "astralCharacters"
                                 inserted code points above U+007F, above
                                 U+FFFF
  "outsideDocument"              edits the replay clips: a position before 0
                                 or past the end, a deletion past the end, a
                                 negative deleteCount
It takes no other mode; its status is 0, or 2 for a recording it cannot use.)";
}

}  // namespace chunkreplay
