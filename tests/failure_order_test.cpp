// Edits on which two checks would fail: the one that comes first in the rule
// is the failure reported. The operations reorder work for speed, so a change
// that moved a check would show up here and nowhere else.
//
// The buffers are not consistent (their cursors are near the 32-bit limit) and
// some chunks only claim a length: a constant chunk whose bytes are never read,
// because every edit here fails before it would copy them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "buffer/delete.hpp"
#include "buffer/insert.hpp"
#include "buffer_fixture.hpp"
#include "process/failure.hpp"
#include "replay/apply_edit.hpp"

namespace chunkreplay {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::uint64_t kTooLong = 2'147'483'648;  // lengthOf fails: Fail "Sequence.length"

// One claimed-length chunk per length, kept for the whole test program.
Chunk claimed(std::uint64_t length) {
    static std::vector<std::unique_ptr<ConstantChunk<0>>> kept;
    kept.push_back(std::make_unique<ConstantChunk<0>>(ConstantChunk<0>{{0, 0, length}, ""}));
    return Chunk(*kept.back());
}

Chunk real(std::uint64_t length) { return Chunk::copyOf(testing::patternText(0, length)); }

ChunkBuffer buffer(std::vector<Chunk> before, std::vector<Chunk> after, std::int32_t cursor) {
    return ChunkBuffer{testing::listOf(before), testing::listOf(after), cursor};
}

// The failure kind that the edit ends with.
std::string reportedBy(const std::function<void()>& edit) {
    try {
        edit();
    } catch (const Overflow&) {
        return "Overflow";
    } catch (const Fail&) {
        return "Fail";
    }
    return "no failure";
}

struct OrderCase {
    const char* what;  // the check that comes first, then the one that would fail next
    std::function<void()> edit;
    const char* expected;
};

TEST(FailureOrder, TheFirstOfTwoFailingChecksIsReported) {
    const OrderCase cases[] = {
        // Insertion.
        {"A2: |h| before cursor + n",
         [] { static_cast<void>(insertAt(buffer({claimed(kTooLong)}, {}, kMax), kMax, real(10))); },
         "Fail"},
        {"A4: |a| before the cursor + n of A5",
         [] { static_cast<void>(insertAt(buffer({claimed(1000)}, {claimed(kTooLong)}, kMax), kMax, real(100))); },
         "Fail"},
        {"seekRight: the end of h before stepRight's push onto before",
         [] {
             static_cast<void>(insertAt(buffer({claimed(kTooLong)}, {real(10)}, kMax - 5), kMax, real(1)));
         },
         "Overflow"},
        {"seekLeft: the start of h before stepLeft's push onto after",
         [] {
             static_cast<void>(insertAt(buffer({real(10)}, {claimed(kTooLong)}, kMin + 5), kMin, real(1)));
         },
         "Overflow"},
        // Deletion.
        {"entry: position + count before the walk right",
         [] { static_cast<void>(deleteRange(buffer({}, {claimed(kTooLong)}, 0), kMax, 1)); },
         "Overflow"},
        {"F: |c| in dropRight before its end",
         [] { static_cast<void>(deleteRange(buffer({}, {claimed(kTooLong)}, kMax - 1), kMax - 1, 1)); },
         "Fail"},
        {"M: dropRight before dropLeft",
         [] {
             static_cast<void>(
                 deleteRange(buffer({claimed(kTooLong)}, {real(10)}, kMax - 5), kMax - 6, 3));
         },
         "Overflow"},
        {"R, e < end: pushBefore of the prefix before dropRight of the rest",
         [] {
             static_cast<void>(deleteRange(buffer({claimed(kTooLong)}, {real(10), real(20)}, kMax - 15),
                                           kMax - 10, 8));
         },
         "Fail"},
        {"L, b < position: pushBefore of the prefix before pushAfter of the suffix",
         [] {
             static_cast<void>(
                 deleteRange(buffer({real(10), claimed(kTooLong)}, {claimed(kMax)}, 100), 93, 2));
         },
         "Fail"},
        {"L, position < b: pushAfter of the suffix before dropLeft",
         [] {
             static_cast<void>(
                 deleteRange(buffer({real(10), claimed(kTooLong)}, {claimed(kMax)}, 100), 85, 10));
         },
         "Overflow"},
        {"L, end = b: pushAfter of c before dropLeft",
         [] {
             static_cast<void>(
                 deleteRange(buffer({real(10), claimed(kTooLong)}, {claimed(kMax)}, 100), 85, 5));
         },
         "Overflow"},
        // One edit: the deletion, then the text's length, then the insertion.
        {"edit: the deletion's end before the text's length",
         [] { static_cast<void>(applyEdit(emptyBuffer(), kMax, 1, claimed(kTooLong))); },
         "Overflow"},
        {"edit: the text's length before the insertion",
         [] { static_cast<void>(applyEdit(buffer({claimed(1000)}, {}, kMax), kMax, 0, claimed(kTooLong))); },
         "Fail"},
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(reportedBy(c.edit), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace chunkreplay
