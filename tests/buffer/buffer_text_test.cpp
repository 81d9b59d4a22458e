// Reading a buffer back: the chunks in document order (before reversed, then
// after) and the text they make.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <chunkreplay/buffer/buffer_text.hpp>
#include <chunkreplay/buffer/insert.hpp>
#include "buffer_fixture.hpp"

namespace chunkreplay {
namespace {

using Texts = std::vector<std::string>;

std::vector<Chunk> chunksFrom(const Texts& texts) {
    std::vector<Chunk> chunks;
    for (const std::string& text : texts) {
        chunks.push_back(Chunk::copyOf(text));
    }
    return chunks;
}

TEST(ForEachChunk, VisitsTheBufferOwnChunksInDocumentOrder) {
    struct Case {
        const char* name;
        Texts before;  // nearest the cursor first
        Texts after;
        Texts expected;  // start to end
    };
    const Case cases[] = {
        {"empty buffer", {}, {}, {}},
        {"only before", {"ef", "cd", "ab"}, {}, {"ab", "cd", "ef"}},
        {"only after", {}, {"ab", "cd", "ef"}, {"ab", "cd", "ef"}},
        {"both sides", {"c", "ab"}, {"de", "f"}, {"ab", "c", "de", "f"}},
        {"empty chunks on both sides", {"", "ab", ""}, {"", "c", ""}, {"", "ab", "", "", "c", ""}},
        {"only empty chunks", {""}, {"", ""}, {"", "", ""}},
    };
    for (const Case& c : cases) {
        std::uint64_t cursor = 0;
        for (const std::string& text : c.before) {
            cursor += text.size();
        }
        const std::vector<Chunk> before = chunksFrom(c.before);
        const std::vector<Chunk> after = chunksFrom(c.after);
        const ChunkBuffer buffer{testing::listOf(before), testing::listOf(after), static_cast<std::int32_t>(cursor)};

        Texts visited;
        std::vector<const Chunk*> order;
        forEachChunk(buffer, [&](const Chunk& chunk) {
            visited.emplace_back(textOf(chunk));
            order.push_back(&chunk);
        });
        EXPECT_EQ(visited, c.expected) << c.name;
        // The very chunks the lists hold, not copies.
        std::vector<const Chunk*> held;
        for (auto chunk = before.rbegin(); chunk != before.rend(); ++chunk) {
            held.push_back(&*chunk);
        }
        for (const Chunk& chunk : after) {
            held.push_back(&chunk);
        }
        ASSERT_EQ(order.size(), held.size()) << c.name;
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_TRUE(order[i]->sameAs(*held[i])) << c.name << ", chunk " << i;
        }

        std::string expectedText;
        for (const std::string& text : c.expected) {
            expectedText += text;
        }
        EXPECT_EQ(textOf(buffer), expectedText) << c.name;
    }
}

TEST(TextOf, ReadsAChunkThatTypingLeftAGapIn) {
    // Typing twice inside the unique chunk before the cursor splices in place
    // and leaves a gap after the second keystroke.
    ChunkBuffer buffer = testing::makeBuffer({40}, {5});
    inplace::insertAt(buffer, 10, Chunk::copyOf("X"));
    inplace::insertAt(buffer, 11, Chunk::copyOf("Y"));
    std::string expected = testing::patternText(0, 45);
    expected.insert(10, "XY");
    EXPECT_EQ(textOf(buffer), expected);
    EXPECT_EQ(textOf(buffer), expected) << "read again once the gap is closed";
}

}  // namespace
}  // namespace chunkreplay
