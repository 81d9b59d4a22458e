#pragma once
// The block behind a chunk: a header, then the byte area.
//
// The chunk's `length` bytes start `offset` bytes into the area, so that both
// ends can grow and shrink in place: the room in front of the bytes is
// `offset`, and the area reaches `reach` bytes on from there. With
// a gap (gap > 0) the bytes are split in two runs: the first `gapAt` bytes,
// then `gap` unused bytes, then the rest (without a gap, gapAt means nothing).
// Always length + gap <= reach, and with a gap gapAt <= length and
// length + gap <= kGappedChunkLimit.
// A gap is left only in a heap chunk that text is typed into, so that the
// next keystroke at the same place fills it instead of moving bytes. A read
// of bytes on both sides of the gap as one run closes it first, which is the
// one write that a read makes (buffer/chunk.hpp says which reads); a run
// wholly on one side is read where it lies.
//
// A count of 0 marks a constant block (the trace's pooled texts, the shared
// empty chunk): it may sit in read-only data, never has a gap, and is never
// counted, written or freed.

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace chunkreplay {

struct ChunkHeader {
    std::uint32_t refs;  // 0: constant
    // Beside the count, so that "unique and without a gap", the test of every
    // write in place, is one comparison (uniqueWithoutGap).
    std::uint32_t gap = 0;
    std::uint64_t length;
    // The area's size less `offset`, so that "the bytes and n more fit" is one
    // comparison of length + n, the sum that the join test has just made.
    std::uint32_t reach;
    std::uint32_t offset = 0;  // where the bytes start in the area
    std::uint32_t gapAt = 0;   // where the gap starts, counted from offset
};

// The header of a constant chunk of `length` bytes that start `offset` bytes
// after the header (a generated unit keeps every header in one array and
// every text in another); every constant chunk is made with it, so that a new
// header field cannot be left out. A constant has no room to grow into, and
// its length may be claimed without the bytes being there (only the length is
// ever read then).
[[nodiscard]] constexpr ChunkHeader constantChunkHeader(std::uint64_t length, std::uint32_t offset = 0) noexcept {
    return ChunkHeader{.refs = 0, .gap = 0, .length = length, .reach = 0, .offset = offset, .gapAt = 0};
}

// Constant chunks laid out together, as a generated unit and a recording's
// texts keep them: `headers` headers in one array, then the bytes of their
// texts in one char array, in header order, and one NUL behind the last
// (a literal's). A header's offset reaches over the headers after it to its
// own bytes. A text in a block of its own is a pool of one header.
struct ConstantPoolLayout {
    std::uint64_t headers = 0;
    std::uint64_t textBytes = 0;  // of all the texts

    // Where header `index` lies from the pool's start.
    [[nodiscard]] static constexpr std::uint64_t headerAt(std::uint64_t index) noexcept {
        return index * sizeof(ChunkHeader);
    }
    // Where the bytes array starts.
    [[nodiscard]] constexpr std::uint64_t bytesAt() const noexcept { return headerAt(headers); }
    // The offset of header `index`, whose bytes start `start` bytes into the
    // bytes array.
    [[nodiscard]] constexpr std::uint64_t offsetOf(std::uint64_t index, std::uint64_t start) const noexcept {
        return bytesAt() - headerAt(index + 1) + start;
    }
    // The pool's size, padded so that a header may follow it.
    [[nodiscard]] constexpr std::uint64_t size() const noexcept {
        const std::uint64_t unpadded = bytesAt() + textBytes + 1;
        return (unpadded + alignof(ChunkHeader) - 1) / alignof(ChunkHeader) * alignof(ChunkHeader);
    }
};

// The bytes of a constant chunk, read where they lie: a constant never has a
// gap, so this read writes nothing.
[[nodiscard]] inline const char* constantBytesOf(const ChunkHeader& header) noexcept {
    return reinterpret_cast<const char*>(&header) + sizeof(ChunkHeader) + header.offset;  // NOLINT
}

// A constant chunk as one object, a pool of one header laid out by the
// compiler: the shared empty chunk's and the tests'. `bytes` holds one more
// byte than the text for the literal's NUL.
template <std::size_t N>
struct ConstantChunk {
    ChunkHeader header;
    char bytes[N + 1];
};

inline constexpr ConstantChunk<0> kEmptyChunkStorage{constantChunkHeader(0), ""};

// A chunk with a gap holds at most this many bytes and gap together: the
// buffer's join limit (buffer/merge_limit.hpp asserts that the two agree), so
// that a gap which holds a text means that the text joins its chunk.
inline constexpr std::uint64_t kGappedChunkLimit = 1024;

// The invariant above for one block. A heap block is never empty: every
// operation that leaves zero bytes gives the shared empty chunk instead.
[[nodiscard]] constexpr bool areaHolds(const ChunkHeader& header) noexcept {
    if (header.refs == 0) {
        return header.gap == 0 && header.gapAt == 0;
    }
    return header.length > 0 &&
           (header.gap == 0 || (header.gapAt <= header.length && header.length + header.gap <= kGappedChunkLimit)) &&
           header.length + header.gap <= header.reach;
}

// The area itself, for the code that owns a block (see ChunkStorage).
namespace detail {

[[nodiscard]] inline char* bytesOf(ChunkHeader* header) noexcept {
    return reinterpret_cast<char*>(header) + sizeof(ChunkHeader) + header->offset;  // NOLINT
}

void closeGapOf(ChunkHeader* header) noexcept;
// The gap, which must be open, moves to start `at` bytes into the chunk's
// bytes: the bytes between its old place and the new one cross it. Cold: most
// keystrokes land where the gap is, and a loop that inlines the fill of the
// gap then keeps its registers for the fill rather than for this call.
[[gnu::cold]] void moveGapOf(ChunkHeader* header, std::uint64_t at) noexcept;

// The bytes become one run: the one write of a read (buffer/chunk.hpp).
inline void closeGap(ChunkHeader* header) noexcept {
    if (header->gap != 0) [[unlikely]] {
        closeGapOf(header);
    }
}

// The bytes from `start` to start + count as one run. May close the gap: only
// when it lies among them.
[[nodiscard]] inline const char* runAt(ChunkHeader* header, std::uint64_t start, std::uint64_t count) noexcept {
    if (header->gap != 0) [[unlikely]] {
        if (start >= header->gapAt) {
            return bytesOf(header) + header->gap + start;
        }
        if (start + count > header->gapAt) {
            closeGapOf(header);
        }
    }
    return bytesOf(header) + start;
}

// refs == 1 and gap == 0, read as the one word the two fields make.
struct CountAndGap {
    std::uint32_t refs;
    std::uint32_t gap;
};
static_assert(offsetof(ChunkHeader, refs) == offsetof(CountAndGap, refs) &&
              offsetof(ChunkHeader, gap) == offsetof(CountAndGap, gap));
inline constexpr std::uint64_t kUniqueWithoutGap = std::bit_cast<std::uint64_t>(CountAndGap{1, 0});

[[nodiscard]] inline bool uniqueWithoutGap(const ChunkHeader& header) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, &header, sizeof word);
    return word == kUniqueWithoutGap;
}

