#include "buffer/chunk.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "buffer/storage.hpp"
#include "process/failure.hpp"

namespace chunkreplay {

Chunk Chunk::allocate(std::uint64_t length, std::uint64_t capacity) {
    const std::size_t requested = sizeof(ChunkHeader) + static_cast<std::size_t>(capacity);
    auto* header = static_cast<ChunkHeader*>(storage::allocate(requested));
    // The size class may give more room than asked for; keep it for appends.
    const std::uint64_t usable = storage::blockSize(requested) - sizeof(ChunkHeader);
    header->refs = 1;
    header->capacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(usable, std::numeric_limits<std::uint32_t>::max()));
    header->length = length;
    return Chunk(header);
}

Chunk Chunk::copyOf(std::string_view bytes) {
    if (bytes.empty()) {
        return Chunk();
    }
    Chunk chunk = allocate(bytes.size(), bytes.size());
    std::memcpy(chunk.mutableData(), bytes.data(), bytes.size());
    return chunk;
}

void Chunk::destroy(ChunkHeader* header) noexcept {
    storage::release(header, sizeof(ChunkHeader) + header->capacity);
}

namespace detail {

void throwSize() { throw Size{}; }

void throwSubscript() { throw Subscript{}; }

Chunk joinSlow(Chunk first, Chunk second, std::uint64_t total) {
    // Second may have the room instead: shift it up and put first in front.
    if (second.isUnique() && second.capacity() >= total) {
        std::memmove(second.mutableData() + first.size(), second.data(), second.size());
        copyBytes(second.mutableData(), first.data(), first.size());
        second.setLength(total);
        return second;
    }
    Chunk joined = Chunk::allocate(total, total);
    std::memcpy(joined.mutableData(), first.data(), first.size());
    copyBytes(joined.mutableData() + first.size(), second.data(), second.size());
    return joined;
}

Chunk sliceSlow(Chunk chunk, std::size_t offset, std::size_t count) {
    if (chunk.isUnique()) {
        std::memmove(chunk.mutableData(), chunk.data() + offset, count);
        chunk.setLength(count);
        return chunk;
    }
    Chunk slice = Chunk::allocate(count, count);
    std::memcpy(slice.mutableData(), chunk.data() + offset, count);
    return slice;
}

}  // namespace detail

Chunk spliceChunk(Chunk chunk, std::size_t offset, const Chunk& text) {
    const std::size_t length = chunk.size();
    const std::size_t total = length + text.size();
    if (chunk.isUnique() && chunk.capacity() >= total) {
        char* bytes = chunk.mutableData();
        std::memmove(bytes + offset + text.size(), bytes + offset, length - offset);
        detail::copyBytes(bytes + offset, text.data(), text.size());
        chunk.setLength(total);
        return chunk;
    }
    Chunk spliced = Chunk::allocate(total, total);
    char* bytes = spliced.mutableData();
    std::memcpy(bytes, chunk.data(), offset);
    std::memcpy(bytes + offset, text.data(), text.size());
    std::memcpy(bytes + offset + text.size(), chunk.data() + offset, length - offset);
    return spliced;
}

}  // namespace chunkreplay
