// A buffer of millions of chunks: built by typing, swept end to end by large
// jumps while an older value still shares its cells, edited at scattered
// places and by one long deletion, and released. Releasing walks the cells in
// a loop, so neither value's destruction may recurse once per cell.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include <chunkreplay/buffer/buffer_text.hpp>
#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include "buffer_fixture.hpp"

namespace chunkreplay {
namespace {

constexpr std::int32_t kPastTheEnd = std::numeric_limits<std::int32_t>::max();
// Pairs of a 1025-byte chunk and a 1-byte chunk: no two neighbours fit the
// merge limit together, so every insertion stays a chunk of its own and the
// chunk count is known exactly.
constexpr std::int64_t kPairs = 1'000'000;

struct Walk {
    std::int64_t chunks = 0;
    std::int64_t bytes = 0;
};

Walk walk(const ChunkList& list) {
    Walk seen;
    list.forEachChunk([&seen](const Chunk& chunk) {
        ++seen.chunks;
        seen.bytes += static_cast<std::int64_t>(chunk.size());
    });
    return seen;
}

// Every chunk of the built document, start to end, is the one shared large or
// small chunk, alternating: nothing was copied or written while it was held.
bool alternates(const ChunkBuffer& buffer, const Chunk& large, const Chunk& small) {
    // Built by typing, so everything is before the cursor.
    bool matches = buffer.after.empty();
    std::int64_t index = 0;
    forEachChunk(buffer, [&](const Chunk& chunk) {
        matches = matches && chunk.sameAs(index % 2 == 0 ? large : small);
        ++index;
    });
    return matches && index == 2 * kPairs;
}

TEST(ScaleBuffer, MillionsOfChunksAreBuiltSweptEditedAndReleased) {
    const Chunk large = Chunk::copyOf(testing::patternText(0, 1025));
    const Chunk small = Chunk::copyOf("s");

    ChunkBuffer buffer = emptyBuffer();
    for (std::int64_t pair = 0; pair < kPairs; ++pair) {
        buffer = applyEdit(std::move(buffer), buffer.cursor, 0, large);
        buffer = applyEdit(std::move(buffer), buffer.cursor, 0, small);
    }
    std::int64_t length = 1026 * kPairs;
    ASSERT_EQ(buffer.cursor, length);
    const ChunkBuffer built = buffer;

    // Prepend (every chunk passes to the after side), then append (every
    // chunk passes back). Joins would need neighbours of at most 1024 bytes.
    buffer = applyEdit(std::move(buffer), -1, 0, small);
    EXPECT_EQ(buffer.cursor, 1);
    EXPECT_EQ(walk(buffer.after).chunks, 2 * kPairs);
    // Past the end, the text goes after the cursor, which stays where the
    // document ended.
    buffer = applyEdit(std::move(buffer), kPastTheEnd, 0, large);
    EXPECT_EQ(buffer.cursor, length + 1);
    length += 1 + 1025;
    EXPECT_EQ(walk(buffer.before).chunks, 2 * kPairs + 1);
    ASSERT_EQ(walk(buffer.after).chunks, 1);
    EXPECT_TRUE(buffer.after.head().sameAs(large));

    // Edits at scattered places: jumps of about 400 chunks back from the end,
    // each replacing 3 bytes inside a large chunk by 3 others.
    const Chunk replacement = Chunk::copyOf("xyz");
    for (std::int64_t edit = 1; edit <= 2000; ++edit) {
        const auto position = static_cast<std::int32_t>(length - edit * 1026 * 200 - 500);
        buffer = applyEdit(std::move(buffer), position, 3, replacement);
    }
    // One deletion of about 100,000 chunks in the first half of the document.
    buffer = applyEdit(std::move(buffer), 1000, 50'000'000, Chunk());
    length -= 50'000'000;

    const Walk before = walk(buffer.before);
    const Walk after = walk(buffer.after);
    EXPECT_EQ(before.bytes, buffer.cursor);
    EXPECT_EQ(before.bytes + after.bytes, length);
    EXPECT_GT(before.chunks + after.chunks, 2 * kPairs - 100'000);

    EXPECT_TRUE(alternates(built, large, small));
    // Both values go now: the edited one first, then the one it shared with.
    buffer = emptyBuffer();
    EXPECT_TRUE(alternates(built, large, small));
}

}  // namespace
}  // namespace chunkreplay
