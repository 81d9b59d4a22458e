#pragma once
// ChunkList: an immutable singly linked list of chunks whose cells are shared
// between buffer values. The first chunk is held in the list value itself and
// the rest in cells, each holding one chunk and a counted reference to the
// next: the chunk next to the cursor, which nearly every edit reads and many
// change, is one load away, and a list value that no one else holds may
// change its first chunk's handle without asking whether a cell is shared.
// Releasing a list is a loop over its cells, so a list of millions of cells
// is freed without deep recursion.

#include <cassert>
#include <cstdint>
#include <new>
#include <utility>

#include <chunkreplay/buffer/chunk.hpp>
#include <chunkreplay/buffer/chunk_operations.hpp>
#include <chunkreplay/buffer/chunk_storage.hpp>
#include <chunkreplay/buffer/storage.hpp>

namespace chunkreplay {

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
    ChunkList(ChunkList&& other) noexcept
        : head_(std::move(other.head_)), rest_(std::exchange(other.rest_, nullptr)) {}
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
        push(tail, std::move(head));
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

    // The head of a non-empty list, for a caller that changes it where it is:
    // the handle is this list value's own.
    [[nodiscard]] static Chunk& ownHead(ChunkList& list) noexcept { return list.first(); }

    // The same chunk in front of the same cells, not merely equal chunks.
    [[nodiscard]] bool sameAs(const ChunkList& other) const noexcept {
        return head_.header_ == other.head_.header_ && rest_ == other.rest_;
    }

    // In-place forms for owners of a list: `list` is replaced by the result.
    static void push(ChunkList& list, Chunk head) {
        if (!list.empty()) {
            void* block = storage::allocate(sizeof(ChunkCell));
            list.rest_ = new (block) ChunkCell{1, std::move(list.head_), list.rest_};
        }
        list.head_ = std::move(head);
    }
    // Removes the head and returns it; a unique head stays unique.
    [[nodiscard]] static Chunk pop(ChunkList& list) {
        Chunk head = std::move(list.first());
        if (ChunkCell* cell = list.rest_) {
            if (cell->refs == 1) {
                list.rest_ = cell->tail;  // the cell's reference to its tail moves to the list
                list.head_.swap(cell->head);
                cell->~ChunkCell();
                storage::release(cell, sizeof(ChunkCell));
            } else {
                popShared(list);
            }
        }
        return head;
    }
    // push(to, pop(from)) for a non-empty `from`: when nothing else refers to
    // the first cell of from's rest and `to` is not empty, that cell moves
    // across, holding to's old head, and no cell is freed or made.
    static void moveHead(ChunkList& from, ChunkList& to) {
        ChunkCell* cell = from.rest_;
        if (cell != nullptr && cell->refs == 1 && !to.empty()) {
            from.rest_ = cell->tail;
            cell->tail = std::exchange(to.rest_, cell);
            // The three handles turn, no count changing: from's head to `to`,
            // to's old head into the cell, the cell's chunk to `from`.
            ChunkHeader* moving = from.first().header_;
            from.head_.header_ = cell->head.header_;
            cell->head.header_ = to.head_.header_;
            to.head_.header_ = moving;
            return;
        }
        moveHeadAcross(from, to);
    }

    // Removes the head of a non-empty list. Out of line: freeing the chunk is
    // the long part, and the forward delete of one byte should stay short.
    [[gnu::noinline]] static void dropHead(ChunkList& list);

    // Replaces the head by update(head), which receives the list's reference
    // to it, so that it may reuse that chunk's storage.
    template <typename Update>
    static void updateHead(ChunkList& list, Update&& update) {
        Chunk& head = list.first();
        head = update(std::move(head));
    }

