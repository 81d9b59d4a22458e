// The pool of a recording's texts: every text laid out as a constant chunk,
// intact next to its neighbours whichever block it went to, and the reader
// writing even a long text straight into it.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <chunkreplay/buffer/chunk.hpp>
#include <chunkreplay/recording/long_text.hpp>
#include <chunkreplay/recording/recorded_texts.hpp>
#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay {
namespace {

// A text that differs from its neighbours, so that an overlap shows.
std::string textOfSize(std::size_t size, std::size_t seed) {
    std::string text(size, ' ');
    for (std::size_t index = 0; index < size; ++index) {
        text[index] = static_cast<char>('a' + (seed * 7 + index) % 26);
    }
    return text;
}

// Sizes in an arena, around the size from which a text has a block of its
// own, and far beyond it; enough of them to fill several arenas.
std::vector<std::size_t> sizes() {
    std::vector<std::size_t> all = {0, 1, 7, 8, 15, 16, 1000, 100'000};
    for (std::size_t size = 8'100; size <= 8'200; ++size) {
        all.push_back(size);
    }
    for (std::size_t index = 0; index < 5'000; ++index) {
        all.push_back(index % 40);
    }
    return all;
}

// Text `index` reads as `expected`, laid out as a constant chunk.
void expectText(const RecordedTexts& texts, std::size_t index, const std::string& expected) {
    const ChunkHeader& header = texts.header(index);
    ASSERT_EQ(texts[index], expected) << "text " << index;
    EXPECT_TRUE(areaHolds(header)) << "text " << index;
    EXPECT_EQ(header.refs, 0U) << "text " << index;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&header) % alignof(ChunkHeader), 0U) << "text " << index;
    const Chunk chunk = Chunk::fromConstant(header);
    EXPECT_EQ(chunk.runs().first.data(), texts[index].data()) << "text " << index;
    EXPECT_EQ(chunk.runs().first, expected) << "text " << index;
    EXPECT_EQ(chunk.runs().first.data()[expected.size()], '\0') << "text " << index;
}

TEST(RecordedTexts, EveryTextIsAConstantChunkIntactBesideItsNeighbours) {
    std::vector<std::string> expected;
    RecordedTexts texts;
    for (const std::size_t size : sizes()) {
        expected.push_back(textOfSize(size, expected.size()));
        ASSERT_EQ(texts.add(expected.back()), expected.size() - 1);
    }
    ASSERT_EQ(texts.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        expectText(texts, index, expected[index]);
    }
    std::size_t index = 0;
    for (const std::string_view text : texts) {
        ASSERT_EQ(text, expected[index]) << "text " << index;
        ++index;
    }
    EXPECT_EQ(index, expected.size());
}

// Room that is given up leaves nothing behind: not as a text, and not over
// the next one, in an arena or in a block of its own.
TEST(RecordedTexts, RoomGivenUpLeavesNoText) {
    for (const std::size_t size : {std::size_t{5}, std::size_t{100'000}}) {
        SCOPED_TRACE(size);
        RecordedTexts texts;
        texts.add("first");
        std::memset(texts.room(size), 'x', size);
        texts.dropRoom();
        std::memset(texts.room(size), 'y', size);  // given up by the next room
        const std::string kept = textOfSize(size, 3);
        std::memcpy(texts.room(size), kept.data(), size);
        EXPECT_EQ(texts.roomText(), kept);
        EXPECT_EQ(texts.keepRoom(), 1U);
        ASSERT_EQ(texts.size(), 2U);
        expectText(texts, 0, "first");
        expectText(texts, 1, kept);
    }
}

// Chunks refer to a pool's headers: a move keeps them where they are, and a
// copy has texts of its own.
TEST(RecordedTexts, AMoveKeepsTheHeadersAndACopyHasItsOwn) {
    RecordedTexts texts;
    for (const std::size_t size : {std::size_t{3}, std::size_t{50'000}}) {
        texts.add(textOfSize(size, size));
    }
    const ChunkHeader* const first = &texts.header(0);
    const ChunkHeader* const second = &texts.header(1);
    const RecordedTexts moved = std::move(texts);
    EXPECT_EQ(&moved.header(0), first);
    EXPECT_EQ(&moved.header(1), second);
    const RecordedTexts copy = moved;
    ASSERT_EQ(copy.size(), 2U);
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_NE(&copy.header(index), &moved.header(index));
        expectText(copy, index, std::string(moved[index]));
    }
}

// Texts longer than the reader's block come to the pool from the reader's
// blocks; a repeated one is pooled once, beside texts that differ from it
// only at the end or only in length.
TEST(RecordedTexts, TheReaderPoolsLongTextsOnce) {
    const std::string text = textOfSize(LongText::kBlockSize + 1'000, 1);
    std::string changedAtEnd = text;
    changedAtEnd.back() = '!';
    const std::string longer = text + "z";
    const std::string json = R"({"txns": [{"patches": [[0, 0, ")" + text + R"("], [0, 0, ")" + changedAtEnd +
                             R"("], [0, 0, ")" + text + R"("], [0, 0, ")" + longer + R"("], [0, 0, ")" + text +
                             R"("]]}]})";
    const Recording recording = parseRecording(json, "long.json");
    ASSERT_EQ(recording.texts.size(), 3U);
    expectText(recording.texts, 0, text);
    expectText(recording.texts, 1, changedAtEnd);
    expectText(recording.texts, 2, longer);
    const std::vector<std::uint32_t> expected{0, 1, 0, 2, 0};
    ASSERT_EQ(recording.edits.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(recording.edits[index].text, expected[index]) << "edit " << index;
    }
}

}  // namespace
}  // namespace chunkreplay
