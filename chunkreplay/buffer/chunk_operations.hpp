#pragma once
// The chunk operations: concatChunks, sliceChunk and their checks, and the
// one-step forms that build what a nesting of them would (spliceChunk,
// concatSliceChunks, concatChunkSlice). Each reuses the storage of a unique
// chunk handed over by move where it can, and otherwise makes a new chunk.
// A chunk whose bytes an operation copies as one run comes by a handle that
// it may flatten (Chunk::flatten): by value, or by a non-const reference.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include <chunkreplay/buffer/chunk.hpp>
#include <chunkreplay/buffer/detail/chunk_storage.hpp>
#include <chunkreplay/process/failure.hpp>

namespace chunkreplay {

namespace detail {
// The rarer halves of concatChunks and sliceChunk: a new chunk.
[[nodiscard]] Chunk joinSlow(Chunk first, Chunk second, std::uint64_t total);
[[nodiscard]] Chunk sliceCopy(Chunk& chunk, std::size_t offset, std::size_t count);
// sliceCopy for a piece that goes to the after side, where the next join
// comes in front of it: the room of its block is left in front.
[[nodiscard]] Chunk sliceCopyForAfter(Chunk& chunk, std::size_t offset, std::size_t count);
}  // namespace detail

// The bytes of first followed by those of second. Either one itself when the
// other is empty; Size when both are non-empty and too long together.
// Cost: O(1) when either is empty, else O(|first| + |second|): a new chunk
// copies both, and a unique piece with room on the side where the other goes
// takes only the other's bytes (its own may move within its block).
[[nodiscard]] inline Chunk concatChunks(Chunk first, Chunk second) {
    if (first.empty()) {
        return second;
    }
    if (second.empty()) {
        return first;
    }
    // Neither length comes near 2^63, so the sum cannot wrap.
    const std::uint64_t total = first.size() + second.size();
    if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) [[unlikely]] {
        throwSize();
    }
    if (detail::ChunkStorage::tryAppend(first, second)) {
        return first;
    }
    if (detail::ChunkStorage::tryPrepend(second, first)) {
        return second;
    }
    return detail::joinSlow(std::move(first), std::move(second), total);
}

// concatChunks(sliceChunk(source, offset, count), second) for a checked,
// non-empty slice whose join with `second` the caller has found to be at most
// kMergeLimit long (so Size cannot arise), built in one step: `second`
// extended in front in place when it can be, else one new chunk.
// Cost of either form: O(kMergeLimit), the joined chunk being at most that long.
[[nodiscard]] Chunk concatSliceChunks(Chunk& source, std::size_t offset, std::size_t count, Chunk second);
// concatChunks(first, sliceChunk(source, offset, count)) likewise, for a join
// behind `first`: first extended in place when it can be, else one new chunk.
[[nodiscard]] Chunk concatChunkSlice(Chunk first, Chunk& source, std::size_t offset, std::size_t count);

// concatChunks(concatChunks(prefix, text), suffix) for the cut of `chunk` at
// `offset`, built in one step; the caller has checked the cut and that the
// result is at most kMergeLimit long. Cost: O(kMergeLimit), as long as the
// result: in place the text is copied and bytes of the chunk move within its
// block, else the result is copied whole.
// The text is read as one run (Chunk::flatten), through the caller's handle
// or, for a temporary, its own.
[[nodiscard]] Chunk spliceChunk(Chunk chunk, std::size_t offset, Chunk& text);
[[nodiscard]] inline Chunk spliceChunk(Chunk chunk, std::size_t offset, Chunk&& text) {
    return spliceChunk(std::move(chunk), offset, text);
}

// Subscript unless [offset, offset + count) lies inside the chunk; the values
// are widened and compared unsigned, so negative ones fail too.
inline void checkSlice(const Chunk& chunk, std::int32_t offset, std::int32_t count) {
    const auto start = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
    const auto length = static_cast<std::uint64_t>(static_cast<std::int64_t>(count));
    if (start > chunk.size()) [[unlikely]] {
        throwSubscript();
    }
    if (length > chunk.size() - start) [[unlikely]] {
        throwSubscript();
    }
}

// The first test of checkSlice alone, for a slice whose count is the rest of
// the chunk from `offset` on and so cannot fail the second.
inline void checkSliceStart(const Chunk& chunk, std::int32_t offset) {
    if (static_cast<std::uint64_t>(static_cast<std::int64_t>(offset)) > chunk.size()) [[unlikely]] {
        throwSubscript();
    }
}

// The `count` bytes from `offset` on: the chunk itself when that is all of it,
// the shared empty chunk when count is 0, else a new chunk (or, when nothing
// else sees the chunk, its own storage with its ends moved).
// Cost: O(1) in the first two cases and for a unique chunk, else O(count)
// bytes copied.
[[nodiscard]] inline Chunk sliceChunk(Chunk chunk, std::int32_t offset, std::int32_t count) {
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
        detail::ChunkStorage::trimTo(chunk, start, length);
        return chunk;
    }
    return detail::sliceCopy(chunk, start, length);
}

}  // namespace chunkreplay
