#pragma once
// Cutting one chunk around an inserted text, shared by the two split rules of
// insertAt (C for the chunk before the cursor, E for the chunk after it).
//
// The checks are made first, in their order, on lengths alone; the pieces are
// cut afterwards, by case, so that a case that joins everything can build its
// chunk in one step (in place when nothing else sees the chunk).

#include <cassert>
#include <cstdint>
#include <limits>

#include <chunkreplay/buffer/chunk.hpp>
#include <chunkreplay/buffer/chunk_operations.hpp>
#include <chunkreplay/buffer/merge_limit.hpp>
#include <chunkreplay/process/checked.hpp>

namespace chunkreplay {

// The two pieces' lengths: all that the cases after the join tests need. They
// take it by value, in one register; handed on by reference it would be
// stored for every split, the common one included.
struct CutLengths {
    std::int32_t k;  // |prefix|
    std::int32_t m;  // |suffix|
};

// For a cut at k of a chunk of `length` bytes, where the seek that found the
// chunk has put the position strictly inside it: 0 < k < length, both measured
// from the chunk's edges as the seek's last test computed them. The two slices
// then lie inside the chunk and m = length - k cannot overflow, so none of
// their checks is made.
[[nodiscard]] inline CutLengths cutAt(std::int32_t length, std::int32_t k) {
    assert(0 < k && k < length);
    return CutLengths{k, length - k};
}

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
    if (all > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) [[unlikely]] {
        throwOverflow();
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

// The pieces themselves. Take the suffix before handing the chunk to
// prefixOf, which may reuse its storage.
[[nodiscard]] inline Chunk prefixOf(Chunk chunk, CutLengths cut) { return sliceChunk(std::move(chunk), 0, cut.k); }
[[nodiscard]] inline Chunk suffixOf(const Chunk& chunk, CutLengths cut) { return sliceChunk(chunk, cut.k, cut.m); }

}  // namespace chunkreplay
