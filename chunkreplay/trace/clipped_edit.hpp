#pragma once
// Where an edit lands in a document of a given length, by the chunk zipper's
// rule: a deletion removes only the part of its range inside the document,
// and the text goes in at the position held to the document, so that an
// insertion before the start prepends and one past the end appends. Every
// model of the document that is not the buffer (the plain document, the
// benchmarks' structures, the tools' figures) clips an edit with this.
//
// Standard library only: the benchmarks' header for structures of one's own
// (bench/document_edit.hpp) includes it.

#include <algorithm>
#include <cstdint>

namespace chunkreplay {

// The bytes [start, start + deleted) go, and the text goes in at start: the
// deletion leaves the position where it was.
struct ClippedEdit {
    std::uint64_t start = 0;
    std::uint64_t deleted = 0;
};

// Only a deleteCount of 1 or more deletes. In 64 bits, where position +
// deleteCount cannot overflow; a document beyond 2^63 bytes is not a case.
[[nodiscard]] constexpr ClippedEdit clipEdit(std::int32_t position, std::int32_t deleteCount,
                                             std::uint64_t length) noexcept {
    const auto clip = [length](std::int64_t offset) {
        return offset <= 0 ? std::uint64_t{0} : std::min(static_cast<std::uint64_t>(offset), length);
    };
    const std::uint64_t start = clip(position);
    if (deleteCount < 1) {
        return {start, 0};
    }
    return {start, clip(std::int64_t{position} + deleteCount) - start};
}

}  // namespace chunkreplay
