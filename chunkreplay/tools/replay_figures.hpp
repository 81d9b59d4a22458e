#pragma once
// The peaks that a run reaches after any edit, figures a user can check a
// run by.

#include <cstddef>
#include <cstdint>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/tools/list_changes.hpp>

namespace chunkreplay {

// The most chunks at once and the longest chunk, over the buffer after every
// edit of a run. Each observation walks only the cells that differ from the
// previous buffer's (walkChanges). The previous buffer is kept, which also
// keeps its cells unchanged.
class PeakFigures {
public:
    // After each edit, with the edit that was applied.
    void observe(const ChunkBuffer& buffer, std::int32_t position, std::int32_t deleteCount, std::uint64_t textLength);

    [[nodiscard]] std::size_t chunks() const noexcept { return peakChunks_; }
    [[nodiscard]] std::uint64_t chunkLength() const noexcept { return peakChunkLength_; }

private:
    ListSide before_;
    ListSide after_;
    std::int64_t cursor_ = 0;
    std::size_t peakChunks_ = 0;
    std::uint64_t peakChunkLength_ = 0;
};

}  // namespace chunkreplay
