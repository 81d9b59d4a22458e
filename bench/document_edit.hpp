#pragma once
// One recorded edit applied to a mutable document type, the way every
// baseline applies it: a negative position counts as 0, the document clips
// the rest. The compiled baselines and replay-bench share it, so both time the
// very same work.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace chunkreplay::bench {

// Document: erase(position, count) and insert(position, std::string_view),
// both clipped to the document, and size().
template <class Document>
inline void applyEditTo(Document& document, std::int32_t position, std::int32_t deleteCount, std::string_view text) {
    const auto at = static_cast<std::size_t>(std::max(position, std::int32_t{0}));
    if (deleteCount >= 1) {
        document.erase(at, static_cast<std::size_t>(deleteCount));
    }
    if (!text.empty()) {
        document.insert(at, text);
    }
}

}  // namespace chunkreplay::bench
