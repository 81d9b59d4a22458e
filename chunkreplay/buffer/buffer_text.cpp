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
    forEachChunk(buffer, [&text](const Chunk& chunk) {
        const ChunkRuns runs = chunk.runs();
        text += runs.first;
        text += runs.second;
    });
    return text;
}

std::string textOf(const Chunk& chunk) {
    const ChunkRuns runs = chunk.runs();
    std::string text;
    text.reserve(runs.first.size() + runs.second.size());
    text += runs.first;
    text += runs.second;
    return text;
}

}  // namespace chunkreplay
