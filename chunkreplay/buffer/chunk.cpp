#include <chunkreplay/buffer/chunk.hpp>

#include <chunkreplay/buffer/storage.hpp>

namespace chunkreplay {

void Chunk::destroy(ChunkHeader* header) noexcept {
    storage::release(header, sizeof(ChunkHeader) + detail::areaSize(*header));
}

}  // namespace chunkreplay
