#pragma once

#include <cstdint>

namespace chunkreplay {

// Pieces that meet next to the cursor are joined only while the joined chunk
// stays within this many bytes.
inline constexpr std::int32_t kMergeLimit = 1024;

// The one join test of the buffer: a checked combined length below 1025.
[[nodiscard]] constexpr bool fitsMergeLimit(std::int32_t combinedLength) {
    return combinedLength < kMergeLimit + 1;
}

}  // namespace chunkreplay
