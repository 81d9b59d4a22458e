// The gap buffers are the floors every ratio is taken against, so a shortcut
// that made one wrong would make it look fast: hold both against a plain
// string.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <chunkreplay/bench/careful_gap_buffer.hpp>
#include <chunkreplay/bench/document_edit.hpp>
#include <chunkreplay/bench/gap_buffer.hpp>

namespace chunkreplay::bench {
namespace {

template <class Buffer>
std::string textOf(const Buffer& buffer) {
    std::string text(buffer.head());
    text += buffer.tail();
    return text;
}

struct GapEdit {
    const char* name;
    std::int32_t position;
    std::int32_t deleteCount;
    std::string_view text;
    std::string_view expected;
};

template <class Buffer>
class GapBuffers : public ::testing::Test {};
using GapBufferTypes = ::testing::Types<GapBuffer, CarefulGapBuffer>;
TYPED_TEST_SUITE(GapBuffers, GapBufferTypes);

// From "abcdef" typed at the end, so the gap starts after 'f'; each edit as a
// recorded one, clipped by the rule every baseline shares.
TYPED_TEST(GapBuffers, EditsAroundTheGap) {
    const GapEdit edits[] = {
        {"backspace at the gap", 5, 1, "", "abcde"},
        {"delete that ends at the gap", 3, 3, "", "abc"},
        {"delete after the gap", 4, 2, "", "abcd"},
        {"delete before the gap", 1, 2, "", "adef"},
        {"replace in the middle", 2, 2, "XYZ", "abXYZef"},
        {"insert at the start", 0, 0, "_", "_abcdef"},
        {"insert past the end appends", 99, 0, "!", "abcdef!"},
        {"delete past the end is clipped", 4, 99, "", "abcd"},
        {"delete starting past the end does nothing", 99, 3, "", "abcdef"},
        {"delete straddling the start keeps the rest", -2, 4, "", "cdef"},
        {"delete before the start does nothing", -5, 3, "", "abcdef"},
        {"insert before the start prepends", -3, 0, "_", "_abcdef"},
        {"replace across the end, the gap's place", 4, 5, "XY", "abcdXY"},
        // The end of the range is summed in 64 bits: in 32 it would wrap.
        {"delete whose end passes 2^31 - 1 keeps to the document", 4, 2'147'483'647, "", "abcd"},
        {"insert at the largest position appends", 2'147'483'647, 0, "!", "abcdef!"},
        {"a negative count deletes nothing", 2, -3, "X", "abXcdef"},
    };
    for (const GapEdit& edit : edits) {
        TypeParam buffer;
        buffer.insert(0, "abcdef");
        applyEditTo(buffer, edit.position, edit.deleteCount, edit.text);
        EXPECT_EQ(textOf(buffer), edit.expected) << edit.name;
        EXPECT_EQ(buffer.size(), edit.expected.size()) << edit.name;
    }
}

// Random edits, local and far, short and long enough to make the block grow
// with bytes on both sides of the gap.
TYPED_TEST(GapBuffers, MatchesAPlainStringOverRandomEdits) {
    std::mt19937 random(20240611);
    TypeParam buffer;
    std::string plain;
    std::size_t cursor = 0;
    for (int step = 0; step < 5000; ++step) {
        const auto kind = static_cast<unsigned>(random() % 10);
        if (kind < 2 || plain.empty()) {
            cursor = random() % (plain.size() + 1);
        }
        const std::size_t available = plain.size() - cursor;
        const std::size_t deleteCount = kind < 5 ? 0 : random() % (std::min<std::size_t>(available, 40) + 1);
        const std::size_t length = kind == 9 ? 1 + random() % 600 : random() % 3;
        const std::string text(length, static_cast<char>('a' + step % 26));

        buffer.erase(cursor, deleteCount);
        plain.erase(cursor, deleteCount);
        buffer.insert(cursor, text);
        plain.insert(cursor, text);
        cursor += text.size();
        ASSERT_EQ(buffer.size(), plain.size()) << "step " << step;
        if (step % 10 == 0) {
            ASSERT_EQ(textOf(buffer), plain) << "step " << step;
        }
    }
    EXPECT_EQ(textOf(buffer), plain);
}

// A copy is a version kept in a history: the document's bytes without the
// gap, each side edited apart from the other after it, empty or not; a move
// leaves an empty buffer that takes edits.
TYPED_TEST(GapBuffers, ACopyIsTheDocumentAndEditsApartFromItsSource) {
    for (const std::string_view start : {std::string_view(), std::string_view("abcdef")}) {
        TypeParam source;
        if (!start.empty()) {
            source.insert(0, start);
            source.erase(2, 1);  // the gap in the middle
        }
        const std::string before = textOf(source);
        TypeParam copy(source);
        EXPECT_EQ(textOf(copy), before);
        EXPECT_EQ(copy.size(), before.size());
        source.insert(0, "<");
        copy.insert(copy.size(), ">");
        EXPECT_EQ(textOf(source), "<" + before);
        EXPECT_EQ(textOf(copy), before + ">");
        TypeParam assigned;
        assigned = copy;
        copy.erase(0, copy.size());
        EXPECT_EQ(textOf(assigned), before + ">");
        TypeParam moved(std::move(assigned));
        EXPECT_EQ(textOf(moved), before + ">");
        EXPECT_EQ(assigned.size(), 0U);  // NOLINT(bugprone-use-after-move): a moved-from buffer is empty
        assigned.insert(0, "x");
        EXPECT_EQ(textOf(assigned), "x");
    }
}

// A record as the generated units give them, for CarefulGapBuffer::replay.
struct Record {
    std::int32_t deleteCount;
    std::int32_t position;
    std::string_view text;

    struct Text {
        std::string_view bytes;
        [[nodiscard]] bool empty() const noexcept { return bytes.empty(); }
        [[nodiscard]] std::string_view view() const noexcept { return bytes; }
    };
    [[nodiscard]] Text insertText() const noexcept { return {text}; }
};

// The zipper's clipping: only the part of the range inside the document goes,
// and the text goes in at the position clipped to what is left.
void applyToString(std::string& plain, const Record& record) {
    const auto length = static_cast<std::int64_t>(plain.size());
    const std::int64_t start = std::clamp<std::int64_t>(record.position, 0, length);
    if (record.deleteCount >= 1) {
        const std::int64_t end =
            std::clamp<std::int64_t>(std::int64_t{record.position} + record.deleteCount, 0, length);
        if (end > start) {
            plain.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        }
    }
    plain.insert(static_cast<std::size_t>(start), record.text);
}

// From "abcdef" typed at the end: the edits a replay meets, in and outside
// the document, with the gap's edges kept in locals across them.
TEST(CarefulGapBufferTest, ReplayClipsEveryEditAsTheZipperDoes) {
    const std::string longText(5000, 'x');
    const struct {
        const char* name;
        Record record;
        std::string_view expected;
    } cases[] = {
        {"typing at the gap", {0, 6, "g"}, "abcdefg"},
        {"backspace at the gap", {1, 5, ""}, "abcde"},
        {"a deletion at the start", {2, 0, ""}, "cdef"},
        {"a deletion before the start", {2, -5, ""}, "abcdef"},
        {"a deletion straddling the start", {3, -1, ""}, "cdef"},
        {"a deletion past the end", {5, 4, "!"}, "abcd!"},
        {"a deletion starting past the end", {3, 9, "!"}, "abcdef!"},
        {"an insertion before the start", {0, -3, "_"}, "_abcdef"},
        {"an insertion past the end", {0, 40, "!"}, "abcdef!"},
        {"a replacement in the middle", {2, 2, "XYZ"}, "abXYZef"},
        {"a text longer than the room", {0, 3, longText}, ""},
    };
    for (const auto& test : cases) {
        CarefulGapBuffer buffer;
        std::string plain = "abcdef";
        buffer.insert(0, plain);
        const Record records[] = {test.record};
        buffer.replay(records);
        applyToString(plain, test.record);
        if (!test.expected.empty()) {
            EXPECT_EQ(plain, test.expected) << test.name;
        }
        EXPECT_EQ(textOf(buffer), plain) << test.name;
        EXPECT_EQ(buffer.size(), plain.size()) << test.name;
    }
}

TEST(CarefulGapBufferTest, ReplayMatchesAPlainStringOverRandomRecords) {
    std::mt19937 random(20261224);
    std::vector<std::string> texts;
    std::vector<Record> records;
    texts.reserve(4000);
    for (int step = 0; step < 4000; ++step) {
        const auto kind = static_cast<unsigned>(random() % 12);
        const std::size_t length = kind == 11 ? 1 + random() % 3000 : random() % 3;
        texts.emplace_back(length, static_cast<char>('a' + step % 26));
        // Positions and counts reach outside the document now and then.
        const auto position = static_cast<std::int32_t>(random() % 2600) - 50;
        const auto deleteCount = kind < 6 ? 0 : static_cast<std::int32_t>(random() % 60);
        records.push_back({deleteCount, position, texts.back()});
    }
    CarefulGapBuffer buffer;
    std::string plain;
    buffer.replay(records);
    for (const Record& record : records) {
        applyToString(plain, record);
    }
    EXPECT_EQ(textOf(buffer), plain);
}

}  // namespace
}  // namespace chunkreplay::bench
