#include <chunkreplay/buffer/detail/chunk_storage.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

#include <chunkreplay/buffer/chunk.hpp>
#include <chunkreplay/buffer/storage.hpp>

namespace chunkreplay {

// Here rather than beside the chunk: a copy is made by the storage's writes,
// and the chunk's own code stays clear of them.
Chunk Chunk::copyOf(std::string_view bytes) {
    if (bytes.empty()) {
        return Chunk();
    }
    Chunk chunk = detail::ChunkStorage::allocate(bytes.size(), bytes.size());
    std::memcpy(detail::ChunkStorage::mutableData(chunk), bytes.data(), bytes.size());
    return chunk;
}

namespace detail {

Chunk ChunkStorage::allocate(std::uint64_t length, std::uint64_t capacity) {
    const std::size_t requested = sizeof(ChunkHeader) + static_cast<std::size_t>(capacity);
    auto* header = static_cast<ChunkHeader*>(storage::allocate(requested));
    // The size class may give more room than asked for; keep it for joins.
    const std::uint64_t usable = storage::blockSize(requested) - sizeof(ChunkHeader);
    header->refs = 1;
    header->reach =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(usable, std::numeric_limits<std::uint32_t>::max()));
    header->length = length;
    header->offset = 0;
    header->gapAt = 0;
    header->gap = 0;
    return Chunk(header);
}

}  // namespace detail

}  // namespace chunkreplay
