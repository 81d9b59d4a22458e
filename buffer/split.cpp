/*
 * Measures a cut around an inserted text, then picks the join from those sums alone, so no bytes
 * move before the choice is made.
 */
#include "buffer/split.hpp"

#include "buffer/merge_limit.hpp"
#include "process/checked.hpp"

namespace chunkreplay {

SplitPoint splitPoint(const Chunk& chunk, std::int32_t k, std::int32_t n) {
    checkSlice(chunk, 0, k);
    const std::int32_t m = checkedSub(lengthOf(chunk.size()), k);
    checkSlice(chunk, k, m);
    // |prefix| is k and |suffix| is m: the slices above have just been checked.
    const std::int32_t prefixAndText = checkedAdd(n, k);
    const std::int32_t all = checkedAdd(prefixAndText, m);
    return SplitPoint{k, m, prefixAndText, all};
}

// For a chunk of 1000, k = 500 and n = 100, all is 1100, too long; prefix and suffix would each
// give 600, and the prefix wins by being tested first.
SplitCase chooseSplitCase(const SplitPoint& split, std::int32_t n) {
    if (fitsMergeLimit(split.all)) {
        return SplitCase::joinAll;
    }
    if (fitsMergeLimit(split.prefixAndText)) {
        return SplitCase::joinPrefix;
    }
    if (fitsMergeLimit(checkedAdd(n, split.m))) {
        return SplitCase::joinSuffix;
    }
    return SplitCase::joinNone;
}

}  // namespace chunkreplay
