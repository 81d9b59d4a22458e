#include <chunkreplay/tools/text_chunks.hpp>

#include <cstring>
#include <new>

namespace chunkreplay {

TextChunks::TextChunks(const Recording& recording) {
    storage_.reserve(recording.texts.size());
    chunks_.reserve(recording.texts.size());
    for (const std::string& text : recording.texts) {
        // Whole words keep the header aligned; one spare byte for a NUL, as
        // in a unit's literal.
        const std::size_t words = (sizeof(ChunkHeader) + text.size() + 1 + 7) / 8;
        auto block = std::make_unique<std::uint64_t[]>(words);
        auto* header = new (block.get()) ChunkHeader(constantChunkHeader(text.size()));
        std::memcpy(reinterpret_cast<char*>(header) + sizeof(ChunkHeader), text.data(), text.size());  // NOLINT
        chunks_.push_back(Chunk::fromConstant(*header));
        storage_.push_back(std::move(block));
    }
}

}  // namespace chunkreplay
