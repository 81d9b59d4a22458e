#include <chunkreplay/tools/recording_description.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include <chunkreplay/recording/code_point_index.hpp>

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

std::string share(std::uint64_t part, std::uint64_t whole) {
    char text[32];
    const double value = whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
    const int length = std::snprintf(text, sizeof text, "%.4f", value);
    return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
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
    for (const RecordedEdit& edit : recording.edits) {
        const std::string_view text = recording.textOf(edit);
        const std::int64_t position = edit.position;
        const std::int64_t count = edit.deleteCount;
        const auto clip = [&length](std::int64_t offset) { return std::clamp<std::int64_t>(offset, 0, length); };
        if (position < 0 || position > length || count < 0 || position + count > length) {
            ++description.outsideDocument;
        }
        if (count >= 1) {
            ++description.deletes;
            const std::int64_t start = clip(position);
            const auto removed = static_cast<std::uint64_t>(clip(position + count) - start);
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
            // Where the text went: the position clipped to the document the
            // deletion left.
            const std::int64_t at = clip(position);
            description.continuingInserts += previousInsertEnd == at ? 1U : 0U;
            previousInsertEnd = at + static_cast<std::int64_t>(text.size());
            length += static_cast<std::int64_t>(text.size());
        }
        if (widths) {
            const std::int64_t from = widths->codePointsBefore(position);
            static_cast<void>(widths->replace(from, widths->codePointsBefore(position + count) - from, text));
        }
    }
    return description;
}

std::string descriptionObject(const RecordingDescription& description) {
    std::string object = "{\n";
    bool first = true;
    const auto field = [&object, &first](const char* key, const std::string& value) {
        object += first ? "  \"" : ",\n  \"";
        object += key;
        object += "\": ";
        object += value;
        first = false;
    };
    const auto number = [](std::uint64_t value) { return std::to_string(value); };
    const RecordingDescription& d = description;
    field("transactions", number(d.transactions));
    field("patches", number(d.patches));
    field("inserts", number(d.inserts));
    field("deletes", number(d.deletes));
    field("insertedBytes", number(d.insertedBytes));
    field("insertedCodePoints", number(d.insertedCodePoints));
    field("deletedBytes", number(d.deletedBytes));
    field("deletedCodePoints", number(d.deletedCodePoints));
    field("singleCharacterInserts", number(d.singleCharacterInserts));
    field("singleCharacterInsertShare", share(d.singleCharacterInserts, d.inserts));
    field("singleCharacterDeletes", number(d.singleCharacterDeletes));
    field("singleCharacterDeleteShare", share(d.singleCharacterDeletes, d.deletes));
    field("continuingInserts", number(d.continuingInserts));
    field("longestInsertBytes", number(d.longestInsertBytes));
    field("longestDeleteBytes", number(d.longestDeleteBytes));
    field("nonAsciiCharacters", number(d.nonAsciiCharacters));
    field("astralCharacters", number(d.astralCharacters));
    field("outsideDocument", number(d.outsideDocument));
    return object + "\n}\n";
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
  "singleCharacterInserts", "singleCharacterInsertShare"
                                 inserts of one code point, and their share
                                 of the inserts
  "singleCharacterDeletes", "singleCharacterDeleteShare"
                                 deletes that removed one code point, and
                                 their share of the deletes
  "continuingInserts"            inserts placed right after the previous
                                 insert's text
  "longestInsertBytes", "longestDeleteBytes"
  "nonAsciiCharacters", "astralCharacters"
                                 inserted code points above U+007F, above
                                 U+FFFF
  "outsideDocument"              edits the replay clips: a position before 0
                                 or past the end, a deletion past the end, a
                                 negative deleteCount
It takes no other mode; its status is 0, or 2 for a recording it cannot use.)";
}

}  // namespace chunkreplay
