#pragma once
// ChunkStorage: every write that changes a chunk's value in its block, for
// the chunk and list operations only (the other write, a read's closing of
// the gap, keeps the value: buffer/chunk.hpp). Each function that reuses
// storage does so only when Chunk::isUnique holds, and otherwise changes
// nothing; allocate makes a block that nothing else has seen yet.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <chunkreplay/buffer/byte_area.hpp>
#include <chunkreplay/buffer/chunk.hpp>

namespace chunkreplay::detail {

struct ChunkStorage {
    // A heap chunk of length `length` with room for at least `capacity` bytes,
    // which the caller fills.
    [[nodiscard]] static Chunk allocate(std::uint64_t length, std::uint64_t capacity);

    // For a chunk just allocated: its bytes go to the end of the area, all the
    // room in front of them.
    static void putRoomInFront(Chunk& chunk) noexcept {
        ChunkHeader* header = chunk.header_;
        shiftStart(header, static_cast<std::uint32_t>(header->reach - header->length));
    }

    // The first byte of a chunk the caller may write (unique, or just
    // allocated), its gap closed.
    [[nodiscard]] static char* mutableData(Chunk& chunk) noexcept {
        closeGap(chunk.header_);
        return bytesOf(chunk.header_);
    }

    // Relative to the chunk's bytes: keeps the `length` bytes from `start` on,
    // where they are.
    static void trimTo(Chunk& chunk, std::uint64_t start, std::uint64_t length) noexcept {
        ChunkHeader* header = chunk.header_;
        dropGapOutside(header, start, length);
        trimOpenTo(header, start, length);
    }
    // trimTo when the chunk is unique; otherwise false, and nothing changed.
    static bool tryTrimTo(Chunk& chunk, std::uint64_t start, std::uint64_t length) noexcept {
        ChunkHeader* header = chunk.header_;
        if (!uniqueWithoutGap(*header)) [[unlikely]] {
            if (!chunk.isUnique()) {
                return false;
            }
            dropGapOutside(header, start, length);
        }
        trimOpenTo(header, start, length);
        return true;
    }

    // The chunk's header, read only: for code that asks which path an
    // operation will take on it (the benchmarks' edit classes). Reading it
    // changes nothing, where flatten() closes a gap.
    [[nodiscard]] static const ChunkHeader& layoutOf(const Chunk& chunk) noexcept { return *chunk.header_; }

    // areaHolds for the chunk's block, for assertInvariants.
    [[nodiscard]] static bool areaHolds(const Chunk& chunk) noexcept { return chunkreplay::areaHolds(*chunk.header_); }

