#pragma once
// GapBuffer: the mutable baseline the persistent buffer is measured against.
// One contiguous block with a gap at the last edit; the gap moves by memmove
// and the block doubles when the gap is too small. It keeps no history, so it
// is the practical floor for replaying a trace. Like every baseline it takes
// ranges inside the document: document_edit.hpp clips the edits for all.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace chunkreplay::bench {

class GapBuffer {
public:
    GapBuffer() = default;
    // A copy (a version kept in a history) holds the document's bytes and no
    // gap: it costs the document's length, and its first insertion grows it.
    GapBuffer(const GapBuffer& other) : capacity_(other.size()), gapStart_(capacity_), gapEnd_(capacity_) {
        if (capacity_ != 0) {
            storage_ = std::make_unique_for_overwrite<char[]>(capacity_);
            const std::string_view head = other.head();
            std::memcpy(storage_.get(), head.data(), head.size());
            const std::string_view tail = other.tail();
            if (!tail.empty()) {
                std::memcpy(storage_.get() + head.size(), tail.data(), tail.size());
            }
        }
    }
    GapBuffer(GapBuffer&& other) noexcept
        : storage_(std::move(other.storage_)),
          capacity_(std::exchange(other.capacity_, 0)),
          gapStart_(std::exchange(other.gapStart_, 0)),
          gapEnd_(std::exchange(other.gapEnd_, 0)) {}
    GapBuffer& operator=(GapBuffer other) noexcept {
        std::swap(storage_, other.storage_);
        std::swap(capacity_, other.capacity_);
        std::swap(gapStart_, other.gapStart_);
        std::swap(gapEnd_, other.gapEnd_);
        return *this;
    }
    ~GapBuffer() = default;

    [[nodiscard]] std::size_t size() const noexcept { return capacity_ - gapLength(); }

    // Removes the `count` bytes from `position`; position + count <= size().
    void erase(std::size_t position, std::size_t count) noexcept {
        if (position + count == gapStart_) {
            // A backspace: the bytes just before the gap join it, nothing moves.
            gapStart_ = position;
            return;
        }
        moveGap(position);
        gapEnd_ += count;
    }

    // Inserts `text` at `position` <= size().
    void insert(std::size_t position, std::string_view text) {
        if (gapLength() < text.size()) {
            grow(text.size());
        }
        moveGap(position);
        if (text.size() == 1) {
            // Typing: one store rather than a call into memcpy.
            storage_[gapStart_] = text.front();
        } else {
            std::memcpy(storage_.get() + gapStart_, text.data(), text.size());
        }
        gapStart_ += text.size();
    }

    // The document's bytes before and after the gap.
    [[nodiscard]] std::string_view head() const noexcept { return {storage_.get(), gapStart_}; }
    [[nodiscard]] std::string_view tail() const noexcept { return {storage_.get() + gapEnd_, capacity_ - gapEnd_}; }
    [[nodiscard]] std::string text() const {
        std::string bytes(head());
        bytes += tail();
        return bytes;
    }

private:
    static constexpr std::size_t kInitialCapacity = 4096;

    [[nodiscard]] std::size_t gapLength() const noexcept { return gapEnd_ - gapStart_; }

    void moveGap(std::size_t position) noexcept {
        char* bytes = storage_.get();
        if (position < gapStart_) {
            const std::size_t moved = gapStart_ - position;
            std::memmove(bytes + gapEnd_ - moved, bytes + position, moved);
            gapStart_ -= moved;
            gapEnd_ -= moved;
        } else if (position > gapStart_) {
            const std::size_t moved = position - gapStart_;
            std::memmove(bytes + gapStart_, bytes + gapEnd_, moved);
            gapStart_ += moved;
            gapEnd_ += moved;
        }
    }

    void grow(std::size_t needed) {
        const std::size_t length = size();
        const std::size_t capacity = std::max({kInitialCapacity, 2 * capacity_, length + needed});
        auto storage = std::make_unique_for_overwrite<char[]>(capacity);
        const std::size_t tailLength = capacity_ - gapEnd_;
        if (gapStart_ != 0) {
            std::memcpy(storage.get(), storage_.get(), gapStart_);
        }
        if (tailLength != 0) {
            std::memcpy(storage.get() + capacity - tailLength, storage_.get() + gapEnd_, tailLength);
        }
        storage_ = std::move(storage);
        gapEnd_ = capacity - tailLength;
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> storage_;
    std::size_t capacity_ = 0;
    std::size_t gapStart_ = 0;
    std::size_t gapEnd_ = 0;
};

}  // namespace chunkreplay::bench
