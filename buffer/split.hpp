#pragma once
// Cutting one chunk around an inserted text, shared by the two split rules of
// insertAt (C for the chunk before the cursor, E for the chunk after it).
//
// The checks are made first, in their order, on lengths alone; the pieces are
// cut afterwards, by case, so that a case that joins everything can build its
// chunk in one step (in place when nothing else sees the chunk).

#include <cassert>
#include <cstdint>

#include "buffer/chunk.hpp"
#include "buffer/chunk_operations.hpp"
#include "buffer/merge_limit.hpp"
#include "process/checked.hpp"

namespace chunkreplay {

// The two pieces' lengths: all that the cases after the join tests need. They
// take it by value, in one register; a whole SplitPoint handed on by
// reference would be stored for every split, the common one included.
struct CutLengths {
    std::int32_t k;  // |prefix|
    std::int32_t m;  // |suffix|
};

struct SplitPoint {
    CutLengths cut;
    std::int32_t prefixAndText;  // n + |prefix|
    std::int32_t all;            // n + |prefix| + |suffix|
};

// For a cut at k of a chunk of `length` bytes around a text of n bytes, where
// the seek that found the chunk has put the position strictly inside it:
// 0 < k < length, both measured from the chunk's edges as the seek's last test
// computed them.
//
// The checks, in order: the prefix slice, |chunk| - k, the suffix slice,
// |prefix|, n + |prefix|, |suffix|, and the sum of all three. With 0 < k <
// length the two slices lie inside the chunk and m = length - k cannot
// overflow, so only the two sums are tested.
[[nodiscard]] inline SplitPoint splitPoint(std::int32_t length, std::int32_t k, std::int32_t n) {
    assert(0 < k && k < length);
    const std::int32_t m = length - k;
    const std::int32_t prefixAndText = checkedAdd(n, k);
    const std::int32_t all = checkedAdd(prefixAndText, m);
    return SplitPoint{{k, m}, prefixAndText, all};
}

// Which pieces the text joins; the tests are made in this order and the first
// that holds wins.
enum class SplitCase {
    joinAll,     // prefix·text·suffix fits
    joinPrefix,  // prefix·text fits
    joinSuffix,  // text·suffix fits
    joinNone,
};

[[nodiscard]] inline SplitCase chooseSplitCase(const SplitPoint& split, std::int32_t n) {
    if (fitsMergeLimit(split.all)) {
        return SplitCase::joinAll;
    }
    if (fitsMergeLimit(split.prefixAndText)) {
        return SplitCase::joinPrefix;
    }
    if (fitsMergeLimit(checkedAdd(n, split.cut.m))) {
        return SplitCase::joinSuffix;
    }
    return SplitCase::joinNone;
}

// The pieces themselves. Take the suffix before handing the chunk to
// prefixOf, which may reuse its storage.
[[nodiscard]] inline Chunk prefixOf(Chunk chunk, CutLengths cut) { return sliceChunk(std::move(chunk), 0, cut.k); }
[[nodiscard]] inline Chunk suffixOf(const Chunk& chunk, CutLengths cut) { return sliceChunk(chunk, cut.k, cut.m); }

}  // namespace chunkreplay
