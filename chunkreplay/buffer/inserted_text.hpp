#pragma once
// The text that an insertion places, as the rule code reads it: its size(),
// its flatBytes() as one run, and chunk(), the handle for the routes that keep
// the text or copy it. HeldText is any chunk the caller holds; ConstantText is a
// constant one (the replay's pooled texts): its bytes are read without a test
// for a gap, and its handle is made only on the routes that need it, so the
// common ones carry nothing but the header's address.
//
// Either is made before the edit touches the buffer, since the text may be a
// chunk that the buffer itself holds, passed by the buffer's own handle (as
// in v.push_back(v[0])): the in-place operations move that handle, free its
// cell or reuse the chunk's storage while they work. HeldText takes a count
// of its own, which keeps the chunk alive and, being shared, its storage from
// reuse; a constant is never freed or written, and ConstantText does not read
// the handle again.
//
// Cost: O(1) for both, HeldText's flatBytes() closing a gap as
// Chunk::flatten() does; for that it is not const, nor its chunk(), the
// handle that the rules may read as one run.

#include <cassert>
#include <cstdint>

#include <chunkreplay/buffer/chunk.hpp>

namespace chunkreplay {

class HeldText {
public:
    explicit HeldText(const Chunk& chunk) noexcept : chunk_(chunk) {}

    [[nodiscard]] std::uint64_t size() const noexcept { return chunk_.size(); }
    // Closes the gap, as Chunk::flatten().
    [[nodiscard]] const char* flatBytes() noexcept { return chunk_.flatten().data(); }
    [[nodiscard]] Chunk& chunk() noexcept { return chunk_; }
    [[nodiscard]] const Chunk& chunk() const noexcept { return chunk_; }

private:
    Chunk chunk_;
};

class ConstantText {
public:
    // `header` must be a constant chunk's (count 0), which never has a gap.
    explicit ConstantText(const ChunkHeader& header) noexcept : header_(&header) {}
    // The same for a chunk that isConstant().
    explicit ConstantText(const Chunk& constant) noexcept : header_(constant.header_) { assert(constant.isConstant()); }

    [[nodiscard]] std::uint64_t size() const noexcept { return header_->length; }
    // Read where they lie: a constant has no gap.
    [[nodiscard]] const char* flatBytes() const noexcept { return constantBytesOf(*header_); }
    // A constant is never counted, so making and dropping this handle writes
    // nothing.
    [[nodiscard]] Chunk chunk() const noexcept { return Chunk::fromConstant(*header_); }

private:
    const ChunkHeader* header_;
};

// The text's handle as one that the route may flatten: a held text's own, or
// the handle made for a constant, which lives until the route returns.
[[nodiscard]] inline Chunk& routeHandle(Chunk& held) noexcept { return held; }
[[nodiscard]] inline Chunk& routeHandle(Chunk&& made) noexcept { return made; }

}  // namespace chunkreplay
