#pragma once
// The chunk layout of a buffer: its chunk lengths, nearest the cursor first on
// each side, the way the layouts of the rules are written.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <chunkreplay/buffer/chunk_buffer.hpp>

namespace chunkreplay {

struct BufferLayout {
    std::vector<std::uint64_t> before;
    std::vector<std::uint64_t> after;
    std::int32_t cursor = 0;

    [[nodiscard]] static BufferLayout of(const ChunkBuffer& buffer);

    [[nodiscard]] std::uint64_t length() const;
    [[nodiscard]] std::size_t chunks() const { return before.size() + after.size(); }
    [[nodiscard]] std::size_t emptyChunks() const;
    [[nodiscard]] std::uint64_t longestChunk() const;

    friend bool operator==(const BufferLayout&, const BufferLayout&) = default;
};

}  // namespace chunkreplay
