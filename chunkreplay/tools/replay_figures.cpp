#include <chunkreplay/tools/replay_figures.hpp>

#include <algorithm>

#include <chunkreplay/trace/clipped_edit.hpp>

namespace chunkreplay {

void PeakFigures::observe(const ChunkBuffer& buffer, std::int32_t position, std::int32_t deleteCount,
                          std::uint64_t textLength) {
    // Where the document should now end, by the clipping rules; only used to
    // line the after lists up.
    std::int64_t length = cursor_ + static_cast<std::int64_t>(after_.bytes);
    length -= static_cast<std::int64_t>(clipEdit(position, deleteCount, static_cast<std::uint64_t>(length)).deleted);
    length += static_cast<std::int64_t>(textLength);

    // A chunk in a shared cell was counted when it first appeared.
    const auto observeChunk = [this](const Chunk& chunk, std::int64_t) {
        peakChunkLength_ = std::max<std::uint64_t>(peakChunkLength_, chunk.size());
    };
    ListSide before = walkChanges(buffer.before, buffer.cursor, before_, cursor_, observeChunk).side;
    ListSide after =
        walkChanges(buffer.after, length - buffer.cursor, after_, static_cast<std::int64_t>(after_.bytes), observeChunk)
            .side;
    before_ = std::move(before);
    after_ = std::move(after);
    cursor_ = buffer.cursor;
    peakChunks_ = std::max(peakChunks_, before_.count + after_.count);
}

}  // namespace chunkreplay
