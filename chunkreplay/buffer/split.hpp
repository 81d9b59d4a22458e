#pragma once
// Cutting one chunk around an inserted text, shared by the two split rules of
// insertAt (C for the chunk before the cursor, E for the chunk after it).
//
// The checks are made first, in their order, on lengths alone; the pieces are
// cut afterwards, by case, so that a case that joins everything can build its
// chunk in one step (in place when nothing else sees the chunk).

#include <cstdint>
#include <limits>

#include <chunkreplay/buffer/cut.hpp>
#include <chunkreplay/buffer/merge_limit.hpp>
#include <chunkreplay/process/check_policy.hpp>
#include <chunkreplay/process/checked.hpp>

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN

// Which pieces the text joins; the tests are made in this order and the first
// that holds wins.
enum class SplitCase {
    joinAll,     // prefix·text·suffix fits
    joinPrefix,  // prefix·text fits
    joinSuffix,  // text·suffix fits
    joinNone,
};

// The checks of a cut of a chunk of `length` bytes around a text of n bytes,
// in order: n + |prefix|, then that plus |suffix|, then the join tests, the
// first that holds winning. All three lengths are at least 0, so the whole
// sum is n + length, which two values below 2^31 cannot wrap as unsigned; when
// it passes the largest int32, one of the two checked sums overflows (the
// first, or else the second), and either is the same Overflow. A whole sum
// below 1025 has not overflowed, nor has any part of it, so the common case is
// one comparison.
[[nodiscard]] inline SplitCase chooseSplitCase(std::int32_t length, std::int32_t k, std::int32_t n) {
    const std::uint32_t all = static_cast<std::uint32_t>(n) + static_cast<std::uint32_t>(length);
    if (all < static_cast<std::uint32_t>(kMergeLimit + 1)) [[likely]] {
        return SplitCase::joinAll;
    }
    // Proven: n + length is a sum inside the document, at most the
    // recording's largest sum, and cannot pass the largest int32.
    if constexpr (!kProvenRecording) {
        if (all > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) [[unlikely]] {
            throwOverflow();
        }
    }
    // No part of a sum that fits can overflow: n + |prefix| and n + |suffix|
    // are plain additions.
    if (fitsMergeLimit(n + k)) {
        return SplitCase::joinPrefix;
    }
    if (fitsMergeLimit(n + (length - k))) {
        return SplitCase::joinSuffix;
    }
    return SplitCase::joinNone;
}

CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay
