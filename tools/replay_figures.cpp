#include "tools/replay_figures.hpp"

#include <algorithm>
#include <cstring>

namespace chunkreplay {

namespace {

template <typename Visit>
void forEachChunk(const ChunkList& list, Visit visit) {
    for (ChunkList cell = list; !cell.empty(); cell = cell.tail()) {
        visit(cell.head());
    }
}

std::vector<std::uint64_t> lengthsOf(const ChunkList& list) {
    std::vector<std::uint64_t> lengths;
    forEachChunk(list, [&](const Chunk& chunk) { lengths.push_back(chunk.size()); });
    return lengths;
}

}  // namespace

BufferLayout BufferLayout::of(const ChunkBuffer& buffer) {
    return {buffer.cursor, lengthsOf(buffer.before), lengthsOf(buffer.after)};
}

std::uint64_t BufferLayout::length() const {
    std::uint64_t total = 0;
    for (const std::uint64_t chunk : before) {
        total += chunk;
    }
    for (const std::uint64_t chunk : after) {
        total += chunk;
    }
    return total;
}

std::size_t BufferLayout::emptyChunks() const {
    const auto isEmpty = [](std::uint64_t chunk) { return chunk == 0; };
    return static_cast<std::size_t>(std::count_if(before.begin(), before.end(), isEmpty) +
                                    std::count_if(after.begin(), after.end(), isEmpty));
}

std::uint64_t BufferLayout::longestChunk() const {
    std::uint64_t longest = 0;
    for (const std::uint64_t chunk : before) {
        longest = std::max(longest, chunk);
    }
    for (const std::uint64_t chunk : after) {
        longest = std::max(longest, chunk);
    }
    return longest;
}

void PeakFigures::observe(const ChunkBuffer& buffer, std::int32_t position, std::int32_t deleteCount,
                          std::uint64_t textLength) {
    // Where the document should now end, by the clipping rules; only used to
    // line the after lists up.
    std::int64_t length = cursor_ + static_cast<std::int64_t>(after_.bytes);
    if (deleteCount >= 1) {
        const std::int64_t start = std::clamp<std::int64_t>(position, 0, length);
        const std::int64_t end = std::clamp<std::int64_t>(static_cast<std::int64_t>(position) + deleteCount, 0, length);
        length -= std::max<std::int64_t>(end - start, 0);
    }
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

std::string textOf(const ChunkBuffer& buffer) {
    std::vector<std::string_view> before;
    forEachChunk(buffer.before, [&](const Chunk& chunk) { before.push_back(chunk.view()); });
    std::string text;
    for (auto chunk = before.rbegin(); chunk != before.rend(); ++chunk) {
        text += *chunk;
    }
    forEachChunk(buffer.after, [&](const Chunk& chunk) { text += chunk.view(); });
    return text;
}

bool holdsText(const ChunkBuffer& buffer, std::string_view text) {
    // The before chunks end at the cursor and run backwards from it.
    if (buffer.cursor < 0 || static_cast<std::size_t>(buffer.cursor) > text.size()) {
        return false;
    }
    bool same = true;
    std::size_t end = static_cast<std::size_t>(buffer.cursor);
    forEachChunk(buffer.before, [&](const Chunk& chunk) {
        if (!same || chunk.size() > end || chunk.view() != text.substr(end - chunk.size(), chunk.size())) {
            same = false;
            return;
        }
        end -= chunk.size();
    });
    if (!same || end != 0) {
        return false;
    }
    std::size_t start = static_cast<std::size_t>(buffer.cursor);
    forEachChunk(buffer.after, [&](const Chunk& chunk) {
        if (!same || chunk.size() > text.size() - start || chunk.view() != text.substr(start, chunk.size())) {
            same = false;
            return;
        }
        start += chunk.size();
    });
    return same && start == text.size();
}

}  // namespace chunkreplay