    // When the chunk is unique and has room, appends (or puts in front) the
    // bytes of `piece` in place, as concatChunks would join them, and returns
    // true; otherwise changes nothing. A unique chunk is never empty, so these
    // need no test for the empty chunk that concatChunks hands back unjoined.
    // The byte is copied last: a char store may alias the header, which would
    // then be read again.
    static bool tryAppend(Chunk& chunk, Chunk& piece) noexcept {
        return tryAppendWith(chunk, piece.size(), [&piece] { return piece.flatten().data(); });
    }
    // The same for n bytes that bytesOf() gives as one run, called only once
    // they are to be copied: a caller that knows its piece has no gap (a
    // constant text) reads them without the test that piece.flatten() makes.
    template <typename BytesOf>
    static bool tryAppendWith(Chunk& chunk, std::uint64_t n, BytesOf bytesOf) noexcept;
    static bool tryPrepend(Chunk& chunk, Chunk& piece) noexcept {
        return tryPrependBytes(chunk, piece.flatten().data(), piece.size());
    }
    // tryPrepend of n > 0 bytes that lie in another chunk.
    static bool tryPrependBytes(Chunk& chunk, const char* from, std::uint64_t n) noexcept;
    // The same for spliceChunk: puts `text` (not empty) in at `offset`,
    // shifting whichever side of the cut is shorter and has room to move into.
    static bool trySplice(Chunk& chunk, std::size_t offset, Chunk& text) noexcept {
        return trySpliceWith(chunk, offset, text.size(), [&text] { return text.flatten().data(); });
    }
    template <typename BytesOf>
    static bool trySpliceWith(Chunk& chunk, std::size_t offset, std::size_t n, BytesOf bytesOf) noexcept;
    // The splice into the chunk's gap alone. gapHolds: the chunk is unique
    // and its gap holds n more bytes; since a gap never takes its chunk past
    // kGappedChunkLimit, a text of n bytes then joins the chunk. fillGapWith,
    // when gapHolds: puts the n bytes in at `offset`, moving the gap there
    // first.
    [[nodiscard]] static bool gapHolds(const Chunk& chunk, std::size_t n) noexcept {
        // Compared as the 32-bit field it is, which loses no bit: n passed
        // lengthOf.
        return chunk.isUnique() && chunk.header_->gap >= static_cast<std::uint32_t>(n);
    }
    template <typename BytesOf>
    static void fillGapWith(Chunk& chunk, std::size_t offset, std::size_t n, BytesOf bytesOf) noexcept;

private:
    // Before a trim to the `length` bytes from `start` on: a gap that they
    // all lie on one side of goes with the bytes dropped, nothing moved;
    // otherwise it is closed.
    static void dropGapOutside(ChunkHeader* header, std::uint64_t start, std::uint64_t length) noexcept {
        if (header->gap == 0) {
            return;
        }
        if (start >= header->gapAt) {
            // The run after the gap: counted from offset, byte i lies gap
            // bytes further on.
            shiftStart(header, header->gap);
        } else if (start + length > header->gapAt) {
            closeGapOf(header);
            return;
        }
        header->gap = 0;
        header->gapAt = 0;
    }
    // trimTo of a block without a gap.
    static void trimOpenTo(ChunkHeader* header, std::uint64_t start, std::uint64_t length) noexcept {
        shiftStart(header, static_cast<std::uint32_t>(start));
        header->length = length;
        assert(chunkreplay::areaHolds(*header));
    }
};

template <typename BytesOf>
inline bool ChunkStorage::tryAppendWith(Chunk& chunk, std::uint64_t n, BytesOf bytesOf) noexcept {
    ChunkHeader* header = chunk.header_;
    if (!uniqueWithoutGap(*header)) [[unlikely]] {
        if (!chunk.isUnique()) {
            return false;
        }
        // Closed first, so that the room behind is read without it; when the
        // append does not fit, the join that follows reads the bytes and
        // would close it all the same.
        closeGap(header);
    }
    if (!fitsBehind(*header, n)) {
        return false;
    }
    const char* from = bytesOf();
    char* to = detail::bytesOf(header) + header->length;
    header->length += n;
    assert(chunkreplay::areaHolds(*header));
    copyBytes(to, from, n);
    return true;
}

inline bool ChunkStorage::tryPrependBytes(Chunk& chunk, const char* from, std::uint64_t n) noexcept {
    ChunkHeader* header = chunk.header_;
    if (!uniqueWithoutGap(*header)) [[unlikely]] {
        if (!chunk.isUnique()) {
            return false;
        }
        closeGap(header);
    }
    if (roomInFront(*header) < n) {
        if (areaSize(*header) < header->length + n) {
            return false;
        }
        // All the room goes in front, where the next piece will want it.
        moveBytesTo(header, areaSize(*header) - header->length);
    }
    char* to = bytesOf(header) - n;
    shiftStart(header, -static_cast<std::uint32_t>(n));
    header->length += n;
    assert(chunkreplay::areaHolds(*header));
    copyBytes(to, from, n);
    return true;
}

template <typename BytesOf>
inline void ChunkStorage::fillGapWith(Chunk& chunk, std::size_t offset, std::size_t n, BytesOf bytesOf) noexcept {
    assert(n >= 1 && gapHolds(chunk, n));
    ChunkHeader* header = chunk.header_;
    // Typing on where the last text went fills the gap, nothing moves.
    // Typing elsewhere in the chunk moves the gap there first, as a gap
    // buffer would: only the bytes between its old and new place move.
    // Compared as the 32-bit fields they are: the offset lies inside the
    // chunk, and no chunk that the rules build reaches 2^31 bytes.
    if (static_cast<std::uint32_t>(offset) != header->gapAt) {
        moveGapOf(header, offset);
    }
    const auto count = static_cast<std::uint32_t>(n);
    const char* from = bytesOf();
    char* to = detail::bytesOf(header) + offset;
    header->gapAt += count;
    header->gap -= count;
    header->length += n;
    assert(chunkreplay::areaHolds(*header));
    copyBytes(to, from, n);
}

template <typename BytesOf>
inline bool ChunkStorage::trySpliceWith(Chunk& chunk, std::size_t offset, std::size_t n, BytesOf bytesOf) noexcept {
    assert(n >= 1);
    if (gapHolds(chunk, n)) [[likely]] {
        fillGapWith(chunk, offset, n, bytesOf);
        return true;
    }
    if (!chunk.isUnique()) {
        return false;
    }
    ChunkHeader* header = chunk.header_;
    closeGap(header);
    const std::size_t length = header->length;
    const bool prefixShorter = offset <= length - offset;
    char* bytes = detail::bytesOf(header);
    const bool prefixCanMove = roomInFront(*header) >= n;
    const bool suffixCanMove = roomBehind(*header) >= n;
    if (!prefixCanMove && !suffixCanMove) {
        return false;
    }
    // The side that moves goes past the room on its side; what the text does
    // not take stays open after it as a gap for the keystrokes that follow,
    // up to kGappedChunkLimit, the rest staying room.
    const std::size_t gapRoom = length + n < kGappedChunkLimit ? kGappedChunkLimit - (length + n) : 0;
    std::size_t spare = 0;
    if (prefixCanMove && (prefixShorter || !suffixCanMove)) {
        spare = std::min(roomInFront(*header) - n, gapRoom);
        std::memmove(bytes - n - spare, bytes, offset);
        shiftStart(header, -static_cast<std::uint32_t>(n + spare));
        bytes -= n + spare;
    } else {
        spare = std::min(roomBehind(*header) - n, gapRoom);
        std::memmove(bytes + offset + n + spare, bytes + offset, length - offset);
    }
    copyBytes(bytes + offset, bytesOf(), n);
    header->length += n;
    header->gapAt = static_cast<std::uint32_t>(offset + n);
    header->gap = static_cast<std::uint32_t>(spare);
    assert(chunkreplay::areaHolds(*header));
    return true;
}

}  // namespace chunkreplay::detail
