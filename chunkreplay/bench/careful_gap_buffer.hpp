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

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include <chunkreplay/bench/document_edit.hpp>
#include <chunkreplay/bench/gap_block.hpp>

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
    [[nodiscard]] std::size_t size() const noexcept { return block_.size(); }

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

    [[nodiscard]] std::string_view head() const noexcept { return block_.head(); }
    [[nodiscard]] std::string_view tail() const noexcept { return block_.tail(); }
    [[nodiscard]] std::string text() const { return block_.text(); }

private:
    [[nodiscard]] Edges edges_() const noexcept {
        return {block_.storage.get(), block_.capacity, block_.gapStart, block_.gapEnd};
    }
    void keep(const Edges& edges) noexcept {
        block_.capacity = edges.capacity;
        block_.gapStart = edges.gapStart;
        block_.gapEnd = edges.gapEnd;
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
        block_.grow(needed);
        return edges_();
    }

    // Copied and moved as its block is: a copy holds the bytes without the gap.
    GapBlock block_;
};

}  // namespace chunkreplay::bench
