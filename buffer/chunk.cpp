#include "buffer/chunk.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "buffer/storage.hpp"
#include "process/failure.hpp"

namespace chunkreplay {

namespace {

constexpr std::uint64_t kLargestLength = std::numeric_limits<std::int32_t>::max();

}  // namespace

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

Chunk concatChunks(Chunk first, Chunk second) {
    if (first.empty()) {
        return second;
    }
    if (second.empty()) {
        return first;
    }
    std::uint64_t total = 0;
    if (__builtin_add_overflow(first.size(), second.size(), &total) || total > kLargestLength) {
        throw Size{};
    }
    // Reuse storage that nothing else can see: append behind first, or shift
    // second up and put first in front of it.
    if (first.isUnique() && first.capacity() >= total) {
        std::memcpy(first.mutableData() + first.size(), second.data(), second.size());
        first.setLength(total);
        return first;
    }
    if (second.isUnique() && second.capacity() >= total) {
        std::memmove(second.mutableData() + first.size(), second.data(), second.size());
        std::memcpy(second.mutableData(), first.data(), first.size());
        second.setLength(total);
        return second;
    }
    Chunk joined = Chunk::allocate(total, total);
    std::memcpy(joined.mutableData(), first.data(), first.size());
    std::memcpy(joined.mutableData() + first.size(), second.data(), second.size());
    return joined;
}

Chunk spliceChunk(Chunk chunk, std::size_t offset, const Chunk& text) {
    const std::size_t length = chunk.size();
    const std::size_t total = length + text.size();
    if (chunk.isUnique() && chunk.capacity() >= total) {
        char* bytes = chunk.mutableData();
        std::memmove(bytes + offset + text.size(), bytes + offset, length - offset);
        std::memcpy(bytes + offset, text.data(), text.size());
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

void checkSlice(const Chunk& chunk, std::int32_t offset, std::int32_t count) {
    // Widened through int64 and then compared unsigned: a negative offset or
    // count is larger than any length.
    const auto start = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
    const auto length = static_cast<std::uint64_t>(static_cast<std::int64_t>(count));
    if (start > chunk.size()) {
        throw Subscript{};
    }
    if (length > chunk.size() - start) {
        throw Subscript{};
    }
}

Chunk sliceChunk(Chunk chunk, std::int32_t offset, std::int32_t count) {
    checkSlice(chunk, offset, count);
    const auto start = static_cast<std::size_t>(offset);
    const auto length = static_cast<std::size_t>(count);
    if (start == 0 && length == chunk.size()) {
        return chunk;
    }
    if (length == 0) {
        return Chunk();
    }
    if (chunk.isUnique()) {
        if (start != 0) {
            std::memmove(chunk.mutableData(), chunk.data() + start, length);
        }
        chunk.setLength(length);
        return chunk;
    }
    Chunk slice = Chunk::allocate(length, length);
    std::memcpy(slice.mutableData(), chunk.data() + start, length);
    return slice;
}

}  // namespace chunkreplay
