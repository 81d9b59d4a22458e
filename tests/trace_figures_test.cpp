// The peaks that replay-trace reports, walked incrementally, against a full
// walk of every buffer of a random run.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>

#include "replay/apply_edit.hpp"
#include "tools/plain_document.hpp"
#include "tools/replay_figures.hpp"

namespace chunkreplay {
namespace {

TEST(PeakFigures, MatchFullWalksOverARandomRun) {
    std::mt19937 random(11);
    // Texts long enough to leave chunks over the limit and short ones to
    // join; empty chunks come from deletions that end at a chunk's end.
    std::vector<Chunk> texts;
    for (const std::size_t length : std::initializer_list<std::size_t>{1, 1, 2, 7, 300, 900, 1100, 3000}) {
        texts.push_back(Chunk::copyOf(std::string(length, static_cast<char>('a' + length % 26))));
    }
    ChunkBuffer buffer = emptyBuffer();
    PlainDocument plain;
    PeakFigures peaks;
    std::size_t fullChunks = 0;
    std::uint64_t fullLength = 0;
    for (int step = 0; step < 4000; ++step) {
        const auto length = static_cast<std::int32_t>(plain.text().size());
        // Mostly inside the document, sometimes outside it on either side.
        std::uniform_int_distribution<std::int32_t> positionOf(-20, length + 20);
        const std::int32_t position = positionOf(random);
        const std::int32_t deleteCount =
            random() % 3 == 0 ? static_cast<std::int32_t>(random() % 1500) - 5 : 0;
        const Chunk& text = random() % 4 == 0 ? Chunk() : texts[random() % texts.size()];
        buffer = applyEdit(std::move(buffer), position, deleteCount, text);
        plain.apply(position, deleteCount, text.view());
        peaks.observe(buffer, position, deleteCount, text.size());

        const BufferLayout layout = BufferLayout::of(buffer);
        fullChunks = std::max(fullChunks, layout.chunks());
        fullLength = std::max(fullLength, layout.longestChunk());
        ASSERT_EQ(peaks.chunks(), fullChunks) << "step " << step;
        ASSERT_EQ(peaks.chunkLength(), fullLength) << "step " << step;
        ASSERT_TRUE(holdsText(buffer, plain.text())) << "step " << step;
    }
    EXPECT_GT(fullChunks, 10U);
}

TEST(BufferLayout, FiguresOfALayout) {
    const BufferLayout layout{7, {3, 0, 4}, {0, 1100, 2}};
    EXPECT_EQ(layout.length(), 1109U);
    EXPECT_EQ(layout.chunks(), 6U);
    EXPECT_EQ(layout.emptyChunks(), 2U);
    EXPECT_EQ(layout.longestChunk(), 1100U);
}

}  // namespace
}  // namespace chunkreplay
