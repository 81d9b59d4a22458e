// Edits on which two checks would fail: the one that comes first in the rules
// must be the failure reported, however the code orders its work for speed. A
// change that moved a check would show up here and nowhere else.
//
// Chunks are given by length; a negative one is a constant that only claims
// -length bytes, whose bytes are never read because every edit here fails
// before it would copy them. The cursor is given, not implied (the buffers
// are not consistent): the operations look only at the chunks next to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include <chunkreplay/buffer/delete.hpp>
#include <chunkreplay/buffer/insert.hpp>
#include <chunkreplay/process/failure.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include "buffer_fixture.hpp"

namespace chunkreplay {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kClaimedHuge = -3'000'000'000;     // lengthOf fails
constexpr std::int64_t kClaimedNearMax = -2'147'483'645;  // plus 3 or more overflows
constexpr std::int64_t kClaimedMax = -2'147'483'647;      // plus anything overflows

enum class Operation { kInsert, kDelete, kEdit };

struct TwoFailuresCase {
    const char* what;
    std::vector<std::int64_t> before;
    std::int32_t cursor;
    std::vector<std::int64_t> after;
    Operation operation;
    std::int32_t position;
    std::int32_t count;       // bytes deleted (kDelete, kEdit) or inserted (kInsert)
    std::int64_t textLength;  // kEdit: the text inserted, by length as above
    const char* expected;
};

constexpr auto kInsert = Operation::kInsert;
constexpr auto kDelete = Operation::kDelete;
constexpr auto kEdit = Operation::kEdit;

// One row per edit: what it checks; before, cursor, after; the edit; the failure reported.
// clang-format off
const TwoFailuresCase kTwoFailuresCases[] = {
    // Insertion.
    {"A2: |h| before cursor + n", {kClaimedHuge}, kMax, {}, kInsert, kMax, 10, 0, "Fail: Sequence.length"},
    {"A4: |a| before the cursor + n of A5", {-1000}, kMax, {kClaimedHuge}, kInsert, kMax, 100, 0, "Fail: Sequence.length"},
    {"a step right: the passed chunk's end before its join", {kClaimedHuge}, 2'147'483'640, {10, 5}, kInsert, 2'147'483'647, 1, 0, "Overflow"},
    {"a step right: the join's lengths when the end fits", {kClaimedHuge}, 0, {10, 5}, kInsert, 12, 1, 0, "Fail: Sequence.length"},
    {"a step left: the passed chunk's start before its join", {10}, kMin + 5, {kClaimedHuge}, kInsert, kMin, 1, 0, "Overflow"},
    // Deletion.
    {"entry: position + count before the walk right", {}, 0, {kClaimedHuge}, kDelete, kMax, 1, 0, "Overflow"},
    {"F: |c| in dropRight before its end", {}, kMax - 1, {kClaimedHuge}, kDelete, kMax - 1, 1, 0, "Fail: Sequence.length"},
    {"M: dropRight before dropLeft", {kClaimedHuge}, kMax - 5, {10}, kDelete, kMax - 6, 3, 0, "Overflow"},
    {"R, e < end: pushBefore of the prefix before dropRight of the rest", {kClaimedHuge}, kMax - 15, {10, 20}, kDelete, kMax - 10, 8, 0, "Fail: Sequence.length"},
    {"R cut: the prefix's join test before the suffix's", {kClaimedNearMax}, 0, {10, kClaimedHuge}, kDelete, 3, 2, 0, "Overflow"},
    {"R cut: the suffix's when the prefix's passes", {100}, 0, {10, kClaimedHuge}, kDelete, 3, 2, 0, "Fail: Sequence.length"},
    {"L cut: the prefix's join test before the suffix's", {10, kClaimedNearMax}, 10, {kClaimedHuge}, kDelete, 5, 2, 0, "Overflow"},
    {"L cut: the suffix's when the prefix's passes", {10, 100}, 10, {kClaimedHuge}, kDelete, 5, 2, 0, "Fail: Sequence.length"},
    {"L cut: pushBefore of the prefix before pushAfter of the suffix", {10, kClaimedHuge}, 100, {kClaimedMax}, kDelete, 93, 2, 0, "Fail: Sequence.length"},
    {"L backspace: the prefix's join test before the empty suffix's", {10, kClaimedNearMax}, 10, {kClaimedHuge}, kDelete, 9, 1, 0, "Overflow"},
    {"L backspace: the empty suffix's when the prefix's passes", {10, 100}, 10, {kClaimedHuge}, kDelete, 9, 1, 0, "Fail: Sequence.length"},
    {"L, position < b: pushAfter of the suffix before dropLeft", {10, kClaimedHuge}, 100, {kClaimedMax}, kDelete, 85, 10, 0, "Overflow"},
    {"L, end = b: pushAfter of c before dropLeft", {10, kClaimedHuge}, 100, {kClaimedMax}, kDelete, 85, 5, 0, "Overflow"},
    // One edit: the deletion, then the text's length, then the insertion.
    {"edit: the deletion's end before the text's length", {}, 0, {}, kEdit, kMax, 1, kClaimedHuge, "Overflow"},
    {"edit: the text's length before the insertion", {-1000}, kMax, {}, kEdit, kMax, 0, kClaimedHuge, "Fail: Sequence.length"},
};
// clang-format on

TEST(EditChecks, OfTwoFailingChecksTheFirstInTheRulesIsReported) {
    std::deque<ConstantChunk<0>> claimed;
    const auto chunkOf = [&claimed](std::int64_t length) {
        if (length < 0) {
            claimed.push_back(ConstantChunk<0>{constantChunkHeader(static_cast<std::uint64_t>(-length)), ""});
            return Chunk(claimed.back());
        }
        return Chunk::copyOf(testing::patternText(0, static_cast<std::uint64_t>(length)));
    };
    const auto listOf = [&chunkOf](const std::vector<std::int64_t>& lengths) {
        std::vector<Chunk> chunks;
        for (const std::int64_t length : lengths) {
            chunks.push_back(chunkOf(length));
        }
        return testing::listOf(chunks);
    };
    for (const TwoFailuresCase& c : kTwoFailuresCases) {
        const ChunkBuffer buffer{listOf(c.before), listOf(c.after), c.cursor};
        std::string reported = "nothing";
        try {
            switch (c.operation) {
                case Operation::kInsert: static_cast<void>(insertAt(buffer, c.position, chunkOf(c.count))); break;
                case Operation::kDelete: static_cast<void>(deleteRange(buffer, c.position, c.count)); break;
                case Operation::kEdit:
                    static_cast<void>(applyEdit(buffer, c.position, c.count, chunkOf(c.textLength)));
                    break;
            }
        } catch (const Failure& failure) {
            reported = failureName(failure);
        }
        EXPECT_EQ(reported, c.expected) << c.what;
    }
}

}  // namespace
}  // namespace chunkreplay
