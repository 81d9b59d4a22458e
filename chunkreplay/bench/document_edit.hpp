#pragma once
// One recorded edit applied to a mutable document type, the way every
// baseline applies it: clipped once, by the chunk zipper's rule
// (trace/clipped_edit.hpp, standard library only like this header), so that
// the structure sees only ranges inside the document. The compiled baselines
// and replay-bench share it, so every structure does the very same work.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <chunkreplay/trace/clipped_edit.hpp>

namespace chunkreplay::bench {

using chunkreplay::clipEdit;
using chunkreplay::ClippedEdit;

// Document: size(), erase(position, count) and insert(position,
// std::string_view), called only with a range inside the document.
template <class Document>
inline void applyClippedEdit(Document& document, ClippedEdit edit, std::string_view text) {
    if (edit.deleted != 0) {
        document.erase(static_cast<std::size_t>(edit.start), static_cast<std::size_t>(edit.deleted));
    }
    if (!text.empty()) {
        document.insert(static_cast<std::size_t>(edit.start), text);
    }
}

template <class Document>
inline void applyEditTo(Document& document, std::int32_t position, std::int32_t deleteCount, std::string_view text) {
    applyClippedEdit(document, clipEdit(position, deleteCount, document.size()), text);
}

}  // namespace chunkreplay::bench
