// Large recordings, generated in memory: read once and replayed, with every
// edit and the final text checked. Nothing here is timed; a step that grew
// with the square of the size would turn these into runs of hours, which the
// test's time-out in CTest catches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/check/holds_text.hpp>
#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include <chunkreplay/tools/text_chunks.hpp>
#include "buffer_fixture.hpp"
#include "sanitizers.hpp"

namespace chunkreplay {
namespace {

#ifdef CHUNKREPLAY_UNDER_ASAN
constexpr std::int64_t kScale = 8;  // the same shapes, an eighth of the size
#else
constexpr std::int64_t kScale = 1;
#endif

struct GeneratedEdit {
    std::int64_t position;
    std::int64_t deleteCount;
    std::string text;
};

// A typing session: characters typed and erased at the end, with now and then
// an edit somewhere else or a paste. `alphabet` is what gets typed; for a
// non-ASCII one positions count code points, and `model` tracks each code
// point as one element so that the generator can give them.
struct Session {
    explicit Session(std::vector<std::string> letters) : alphabet(std::move(letters)) {}

    std::vector<std::string> alphabet;
    std::mt19937 random{7};
    std::vector<std::uint32_t> model;  // indices into alphabet

    std::uint32_t pick() {
        return std::uniform_int_distribution<std::uint32_t>(0, static_cast<std::uint32_t>(alphabet.size() - 1))(random);
    }

    GeneratedEdit next() {
        const auto length = static_cast<std::int64_t>(model.size());
        const std::uint32_t roll = std::uniform_int_distribution<std::uint32_t>(0, 9999)(random);
        if (roll < 1500 && length > 0) {  // backspace
            model.pop_back();
            return {length - 1, 1, ""};
        }
        if (roll < 1502 && length > 0) {  // an edit somewhere else
            const auto at = std::uniform_int_distribution<std::int64_t>(0, length - 1)(random);
            const std::uint32_t typed = pick();
            model[static_cast<std::size_t>(at)] = typed;
            return {at, 1, alphabet[typed]};
        }
        if (roll < 1503) {  // a paste of a few hundred characters
            std::string text;
            for (int i = 0; i < 300; ++i) {
                const std::uint32_t typed = pick();
                model.push_back(typed);
                text += alphabet[typed];
            }
            return {length, 0, text};
        }
        const std::uint32_t typed = pick();
        model.push_back(typed);
        return {length, 0, alphabet[typed]};
    }

    // The document as the JSON writes it, or as its bytes once read.
    [[nodiscard]] std::string document(bool asRead) const {
        std::string text;
        for (const std::uint32_t typed : model) {
            text += asRead && alphabet[typed] == "\\n" ? "\n" : alphabet[typed];
        }
        return text;
    }
};

// One transaction per edit, the way editors record typing.
std::string recordingOf(const std::vector<GeneratedEdit>& edits, const std::string& endContent) {
    std::string json = "{\"startContent\":\"\",\"txns\":[";
    for (std::size_t index = 0; index < edits.size(); ++index) {
        const GeneratedEdit& edit = edits[index];
        json += index == 0 ? "{\"time\":" : ",{\"time\":";
        json += std::to_string(index);
        json += ",\"patches\":[[";
        json += std::to_string(edit.position);
        json += ',';
        json += std::to_string(edit.deleteCount);
        json += ",\"";
        json += edit.text;
        json += "\"]]}";
    }
    json += "],\"endContent\":\"" + endContent + "\"}";
    return json;
}

struct ScaleCase {
    const char* name;
    std::vector<std::string> alphabet;
    std::int64_t edits;
};

TEST(ScaleRecording, LargeRecordingIsReadOnceAndReplayedToItsEndContent) {
    const ScaleCase cases[] = {
        // About 90 MB of JSON.
        {"ascii typing", {"a", "b", "c", "d", "e", " ", "\\n"}, 2'000'000 / kScale},
        // About 25 MB, converted from code points to bytes while read.
        {"non-ascii typing", {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", " "}, 500'000 / kScale},
    };
    for (const ScaleCase& scale : cases) {
        SCOPED_TRACE(scale.name);
        Session session{scale.alphabet};
        std::vector<GeneratedEdit> generated;
        generated.reserve(static_cast<std::size_t>(scale.edits));
        for (std::int64_t index = 0; index < scale.edits; ++index) {
            generated.push_back(session.next());
        }
        const std::string json = recordingOf(generated, session.document(false));
        const std::string endContent = session.document(true);

        const Recording recording = parseRecording(json, "generated");
        ASSERT_EQ(recording.edits.size(), generated.size());
        ASSERT_TRUE(recording.endContent.has_value());
        EXPECT_EQ(*recording.endContent, endContent);
        // Every distinct text once: the alphabet and the pastes.
        EXPECT_LE(recording.texts.size(), scale.alphabet.size() + 1 + generated.size() / 500);

        ChunkBuffer buffer = emptyBuffer();
        for (const RecordedEdit& edit : recording.edits) {
            buffer =
                applyEdit(std::move(buffer), edit.position, edit.deleteCount, Chunk::copyOf(recording.textOf(edit)));
        }
        EXPECT_EQ(buffer.cursor, testing::totalLength(buffer.before));
        EXPECT_EQ(textOf(buffer), endContent);
    }
}

// replay-trace's replay takes each text as a chunk on the recording's own
// pooled bytes, so a long text is held once, by the recording, however many
// places in the buffer hold it. Were the texts copied for the replay (or the
// chunks copied on insertion), the chunks' bytes would lie elsewhere.
TEST(ScaleRecording, LongTextsAreReplayedFromTheRecordingsOwnBytes) {
    const auto longA = static_cast<std::size_t>((std::int64_t{48} << 20U) / kScale);
    const auto longB = static_cast<std::size_t>((std::int64_t{16} << 20U) / kScale);
    const std::string a = testing::patternText(0, longA, 'a');
    const std::string b = testing::patternText(7, longB, 'A');
    const std::string lengthA = std::to_string(longA);
    const std::string end = std::to_string(2 * longA + longB);
    // A, then B behind it, A again in front, and a word typed and erased at
    // the end: the buffer ends as A A B, each text whole.
    const std::string json = R"({"txns": [{"patches": [[0, 0, ")" + a + R"("], [)" + lengthA + R"(, 0, ")" + b +
                             R"("]]}, {"patches": [[0, 0, ")" + a + R"("], [)" + end + R"(, 0, "end"], [)" + end +
                             R"(, 3, ""]]}]})";
    const Recording recording = parseRecording(json, "long texts");
    ASSERT_EQ(recording.texts.size(), 4U);  // A, B, "end" and ""
    const TextChunks texts(recording);
    ChunkBuffer buffer = emptyBuffer();
    for (const RecordedEdit& edit : recording.edits) {
        inplace::applyEdit(buffer, edit.position, edit.deleteCount, texts[edit.text]);
    }
    EXPECT_TRUE(holdsText(buffer, a + a + b));

    std::vector<const char*> held;
    for (const ChunkList* side : {&buffer.before, &buffer.after}) {
        for (const Chunk& chunk : testing::chunksOf(*side)) {
            if (!chunk.empty()) {
                held.push_back(chunk.runs().first.data());
            }
        }
    }
    const auto holding = [&held](std::string_view text) { return std::count(held.begin(), held.end(), text.data()); };
    EXPECT_EQ(holding(recording.texts[0]), 2) << "A, at both of its places";
    EXPECT_EQ(holding(recording.texts[1]), 1) << "B";
    EXPECT_EQ(held.size(), 3U);
}

}  // namespace
}  // namespace chunkreplay
