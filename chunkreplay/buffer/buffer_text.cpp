#include <chunkreplay/buffer/buffer_text.hpp>

#include <cstddef>
#include <cstdint>

namespace chunkreplay {

std::string textOf(const ChunkBuffer& buffer) {
    std::uint64_t length = 0;
    const auto measure = [&length](const Chunk& chunk) { length += chunk.size(); };
    buffer.before.forEachChunk(measure);
    buffer.after.forEachChunk(measure);
    std::string text;
    text.reserve(static_cast<std::size_t>(length));
    forEachChunk(buffer, [&text](const Chunk& chunk) { text += chunk.view(); });
    return text;
}

}  // namespace chunkreplay
