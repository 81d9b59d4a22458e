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

void PeakFigures::observe(const ChunkBuffer& buffer) {
    std::size_t count = 0;
    const auto visit = [&](const Chunk& chunk) {
        ++count;
        chunkLength = std::max(chunkLength, chunk.size());
    };
    forEachChunk(buffer.before, visit);
    forEachChunk(buffer.after, visit);
    chunks = std::max(chunks, count);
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
