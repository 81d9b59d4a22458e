#pragma once
// Figures of a replay that a user can check a run by: the chunk layout of a
// buffer, and the peaks that a run reaches after any edit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "buffer/chunk_buffer.hpp"

namespace chunkreplay {

// The chunk lengths of a buffer, nearest the cursor first on each side.
struct BufferLayout {
    std::int32_t cursor = 0;
    std::vector<std::uint64_t> before;
    std::vector<std::uint64_t> after;

    [[nodiscard]] static BufferLayout of(const ChunkBuffer& buffer);

    [[nodiscard]] std::uint64_t length() const;
    [[nodiscard]] std::size_t chunks() const { return before.size() + after.size(); }
    [[nodiscard]] std::size_t emptyChunks() const;
    [[nodiscard]] std::uint64_t longestChunk() const;

    friend bool operator==(const BufferLayout&, const BufferLayout&) = default;
};

// The most chunks at once and the longest chunk, over every buffer observed.
struct PeakFigures {
    std::size_t chunks = 0;
    std::uint64_t chunkLength = 0;

    // Walks both lists once; allocates nothing.
    void observe(const ChunkBuffer& buffer);
};

// The document a buffer holds.
[[nodiscard]] std::string textOf(const ChunkBuffer& buffer);

// Whether the buffer holds exactly `text`, compared chunk by chunk in place.
[[nodiscard]] bool holdsText(const ChunkBuffer& buffer, std::string_view text);

}  // namespace chunkreplay
