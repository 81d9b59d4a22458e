#pragma once
// Chunk: an immutable byte string shared between buffer values, as a counted
// handle on its block (buffer/byte_area.hpp).
//
// The count is intrusive and not atomic, since the program is single-threaded.
// A constant block is never counted.
//
// A chunk's value, its bytes in their order, never changes while anything
// else can see it. Its block is written in two ways, and only these:
//  - ChunkStorage (buffer/detail/chunk_storage.hpp) reuses the block of a
//    chunk that its one holder hands over by move, whose old value is then
//    gone, so that its storage may become the new one;
//  - flatten() and flattenRun(), the reads that want the bytes as one run,
//    close the block's gap (buffer/byte_area.hpp) first, whoever else holds
//    the chunk: the bytes move within the block, the value stays. They are
//    the chunk's only reads that are not const; every const read (runs(),
//    size()), and every read of a constant, never writes.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include <chunkreplay/buffer/byte_area.hpp>
#include <chunkreplay/process/checked.hpp>

namespace chunkreplay {

namespace detail {
struct ChunkStorage;
struct ListStorage;
}  // namespace detail
class ChunkList;
class ConstantText;

// A chunk's bytes as they lie in its block: `second` is empty unless the
// block has a gap, which lies between the two.
struct ChunkRuns {
    std::string_view first;
    std::string_view second;
};

// Cost: copyOf copies its n bytes, O(n); every other operation is O(1): a
// copy counts one reference (none for a constant), the last release frees one
// block, and flatten() moves only the shorter side of a gap, less than half of
// kGappedChunkLimit bytes.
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
    // The bytes where they lie, read without writing: all of them in `first`
    // when the block has no gap, else the run before it and the run after it.
    [[nodiscard]] ChunkRuns runs() const noexcept {
        const char* bytes = detail::bytesOf(header_);
        const auto length = static_cast<std::size_t>(header_->length);
        if (header_->gap == 0) {
            return {{bytes, length}, {}};
        }
        return {{bytes, header_->gapAt}, {bytes + header_->gapAt + header_->gap, length - header_->gapAt}};
    }
    // The bytes as one run, the gap closed first: the bytes move within the
    // block, which every holder of the chunk sees, and the value stays. The
    // one read that writes, and so not const.
    [[nodiscard]] std::string_view flatten() noexcept {
        detail::closeGap(header_);
        return {detail::bytesOf(header_), static_cast<std::size_t>(header_->length)};
    }
    // The `count` bytes from `start` on as one run: read where they lie when
    // they are all on one side of a gap, which then stays; else as flatten(),
    // which closes it.
    [[nodiscard]] const char* flattenRun(std::size_t start, std::size_t count) noexcept {
        return detail::runAt(header_, start, count);
    }

    // The same stored object, not merely equal bytes.
    [[nodiscard]] bool sameAs(const Chunk& other) const noexcept { return header_ == other.header_; }
    [[nodiscard]] bool isConstant() const noexcept { return header_->refs == 0; }
    // The one test of whether the storage may be reused: nothing but this
    // handle refers to it. Such a chunk is never empty, since every operation
    // that leaves zero bytes gives the shared empty chunk instead.
    [[nodiscard]] bool isUnique() const noexcept { return header_->refs == 1; }

private:
    friend struct detail::ChunkStorage;
    friend class ChunkList;             // its empty list holds a null handle
    friend struct detail::ListStorage;  // moves handles between lists uncounted
    friend class ConstantText;          // reads a constant by its header

    explicit Chunk(ChunkHeader* header) noexcept : header_(header) {}

    static ChunkHeader* constantHeader(const ChunkHeader& header) noexcept {
        // Safe: a count of 0 means no operation ever writes through this.
        return const_cast<ChunkHeader*>(&header);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    }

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

// |c|: the length of a chunk as a signed 32-bit value (Fail with
// "Sequence.length" when it does not fit).
[[nodiscard]] inline std::int32_t lengthOf(const Chunk& chunk) { return lengthOf(chunk.size()); }

}  // namespace chunkreplay
