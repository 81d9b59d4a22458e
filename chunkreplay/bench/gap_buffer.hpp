#pragma once
// GapBuffer: the mutable baseline the persistent buffer is measured against.
// One contiguous block with a gap at the last edit; the gap moves by memmove
// and the block doubles when the gap is too small. It keeps no history, so it
// is the practical floor for replaying a trace. Like every baseline it takes
// ranges inside the document: document_edit.hpp clips the edits for all.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include <chunkreplay/bench/gap_block.hpp>

namespace chunkreplay::bench {

class GapBuffer {
public:
    [[nodiscard]] std::size_t size() const noexcept { return block_.size(); }

    // Removes the `count` bytes from `position`; position + count <= size().
    void erase(std::size_t position, std::size_t count) noexcept {
        if (position + count == block_.gapStart) {
            // A backspace: the bytes just before the gap join it, nothing moves.
            block_.gapStart = position;
            return;
        }
        moveGap(position);
        block_.gapEnd += count;
    }

    // Inserts `text` at `position` <= size().
    void insert(std::size_t position, std::string_view text) {
        if (block_.gapEnd - block_.gapStart < text.size()) {
            block_.grow(text.size());
        }
        moveGap(position);
        if (text.size() == 1) {
            // Typing: one store rather than a call into memcpy.
            block_.storage[block_.gapStart] = text.front();
        } else {
            std::memcpy(block_.storage.get() + block_.gapStart, text.data(), text.size());
        }
        block_.gapStart += text.size();
    }

    // The document's bytes before and after the gap.
    [[nodiscard]] std::string_view head() const noexcept { return block_.head(); }
    [[nodiscard]] std::string_view tail() const noexcept { return block_.tail(); }
    [[nodiscard]] std::string text() const { return block_.text(); }

private:
    void moveGap(std::size_t position) noexcept {
        char* bytes = block_.storage.get();
        if (position < block_.gapStart) {
            const std::size_t moved = block_.gapStart - position;
            std::memmove(bytes + block_.gapEnd - moved, bytes + position, moved);
            block_.gapStart -= moved;
            block_.gapEnd -= moved;
        } else if (position > block_.gapStart) {
            const std::size_t moved = position - block_.gapStart;
            std::memmove(bytes + block_.gapStart, bytes + block_.gapEnd, moved);
            block_.gapStart += moved;
            block_.gapEnd += moved;
        }
    }

    // Copied and moved as its block is: a copy holds the bytes without the gap.
    GapBlock block_;
};

}  // namespace chunkreplay::bench
