#pragma once
// CarefulGapBuffer: the sharper floor. The same one block with a gap as
// GapBuffer, replayed the way a careful hand would write it: over a whole
// trace the gap's edges live in locals (a byte stored into the block may
// alias a member, so members would be reloaded after every keystroke), a
// one-byte text is one store, a backspace that ends at the gap only moves the
// gap's start, a forward delete at the gap only moves its end, and memmove runs
// only for a real move of the gap. It keeps no history.
//
// Every edit of a replay is clipped by the one rule of document_edit.hpp. The
// edges live in locals through an Editor: a replay opens one over the buffer
// and applies every edit to it, and the buffer takes the edges back when the
// editor goes.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <chunkreplay/bench/document_edit.hpp>

namespace chunkreplay::bench {

class CarefulGapBuffer {
    // The gap's edges and the block, as an editor holds them.
    struct Edges {
        char* bytes;
        std::size_t capacity;
        std::size_t gapStart;
        std::size_t gapEnd;

        [[nodiscard]] std::size_t size() const noexcept { return capacity - (gapEnd - gapStart); }
    };

public:
    CarefulGapBuffer() = default;
    // A copy (a version kept in a history) holds the document's bytes and no
    // gap: it costs the document's length, and its first insertion grows it.
    CarefulGapBuffer(const CarefulGapBuffer& other) : capacity_(other.size()), gapStart_(capacity_), gapEnd_(capacity_) {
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
    CarefulGapBuffer(CarefulGapBuffer&& other) noexcept
        : storage_(std::move(other.storage_)),
          capacity_(std::exchange(other.capacity_, 0)),
          gapStart_(std::exchange(other.gapStart_, 0)),
          gapEnd_(std::exchange(other.gapEnd_, 0)) {}
    CarefulGapBuffer& operator=(CarefulGapBuffer other) noexcept {
        std::swap(storage_, other.storage_);
        std::swap(capacity_, other.capacity_);
        std::swap(gapStart_, other.gapStart_);
        std::swap(gapEnd_, other.gapEnd_);
        return *this;
    }
    ~CarefulGapBuffer() = default;

    [[nodiscard]] std::size_t size() const noexcept { return capacity_ - (gapEnd_ - gapStart_); }

    // Removes the `count` bytes from `position`; position + count <= size().
    void erase(std::size_t position, std::size_t count) noexcept {
        Editor editor(*this);
        editor.erase(position, count);
    }

    // Inserts `text` at `position` <= size().
    void insert(std::size_t position, std::string_view text) {
        Editor editor(*this);
        editor.insert(position, text);
    }

    // The buffer as a Document of document_edit.hpp, its gap's edges copied
    // into the editor and back when the editor goes: a local whose address
    // is never taken stays in registers, where members would be reloaded
    // after every byte stored into the block (a char store may alias them).
    class Editor {
    public:
        explicit Editor(CarefulGapBuffer& buffer) noexcept : buffer_(&buffer), edges_(buffer.edges_()) {}
        Editor(const Editor&) = delete;
        Editor& operator=(const Editor&) = delete;
        ~Editor() { buffer_->keep(edges_); }

        [[nodiscard]] std::size_t size() const noexcept { return edges_.size(); }
        // position + count <= size(), as document_edit.hpp calls it.
        void erase(std::size_t position, std::size_t count) noexcept { eraseAt(edges_, position, count); }
        // position <= size().
        void insert(std::size_t position, std::string_view text) { buffer_->insertAt(edges_, position, text); }

    private:
        CarefulGapBuffer* buffer_;
        Edges edges_;
    };

    // Applies every edit of `edits` (records with position, deleteCount and
    // insertText().view()) through one editor.
    template <class Edits>
    void replay(const Edits& edits) {
        Editor editor(*this);
        for (const auto& edit : edits) {
            applyEditTo(editor, edit.position, edit.deleteCount, edit.insertText().view());
        }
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

    // position + count <= the document's size: every caller takes a range
    // inside the document, so nothing clips it here.
    static void eraseAt(Edges& edges, std::size_t position, std::size_t count) noexcept {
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

    // position <= the document's size.
    void insertAt(Edges& edges, std::size_t position, std::string_view text) {
        if (edges.gapEnd - edges.gapStart < text.size()) [[unlikely]] {
            // By value both ways, so that the edges' address never escapes
            // the replay's loop and they stay in registers there.
            edges = grown(edges, text.size());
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

    [[gnu::noinline]] Edges grown(Edges edges, std::size_t needed) {
        keep(edges);
        grow(needed);
        return edges_();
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
