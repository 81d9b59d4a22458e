#pragma once
// Cursor movement. Every chunk the cursor passes is pushed onto the other side
// with pushBefore or pushAfter, so runs of small chunks are compacted as the
// cursor sweeps over them; chunks over kMergeLimit are only moved.

#include <cstdint>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/process/check_policy.hpp>

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN

// In-place forms, for an owner that replaces its buffer by the result.
namespace inplace {
void stepRight(ChunkBuffer& buffer);
void stepLeft(ChunkBuffer& buffer);
// The seeks return the far edge of the chunk they stopped at, as their last
// test computed it: the end of the head of `after` for seekRight, the start of
// the head of `before` for seekLeft. The value means nothing when that list is
// empty.
std::int32_t seekRight(ChunkBuffer& buffer, std::int32_t target);
std::int32_t seekLeft(ChunkBuffer& buffer, std::int32_t target);
}  // namespace inplace

// Requires a non-empty `after`: the cursor moves over the chunk after it.
// Cost: O(1), a join with the chunk it meets copying O(kMergeLimit) bytes.
[[nodiscard]] inline ChunkBuffer stepRight(ChunkBuffer buffer) {
    inplace::stepRight(buffer);
    return buffer;
}

// Requires a non-empty `before`: the cursor moves back over the chunk before it.
// Cost: as stepRight.
[[nodiscard]] inline ChunkBuffer stepLeft(ChunkBuffer buffer) {
    inplace::stepLeft(buffer);
    return buffer;
}

// Steps right while the chunk after the cursor ends strictly before target.
// Cost: O(chunks the cursor passes), each a stepRight.
[[nodiscard]] inline ChunkBuffer seekRight(ChunkBuffer buffer, std::int32_t target) {
    static_cast<void>(inplace::seekRight(buffer, target));
    return buffer;
}

// Steps left while the chunk before the cursor starts strictly after target.
// Cost: O(chunks the cursor passes), each a stepLeft.
[[nodiscard]] inline ChunkBuffer seekLeft(ChunkBuffer buffer, std::int32_t target) {
    static_cast<void>(inplace::seekLeft(buffer, target));
    return buffer;
}

CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay
