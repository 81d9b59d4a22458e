#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <chunkreplay/buffer/buffer_text.hpp>
#include <chunkreplay/buffer/insert.hpp>
#include <chunkreplay/buffer/invariants.hpp>
#include <chunkreplay/check/buffer_layout.hpp>
#include <chunkreplay/check/plain_document.hpp>
#include <chunkreplay/process/failure.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include "buffer_fixture.hpp"

namespace chunkreplay {
namespace {

using testing::Lengths;
using testing::makeBuffer;

struct InsertCase {
    const char* rule;
    BufferLayout start;  // its cursor is implied by `before`
    std::int32_t position;
    std::uint64_t length;
    BufferLayout expected;
};

// Layouts are chunk lengths nearest the cursor first.
const InsertCase kInsertCases[] = {
    // The worked sequence, one row per edit.
    {"A1 empty buffer", {{}, {}}, 0, 10, {{10}, {}, 10}},
    {"past the end, appended", {{10}, {}}, 50, 3, {{10}, {3}, 10}},
    {"before the start, prepended", {{10}, {3}}, -7, 4, {{4}, {13}, 4}},
    {"B2 joins in front of c", {{4}, {13}}, 0, 1020, {{1024}, {13}, 1024}},
    {"D2 joins behind a", {{1024}, {13}}, 1037, 5, {{1024}, {18}, 1024}},
    {"past the end after a step without a join", {{1024}, {18}}, 2000, 2, {{18, 1024}, {2}, 1042}},
    // Rule A, one row per case.
    {"A2 joins up to 1024", {{1000}, {}}, 1000, 24, {{1024}, {}, 1024}},
    {"A3 1025 does not join, after empty", {{1000}, {}}, 1000, 25, {{25, 1000}, {}, 1025}},
    {"A4 tried after the before side", {{1000}, {20}}, 1000, 25, {{1000}, {45}, 1000}},
    {"A4 text in front of a", {{1000}, {20}}, 1000, 30, {{1000}, {50}, 1000}},
    {"A4 empty head of after", {{1000}, {0, 5}}, 1000, 100, {{1000}, {100, 5}, 1000}},
    {"A5 no join on either side", {{1000}, {1000}}, 1000, 30, {{30, 1000}, {1000}, 1030}},
    // Rule B.
    {"B3 c stays nearest", {{1000}, {}}, 0, 30, {{1000, 30}, {}, 1030}},
    {"B3 text not tried behind c", {{1000, 5}, {}}, 5, 30, {{1000, 30, 5}, {}, 1035}},
    // Rule C.
    {"C1 all three join", {{10}, {}}, 4, 3, {{13}, {}, 13}},
    {"C2 prefix and text join", {{1020}, {5}}, 10, 10, {{20}, {1015}, 20}},
    {"C3 text and suffix join", {{1020}, {5}}, 1015, 10, {{1015}, {15, 5}, 1015}},
    {"C3 prefix pushed onto rest", {{1020, 4}, {5}}, 1019, 10, {{1019}, {15, 5}, 1019}},
    {"C4 nothing joins", {{1000, 1000}, {}}, 500, 900, {{}, {500, 900, 500, 1000}, 0}},
    {"C4 a long text stays whole", {{10}, {10}}, 5, 3624, {{}, {5, 3624, 5, 10}, 0}},
    // Rule D.
    {"D3 text pushed onto the next chunk", {{}, {1000, 20}}, 1000, 30, {{}, {1000, 50}, 0}},
    {"D3 next chunk too long", {{}, {1000, 1000}}, 1000, 30, {{}, {1000, 30, 1000}, 0}},
    // Rule E.
    {"E1 all three join", {{}, {10}}, 4, 3, {{13}, {}, 13}},
    {"E2 prefix and text join", {{}, {1020, 5}}, 10, 10, {{20}, {1015}, 20}},
    {"E3 prefix put in front without a join test", {{7}, {1020}}, 1022, 10, {{1015, 7}, {15}, 1022}},
    {"E4 nothing joins", {{}, {500, 900, 500, 1000}}, 1500, 1000, {{1000, 100, 900, 500}, {400, 1000}, 2500}},
};

TEST(InsertAt, LayoutsOfEveryRule) {
    for (const InsertCase& c : kInsertCases) {
        const std::string text = testing::patternText(0, c.length, 'A');
        testing::expectRow(c.rule, c.start.before, c.start.after,
                           [&](const ChunkBuffer& buffer) { return insertAt(buffer, c.position, Chunk::copyOf(text)); },
                           c.expected, {c.position, 0, text});
    }
}

TEST(InsertAt, KeepsTheTextObjectWhenItStandsAlone) {
    const Chunk text = Chunk::copyOf(testing::patternText(0, 3624, 'A'));
    const ChunkBuffer alone = insertAt(makeBuffer({2000}, {}), 2000, text);
    EXPECT_TRUE(alone.before.head().sameAs(text));
    // An empty chunk after the cursor joins the text as the text itself.
    const Chunk small = Chunk::copyOf("xyz");
    const ChunkBuffer joined = insertAt(makeBuffer({1024}, {0}), 1024, small);
    EXPECT_TRUE(joined.after.head().sameAs(small));
}

// A text that is a chunk the buffer itself holds, passed by the buffer's own
// handle, as v.push_back(v[0]) passes an element of v: the in-place forms
// move, join, trim and free chunks and cells while they work, and must still
// insert the text as it was when the edit began. Each result is compared with
// the by-value form's, which works on a copy that leaves that handle alone.
struct HeldSource {
    const char* name;
    bool before;        // which list holds the text
    std::size_t depth;  // 0: the chunk next to the cursor
};

const Chunk& heldChunk(const ChunkBuffer& buffer, HeldSource source) {
    const Chunk* found = nullptr;
    std::size_t index = 0;
    (source.before ? buffer.before : buffer.after).forEachChunk([&](const Chunk& chunk) {
        if (index++ == source.depth) {
            found = &chunk;
        }
    });
    return *found;
}

TEST(InsertAt, ATextTheBufferHoldsIsInsertedAsItWas) {
    const HeldSource sources[] = {
        {"the chunk before the cursor", true, 0},
        {"the chunk after the cursor", false, 0},
        {"a chunk deeper before", true, 1},
        {"a chunk deeper after", false, 1},
        {"the first chunk", true, 2},
        {"the last chunk", false, 2},
    };
    // Buffers of six chunks of one size, three on each side: 1 and 100 bytes
    // join as they move, more than 1024 never do.
    for (const std::int32_t size : {1, 100, 1500}) {
        const std::int32_t half = std::max(1, size / 2);
        const std::int32_t cursor = 3 * size;
        const Lengths side(3, static_cast<std::uint64_t>(size));
        const struct {
            const char* name;
            std::int32_t position;
        } positions[] = {
            {"at the cursor", cursor},
            {"inside the chunk before", cursor - half},
            {"at the start of the chunk before", 2 * size},
            {"inside the first chunk", half - 1},
            {"before the start", -3},
            {"inside the chunk after", cursor + half},
            {"at the end of the chunk after", 4 * size},
            {"inside the last chunk", 5 * size + half},
            {"past the end", 6 * size + 3},
        };
        for (const HeldSource& source : sources) {
            for (const auto& at : positions) {
                for (const std::int32_t deleteCount : {0, 1, size + 2}) {
                    if (!testing::policyTakes(static_cast<std::uint64_t>(6 * size), at.position, deleteCount)) {
                        continue;
                    }
                    const std::string where = std::to_string(size) + "-byte chunks, " + source.name + ", " + at.name +
                                              ", " + std::to_string(deleteCount) + " deleted";
                    const ChunkBuffer reference = makeBuffer(side, side);
                    const ChunkBuffer expected =
                        applyEdit(reference, at.position, deleteCount, heldChunk(reference, source));
                    PlainDocument expectedText(textOf(reference));
                    expectedText.apply(at.position, deleteCount, textOf(heldChunk(reference, source)));
                    ASSERT_EQ(textOf(expected), expectedText.text()) << where;

                    // Both lists and every chunk unique, so that the in-place
                    // forms reuse what they can.
                    ChunkBuffer edited = makeBuffer(side, side);
                    inplace::applyEdit(edited, at.position, deleteCount, heldChunk(edited, source));
                    assertInvariants(edited);
                    EXPECT_EQ(BufferLayout::of(edited), BufferLayout::of(expected)) << where;
                    EXPECT_EQ(textOf(edited), expectedText.text()) << where;
                    if (deleteCount != 0) {
                        continue;
                    }
                    ChunkBuffer inserted = makeBuffer(side, side);
                    inplace::insertAt(inserted, at.position, heldChunk(inserted, source));
                    assertInvariants(inserted);
                    EXPECT_EQ(BufferLayout::of(inserted), BufferLayout::of(expected)) << where << ", insertAt";
                    EXPECT_EQ(textOf(inserted), expectedText.text()) << where << ", insertAt";
                }
            }
        }
    }
}

// Failures are the checked policy's alone.
#if !defined(CHUNKREPLAY_PROVEN_RECORDING)
TEST(InsertAt, OverflowOfTheCursorIsReported) {
    // Lengths only: the bytes of these chunks are never read.
    static const ConstantChunk<0> huge{constantChunkHeader(2'147'483'000), ""};
    ChunkBuffer buffer{ChunkList::of(Chunk(huge)), ChunkList(), 2'147'483'000};
    const Chunk text = Chunk::copyOf(testing::patternText(0, 1000));
    EXPECT_THROW(static_cast<void>(insertAt(buffer, buffer.cursor, text)), Overflow);
    // Past the end of the document nothing is added up: appended, no failure.
    EXPECT_EQ(BufferLayout::of(insertAt(buffer, 2'147'483'647, text)),
              (BufferLayout{{2'147'483'000}, {1000}, 2'147'483'000}));
    // Seeking over a chunk whose end does not fit in 32 bits.
    static const ConstantChunk<0> thousand{constantChunkHeader(1000), ""};
    buffer.after = ChunkList::of(Chunk(thousand));
    EXPECT_THROW(static_cast<void>(insertAt(buffer, 2'147'483'647, text)), Overflow);
}
#endif

}  // namespace
}  // namespace chunkreplay
