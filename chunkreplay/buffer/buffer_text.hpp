#pragma once
// Reading a buffer back: its chunks in document order, and its text.
//
// `before` runs from the cursor back to the start of the document, so a walk
// in document order goes through it backwards: forEachChunk first gathers the
// addresses of the before chunks (one vector of pointers, as many as before
// has chunks), then visits them last to first, then the after chunks in list
// order. Nothing is counted or copied on the way: O(chunks) time and
// O(chunks before the cursor) memory. textOf adds the document's bytes,
// reserved once. The buffer must stay alive and unchanged during the walk.
//
// Both read the chunks' bytes where they lie (Chunk::runs), a gap that typing
// left in one staying where it is: reading back writes nothing.

#include <string>
#include <vector>

#include <chunkreplay/buffer/chunk.hpp>
#include <chunkreplay/buffer/chunk_buffer.hpp>

namespace chunkreplay {

// Calls visit(chunk) with every chunk of the document, start to end, as a
// Chunk const& (its runs() for the bytes); empty chunks included.
template <typename Visit>
void forEachChunk(const ChunkBuffer& buffer, Visit&& visit) {
    std::vector<const Chunk*> before;
    buffer.before.forEachChunk([&before](const Chunk& chunk) { before.push_back(&chunk); });
    for (auto chunk = before.rbegin(); chunk != before.rend(); ++chunk) {
        visit(**chunk);
    }
    buffer.after.forEachChunk(visit);
}

// The document the buffer holds: its chunks in document order, joined.
[[nodiscard]] std::string textOf(const ChunkBuffer& buffer);
// The chunk's bytes, copied from where they lie: O(|chunk|).
[[nodiscard]] std::string textOf(const Chunk& chunk);

}  // namespace chunkreplay
