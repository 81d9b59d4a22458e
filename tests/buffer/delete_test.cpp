#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <chunkreplay/buffer/buffer_text.hpp>
#include <chunkreplay/buffer/delete.hpp>
#include <chunkreplay/buffer/insert.hpp>
#include <chunkreplay/check/buffer_layout.hpp>
#include <chunkreplay/check/plain_document.hpp>
#include <chunkreplay/process/failure.hpp>
#include "buffer_fixture.hpp"

namespace chunkreplay {
namespace {

using testing::makeBuffer;

struct DeleteCase {
    const char* route;
    BufferLayout start;  // its cursor is implied by `before`
    std::int32_t position;
    std::int32_t count;
    BufferLayout expected;
};

// Layouts are chunk lengths nearest the cursor first.
const DeleteCase kDeleteCases[] = {
    // Worked examples.
    {"L backspace leaves an empty suffix", {{13, 3016, 9}, {2978}}, 3032, 6, {{7, 3016, 9}, {0, 2978}, 3032}},
    {"R past the end removes nothing", {{30}, {}}, 40, 5, {{30}, {}, 30}},
    {"M prefix moves after the cursor", {{30}, {}}, 25, 100, {{}, {25}, 0}},
    {"L before the start, joined by the step", {{5}, {25}}, -3, 2, {{}, {30}, 0}},
    {"L suffix joins the after chunk", {{7}, {30}}, 3, 1, {{3}, {33}, 3}},
    {"M clipped on both sides", {{}, {36}}, -2, 50, {{}, {}, 0}},
    {"L prefix and suffix", {{9}, {2}}, 5, 2, {{5}, {4}, 5}},
    {"R past the end after stepping over everything", {{1001}, {40, 1000}}, 3000, 5, {{1000, 40, 1001}, {}, 2041}},
    {"L end = b down to an empty dropLeft", {{1000, 40, 1001}, {}}, -1, 1, {{}, {1001, 40, 1000}, 0}},
    {"L before the start at cursor 0 changes nothing", {{}, {1001, 40, 1000}}, -5, 3, {{}, {1001, 40, 1000}, 0}},
    {"F empties the buffer", {{}, {1001, 40, 1000}}, 0, 5000, {{}, {}, 0}},
    {"F one whole chunk, no join across", {{10}, {20, 30}}, 10, 20, {{10}, {30}, 10}},
    // Route R, one row per case.
    {"R e = position keeps c whole", {{}, {10, 5, 20}}, 10, 3, {{}, {12, 20}, 0}},
    {"R e < end", {{}, {10, 5, 20}}, 5, 10, {{5}, {20}, 5}},
    {"R e = end", {{}, {10, 5}}, 5, 5, {{5}, {5}, 5}},
    {"R strictly inside c", {{}, {10, 5}}, 4, 2, {{4}, {9}, 4}},
    {"R after a step", {{}, {1000, 1000}}, 1500, 10, {{500, 1000}, {490}, 1500}},
    // Route L, one row per case.
    {"L end = b", {{10, 5}, {}}, 2, 3, {{}, {12}, 0}},
    {"L position < b", {{10, 5}, {}}, 3, 4, {{}, {11}, 0}},
    {"L position = b", {{10, 5}, {}}, 5, 4, {{5}, {6}, 5}},
    {"L empty suffix stays a chunk", {{13}, {}}, 12, 1, {{12}, {0}, 12}},
    {"L empty suffix joins a short head", {{13}, {100}}, 12, 1, {{12}, {100}, 12}},
    {"L prefix joins the chunk behind", {{10, 5}, {}}, 12, 3, {{12}, {0}, 12}},
    // dropRight and dropLeft, one row per branch.
    {"dropRight of an empty after", {{5}, {}}, 5, 3, {{5}, {}, 5}},
    {"dropRight past the end", {{}, {3, 4}}, 0, 100, {{}, {}, 0}},
    {"dropRight suffix without a join", {{}, {10, 5}}, 0, 3, {{}, {7, 5}, 0}},
    {"dropRight e = end", {{}, {3, 4, 5}}, 0, 7, {{}, {5}, 0}},
    {"dropLeft before the document", {{5, 5}, {}}, -3, 20, {{}, {}, 0}},
    {"dropLeft position = b", {{5, 5}, {5}}, 5, 7, {{5}, {3}, 5}},
    {"dropLeft prefix moves after", {{5, 5}, {5}}, 7, 4, {{5}, {6}, 5}},
};

TEST(DeleteRange, LayoutsOfEveryRoute) {
    for (const DeleteCase& c : kDeleteCases) {
        testing::expectRow(c.route, c.start.before, c.start.after,
                           [&](const ChunkBuffer& buffer) { return deleteRange(buffer, c.position, c.count); },
                           c.expected, {c.position, c.count, ""});
    }
}

TEST(DeleteRange, InsertAfterABackspaceJoinsThePrefixAndKeepsTheEmptyChunk) {
    ChunkBuffer buffer = deleteRange(makeBuffer({13, 3016, 9}, {2978}), 3032, 6);
    buffer = insertAt(std::move(buffer), 3032, Chunk::copyOf(testing::patternText(0, 14, 'A')));
    EXPECT_EQ(BufferLayout::of(buffer), (BufferLayout{{21, 3016, 9}, {0, 2978}, 3046}));
}

// In place, on chunks that nothing else holds, a cut whose suffix is the
// longer piece hands the chunk's storage to the suffix and copies the prefix.
// Each case's edits, then a keystroke at the cursor, a forward delete and a
// keystroke inside the suffix, give the same layouts and texts as the same
// edits on a value that is also held elsewhere (which copies instead).
TEST(DeleteRange, InPlaceCutsOfUniqueChunksMatchEditsOfAHeldValue) {
    struct Step {
        std::int32_t position;
        std::int32_t deleteCount;
        std::int32_t insertLength;
    };
    struct Case {
        const char* route;
        BufferLayout start;
        Step edit;
    };
    const Case cases[] = {
        {"R inside c, short prefix", {{}, {600}}, {10, 5, 0}},
        {"R inside c, short suffix", {{}, {600}}, {500, 5, 0}},
        {"R inside c, the prefix joins before", {{20}, {600}}, {30, 5, 0}},
        {"R inside c, the prefix joins before, the suffix after", {{20}, {600, 30}}, {30, 5, 0}},
        {"R inside c, the prefix joins a chunk before with no room", {{32}, {600}}, {42, 5, 0}},
        {"L with a suffix, short prefix", {{600}, {}}, {10, 5, 0}},
        {"L with a suffix that joins after", {{600}, {20}}, {10, 5, 0}},
        {"L with a suffix, the prefix joins behind", {{600, 20}, {}}, {30, 5, 0}},
        {"L with a suffix, the prefix joins behind, the suffix after", {{600, 20}, {30}}, {30, 5, 0}},
        {"L with a suffix, the prefix joins behind a chunk with no room", {{600, 32}, {}}, {42, 5, 0}},
        {"L with a suffix, short suffix", {{600}, {}}, {500, 5, 0}},
        {"C2 short prefix", {{600}, {}}, {50, 0, 500}},
        {"E2 short prefix", {{}, {600}}, {50, 0, 500}},
        {"E4 short prefix", {{}, {1000}}, {100, 0, 1000}},
    };
    for (const Case& c : cases) {
        const Step steps[] = {
            c.edit, {c.edit.position, 0, 1}, {c.edit.position + 1, 1, 0}, {c.edit.position + 4, 0, 2}};
        ChunkBuffer unique = makeBuffer(c.start.before, c.start.after);
        ChunkBuffer held = makeBuffer(c.start.before, c.start.after);
        PlainDocument expectedText(textOf(held));
        for (const Step& step : steps) {
            const std::string text = testing::patternText(0, static_cast<std::uint64_t>(step.insertLength), 'A');
            // `held` is still held while each edit runs, so the edits copy.
            if (step.deleteCount != 0) {
                held = deleteRange(held, step.position, step.deleteCount);
                inplace::deleteRange(unique, step.position, step.deleteCount);
            }
            if (!text.empty()) {
                held = insertAt(held, step.position, Chunk::copyOf(text));
                inplace::insertAt(unique, step.position, Chunk::copyOf(text));
            }
            expectedText.apply(step.position, step.deleteCount, text);
            EXPECT_EQ(BufferLayout::of(unique), BufferLayout::of(held)) << c.route << ", edit at " << step.position;
            EXPECT_EQ(textOf(unique), expectedText.text()) << c.route << ", edit at " << step.position;
            EXPECT_EQ(textOf(held), expectedText.text()) << c.route << ", edit at " << step.position;
        }
    }
}

// Failures are the checked policy's alone.
#if !defined(CHUNKREPLAY_PROVEN_RECORDING)
TEST(DeleteRange, AnEndPast32BitsIsOverflowBeforeAnythingElse) {
    EXPECT_THROW(static_cast<void>(deleteRange(emptyBuffer(), 2'147'483'647, 1)), Overflow);
    EXPECT_THROW(static_cast<void>(deleteRange(makeBuffer({5}, {5}), 2'000'000'000, 200'000'000)), Overflow);
    EXPECT_NO_THROW(static_cast<void>(deleteRange(makeBuffer({5}, {5}), 2'147'483'646, 1)));
}
#endif

}  // namespace
}  // namespace chunkreplay