    // updateHead with concatChunks(head, piece), concatChunks(piece, head)
    // and spliceChunk(head, offset, text): the joins of the pushes and arrival
    // rules, in place when they can be. The rarer cases are out of line.
    static void joinBehindHead(ChunkList& list, const Chunk& piece) {
        Chunk& current = list.first();
        if (piece.empty() && !current.empty()) {
            return;  // concatChunks gives the head itself
        }
        if (!detail::ChunkStorage::tryAppend(current, piece)) {
            joinBehindHeadCopying(list, piece);
        }
    }
    // joinBehindHead of a non-empty inserted text (buffer/inserted_text.hpp)
    // of n = lengthOf(text) bytes, whose handle is made only when the join
    // needs a new chunk.
    template <typename Text>
    static void joinTextBehindHead(ChunkList& list, const Text& text, std::int32_t n) {
        assert(n >= 1 && text.size() == static_cast<std::uint64_t>(n));
        if (!detail::ChunkStorage::tryAppendWith(list.first(), static_cast<std::uint64_t>(n),
                                                 [&text] { return text.bytes(); })) {
            joinBehindHeadCopying(list, text.chunk());
        }
    }
    // joinBehindHead(list, sliceChunk(source, offset, count)) for a checked,
    // non-empty slice that has passed its join test: its bytes go behind the
    // head's straight from `source` when the head has room, with no chunk of
    // their own on the way.
    static void joinSliceBehindHead(ChunkList& list, const Chunk& source, std::size_t offset, std::size_t count) {
        if (!detail::ChunkStorage::tryAppendWith(list.first(), count,
                                                 [&source, offset, count] { return source.bytesAt(offset, count); })) {
            joinSliceBehindHeadCopying(list, source, offset, count);
        }
    }
    static void joinInFrontOfHead(ChunkList& list, const Chunk& piece) {
        if (piece.empty()) {
            return;  // concatChunks gives the head itself
        }
        if (!detail::ChunkStorage::tryPrepend(list.first(), piece)) {
            joinInFrontOfHeadCopying(list, piece);
        }
    }
    // The in-place half of joinInFrontOfHead for n > 0 bytes of another chunk:
    // true when they now stand in front of the head, false (and nothing
    // changed) when that needs a new chunk.
    [[nodiscard]] static bool tryPrependToHead(ChunkList& list, const char* bytes, std::size_t n) noexcept {
        return detail::ChunkStorage::tryPrependBytes(list.first(), bytes, n);
    }
    // joinInFrontOfHead(list, sliceChunk(source, offset, count)) for a checked,
    // non-empty slice, made with concatSliceChunks; out of line.
    [[gnu::noinline]] static void joinSliceInFrontOfHead(ChunkList& list, const Chunk& source, std::size_t offset,
                                                         std::size_t count);
    static void spliceIntoHead(ChunkList& list, std::size_t offset, const Chunk& text) {
        if (!detail::ChunkStorage::trySplice(list.first(), offset, text)) {
            spliceIntoHeadCopying(list, offset, text);
        }
    }
    // The same for an inserted text, as joinTextBehindHead.
    template <typename Text>
    static void spliceTextIntoHead(ChunkList& list, std::size_t offset, const Text& text, std::int32_t n) {
        assert(n >= 1 && text.size() == static_cast<std::uint64_t>(n));
        if (!detail::ChunkStorage::trySpliceWith(list.first(), offset, static_cast<std::size_t>(n),
                                                 [&text] { return text.bytes(); })) {
            spliceIntoHeadCopying(list, offset, text.chunk());
        }
    }

    // updateHead with sliceChunk(head, start, length), for a non-empty range
    // inside the head as the caller has checked.
    static void cutHead(ChunkList& list, std::size_t start, std::size_t length) {
        if (!detail::ChunkStorage::tryTrimTo(list.first(), start, length)) {
            cutHeadCopying(list, start, length);
        }
    }

private:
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
    // The end of pop when the first cell of the rest is shared: its chunk and
    // tail are taken as references, the cell left to its other holders.
    [[gnu::noinline]] static void popShared(ChunkList& list) noexcept;
    // moveHead when no cell can move across.
    [[gnu::noinline]] static void moveHeadAcross(ChunkList& from, ChunkList& to);
    [[gnu::noinline]] static void joinBehindHeadCopying(ChunkList& list, const Chunk& piece);
    [[gnu::noinline]] static void joinInFrontOfHeadCopying(ChunkList& list, const Chunk& piece);
    [[gnu::noinline]] static void cutHeadCopying(ChunkList& list, std::size_t start, std::size_t length);
    [[gnu::noinline]] static void spliceIntoHeadCopying(ChunkList& list, std::size_t offset, const Chunk& text);
    [[gnu::noinline]] static void joinSliceBehindHeadCopying(ChunkList& list, const Chunk& source, std::size_t offset,
                                                             std::size_t count);
    // Frees `cell`, whose count has reached 0, and every tail cell that this
    // leaves unreferenced.
    static void destroyFrom(ChunkCell* cell) noexcept;

    // Null (a moved-from handle) for the empty list.
    Chunk head_{nullptr};
    ChunkCell* rest_ = nullptr;
};

}  // namespace chunkreplay
