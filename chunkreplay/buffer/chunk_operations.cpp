#include <chunkreplay/buffer/chunk_operations.hpp>

#include <algorithm>
#include <cstring>

namespace chunkreplay {

using detail::ChunkStorage;

namespace {

// The capacity of a new chunk of `length` bytes, which the next joins or
// keystrokes will likely extend: room for three times as much again, within
// one 1 KiB block (so a chunk never holds more than four times its bytes).
std::size_t capacityFor(std::size_t length) {
    return std::max(length, std::min(4 * length, std::size_t{1024} - sizeof(ChunkHeader)));
}

}  // namespace

namespace detail {

Chunk joinSlow(Chunk first, Chunk second, std::uint64_t total) {
    Chunk joined = ChunkStorage::allocate(total, capacityFor(total));
    char* bytes = ChunkStorage::mutableData(joined);
    std::memcpy(bytes, first.flatten().data(), first.size());
    copyBytes(bytes + first.size(), second.flatten().data(), second.size());
    return joined;
}

Chunk sliceCopy(Chunk& chunk, std::size_t offset, std::size_t count) {
    Chunk slice = ChunkStorage::allocate(count, capacityFor(count));
    std::memcpy(ChunkStorage::mutableData(slice), chunk.flattenRun(offset, count), count);
    return slice;
}

Chunk sliceCopyForAfter(Chunk& chunk, std::size_t offset, std::size_t count) {
    Chunk slice = ChunkStorage::allocate(count, capacityFor(count));
    ChunkStorage::putRoomInFront(slice);
    std::memcpy(ChunkStorage::mutableData(slice), chunk.flattenRun(offset, count), count);
    return slice;
}

}  // namespace detail

Chunk concatSliceChunks(Chunk& source, std::size_t offset, std::size_t count, Chunk second) {
    const char* bytes = source.flattenRun(offset, count);
    if (second.empty()) {
        return sliceChunk(source, static_cast<std::int32_t>(offset), static_cast<std::int32_t>(count));
    }
    if (ChunkStorage::tryPrependBytes(second, bytes, count)) {
        return second;
    }
    const std::size_t total = count + second.size();
    // A join in front of an after-side head: the next one comes in front too.
    Chunk joined = ChunkStorage::allocate(total, capacityFor(total));
    ChunkStorage::putRoomInFront(joined);
    char* to = ChunkStorage::mutableData(joined);
    std::memcpy(to, bytes, count);
    std::memcpy(to + count, second.flatten().data(), second.size());
    return joined;
}

Chunk concatChunkSlice(Chunk first, Chunk& source, std::size_t offset, std::size_t count) {
    if (first.empty()) {
        return sliceChunk(source, static_cast<std::int32_t>(offset), static_cast<std::int32_t>(count));
    }
    if (ChunkStorage::tryAppendWith(first, count,
                                    [&source, offset, count] { return source.flattenRun(offset, count); })) {
        return first;
    }
    const std::size_t total = first.size() + count;
    Chunk joined = ChunkStorage::allocate(total, capacityFor(total));
    char* to = ChunkStorage::mutableData(joined);
    std::memcpy(to, first.flatten().data(), first.size());
    std::memcpy(to + first.size(), source.flattenRun(offset, count), count);
    return joined;
}

Chunk spliceChunk(Chunk chunk, std::size_t offset, Chunk& text) {
    if (ChunkStorage::trySplice(chunk, offset, text)) {
        return chunk;
    }
    const std::size_t length = chunk.size();
    const std::size_t n = text.size();
    Chunk spliced = ChunkStorage::allocate(length + n, capacityFor(length + n));
    char* bytes = ChunkStorage::mutableData(spliced);
    std::memcpy(bytes, chunk.flatten().data(), offset);
    detail::copyBytes(bytes + offset, text.flatten().data(), n);
    std::memcpy(bytes + offset + n, chunk.flatten().data() + offset, length - offset);
    return spliced;
}

}  // namespace chunkreplay
