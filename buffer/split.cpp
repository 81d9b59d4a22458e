#include "buffer/split.hpp"

#include "buffer/merge_limit.hpp"
#include "process/checked.hpp"

namespace chunkreplay {

Split splitChunk(Chunk chunk, std::int32_t k, std::int32_t n) {
    checkSlice(chunk, 0, k);
    const std::int32_t m = checkedSub(lengthOf(chunk.size()), k);
    checkSlice(chunk, k, m);
    // The suffix is copied out first so that the prefix, usually the piece the
    // text is appended to, can keep the chunk's storage when nothing shares it.
    Chunk suffix = sliceChunk(chunk, k, m);
    Chunk prefix = sliceChunk(std::move(chunk), 0, k);
    const std::int32_t prefixLength = lengthOf(prefix.size());
    const std::int32_t prefixAndText = checkedAdd(n, prefixLength);
    const std::int32_t suffixLength = lengthOf(suffix.size());
    const std::int32_t all = checkedAdd(prefixAndText, suffixLength);
    return Split{std::move(prefix), std::move(suffix), prefixLength, suffixLength, prefixAndText, all};
}

SplitCase chooseSplitCase(const Split& split, std::int32_t n) {
    if (fitsMergeLimit(split.all)) {
        return SplitCase::joinAll;
    }
    if (fitsMergeLimit(split.prefixAndText)) {
        return SplitCase::joinPrefix;
    }
    if (fitsMergeLimit(checkedAdd(n, split.suffixLength))) {
        return SplitCase::joinSuffix;
    }
    return SplitCase::joinNone;
}

}  // namespace chunkreplay
