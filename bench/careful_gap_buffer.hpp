#pragma once
// CarefulGapBuffer: the sharper floor. The same one block with a gap as
// GapBuffer, replayed the way a careful hand would write it: over a whole
// trace the gap's edges live in locals (a byte stored into the block may
// alias a member, so members would be reloaded after every keystroke), a
// one-byte text is one store, a backspace that ends at the gap only moves the
// gap's start, a forward delete at the gap only moves its end, and memmove runs
// only for a real move of the gap. It keeps no history.
//
// Every edit is clipped as the zipper clips it: the deletion removes only the
// part of [position, position + count) inside the document, and the text goes
// in at the position clipped to the document that is left.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace chunkreplay::bench {

class CarefulGapBuffer {
public:
    [[nodiscard]] std::size_t size() const noexcept { return capacity_ - (gapEnd_ - gapStart_); }

    void erase(std::size_t position, std::size_t count) noexcept {
        Edges edges = edges_();
        eraseAt(edges, position, count);
        keep(edges);
    }

    void insert(std::size_t position, std::string_view text) {
        Edges edges = edges_();
        insertAt(edges, std::min(position, edges.size()), text);
        keep(edges);
    }

    // Applies every edit of `edits` (records with position, deleteCount and
    // insertText()) with the gap's edges held in locals throughout.
    template <class Edits>
    void replay(const Edits& edits) {
        Edges edges = edges_();
        for (const auto& edit : edits) {
            const std::int64_t position = edit.position;
            const std::int32_t deleteCount = edit.deleteCount;
            const auto text = edit.insertText();
            const std::int64_t length = static_cast<std::int64_t>(edges.size());
            const auto start = static_cast<std::size_t>(std::clamp<std::int64_t>(position, 0, length));
            if (deleteCount >= 1) {
                const auto end = static_cast<std::size_t>(std::clamp<std::int64_t>(position + deleteCount, 0, length));
                if (end > start) {
                    eraseAt(edges, start, end - start);
                }
            }
            // What the deletion left still reaches start, so no second clip.
            if (!text.empty()) {
                insertAt(edges, start, text.view());
            }
        }
        keep(edges);
    }

    [[nodiscard]] std::string_view head() const noexcept { return {storage_.get(), gapStart_}; }
    [[nodiscard]] std::string_view tail() const noexcept { return {storage_.get() + gapEnd_, capacity_ - gapEnd_}; }
    [[nodiscard]] std::string text() const {
        std::string bytes(head());
        bytes += tail();
        return bytes;
    }

private:
    static constexpr std::size_t kInitialCapacity = 4096;

    struct Edges {
        char* bytes;
        std::size_t capacity;
        std::size_t gapStart;
        std::size_t gapEnd;

        [[nodiscard]] std::size_t size() const noexcept { return capacity - (gapEnd - gapStart); }
    };

    [[nodiscard]] Edges edges_() const noexcept { return {storage_.get(), capacity_, gapStart_, gapEnd_}; }
    void keep(const Edges& edges) noexcept {
        capacity_ = edges.capacity;
        gapStart_ = edges.gapStart;
        gapEnd_ = edges.gapEnd;
    }

    static void moveGap(Edges& edges, std::size_t position) noexcept {
        if (position < edges.gapStart) {
            const std::size_t moved = edges.gapStart - position;
            std::memmove(edges.bytes + edges.gapEnd - moved, edges.bytes + position, moved);
            edges.gapStart -= moved;
            edges.gapEnd -= moved;
        } else if (position > edges.gapStart) {
            const std::size_t moved = position - edges.gapStart;
            std::memmove(edges.bytes + edges.gapStart, edges.bytes + edges.gapEnd, moved);
            edges.gapStart += moved;
            edges.gapEnd += moved;
        }
    }

    // [position, position + count) clipped to the document.
    static void eraseAt(Edges& edges, std::size_t position, std::size_t count) noexcept {
        const std::size_t length = edges.size();
        position = std::min(position, length);
        count = std::min(count, length - position);
        const std::size_t end = position + count;
        if (end == edges.gapStart) {
            // A backspace: the bytes before the gap join it.
            edges.gapStart = position;
        } else if (position == edges.gapStart) {
            // A forward delete: the bytes after the gap join it.
            edges.gapEnd += count;
        } else {
            moveGap(edges, position);
            edges.gapEnd += count;
        }
    }

    // position lies inside the document.
    void insertAt(Edges& edges, std::size_t position, std::string_view text) {
        if (edges.gapEnd - edges.gapStart < text.size()) {
            keep(edges);
            grow(text.size());
            edges = edges_();
        }
        if (position != edges.gapStart) {
            moveGap(edges, position);
        }
        if (text.size() == 1) {
            edges.bytes[edges.gapStart] = text.front();
        } else {
            std::memcpy(edges.bytes + edges.gapStart, text.data(), text.size());
        }
        edges.gapStart += text.size();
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
