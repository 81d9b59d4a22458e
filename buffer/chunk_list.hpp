#pragma once
// ChunkList: an immutable singly linked list of chunks whose cells are shared
// between buffer values. A cell holds one chunk and a counted reference to the
// tail; releasing a list is a loop over its cells, so a list of millions of
// cells is freed without deep recursion.

#include <cassert>
#include <cstdint>
#include <new>
#include <utility>

#include "buffer/chunk.hpp"
#include "buffer/chunk_operations.hpp"
#include "buffer/chunk_storage.hpp"
#include "buffer/storage.hpp"

namespace chunkreplay {

struct ChunkCell {
    std::uint32_t refs;
    Chunk head;
    ChunkCell* tail;  // counted
};

class ChunkList {
public:
    ChunkList() noexcept = default;
    ChunkList(const ChunkList& other) noexcept : cell_(other.cell_) { retain(cell_); }
    ChunkList(ChunkList&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    ChunkList& operator=(const ChunkList& other) noexcept {
        ChunkList copy(other);
        std::swap(cell_, copy.cell_);
        return *this;
    }
    ChunkList& operator=(ChunkList&& other) noexcept {
        ChunkList moved(std::move(other));
        std::swap(cell_, moved.cell_);
        return *this;
    }
    ~ChunkList() { release(cell_); }

    // The list with `head` in front of `tail`.
    [[nodiscard]] static ChunkList cons(Chunk head, ChunkList tail) {
        void* block = storage::allocate(sizeof(ChunkCell));
        return ChunkList(new (block) ChunkCell{1, std::move(head), std::exchange(tail.cell_, nullptr)});
    }
    // A list of one chunk.
    [[nodiscard]] static ChunkList of(Chunk head) { return cons(std::move(head), ChunkList()); }

    [[nodiscard]] bool empty() const noexcept { return cell_ == nullptr; }
    // Both require a non-empty list.
    [[nodiscard]] const Chunk& head() const noexcept { return first()->head; }
    [[nodiscard]] ChunkList tail() const noexcept { return ChunkList(retained(first()->tail)); }

    // The second chunk, or null when the list has fewer than two; requires a
    // non-empty list.
    [[nodiscard]] const Chunk* headOfTail() const noexcept {
        return first()->tail == nullptr ? nullptr : &cell_->tail->head;
    }

    // The head of a non-empty list for a caller that changes it where it is:
    // null unless nothing else refers to the first cell.
    [[nodiscard]] static Chunk* ownedHead(ChunkList& list) noexcept {
        ChunkCell* cell = list.first();
        return cell->refs == 1 ? &cell->head : nullptr;
    }

    // The same cells, not merely equal chunks.
    [[nodiscard]] bool sameAs(const ChunkList& other) const noexcept { return cell_ == other.cell_; }

    // In-place forms for owners of a list: `list` is replaced by the result.
    static void push(ChunkList& list, Chunk head) { list = cons(std::move(head), std::move(list)); }
    // Removes the head and returns it; a unique head stays unique.
    [[nodiscard]] static Chunk pop(ChunkList& list) {
        ChunkCell* cell = list.first();
        if (cell->refs == 1) {
            list.cell_ = cell->tail;  // the cell's reference to its tail moves to the list
            Chunk head = std::move(cell->head);
            cell->~ChunkCell();
            storage::release(cell, sizeof(ChunkCell));
            return head;
        }
        Chunk head = cell->head;
        list = list.tail();
        return head;
    }
    // push(to, pop(from)) for a non-empty `from`: the first cell itself moves
    // across when nothing else refers to it.
    static void moveHead(ChunkList& from, ChunkList& to) {
        ChunkCell* cell = from.first();
        if (cell->refs == 1) {
            from.cell_ = cell->tail;  // the cell's reference to its tail moves to `from`
            cell->tail = std::exchange(to.cell_, cell);
            return;
        }
        moveSharedHead(from, to);
    }

    // Removes the head of a non-empty list. Out of line: freeing the chunk is
    // the long part, and the forward delete of one byte should stay short.
    [[gnu::noinline]] static void dropHead(ChunkList& list);

    // Replaces the head by update(head). When nothing else refers to the first
    // cell, the cell is reused and update receives the one reference to the
    // head, so it may reuse that chunk's storage too.
    template <typename Update>
    static void updateHead(ChunkList& list, Update&& update) {
        ChunkCell* cell = list.first();
        if (cell->refs == 1) {
            cell->head = update(std::move(cell->head));
            return;
        }
        list = cons(update(Chunk(cell->head)), list.tail());
    }

    // updateHead with concatChunks(head, piece), concatChunks(piece, head)
    // and spliceChunk(head, offset, text): the joins of the pushes and arrival
    // rules, in place when they can be. The rarer cases are out of line.
    static void joinBehindHead(ChunkList& list, const Chunk& piece) {
        Chunk& current = list.first()->head;
        if (piece.empty() && !current.empty()) {
            return;  // concatChunks gives the head itself
        }
        if (list.first()->refs != 1 || !detail::ChunkStorage::tryAppend(current, piece)) {
            joinBehindHeadCopying(list, piece);
        }
    }
    // joinBehindHead of a non-empty inserted text (buffer/inserted_text.hpp),
    // whose handle is made only when the join needs a new chunk.
    template <typename Text>
    static void joinTextBehindHead(ChunkList& list, const Text& text) {
        assert(text.size() != 0);
        if (list.first()->refs != 1 ||
            !detail::ChunkStorage::tryAppendWith(list.first()->head, text.size(), [&text] { return text.bytes(); })) {
            joinBehindHeadCopying(list, text.chunk());
        }
    }
    // joinBehindHead(list, sliceChunk(source, offset, count)) for a checked,
    // non-empty slice that has passed its join test: its bytes go behind the
    // head's straight from `source` when the head has room, with no chunk of
    // their own on the way.
    static void joinSliceBehindHead(ChunkList& list, const Chunk& source, std::size_t offset, std::size_t count) {
        if (list.first()->refs != 1 ||
            !detail::ChunkStorage::tryAppendWith(list.first()->head, count,
                                                 [&source, offset, count] { return source.bytesAt(offset, count); })) {
            joinSliceBehindHeadCopying(list, source, offset, count);
        }
    }
    static void joinInFrontOfHead(ChunkList& list, const Chunk& piece) {
        if (piece.empty()) {
            return;  // concatChunks gives the head itself
        }
        if (list.first()->refs != 1 || !detail::ChunkStorage::tryPrepend(list.first()->head, piece)) {
            joinInFrontOfHeadCopying(list, piece);
        }
    }
    // The in-place half of joinInFrontOfHead for n > 0 bytes of another chunk:
    // true when they now stand in front of the head, false (and nothing
    // changed) when that needs a new chunk.
    [[nodiscard]] static bool tryPrependToHead(ChunkList& list, const char* bytes, std::size_t n) noexcept {
        return list.first()->refs == 1 && detail::ChunkStorage::tryPrependBytes(list.first()->head, bytes, n);
    }
    // joinInFrontOfHead(list, sliceChunk(source, offset, count)) for a checked,
    // non-empty slice, made with concatSliceChunks; out of line.
    [[gnu::noinline]] static void joinSliceInFrontOfHead(ChunkList& list, const Chunk& source, std::size_t offset,
                                                         std::size_t count);
    static void spliceIntoHead(ChunkList& list, std::size_t offset, const Chunk& text) {
        if (list.first()->refs != 1 || !detail::ChunkStorage::trySplice(list.first()->head, offset, text)) {
            spliceIntoHeadCopying(list, offset, text);
        }
    }
    // The same for an inserted text, as joinTextBehindHead.
    template <typename Text>
    static void spliceTextIntoHead(ChunkList& list, std::size_t offset, const Text& text) {
        if (list.first()->refs != 1 || !detail::ChunkStorage::trySpliceWith(list.first()->head, offset, text.size(),
                                                                            [&text] { return text.bytes(); })) {
            spliceIntoHeadCopying(list, offset, text.chunk());
        }
    }

    // updateHead with sliceChunk(head, start, length), for a non-empty range
    // inside the head as the caller has checked.
    static void cutHead(ChunkList& list, std::size_t start, std::size_t length) {
        if (list.first()->refs == 1 && detail::ChunkStorage::tryTrimTo(list.first()->head, start, length)) {
            return;
        }
        cutHeadCopying(list, start, length);
    }

private:
    explicit ChunkList(ChunkCell* cell) noexcept : cell_(cell) {}
    // The first cell of a list that must not be empty.
    [[nodiscard]] ChunkCell* first() const noexcept {
        assert(cell_ != nullptr);
        return cell_;
    }
    static ChunkCell* retained(ChunkCell* cell) noexcept {
        retain(cell);
        return cell;
    }
    static void retain(ChunkCell* cell) noexcept {
        if (cell != nullptr) {
            ++cell->refs;
        }
    }
    static void release(ChunkCell* cell) noexcept {
        if (cell != nullptr && --cell->refs == 0) {
            destroyFrom(cell);
        }
    }
    // moveHead when the first cell is shared: its chunk goes across in a new
    // cell.
    [[gnu::noinline]] static void moveSharedHead(ChunkList& from, ChunkList& to);
    [[gnu::noinline]] static void joinBehindHeadCopying(ChunkList& list, const Chunk& piece);
    [[gnu::noinline]] static void joinInFrontOfHeadCopying(ChunkList& list, const Chunk& piece);
    [[gnu::noinline]] static void cutHeadCopying(ChunkList& list, std::size_t start, std::size_t length);
    [[gnu::noinline]] static void spliceIntoHeadCopying(ChunkList& list, std::size_t offset, const Chunk& text);
    [[gnu::noinline]] static void joinSliceBehindHeadCopying(ChunkList& list, const Chunk& source, std::size_t offset,
                                                             std::size_t count);
    // Frees `cell`, whose count has reached 0, and every tail cell that this
    // leaves unreferenced.
    static void destroyFrom(ChunkCell* cell) noexcept;

    ChunkCell* cell_ = nullptr;
};

}  // namespace chunkreplay
