#pragma once
// Figures of a replay that a user can check a run by: the chunk layout of a
// buffer, and the peaks that a run reaches after any edit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "buffer/chunk_buffer.hpp"
#include "tools/list_changes.hpp"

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

// The most chunks at once and the longest chunk, over the buffer after every
// edit of a run. Each observation walks only the cells that differ from the
// previous buffer's (walkChanges). The previous buffer is kept, which also
// keeps its cells unchanged.
class PeakFigures {
public:
    // After each edit, with the edit that was applied.
    void observe(const ChunkBuffer& buffer, std::int32_t position, std::int32_t deleteCount,
                 std::uint64_t textLength);

    [[nodiscard]] std::size_t chunks() const noexcept { return peakChunks_; }
    [[nodiscard]] std::uint64_t chunkLength() const noexcept { return peakChunkLength_; }

private:
    ListSide before_;
    ListSide after_;
    std::int64_t cursor_ = 0;
    std::size_t peakChunks_ = 0;
    std::uint64_t peakChunkLength_ = 0;
};

// The document a buffer holds.
[[nodiscard]] std::string textOf(const ChunkBuffer& buffer);

// Whether the buffer holds exactly `text`, compared chunk by chunk in place.
[[nodiscard]] bool holdsText(const ChunkBuffer& buffer, std::string_view text);

}  // namespace chunkreplay
