#pragma once
// GapBlock: one block of bytes with a gap in it, the storage of both gap
// buffers. The document is the bytes before the gap, [0, gapStart), then
// those after it, [gapEnd, capacity); the buffers move the gap's edges
// themselves, each in its own way, and the block grows when the gap is too
// small for a text.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace chunkreplay::bench {

struct GapBlock {
    GapBlock() = default;
    // A copy (a version kept in a history) holds the document's bytes and no
    // gap: it costs the document's length, and its first insertion grows it.
    GapBlock(const GapBlock& other) : capacity(other.size()), gapStart(capacity), gapEnd(capacity) {
        if (capacity != 0) {
            storage = std::make_unique_for_overwrite<char[]>(capacity);
            const std::string_view before = other.head();
            std::memcpy(storage.get(), before.data(), before.size());
            const std::string_view after = other.tail();
            if (!after.empty()) {
                std::memcpy(storage.get() + before.size(), after.data(), after.size());
            }
        }
    }
    GapBlock(GapBlock&& other) noexcept
        : storage(std::move(other.storage)),
          capacity(std::exchange(other.capacity, 0)),
          gapStart(std::exchange(other.gapStart, 0)),
          gapEnd(std::exchange(other.gapEnd, 0)) {}
    GapBlock& operator=(GapBlock other) noexcept {
        std::swap(storage, other.storage);
        std::swap(capacity, other.capacity);
        std::swap(gapStart, other.gapStart);
        std::swap(gapEnd, other.gapEnd);
        return *this;
    }
    ~GapBlock() = default;

    [[nodiscard]] std::size_t size() const noexcept { return capacity - (gapEnd - gapStart); }
    // The document's bytes before and after the gap.
    [[nodiscard]] std::string_view head() const noexcept { return {storage.get(), gapStart}; }
    [[nodiscard]] std::string_view tail() const noexcept { return {storage.get() + gapEnd, capacity - gapEnd}; }
    [[nodiscard]] std::string text() const {
        std::string bytes(head());
        bytes += tail();
        return bytes;
    }

    // A new block with a gap of at least `needed` bytes where the gap was:
    // at least twice the old one, so that growing costs the document's
    // length a few times in all.
    void grow(std::size_t needed) {
        const std::size_t length = size();
        const std::size_t grown = std::max({kInitialCapacity, 2 * capacity, length + needed});
        auto bytes = std::make_unique_for_overwrite<char[]>(grown);
        const std::size_t tailLength = capacity - gapEnd;
        if (gapStart != 0) {
            std::memcpy(bytes.get(), storage.get(), gapStart);
        }
        if (tailLength != 0) {
            std::memcpy(bytes.get() + grown - tailLength, storage.get() + gapEnd, tailLength);
        }
        storage = std::move(bytes);
        gapEnd = grown - tailLength;
        capacity = grown;
    }

    static constexpr std::size_t kInitialCapacity = 4096;

    std::unique_ptr<char[]> storage;
    std::size_t capacity = 0;
    std::size_t gapStart = 0;
    std::size_t gapEnd = 0;
};

}  // namespace chunkreplay::bench
