// The join test and the two joining pushes, with the lean form that pushes a
// slice straight from the chunk it lies in.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <chunkreplay/buffer/buffer_text.hpp>
#include <chunkreplay/buffer/chunk.hpp>
#include <chunkreplay/buffer/chunk_list.hpp>
#include <chunkreplay/buffer/chunk_operations.hpp>
#include <chunkreplay/buffer/detail/fast_push.hpp>
#include <chunkreplay/buffer/merge_limit.hpp>
#include <chunkreplay/buffer/push.hpp>
#include <chunkreplay/process/checked.hpp>
#include <chunkreplay/process/failure.hpp>
#include "buffer_fixture.hpp"

namespace chunkreplay {
namespace {

using testing::chunksOf;

struct PushCase {
    std::uint64_t headLength;
    std::uint64_t pieceLength;
    bool joins;
};

const PushCase kPushCases[] = {
    {600, 400, true}, {524, 500, true}, {525, 500, false}, {1024, 0, true},  {1025, 0, false},
    {2000, 0, false}, {100, 0, true},   {0, 1024, true},   {0, 1025, false}, {3000, 1, false},
};

// pushAfter puts the piece in front of the head's bytes, pushBefore behind
// them; otherwise the two follow one rule.
TEST(Push, JoinsWithTheHeadUpTo1024BytesOnEitherSide) {
    struct Direction {
        const char* name;
        ChunkList (*push)(ChunkList, Chunk);
        bool pieceFirst;
    };
    const Direction directions[] = {
        {"pushAfter", [](ChunkList list, Chunk piece) { return pushAfter(std::move(list), std::move(piece)); }, true},
        {"pushBefore", [](ChunkList list, Chunk piece) { return pushBefore(std::move(list), std::move(piece)); },
         false},
    };
    for (const Direction& direction : directions) {
        for (const PushCase& c : kPushCases) {
            const Chunk head = Chunk::copyOf(testing::patternText(0, c.headLength, 'a'));
            const Chunk piece = Chunk::copyOf(testing::patternText(0, c.pieceLength, 'A'));
            const ChunkList list = ChunkList::cons(head, ChunkList::of(Chunk::copyOf("tail")));
            const std::vector<Chunk> pushed = chunksOf(direction.push(list, piece));
            SCOPED_TRACE(std::string(direction.name) + " " +
                         testing::describe(testing::Lengths{c.headLength, c.pieceLength}));
            if (c.joins) {
                const std::string headText(textOf(head));
                const std::string pieceText(textOf(piece));
                ASSERT_EQ(pushed.size(), 2U);
                EXPECT_EQ(textOf(pushed[0]), direction.pieceFirst ? pieceText + headText : headText + pieceText);
            } else {
                ASSERT_EQ(pushed.size(), 3U);
                EXPECT_TRUE(pushed[0].sameAs(piece));
                EXPECT_TRUE(pushed[1].sameAs(head));
            }
            EXPECT_EQ(textOf(pushed.back()), "tail");
            EXPECT_EQ(chunksOf(list).size(), 2U);
            EXPECT_EQ(textOf(list.head()), textOf(head)) << "the list pushed onto is unchanged";
        }
    }
}

TEST(LengthsJoin, AnswersAndFailsAsTheCheckedSumDoes) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const std::int32_t lengths[] = {0, 1, 512, 1023, 1024, 1025, 2000, kMax / 2, kMax / 2 + 1, kMax - 1, kMax};
    for (const std::int32_t a : lengths) {
        for (const std::int32_t b : lengths) {
            SCOPED_TRACE(std::to_string(a) + " + " + std::to_string(b));
            bool overflows = false;
            bool joins = false;
            try {
                joins = fitsMergeLimit(checkedAdd(a, b));
            } catch (const Overflow&) {
                overflows = true;
            }
            if (overflows) {
                EXPECT_THROW(static_cast<void>(lengthsJoin(a, b)), Overflow);
            } else {
                EXPECT_EQ(lengthsJoin(a, b), joins);
            }
        }
    }
}

std::vector<std::string> viewsOf(const ChunkList& list) {
    std::vector<std::string> views;
    for (const Chunk& chunk : chunksOf(list)) {
        views.emplace_back(textOf(chunk));
    }
    return views;
}

// pushSliceAfter against pushAfter of the slice made as a chunk, over the heads
// it treats apart. Each is pushed onto twice: in a list of its own (the head
// may be reused) and in a copy of a list that is still held.
TEST(PushSliceAfter, GivesWhatPushAfterOfTheSliceGives) {
    // Not const: the push may read the slice as one run (Chunk::flattenRun).
    Chunk source = Chunk::copyOf(testing::patternText(0, 300, 'A'));
    const Chunk shared = Chunk::copyOf(testing::patternText(0, 200, 'a'));
    struct HeadCase {
        const char* what;
        std::function<Chunk()> make;
    };
    const HeadCase cases[] = {
        {"room in front", [] { return sliceChunk(Chunk::copyOf(testing::patternText(0, 400, 'a')), 200, 200); }},
        {"no room in front", [] { return Chunk::copyOf(testing::patternText(0, 200, 'a')); }},
        {"a shared head", [&shared] { return shared; }},
        {"the shared empty chunk", [] { return Chunk(); }},
        {"too long to join", [] { return Chunk::copyOf(testing::patternText(0, 1000, 'a')); }},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> expected =
            viewsOf(pushAfter(ChunkList::of(c.make()), sliceChunk(source, 100, 150)));
        ChunkList own = ChunkList::of(c.make());
        detail::pushSliceAfter(own, source, 100, 150);
        EXPECT_EQ(viewsOf(own), expected);
        const ChunkList held = ChunkList::of(c.make());
        const std::vector<std::string> heldViews = viewsOf(held);
        ChunkList sharing = held;
        detail::pushSliceAfter(sharing, source, 100, 150);
        EXPECT_EQ(viewsOf(sharing), expected);
        EXPECT_EQ(viewsOf(held), heldViews) << "a held list changed";
    }
    ChunkList none;
    detail::pushSliceAfter(none, source, 100, 150);
    EXPECT_EQ(viewsOf(none), std::vector<std::string>{testing::patternText(100, 150, 'A')});
    EXPECT_EQ(textOf(source), testing::patternText(0, 300, 'A'));
    EXPECT_EQ(textOf(shared), testing::patternText(0, 200, 'a'));
}

TEST(Push, OntoAnEmptyListKeepsEvenAnEmptyPiece) {
    EXPECT_EQ(chunksOf(pushAfter(ChunkList(), Chunk())).size(), 1U);
    EXPECT_EQ(chunksOf(pushBefore(ChunkList(), Chunk())).size(), 1U);
}

}  // namespace
}  // namespace chunkreplay
