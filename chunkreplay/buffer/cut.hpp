#pragma once
// Cut: the pieces of one chunk that an edit keeps when it cuts the chunk, as
// the rules name them: the prefix, its first k bytes, and the suffix, the m
// bytes from i on. An insertion inside a chunk (rules C and E) cuts it at one
// place, so i = k; a deletion cuts out the range between them (routes R and
// L), or keeps the suffix alone (k = 0) when the range starts at or before
// the chunk.
//
// The cases take a cut by value, in registers; handed on by reference it
// would be stored for every split, the common one included.

#include <cassert>
#include <cstdint>
#include <utility>

#include <chunkreplay/buffer/chunk.hpp>
#include <chunkreplay/buffer/chunk_operations.hpp>
#include <chunkreplay/process/check_policy.hpp>
#include <chunkreplay/process/checked.hpp>

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN

struct Cut {
    std::int32_t k;  // |prefix|
    std::int32_t i;  // where the suffix starts
    std::int32_t m;  // |suffix|
};

// The cut at k of a chunk of `length` bytes, where the seek that found the
// chunk has put the position strictly inside it: 0 < k < length, both
// measured from the chunk's edges as the seek's last test computed them. The
// two slices then lie inside the chunk and m = length - k cannot overflow, so
// none of their checks is made.
[[nodiscard]] inline Cut cutAt(std::int32_t length, std::int32_t k) {
    assert(0 < k && k < length);
    return Cut{k, k, length - k};
}

// The cut of the chunk from `start` to `end` around the range from `position`
// to `rangeEnd`, which starts strictly inside it: start < position <= rangeEnd
// <= end. The seek computed one edge of the chunk from the other with the
// chunk's lengthOf, so every difference of these offsets lies within the
// chunk: none can overflow, and both slices lie inside the chunk, so their
// checks are not made.
[[nodiscard]] inline Cut cutAround(std::int32_t start, std::int32_t position, std::int32_t rangeEnd, std::int32_t end) {
    assert(start < position && position <= rangeEnd && rangeEnd <= end);
    return Cut{position - start, rangeEnd - start, end - rangeEnd};
}

// The cut of c, which starts at `start`, that keeps only its bytes from
// `rangeEnd` on, with the checks of the suffix's slice and offsets in their
// order. Of the slice's two tests only the first can fail: with i inside c,
// m is exactly the rest of c.
[[nodiscard]] inline Cut cutFrom(const Chunk& c, std::int32_t start, std::int32_t rangeEnd) {
    const std::int32_t i = documentDifference(rangeEnd, start);
    const std::int32_t m = documentDifference(lengthInDocument(c.size()), i);
    checkSliceStart(c, i);
    return Cut{0, i, m};
}

// The pieces themselves. Take the suffix before handing the chunk to
// prefixOf, which may reuse its storage.
[[nodiscard]] inline Chunk prefixOf(Chunk chunk, Cut cut) { return sliceChunk(std::move(chunk), 0, cut.k); }
[[nodiscard]] inline Chunk suffixOf(Chunk chunk, Cut cut) { return sliceChunk(std::move(chunk), cut.i, cut.m); }

CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay
