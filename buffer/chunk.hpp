#pragma once
// Chunk: an immutable byte string shared between buffer values.
//
// A chunk is one block: a header (count, size of the byte area, length, and
// where the bytes start in that area) followed by the byte area. The count is
// intrusive and not atomic, since the program is single-threaded. A count of 0
// marks a constant chunk (the trace's pooled texts, the shared empty chunk): it
// may sit in read-only data and is never counted, written or freed.
//
// Chunks are never changed while anything else can see them. The only writes
// are to a chunk that its one holder hands over by move (a count of one): the
// old value is gone, so its storage may become the new one. The bytes may
// start anywhere in the area, so that both ends can grow and shrink in place:
// an append uses the room behind the bytes, a piece put in front the room
// before them, and a prefix or suffix slice just moves an end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace chunkreplay {

struct ChunkHeader {
    std::uint32_t refs;      // 0: constant
    std::uint32_t capacity;  // size of the byte area after the header
    std::uint64_t length;
    std::uint32_t offset = 0;  // where the bytes start in the area
    // A chunk that text is being typed into keeps a gap of unused bytes after
    // the last text put in, at byte gapAt; reading the bytes closes it first.
    std::uint32_t gapAt = 0;
    std::uint32_t gap = 0;
};

// A chunk laid out as constant data; generated units define their pooled texts
// as these. `bytes` holds one more byte than the text for the literal's NUL.
template <std::size_t N>
struct ConstantChunk {
    ChunkHeader header;
    char bytes[N + 1];
};

inline constexpr ConstantChunk<0> kEmptyChunkStorage{{0, 0, 0}, ""};

class Chunk {
public:
    // The shared empty chunk.
    Chunk() noexcept : header_(constantHeader(kEmptyChunkStorage.header)) {}

    // Wraps a constant chunk (its count must be 0); nothing is copied.
    template <std::size_t N>
    explicit Chunk(const ConstantChunk<N>& constant) noexcept : header_(constantHeader(constant.header)) {}
    static Chunk fromConstant(const ChunkHeader& header) noexcept { return Chunk(constantHeader(header)); }

    // A new chunk holding a copy of `bytes`.
    [[nodiscard]] static Chunk copyOf(std::string_view bytes);

    // A moved-from chunk holds no storage at all (so that the compiler can drop
    // its destructor); it may only be destroyed or assigned to.
    Chunk(const Chunk& other) noexcept : header_(other.header_) { retain(); }
    Chunk(Chunk&& other) noexcept : header_(std::exchange(other.header_, nullptr)) {}
    Chunk& operator=(const Chunk& other) noexcept {
        Chunk copy(other);
        swap(copy);
        return *this;
    }
    Chunk& operator=(Chunk&& other) noexcept {
        if (this != &other) {
            release();
            header_ = std::exchange(other.header_, nullptr);
        }
        return *this;
    }
    ~Chunk() { release(); }

    void swap(Chunk& other) noexcept { std::swap(header_, other.header_); }

    [[nodiscard]] std::uint64_t size() const noexcept { return header_->length; }
    [[nodiscard]] bool empty() const noexcept { return header_->length == 0; }
    [[nodiscard]] const char* data() const noexcept {
        closeGap();
        return bytesOf(header_);
    }
    [[nodiscard]] std::string_view view() const noexcept {
        return {data(), static_cast<std::size_t>(header_->length)};
    }

    // The same stored object, not merely equal bytes.
    [[nodiscard]] bool sameAs(const Chunk& other) const noexcept { return header_ == other.header_; }
    [[nodiscard]] bool isConstant() const noexcept { return header_->refs == 0; }
    // Nothing but this handle refers to the storage, so it may be reused.
    [[nodiscard]] bool isUnique() const noexcept { return header_->refs == 1; }

    // --- storage reuse; only for the chunk and list operations ----------
    // A heap chunk with room for `capacity` bytes and length `length`.
    [[nodiscard]] static Chunk allocate(std::uint64_t length, std::uint64_t capacity);
    [[nodiscard]] char* mutableData() noexcept {
        closeGap();
        return bytesOf(header_);
    }
    // Room before and behind the bytes.
    [[nodiscard]] std::uint64_t roomInFront() const noexcept { return header_->offset; }
    [[nodiscard]] std::uint64_t roomBehind() const noexcept {
        return header_->capacity - header_->offset - header_->length - header_->gap;
    }
    [[nodiscard]] std::uint64_t area() const noexcept { return header_->capacity; }
    // Keeps the `length` bytes from `start` on, where they are.
    void keep(std::uint64_t start, std::uint64_t length) noexcept {
        closeGap();
        header_->offset += static_cast<std::uint32_t>(start);
        header_->length = length;
    }
    // Makes the bytes start `start` bytes into the area and be `length` long;
    // the caller fills them.
    void place(std::uint64_t start, std::uint64_t length) noexcept {
        header_->offset = static_cast<std::uint32_t>(start);
        header_->length = length;
    }

    // When nothing else sees this non-empty chunk and it has room, appends
    // (or puts in front) the bytes of `piece` in place, as concatChunks would
    // join them, and returns true; otherwise changes nothing.
    bool tryAppend(const Chunk& piece) noexcept;
    bool tryPrepend(const Chunk& piece) noexcept { return tryPrependBytes(piece.data(), piece.size()); }
    // tryPrepend of n > 0 bytes that lie in another chunk.
    bool tryPrependBytes(const char* from, std::uint64_t n) noexcept;
    // The same for spliceChunk: puts `text` in at `offset`, shifting whichever
    // side of the cut is shorter and has room to move into.
    bool trySplice(std::size_t offset, const Chunk& text) noexcept;

private:
    explicit Chunk(ChunkHeader* header) noexcept : header_(header) {}

    static ChunkHeader* constantHeader(const ChunkHeader& header) noexcept {
        // Safe: a count of 0 means no operation ever writes through this.
        return const_cast<ChunkHeader*>(&header);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    }
    static char* bytesOf(ChunkHeader* header) noexcept {
        return reinterpret_cast<char*>(header) + sizeof(ChunkHeader) + header->offset;  // NOLINT
    }
    // The bytes stay the same, so this is no change of the value.
    void closeGap() const noexcept {
        if (header_->gap != 0) [[unlikely]] {
            closeGapOf(header_);
        }
    }
    static void closeGapOf(ChunkHeader* header) noexcept;

    void retain() const noexcept {
        if (header_->refs != 0) {
            ++header_->refs;
        }
    }
    void release() noexcept {
        if (header_ != nullptr && header_->refs != 0 && --header_->refs == 0) {
            destroy(header_);
        }
    }
    static void destroy(ChunkHeader* header) noexcept;

    ChunkHeader* header_;
};

// A Chunk handle on a constant chunk for as long as this object lives, to pass
// as a `const Chunk&`. A constant is never counted, so there is nothing to
// release at the end, and this handle skips even the test.
class ConstantChunkRef {
public:
    explicit ConstantChunkRef(const ChunkHeader& header) noexcept : chunk_(Chunk::fromConstant(header)) {}
    ConstantChunkRef(const ConstantChunkRef&) = delete;
    ConstantChunkRef& operator=(const ConstantChunkRef&) = delete;
    ~ConstantChunkRef() {}  // NOLINT(modernize-use-equals-default): chunk_ is deliberately not destroyed

    [[nodiscard]] const Chunk& chunk() const noexcept { return chunk_; }

private:
    union {
        Chunk chunk_;
    };
};

namespace detail {
[[noreturn]] void throwSize();
[[noreturn]] void throwSubscript();
// The rarer halves of the joins and of sliceChunk: bytes shifted inside a
// reused chunk, or a new chunk.
// Moves the bytes to start `start` bytes into the area (closing a gap first).
void moveBytesTo(Chunk& chunk, std::uint64_t start) noexcept;
[[nodiscard]] Chunk joinSlow(Chunk first, Chunk second, std::uint64_t total);
[[nodiscard]] Chunk sliceCopy(const Chunk& chunk, std::size_t offset, std::size_t count);

// Typing copies one byte at a time; a store beats a call into memcpy.
inline void copyBytes(char* to, const char* from, std::size_t count) noexcept {
    if (count == 1) {
        *to = *from;
    } else {
        std::memcpy(to, from, count);
    }
}
}  // namespace detail

// A unique chunk is never empty: every operation that leaves zero bytes
// gives the shared empty chunk instead. So these need no test for the empty
// chunk that concatChunks hands back unjoined. The byte is copied last: a
// char store may alias the header, which would then be read again.
inline bool Chunk::tryAppend(const Chunk& piece) noexcept {
    const std::uint64_t n = piece.size();
    if (!isUnique()) {
        return false;
    }
    // Closed first, so that the room behind is read without it; when the
    // append does not fit, the join that follows reads the bytes and would
    // close it all the same.
    closeGap();
    if (header_->capacity - header_->offset - header_->length < n) {
        return false;
    }
    const char* from = piece.data();
    char* to = bytesOf(header_) + header_->length;
    header_->length += n;
    detail::copyBytes(to, from, n);
    return true;
}