[[nodiscard]] inline std::uint64_t roomInFront(const ChunkHeader& header) noexcept { return header.offset; }
[[nodiscard]] inline std::uint64_t roomBehind(const ChunkHeader& header) noexcept {
    return header.reach - header.length - header.gap;
}
// Whether the bytes and n more fit, for a block without a gap: the one
// comparison that `reach` is kept for.
[[nodiscard]] inline bool fitsBehind(const ChunkHeader& header, std::uint64_t n) noexcept {
    return header.length + n <= header.reach;
}
[[nodiscard]] inline std::uint64_t areaSize(const ChunkHeader& header) noexcept {
    return std::uint64_t{header.offset} + header.reach;
}
// The bytes start `by` bytes later in the area (by may be negative, as an
// unsigned wrap), the area's end staying where it is.
inline void shiftStart(ChunkHeader* header, std::uint32_t by) noexcept {
    header->offset += by;
    header->reach -= by;
}

// Moves the bytes (closing a gap first) to start `areaOffset` bytes into the
// area.
void moveBytesTo(ChunkHeader* header, std::uint64_t areaOffset) noexcept;

// Typing copies one byte at a time; a store beats a call into memcpy.
inline void copyBytes(char* to, const char* from, std::size_t count) noexcept {
    if (count == 1) {
        *to = *from;
    } else {
        std::memcpy(to, from, count);
    }
}

}  // namespace detail

}  // namespace chunkreplay
