#include <chunkreplay/check/buffer_layout.hpp>

#include <algorithm>

namespace chunkreplay {

namespace {

std::vector<std::uint64_t> lengthsOf(const ChunkList& list) {
    std::vector<std::uint64_t> lengths;
    for (ChunkList cell = list; !cell.empty(); cell = cell.tail()) {
        lengths.push_back(cell.head().size());
    }
    return lengths;
}

}  // namespace

BufferLayout BufferLayout::of(const ChunkBuffer& buffer) {
    return {lengthsOf(buffer.before), lengthsOf(buffer.after), buffer.cursor};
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

}  // namespace chunkreplay
