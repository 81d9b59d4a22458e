// The gap buffer is the floor every ratio is taken against, so a shortcut that
// made it wrong would make it look fast: hold it against a plain string.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include <chunkreplay/bench/document_edit.hpp>
#include <chunkreplay/bench/gap_buffer.hpp>

namespace chunkreplay::bench {
namespace {

std::string textOf(const GapBuffer& buffer) {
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

// From "abcdef" typed at the end, so the gap starts after 'f'; each edit as a
// recorded one, clipped by the rule every baseline shares.
TEST(GapBufferTest, EditsAroundTheGap) {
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
    };
    for (const GapEdit& edit : edits) {
        GapBuffer buffer;
        buffer.insert(0, "abcdef");
        applyEditTo(buffer, edit.position, edit.deleteCount, edit.text);
        EXPECT_EQ(textOf(buffer), edit.expected) << edit.name;
        EXPECT_EQ(buffer.size(), edit.expected.size()) << edit.name;
    }
}

// Random edits, local and far, short and long enough to make the block grow
// with bytes on both sides of the gap.
TEST(GapBufferTest, MatchesAPlainStringOverRandomEdits) {
    std::mt19937 random(20240611);
    GapBuffer buffer;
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

}  // namespace
}  // namespace chunkreplay::bench
