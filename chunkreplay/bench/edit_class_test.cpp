// The edit classes decide which instructions the benchmarks page charges to
// which path, so a class that took in an edit off its path (a copy, a gap to
// close, a seek) would put that path's cost on the wrong row. Small
// recordings pin the class of every edit; a long random one checks that each
// edit of the four short classes really changed its chunk where it lay, as
// the class says.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <chunkreplay/bench/edit_class.hpp>
#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/tools/text_chunks.hpp>

namespace chunkreplay::bench {
namespace {

// One letter per class, so that a case reads as a line.
char letterOf(EditClass editClass) { return "AGBFR"[static_cast<std::size_t>(editClass)]; }

std::string lettersOf(const std::vector<EditClass>& classes) {
    std::string letters;
    for (const EditClass editClass : classes) {
        letters += letterOf(editClass);
    }
    return letters;
}

std::vector<EditClass> classesOf(const Recording& recording) {
    const TextChunks chunks(recording);
    return classifyEdits(recording.edits, [&chunks](const RecordedEdit& edit) { return chunks[edit.text]; });
}

// patches: the "txns" array's patches, one transaction each.
Recording recordingOf(const std::string& patches) {
    std::string json = R"({"startContent": "", "endContent": "", "txns": [)";
    std::string separator;
    for (std::size_t at = 0; at < patches.size();) {
        const std::size_t end = patches.find(']', at) + 1;
        json += separator + R"({"patches": [)" + patches.substr(at, end - at) + "]}";
        separator = ", ";
        at = patches.find('[', end);
        if (at == std::string::npos) {
            break;
        }
    }
    json += "]}";
    Recording recording = parseRecording(json, "case");
    recording.endContent.reset();
    return recording;
}

std::string bytes(std::size_t count) { return std::string(count, 'x'); }

struct ClassCase {
    const char* name;
    std::string patches;
    const char* classes;  // A append, G gap, B backspace, F forward, R rest
};

TEST(EditClass, EachEditOfSmallRecordings) {
    const std::vector<ClassCase> cases = {
        // A recorded text is a constant: the first byte typed behind it copies.
        {"typing at the end", R"([0, 0, "a"] [1, 0, "b"] [2, 0, "c"] [3, 0, "d"])", "RRAA"},
        {"backspace at the end, typing again", R"([0, 0, "abc"] [3, 0, "d"] [3, 1, ""] [3, 0, "x"])", "RRBA"},
        {"a backspace of several bytes", R"([0, 0, "abc"] [3, 0, "d"] [1, 3, ""])", "RRB"},
        // The first byte typed inside moves bytes and leaves the gap the next fill.
        {"typing into the middle", R"([0, 0, "abcdef"] [6, 0, "g"] [3, 0, "x"] [4, 0, "y"] [5, 0, "z"])", "RRRGG"},
        {"typing elsewhere in the chunk",
         R"([0, 0, "abcdef"] [6, 0, "g"] [3, 0, "x"] [4, 0, "y"] [1, 0, "q"] [2, 0, "r"])", "RRRGRG"},
        {"a text longer than the gap",
         R"([0, 0, "abcdef"] [6, 0, "g"] [3, 0, "x"] [4, 0, "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"])",
         "RRRR"},
        {"typing at the cursor after typing inside", R"([0, 0, "abcdef"] [6, 0, "g"] [3, 0, "x"] [8, 0, "y"])", "RRRR"},
        {"backspace with a gap in the chunk", R"([0, 0, "abcdef"] [6, 0, "g"] [3, 0, "x"] [7, 1, ""])", "RRRR"},
        {"backspace inside the chunk", R"([0, 0, "abcdef"] [6, 0, "g"] [2, 1, ""])", "RRR"},
        // The cut above leaves the suffix, in the chunk's own block, after the cursor.
        {"forward delete", R"([0, 0, "abcdef"] [6, 0, "g"] [2, 1, ""] [2, 1, ""] [2, 2, ""] [2, 1, ""])", "RRRFFR"},
        {"forward delete of a recorded text", R"([5, 0, "abc"] [0, 1, ""])", "RR"},
        {"a replacement and an empty edit", R"([0, 0, "abc"] [3, 0, "d"] [4, 0, "e"] [4, 1, "x"] [0, 0, ""])", "RRARR"},
        {"outside the document", R"([0, 0, "abc"] [3, 0, "d"] [9, 0, "e"] [-3, 2, ""] [40, 1, ""])", "RRRRR"},
        {"typing at the join limit", R"([0, 0, ")" + bytes(1022) + R"("] [1022, 0, "a"] [1023, 0, "b"] [1024, 0, "c"])",
         "RRAR"},
        // (5, then 1021 typed) before the cursor: a prefix of 1019 bytes or less
        // joins the 5-byte chunk behind it.
        {"backspace whose prefix joins the chunk behind",
         R"([0, 0, "abcde"] [5, 0, ")" + bytes(1020) + R"("] [1025, 0, "x"] [1010, 16, ""])", "RRRR"},
        {"backspace whose prefix stays apart",
         R"([0, 0, "abcde"] [5, 0, ")" + bytes(1020) + R"("] [1025, 0, "x"] [1025, 1, ""])", "RRRB"},
    };
    for (const ClassCase& test : cases) {
        SCOPED_TRACE(test.name);
        const Recording recording = recordingOf(test.patches);
        ASSERT_EQ(recording.edits.size(), std::string(test.classes).size());
        EXPECT_EQ(lettersOf(classesOf(recording)), test.classes);
    }
}

// An edit near the ends of the 32-bit range is asked about without overflow,
// and is left to the rest, whose rules refuse it.
TEST(EditClass, EditsNearTheLimitsAreTheRest) {
    const Recording recording = recordingOf(R"([0, 0, "abc"] [3, 0, "d"])");
    const TextChunks chunks(recording);
    ChunkBuffer buffer = emptyBuffer();
    for (const RecordedEdit& edit : recording.edits) {
        inplace::applyEdit(buffer, edit.position, edit.deleteCount, chunks[edit.text]);
    }
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(classifyEdit(buffer, kMax, kMax, 0), EditClass::rest);
    EXPECT_EQ(classifyEdit(buffer, kMin, kMax, 0), EditClass::rest);
    EXPECT_EQ(classifyEdit(buffer, 4, kMax, 0), EditClass::rest);
    EXPECT_EQ(classifyEdit(buffer, 4, 0, std::uint64_t{1} << 40), EditClass::rest);
    EXPECT_EQ(classifyEdit(buffer, 4, 0, 1), EditClass::append);
}

// A typing-like recording: runs of keystrokes at a caret, backspaces,
// forward deletes, jumps, now and then a block.
Recording randomRecording(std::uint32_t seed, std::size_t count) {
    std::mt19937 random(seed);
    Recording recording;
    std::vector<std::uint32_t> keys;
    for (char key = 'a'; key <= 'z'; ++key) {
        keys.push_back(recording.texts.add(std::string(1, key)));
    }
    const std::uint32_t none = recording.texts.add("");
    const std::uint32_t block = recording.texts.add(bytes(300));
    std::int64_t length = 0;
    std::int64_t caret = 0;
    const auto pick = [&random](std::int64_t bound) {
        return std::uniform_int_distribution<std::int64_t>(0, bound)(random);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t roll = pick(99);
        if (roll < 60) {
            recording.edits.push_back({static_cast<std::int32_t>(caret), 0, keys[static_cast<std::size_t>(pick(25))]});
            ++caret;
            ++length;
        } else if (roll < 75 && caret > 0) {
            --caret;
            --length;
            recording.edits.push_back({static_cast<std::int32_t>(caret), 1, none});
        } else if (roll < 85 && caret < length) {
            --length;
            recording.edits.push_back({static_cast<std::int32_t>(caret), 1, none});
        } else if (roll < 97) {
            caret = pick(length);
        } else if (roll < 99) {
            recording.edits.push_back({static_cast<std::int32_t>(caret), 0, block});
            length += 300;
        } else {
            const std::int64_t cut = std::min<std::int64_t>(length - caret, 40);
            recording.edits.push_back({static_cast<std::int32_t>(caret), static_cast<std::int32_t>(cut), none});
            length -= cut;
        }
    }
    return recording;
}

const ChunkHeader& layoutOf(const Chunk& chunk) { return chunkreplay::detail::ChunkStorage::layoutOf(chunk); }

TEST(EditClass, EveryShortClassChangesItsChunkWhereItLies) {
    const Recording recording = randomRecording(7, 40'000);
    const TextChunks chunks(recording);
    ChunkBuffer buffer = emptyBuffer();
    std::vector<EditClass> classes;
    for (const RecordedEdit& edit : recording.edits) {
        const Chunk& text = chunks[edit.text];
        const EditClass editClass = classifyEdit(buffer, edit.position, edit.deleteCount, text.size());
        classes.push_back(editClass);
        const bool onBefore = editClass != EditClass::forward && editClass != EditClass::rest;
        const ChunkList& side = onBefore ? buffer.before : buffer.after;
        const ChunkHeader* header = side.empty() ? nullptr : &layoutOf(side.head());
        const ChunkHeader old = header != nullptr ? *header : ChunkHeader{};
        inplace::applyEdit(buffer, edit.position, edit.deleteCount, text);
        if (editClass == EditClass::rest) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "edit " << classes.size() - 1 << ", class " << nameOf(editClass));
        ASSERT_FALSE(side.empty());
        const ChunkHeader& now = layoutOf(side.head());
        ASSERT_EQ(&now, header) << "the edit's chunk is not where the class says";
        const auto count = static_cast<std::uint64_t>(edit.deleteCount);
        switch (editClass) {
            case EditClass::append:
                EXPECT_EQ(now.length, old.length + text.size());
                EXPECT_EQ(now.offset, old.offset);
                EXPECT_EQ(now.gap, 0U);
                break;
            case EditClass::gap:
                EXPECT_EQ(now.length, old.length + text.size());
                EXPECT_EQ(now.gap, old.gap - text.size());
                EXPECT_EQ(now.gapAt, old.gapAt + text.size());
                EXPECT_EQ(now.offset, old.offset);
                break;
            case EditClass::backspace:
                EXPECT_EQ(now.length, old.length - count);
                EXPECT_EQ(now.offset, old.offset);
                break;
            case EditClass::forward:
                EXPECT_EQ(now.length, old.length - count);
                EXPECT_EQ(now.offset, old.offset + count);
                break;
            case EditClass::rest: break;
        }
    }
    const auto counts = countClasses(classes);
    std::size_t total = 0;
    for (const std::size_t count : counts) {
        EXPECT_GT(count, 0U);
        total += count;
    }
    EXPECT_EQ(total, recording.edits.size());
    EXPECT_EQ(classesOf(recording), classes);
}

}  // namespace
}  // namespace chunkreplay::bench
