#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "buffer/delete.hpp"
#include "buffer/insert.hpp"
#include "buffer_fixture.hpp"
#include "process/failure.hpp"

namespace chunkreplay {
namespace {

using testing::Layout;
using testing::layoutOf;
using testing::makeBuffer;
using testing::textOf;

struct DeleteCase {
    const char* route;
    Layout start;  // its cursor is implied by `before`
    std::int32_t position;
    std::int32_t count;
    Layout expected;
};

// Layouts are chunk lengths nearest the cursor first.
const DeleteCase kDeleteCases[] = {
    // Worked examples.
    {"L backspace leaves an empty suffix", {{13, 3016, 9}, {2978}}, 3032, 6, {{7, 3016, 9}, {0, 2978}, 3032}},
    {"R1 past the end removes nothing", {{30}, {}}, 40, 5, {{30}, {}, 30}},
    {"M prefix moves after the cursor", {{30}, {}}, 25, 100, {{}, {25}, 0}},
    {"L1 before the start, joined by the step", {{5}, {25}}, -3, 2, {{}, {30}, 0}},
    {"L suffix joins the after chunk", {{7}, {30}}, 3, 1, {{3}, {33}, 3}},
    {"M clipped on both sides", {{}, {36}}, -2, 50, {{}, {}, 0}},
    {"L prefix and suffix", {{9}, {2}}, 5, 2, {{5}, {4}, 5}},
    {"R1 steps over everything", {{1001}, {40, 1000}}, 3000, 5, {{1000, 40, 1001}, {}, 2041}},
    {"L end = b down to an empty dropLeft", {{1000, 40, 1001}, {}}, -1, 1, {{}, {1001, 40, 1000}, 0}},
    {"L1 at cursor 0 changes nothing", {{}, {1001, 40, 1000}}, -5, 3, {{}, {1001, 40, 1000}, 0}},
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
        const ChunkBuffer buffer = makeBuffer(c.start.before, c.start.after);
        std::string expectedText = textOf(buffer);
        testing::modelDelete(expectedText, c.position, c.count);

        const ChunkBuffer result = deleteRange(buffer, c.position, c.count);
        EXPECT_EQ(layoutOf(result), c.expected) << c.route;
        EXPECT_EQ(textOf(result), expectedText) << c.route;
        EXPECT_EQ(layoutOf(buffer), (Layout{c.start.before, c.start.after, buffer.cursor})) << c.route << ": old value changed";
    }
}

TEST(DeleteRange, InsertAfterABackspaceJoinsThePrefixAndKeepsTheEmptyChunk) {
    ChunkBuffer buffer = deleteRange(makeBuffer({13, 3016, 9}, {2978}), 3032, 6);
    buffer = insertAt(std::move(buffer), 3032, Chunk::copyOf(testing::patternText(0, 14, 'A')));
    EXPECT_EQ(layoutOf(buffer), (Layout{{21, 3016, 9}, {0, 2978}, 3046}));
}

TEST(DeleteRange, AnEndPast32BitsIsOverflowBeforeAnythingElse) {
    EXPECT_THROW(static_cast<void>(deleteRange(emptyBuffer(), 2'147'483'647, 1)), Overflow);
    EXPECT_THROW(static_cast<void>(deleteRange(makeBuffer({5}, {5}), 2'000'000'000, 200'000'000)), Overflow);
    EXPECT_NO_THROW(static_cast<void>(deleteRange(makeBuffer({5}, {5}), 2'147'483'646, 1)));
}

// Edits on which two checks would fail: the one that comes first in the rules
// must be the failure reported, however the code orders its work. Chunks are
// given by length; a negative one is a constant that only claims -length
// bytes. The cursor is given, not implied: the operations look only at the
// chunks next to it.
struct TwoFailuresCase {
    const char* what;
    std::vector<std::int64_t> before;
    std::int32_t cursor;
    std::vector<std::int64_t> after;
    bool insert;  // else delete
    std::int32_t position;
    std::int32_t count;  // bytes deleted or inserted
    const char* expected;
};

constexpr std::int64_t kClaimedHuge = -3'000'000'000;      // lengthOf fails
constexpr std::int64_t kClaimedNearMax = -2'147'483'645;  // plus 3 or more overflows

const TwoFailuresCase kTwoFailuresCases[] = {
    {"L cut: the prefix's join test before the suffix's", {10, kClaimedNearMax}, 10, {kClaimedHuge}, false, 5, 2,
     "Overflow"},
    {"L cut: the suffix's when the prefix's passes", {10, 100}, 10, {kClaimedHuge}, false, 5, 2,
     "Fail: Sequence.length"},
    {"L backspace: the prefix's join test before the empty suffix's", {10, kClaimedNearMax}, 10, {kClaimedHuge}, false,
     9, 1, "Overflow"},
    {"L backspace: the empty suffix's when the prefix's passes", {10, 100}, 10, {kClaimedHuge}, false, 9, 1,
     "Fail: Sequence.length"},
    {"R cut: the prefix's join test before the suffix's", {kClaimedNearMax}, 0, {10, kClaimedHuge}, false, 3, 2,
     "Overflow"},
    {"R cut: the suffix's when the prefix's passes", {100}, 0, {10, kClaimedHuge}, false, 3, 2,
     "Fail: Sequence.length"},
    {"a step: the passed chunk's end before its join", {kClaimedHuge}, 2'147'483'640, {10, 5}, true, 2'147'483'647, 1,
     "Overflow"},
    {"a step: the join's lengths when the end fits", {kClaimedHuge}, 0, {10, 5}, true, 12, 1, "Fail: Sequence.length"},
};

TEST(EditChecks, OfTwoFailingChecksTheFirstInTheRulesIsReported) {
    std::deque<ConstantChunk<0>> claimed;
    const auto listOf = [&claimed](const std::vector<std::int64_t>& lengths) {
        std::vector<Chunk> chunks;
        for (const std::int64_t length : lengths) {
            if (length < 0) {
                claimed.push_back(ConstantChunk<0>{constantChunkHeader(static_cast<std::uint64_t>(-length)), ""});
                chunks.emplace_back(claimed.back());
            } else {
                chunks.push_back(Chunk::copyOf(testing::patternText(0, static_cast<std::uint64_t>(length))));
            }
        }
        return testing::listOf(chunks);
    };
    for (const TwoFailuresCase& c : kTwoFailuresCases) {
        const ChunkBuffer buffer{listOf(c.before), listOf(c.after), c.cursor};
        std::string reported = "nothing";
        try {
            if (c.insert) {
                const Chunk text = Chunk::copyOf(testing::patternText(0, static_cast<std::uint64_t>(c.count), 'A'));
                static_cast<void>(insertAt(buffer, c.position, text));
            } else {
                static_cast<void>(deleteRange(buffer, c.position, c.count));
            }
        } catch (const Failure& failure) {
            reported = failureName(failure);
        }
        EXPECT_EQ(reported, c.expected) << c.what;
    }
}

}  // namespace
}  // namespace chunkreplay
