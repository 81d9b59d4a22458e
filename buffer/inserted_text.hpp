#pragma once
// The text that an insertion places, as the rule code reads it: its size(),
// its bytes() as one run, and chunk(), the handle for the routes that keep the
// text or copy it. HeldText is any chunk the caller holds; ConstantText is a
// constant one (the replay's pooled texts): its bytes are read without a test
// for a gap, and its handle is made only on the routes that need it, so the
// common ones carry nothing but the header's address.

#include <cstdint>

#include <chunkreplay/buffer/chunk.hpp>

namespace chunkreplay {

class HeldText {
public:
    explicit HeldText(const Chunk& chunk) noexcept : chunk_(chunk) {}

    [[nodiscard]] std::uint64_t size() const noexcept { return chunk_.size(); }
    [[nodiscard]] const char* bytes() const noexcept { return chunk_.data(); }
    [[nodiscard]] const Chunk& chunk() const noexcept { return chunk_; }

private:
    const Chunk& chunk_;
};

class ConstantText {
public:
    // `header` must be a constant chunk's (count 0), which never has a gap.
    explicit ConstantText(const ChunkHeader& header) noexcept : header_(&header) {}

    [[nodiscard]] std::uint64_t size() const noexcept { return header_->length; }
    [[nodiscard]] const char* bytes() const noexcept {
        return reinterpret_cast<const char*>(header_) + sizeof(ChunkHeader) + header_->offset;  // NOLINT
    }
    // A constant is never counted, so making and dropping this handle writes
    // nothing.
    [[nodiscard]] Chunk chunk() const noexcept { return Chunk::fromConstant(*header_); }

private:
    const ChunkHeader* header_;
};

}  // namespace chunkreplay
