/*
 * Applies one edit to the string, deleting first and then inserting at the same position.
 */
#include "tools/plain_document.hpp"

#include <algorithm>

namespace chunkreplay {

void PlainDocument::apply(std::int32_t position, std::int32_t deleteCount, std::string_view text) {
    const auto length = static_cast<std::int64_t>(text_.size());
    const auto clip = [length](std::int64_t offset) { return std::clamp<std::int64_t>(offset, 0, length); };
    if (deleteCount >= 1) {
        const std::int64_t start = clip(position);
        // Widened before adding, so the sum cannot overflow 32 bits. In a document of 5 bytes,
        // position -2 with deleteCount 3 clips to 0 and 1 and removes one byte.
        const std::int64_t end = clip(static_cast<std::int64_t>(position) + deleteCount);
        if (end > start) {
            text_.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        }
    }
    if (!text.empty()) {
        const auto shortened = static_cast<std::int64_t>(text_.size());
        const std::int64_t at = std::clamp<std::int64_t>(position, 0, shortened);
        text_.insert(static_cast<std::size_t>(at), text);
    }
}

}  // namespace chunkreplay
