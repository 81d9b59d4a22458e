#pragma once
// What both fuzz targets check a buffer against: a plain string that takes the
// same edits with the same clipping, and the one failure such edits can cause.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "buffer_fixture.hpp"

namespace chunkreplay::fuzzing {

// A harness check; abort() is what libFuzzer reports as a crash.
inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// With documents far below 2 GiB the only failure an edit can raise is the
// end of its delete range leaving 32 bits.
[[nodiscard]] inline bool rangeEndOverflows(std::int32_t position, std::int32_t deleteCount) {
    return deleteCount >= 1 && static_cast<std::int64_t>(position) + deleteCount > std::numeric_limits<std::int32_t>::max();
}

inline void applyToModel(std::string& model, std::int32_t position, std::int32_t deleteCount, const std::string& text) {
    if (deleteCount >= 1) {
        testing::modelDelete(model, position, deleteCount);
    }
    testing::modelInsert(model, position, text);
}

// The buffer holds the model's text and its cursor is the length of `before`.
// Compared piece by piece, without building the buffer's text.
inline void requireAgrees(const ChunkBuffer& buffer, const std::string& model) {
    static std::vector<std::string_view> pieces;
    pieces.clear();
    std::uint64_t cursor = 0;
    for (ChunkList cell = buffer.before; !cell.empty(); cell = cell.tail()) {
        pieces.push_back(cell.head().view());
        cursor += cell.head().size();
    }
    require(static_cast<std::uint64_t>(buffer.cursor) == cursor);
    std::reverse(pieces.begin(), pieces.end());
    for (ChunkList cell = buffer.after; !cell.empty(); cell = cell.tail()) {
        pieces.push_back(cell.head().view());
    }
    const std::string_view text(model);
    std::size_t offset = 0;
    for (const std::string_view piece : pieces) {
        require(text.substr(offset, piece.size()) == piece);
        offset += piece.size();
    }
    require(offset == text.size());
}

}  // namespace chunkreplay::fuzzing