inline bool Chunk::tryPrependBytes(const char* from, std::uint64_t n) noexcept {
    if (!isUnique()) {
        return false;
    }
    if (roomInFront() < n) {
        if (area() < size() + n) {
            return false;
        }
        // All the room goes in front, where the next piece will want it.
        detail::moveBytesTo(*this, area() - size());
    }
    char* to = mutableData() - n;
    header_->offset -= static_cast<std::uint32_t>(n);
    header_->length += n;
    detail::copyBytes(to, from, n);
    return true;
}

inline bool Chunk::trySplice(std::size_t offset, const Chunk& text) noexcept {
    if (!isUnique()) {
        return false;
    }
    const std::size_t n = text.size();
    if (header_->gap != 0) {
        // Typing on where the last text went: it fills the gap, nothing moves.
        if (offset == header_->gapAt && header_->gap >= n) {
            const char* from = text.data();
            char* to = bytesOf(header_) + offset;
            header_->gapAt += static_cast<std::uint32_t>(n);
            header_->gap -= static_cast<std::uint32_t>(n);
            header_->length += n;
            detail::copyBytes(to, from, n);
            return true;
        }
        closeGap();
    }
    const std::size_t length = size();
    const bool prefixShorter = offset <= length - offset;
    if (prefixShorter && roomInFront() < n && roomBehind() >= 2 * n) {
        // Typing near the start of a chunk that has room only behind: centre
        // the bytes once, so that the keystrokes that follow move the short
        // prefix instead of the long suffix.
        detail::moveBytesTo(*this, (area() - size()) / 2);
    }
    char* bytes = bytesOf(header_);
    const bool prefixCanMove = roomInFront() >= n;
    const bool suffixCanMove = roomBehind() >= n;
    if (!prefixCanMove && !suffixCanMove) {
        return false;
    }
    // The side that moves goes past all the room on its side; what the text
    // does not take stays open after it as a gap for the keystrokes that
    // follow.
    std::size_t spare = 0;
    if (prefixCanMove && (prefixShorter || !suffixCanMove)) {
        spare = roomInFront() - n;
        std::memmove(bytes - n - spare, bytes, offset);
        header_->offset -= static_cast<std::uint32_t>(n + spare);
        bytes -= n + spare;
    } else {
        spare = roomBehind() - n;
        std::memmove(bytes + offset + n + spare, bytes + offset, length - offset);
    }
    detail::copyBytes(bytes + offset, text.data(), n);
    header_->length += n;
    header_->gapAt = static_cast<std::uint32_t>(offset + n);
    header_->gap = static_cast<std::uint32_t>(spare);
    return true;
}

// The bytes of first followed by those of second. Either one itself when the
// other is empty; Size when both are non-empty and too long together.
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
        detail::throwSize();
    }
    if (first.tryAppend(second)) {
        return first;
    }
    if (second.tryPrepend(first)) {
        return second;
    }
    return detail::joinSlow(std::move(first), std::move(second), total);
}

// concatChunks(sliceChunk(source, offset, count), second) for a checked,
// non-empty slice whose join with `second` the caller has found to be at most
// kMergeLimit long (so Size cannot arise), built in one step: `second`
// extended in front in place when it can be, else one new chunk.
[[nodiscard]] Chunk concatSliceChunks(const Chunk& source, std::size_t offset, std::size_t count, Chunk second);

// concatChunks(concatChunks(prefix, text), suffix) for the cut of `chunk` at
// `offset`, built in one step; the caller has checked the cut and that the
// result is at most kMergeLimit long.
[[nodiscard]] Chunk spliceChunk(Chunk chunk, std::size_t offset, const Chunk& text);

// Subscript unless [offset, offset + count) lies inside the chunk; the values
// are widened and compared unsigned, so negative ones fail too.
inline void checkSlice(const Chunk& chunk, std::int32_t offset, std::int32_t count) {
    const auto start = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
    const auto length = static_cast<std::uint64_t>(static_cast<std::int64_t>(count));
    if (start > chunk.size()) [[unlikely]] {
        detail::throwSubscript();
    }
    if (length > chunk.size() - start) [[unlikely]] {
        detail::throwSubscript();
    }
}

// The first test of checkSlice alone, for a slice whose count is the rest of
// the chunk from `offset` on and so cannot fail the second.
inline void checkSliceStart(const Chunk& chunk, std::int32_t offset) {
    if (static_cast<std::uint64_t>(static_cast<std::int64_t>(offset)) > chunk.size()) [[unlikely]] {
        detail::throwSubscript();
    }
}

// The `count` bytes from `offset` on: the chunk itself when that is all of it,
// the shared empty chunk when count is 0, else a new chunk (or, when nothing
// else sees the chunk, its own storage with its ends moved).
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
        chunk.keep(start, length);
        return chunk;
    }
    return detail::sliceCopy(chunk, start, length);
}

}  // namespace chunkreplay
