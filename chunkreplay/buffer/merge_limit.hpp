#pragma once

#include <cstdint>
#include <limits>

#include <chunkreplay/buffer/byte_area.hpp>
#include <chunkreplay/process/check_policy.hpp>
#include <chunkreplay/process/checked.hpp>

namespace chunkreplay {

// Pieces that meet next to the cursor are joined only while the joined chunk
// stays within this many bytes.
inline constexpr std::int32_t kMergeLimit = 1024;
// A gap that holds a text means that the text joins (buffer/byte_area.hpp).
static_assert(kGappedChunkLimit == kMergeLimit);

// The join test of the buffer: a checked combined length below 1025. The
// functions below are this one test with the checks that come before it
// (lengthOf, checkedAdd) folded in, so that a caller makes fewer comparisons
// for the same answers and the same failures.
[[nodiscard]] constexpr bool fitsMergeLimit(std::int32_t combinedLength) { return combinedLength < kMergeLimit + 1; }

CHUNKREPLAY_POLICY_NAMESPACE_BEGIN

// fitsMergeLimit(checkedAdd(a, b)) for two lengths that are not negative (each
// from lengthOf, or bounded by one): the same Overflow, and the same answer.
// Two such values cannot wrap an unsigned sum, so their signed sum overflows
// exactly when the unsigned one passes the largest int32; and a sum below
// 1025 has not, so that test is made only when the pieces do not join.
[[nodiscard]] inline bool lengthsJoin(std::int32_t a, std::int32_t b) {
    const std::uint32_t sum = static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b);
    if (sum < static_cast<std::uint32_t>(kMergeLimit + 1)) [[likely]] {
        return true;
    }
    // Proven: both pieces lie in the document, so their sum is at most the
    // recording's largest sum and cannot pass the largest int32.
    if constexpr (!kProvenRecording) {
        if (sum > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) [[unlikely]] {
            throwOverflow();
        }
    }
    return false;
}

// The common answer of lengthsJoin(lengthOf(chunk), n) for a chunk of
// `chunkSize` bytes and a length n from lengthOf: a 64-bit sum below 1025
// cannot wrap (n < 2^31), holds a chunk that passes lengthOf and does not
// overflow, so that one comparison answers for all three. When it is false
// the caller makes the checked tests, which fail as they would have.
[[nodiscard]] constexpr bool sizeJoinsWithin(std::uint64_t chunkSize, std::int32_t n) {
    return chunkSize + static_cast<std::uint64_t>(n) < static_cast<std::uint64_t>(kMergeLimit + 1);
}

// lengthsJoin(lengthOf(chunk), n) for a chunk of `chunkSize` bytes, tried
// with sizeJoinsWithin first: one comparison when a short chunk joins.
[[nodiscard]] inline bool chunkJoins(std::uint64_t chunkSize, std::int32_t n) {
    if constexpr (kProvenRecording) {
        // Proven: the chunk's lengthOf cannot fail (lengthInDocument) and
        // lengthsJoin makes no other test, so the one comparison answers.
        return sizeJoinsWithin(chunkSize, n);
    } else {
        return sizeJoinsWithin(chunkSize, n) || lengthsJoin(lengthOf(chunkSize), n);
    }
}

CHUNKREPLAY_POLICY_NAMESPACE_END

}  // namespace chunkreplay
