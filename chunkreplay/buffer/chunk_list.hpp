#pragma once
// ChunkList: an immutable singly linked list of chunks whose cells are shared
// between buffer values. The first chunk is held in the list value itself and
// the rest in cells, each holding one chunk and a counted reference to the
// next: the chunk next to the cursor, which nearly every edit reads and many
// change, is one load away, and a list value that no one else holds may
// change its first chunk's handle without asking whether a cell is shared.
// Releasing a list is a loop over its cells, so a list of millions of cells
// is freed without deep recursion. What changes a list in place is
// detail::ListStorage (buffer/detail/list_storage.hpp), for the rule code.
//
// Cost: forEachChunk is O(chunks) and the release of the last list that holds
// a run of cells O(cells freed); the rest is O(1): a copy or a tail() counts
// two references, cons makes at most one cell.

#include <cassert>
#include <cstdint>
#include <new>
#include <utility>

#include <chunkreplay/buffer/chunk.hpp>
#include <chunkreplay/buffer/storage.hpp>

namespace chunkreplay {

namespace detail {
struct ListStorage;
}  // namespace detail

struct ChunkCell {
    std::uint32_t refs;
    Chunk head;
    ChunkCell* tail;  // counted
};

class ChunkList {
public:
    ChunkList() noexcept = default;
    ChunkList(const ChunkList& other) noexcept
        : head_(other.empty() ? Chunk(nullptr) : other.head_), rest_(retained(other.rest_)) {}
    ChunkList(ChunkList&& other) noexcept : head_(std::move(other.head_)), rest_(std::exchange(other.rest_, nullptr)) {}
    ChunkList& operator=(const ChunkList& other) noexcept {
        ChunkList copy(other);
        swap(copy);
        return *this;
    }
    ChunkList& operator=(ChunkList&& other) noexcept {
        ChunkList moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~ChunkList() { release(rest_); }

    // The list with `head` in front of `tail`.
    [[nodiscard]] static ChunkList cons(Chunk head, ChunkList tail) {
        tail.pushHead(std::move(head));
        return tail;
    }
    // A list of one chunk.
    [[nodiscard]] static ChunkList of(Chunk head) { return cons(std::move(head), ChunkList()); }

    [[nodiscard]] bool empty() const noexcept { return head_.header_ == nullptr; }
    // Both require a non-empty list.
    [[nodiscard]] const Chunk& head() const noexcept { return first(); }
    [[nodiscard]] ChunkList tail() const noexcept {
        static_cast<void>(first());
        ChunkList rest;
        if (rest_ != nullptr) {
            rest.head_ = rest_->head;
            rest.rest_ = retained(rest_->tail);
        }
        return rest;
    }

    // The second chunk, or null when the list has fewer than two; requires a
    // non-empty list.
    [[nodiscard]] const Chunk* headOfTail() const noexcept {
        static_cast<void>(first());
        return rest_ == nullptr ? nullptr : &rest_->head;
    }

    // Calls visit(chunk) for every chunk, first to last, with the list's own
    // handles: nothing is counted, so the list must stay alive and unchanged
    // meanwhile. A walk by tail() counts two references per cell instead.
    template <typename Visit>
    void forEachChunk(Visit&& visit) const {
        if (empty()) {
            return;
        }
        visit(static_cast<const Chunk&>(head_));
        for (const ChunkCell* cell = rest_; cell != nullptr; cell = cell->tail) {
            visit(static_cast<const Chunk&>(cell->head));
        }
    }

    // The same chunk in front of the same cells, not merely equal chunks.
    [[nodiscard]] bool sameAs(const ChunkList& other) const noexcept {
        return head_.header_ == other.head_.header_ && rest_ == other.rest_;
    }

private:
    // The in-place forms, for the rule code (buffer/detail/list_storage.hpp).
    friend struct detail::ListStorage;

    // cons in place.
    void pushHead(Chunk head) {
        if (!empty()) {
            void* block = storage::allocate(sizeof(ChunkCell));
            rest_ = new (block) ChunkCell{1, std::move(head_), rest_};
        }
        head_ = std::move(head);
    }
    void swap(ChunkList& other) noexcept {
        head_.swap(other.head_);
        std::swap(rest_, other.rest_);
    }
    // The first chunk of a list that must not be empty.
    [[nodiscard]] Chunk& first() noexcept {
        assert(!empty());
        return head_;
    }
    [[nodiscard]] const Chunk& first() const noexcept {
        assert(!empty());
        return head_;
    }
    static ChunkCell* retained(ChunkCell* cell) noexcept {
        if (cell != nullptr) {
            ++cell->refs;
        }
        return cell;
    }
    static void release(ChunkCell* cell) noexcept {
        if (cell != nullptr && --cell->refs == 0) {
            destroyFrom(cell);
        }
    }
    // Frees `cell`, whose count has reached 0, and every tail cell that this
    // leaves unreferenced.
    static void destroyFrom(ChunkCell* cell) noexcept;

    // Null (a moved-from handle) for the empty list.
    Chunk head_{nullptr};
    ChunkCell* rest_ = nullptr;
};

}  // namespace chunkreplay
