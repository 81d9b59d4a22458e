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
    // The size class may give more room than asked for; keep it for joins.
    const std::uint64_t usable = storage::blockSize(requested) - sizeof(ChunkHeader);
    header->refs = 1;
    header->capacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(usable, std::numeric_limits<std::uint32_t>::max()));
    header->length = length;
    header->offset = 0;
    header->gapAt = 0;
    header->gap = 0;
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

void Chunk::closeGapOf(ChunkHeader* header) noexcept {
    // Whichever side of the gap is shorter moves over it.
    char* bytes = bytesOf(header);
    const std::uint64_t before = header->gapAt;
    const std::uint64_t after = header->length - before;
    if (before < after) {
        std::memmove(bytes + header->gap, bytes, before);
        header->offset += header->gap;
    } else {
        std::memmove(bytes + before, bytes + before + header->gap, after);
    }
    header->gap = 0;
    header->gapAt = 0;
}

void Chunk::destroy(ChunkHeader* header) noexcept {
    storage::release(header, sizeof(ChunkHeader) + header->capacity);
}

namespace detail {

void throwSize() { throw Size{}; }

void throwSubscript() { throw Subscript{}; }

void moveBytesTo(Chunk& chunk, std::uint64_t start) noexcept {
    char* area = chunk.mutableData() - chunk.roomInFront();
    std::memmove(area + start, chunk.data(), chunk.size());
    chunk.place(start, chunk.size());
}

Chunk joinSlow(Chunk first, Chunk second, std::uint64_t total) {
    Chunk joined = Chunk::allocate(total, total);
    std::memcpy(joined.mutableData(), first.data(), first.size());
    copyBytes(joined.mutableData() + first.size(), second.data(), second.size());
    return joined;
}

Chunk sliceCopy(const Chunk& chunk, std::size_t offset, std::size_t count) {
    Chunk slice = Chunk::allocate(count, count);
    std::memcpy(slice.mutableData(), chunk.data() + offset, count);
    return slice;
}

}  // namespace detail

Chunk concatSliceChunks(const Chunk& source, std::size_t offset, std::size_t count, Chunk second) {
    const char* bytes = source.data() + offset;
    if (second.empty()) {
        return sliceChunk(source, static_cast<std::int32_t>(offset), static_cast<std::int32_t>(count));
    }
    if (second.tryPrependBytes(bytes, count)) {
        return second;
    }
    const std::size_t total = count + second.size();
    Chunk joined = Chunk::allocate(total, total);
    std::memcpy(joined.mutableData(), bytes, count);
    std::memcpy(joined.mutableData() + count, second.data(), second.size());
    return joined;
}

Chunk spliceChunk(Chunk chunk, std::size_t offset, const Chunk& text) {
    if (chunk.trySplice(offset, text)) {
        return chunk;
    }
    const std::size_t length = chunk.size();
    const std::size_t n = text.size();
    Chunk spliced = Chunk::allocate(length + n, length + n);
    char* bytes = spliced.mutableData();
    std::memcpy(bytes, chunk.data(), offset);
    detail::copyBytes(bytes + offset, text.data(), n);
    std::memcpy(bytes + offset + n, chunk.data() + offset, length - offset);
    return spliced;
}

}  // namespace chunkreplay
