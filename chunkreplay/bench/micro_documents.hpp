#pragma once
// Documents for the microbenchmarks, built through the buffer's own
// operations so that they have the layout a replay would give them.

#include <cstdint>
#include <string>

#include <chunkreplay/buffer/chunk.hpp>
#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/buffer/insert.hpp>

namespace chunkreplay::bench {

// One typed byte, constant like the trace's pooled texts: inserting it
// allocates no chunk of its own.
inline constexpr ConstantChunk<1> kTypedByte{constantChunkHeader(1), "x"};

// `chunks` chunks of `chunkLength` bytes, the cursor at the end. Chunks longer
// than half the merge limit are never joined, so the count stays as asked.
[[nodiscard]] inline ChunkBuffer documentOfChunks(std::int32_t chunks, std::int32_t chunkLength = 1000) {
    const Chunk block = Chunk::copyOf(std::string(static_cast<std::size_t>(chunkLength), 'p'));
    ChunkBuffer buffer = emptyBuffer();
    for (std::int32_t index = 0; index < chunks; ++index) {
        buffer = insertAt(std::move(buffer), buffer.cursor, block);
    }
    return buffer;
}

}  // namespace chunkreplay::bench
