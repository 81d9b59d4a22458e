#pragma once

#include <cstddef>
#include <cstdint>

#include <chunkreplay/buffer/byte_count.hpp>
#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/buffer/chunk_operations.hpp>
#include <chunkreplay/buffer/detail/list_storage.hpp>
#include <chunkreplay/process/check_policy.hpp>
#include <chunkreplay/process/checked.hpp>

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN

// In-place forms, for an owner that replaces its buffer or list by the result.
namespace inplace {

void deleteRange(ChunkBuffer& buffer, std::int32_t position, std::int32_t count);

// In the header, so that the forward delete inlines it.
inline void dropRight(ChunkList& list, std::int32_t start, std::int32_t end) {
    // An emptied list ends the loop: the range ran past the end of the document.
    // Not under kEditsStayInside: the range ends by the document's end, so
    // bytes remain after e while e < end.
    while (kEditsStayInside || !list.empty()) {
        const std::int32_t e = documentSum(start, lengthInDocument(list.head().size()));
        if (e < end) {
            detail::ListStorage::dropHead(list);
            start = e;
            continue;
        }
        if (e == end) {
            detail::ListStorage::dropHead(list);
            return;
        }
        // The suffix takes c's place, without a join test. Here start < end <
        // e, and e = start + |c| did not overflow: so i = end - start lies
        // strictly inside c and m = |c| - i is e - end. Neither difference can
        // overflow and the slice lies inside c, so their checks are not made.
        detail::ListStorage::cutHead(list, byteCount(end - start), byteCount(e - end));
        return;
    }
}

// buffer.before is the list whose first chunk ends at `headEnd`; buffer.after
// is the after list to keep.
void dropLeft(ChunkBuffer& buffer, std::int32_t headEnd, std::int32_t position);

}  // namespace inplace

// Removes the bytes from `position` up to, not including, position + count
// (count at least 1), clipped to the document. Takes route R, F, M or L by
// where the range lies against the cursor (docs/design.md).
// Cost: O(chunks the cursor passes + chunks the range drops + s), s the bytes
// kept of the at most two chunks that the range cuts, since a dropped chunk is
// released without its bytes being read and a passed chunk or a join copies
// O(kMergeLimit) bytes; the in-place form costs the same.
[[nodiscard]] inline ChunkBuffer deleteRange(ChunkBuffer buffer, std::int32_t position, std::int32_t count) {
    inplace::deleteRange(buffer, position, count);
    return buffer;
}

// An after-side list whose first chunk starts at `start`, without every byte
// before `end`. Cost: O(chunks dropped + the bytes kept of the one it cuts).
[[nodiscard]] inline ChunkList dropRight(ChunkList list, std::int32_t start, std::int32_t end) {
    inplace::dropRight(list, start, end);
    return list;
}

// A before-side list whose first chunk ends at `headEnd`: drops the chunks at or
// after `position`; the kept prefix of the chunk holding it moves in front of
// `after`, and the cursor lands at that chunk's start. Cost: O(chunks dropped
// + the bytes of the prefix kept), its join after the cursor copying
// O(kMergeLimit) bytes.
[[nodiscard]] inline ChunkBuffer dropLeft(ChunkList list, std::int32_t headEnd, ChunkList after,
                                          std::int32_t position) {
    ChunkBuffer buffer{std::move(list), std::move(after), 0};
    inplace::dropLeft(buffer, headEnd, position);
    return buffer;
}

CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay
