#pragma once
// One recorded edit applied to a mutable document type, the way every
// baseline applies it. The edit is clipped here, once, by the chunk zipper's
// rule: a deletion removes only the part of its range inside the document,
// and the text goes in at the position held to the document, so that an
// insertion before the start prepends and one past the end appends. The
// compiled baselines and replay-bench share it, so every structure does the
// very same work.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace chunkreplay::bench {

// Where an edit lands in a document of a given length: the bytes
// [start, start + deleted) go, and the text goes in at start.
struct ClippedEdit {
    std::size_t start = 0;
    std::size_t deleted = 0;
};

[[nodiscard]] constexpr ClippedEdit clipEdit(std::int32_t position, std::int32_t deleteCount,
                                             std::size_t length) noexcept {
    // In 64 bits, where position + deleteCount cannot overflow; a document
    // beyond 2^63 bytes is not a case.
    const auto clip = [length](std::int64_t offset) {
        return offset <= 0 ? std::size_t{0} : std::min(static_cast<std::size_t>(offset), length);
    };
    const std::size_t start = clip(position);
    if (deleteCount < 1) {
        return {start, 0};
    }
    return {start, clip(std::int64_t{position} + deleteCount) - start};
}

// Document: size(), erase(position, count) and insert(position,
// std::string_view), called only with a range inside the document.
template <class Document>
inline void applyClippedEdit(Document& document, ClippedEdit edit, std::string_view text) {
    if (edit.deleted != 0) {
        document.erase(edit.start, edit.deleted);
    }
    if (!text.empty()) {
        document.insert(edit.start, text);
    }
}

template <class Document>
inline void applyEditTo(Document& document, std::int32_t position, std::int32_t deleteCount, std::string_view text) {
    applyClippedEdit(document, clipEdit(position, deleteCount, document.size()), text);
}

}  // namespace chunkreplay::bench
