#pragma once
// ListStorage: every change of a list value in place, for the rule code only.
// A list value is its owner's alone, so its head handle and first cell may be
// replaced where they are; a cell that another list shares is never written
// (its count is asked first), and a chunk is written only through
// ChunkStorage, when nothing else sees it.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include <chunkreplay/buffer/byte_count.hpp>
#include <chunkreplay/buffer/chunk.hpp>
#include <chunkreplay/buffer/chunk_list.hpp>
#include <chunkreplay/buffer/chunk_operations.hpp>
#include <chunkreplay/buffer/detail/chunk_storage.hpp>
#include <chunkreplay/buffer/inserted_text.hpp>
#include <chunkreplay/buffer/storage.hpp>

namespace chunkreplay::detail {

struct ListStorage {
    // The head of a non-empty list, for a caller that changes it where it is:
    // the handle is this list value's own.
    [[nodiscard]] static Chunk& ownHead(ChunkList& list) noexcept { return list.first(); }

    // `list` becomes cons(head, list).
    static void push(ChunkList& list, Chunk head) { list.pushHead(std::move(head)); }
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
    // rules, in place when they can be. Where they cannot, the head is
    // replaced by the chunk operation's result, out of line. A piece, text or
    // source comes by a handle that may be flattened (Chunk::flatten): its
    // bytes are copied as one run.
    static void joinBehindHead(ChunkList& list, Chunk& piece) {
        Chunk& current = list.first();
        if (piece.empty() && !current.empty()) {
            return;  // concatChunks gives the head itself
        }
        if (!ChunkStorage::tryAppend(current, piece)) {
            joinBehindHeadOutOfPlace(list, piece);
        }
    }
    // joinBehindHead of a non-empty inserted text (buffer/inserted_text.hpp)
    // of n = lengthOf(text) bytes, whose handle is made only when the join
    // needs a new chunk.
    template <typename Text>
    static void joinTextBehindHead(ChunkList& list, Text& text, std::int32_t n) {
        assert(n >= 1 && text.size() == static_cast<std::uint64_t>(n));
        if (!ChunkStorage::tryAppendWith(list.first(), static_cast<std::uint64_t>(n),
                                         [&text] { return text.flatBytes(); })) {
            joinBehindHeadOutOfPlace(list, text.chunk());
        }
    }
    // joinBehindHead(list, sliceChunk(source, offset, count)) for a checked,
    // non-empty slice that has passed its join test: its bytes go behind the
    // head's straight from `source` when the head has room, with no chunk of
    // their own on the way.
    static void joinSliceBehindHead(ChunkList& list, Chunk& source, std::size_t offset, std::size_t count) {
        if (!ChunkStorage::tryAppendWith(list.first(), count,
                                         [&source, offset, count] { return source.flattenRun(offset, count); })) {
            joinSliceBehindHeadOutOfPlace(list, source, offset, count);
        }
    }
    static void joinInFrontOfHead(ChunkList& list, Chunk& piece) {
        if (piece.empty()) {
            return;  // concatChunks gives the head itself
        }
        if (!ChunkStorage::tryPrepend(list.first(), piece)) {
            joinInFrontOfHeadOutOfPlace(list, piece);
        }
    }
    // joinInFrontOfHead(list, sliceChunk(source, offset, count)) for a
    // checked, non-empty slice that has passed its join test: its bytes go in
    // front of the head's straight from `source` when the head has room in
    // front, with no chunk of their own on the way.
    static void joinSliceInFrontOfHead(ChunkList& list, Chunk& source, std::size_t offset, std::size_t count) {
        if (!ChunkStorage::tryPrependBytes(list.first(), source.flattenRun(offset, count), count)) {
            joinSliceInFrontOfHeadOutOfPlace(list, source, offset, count);
        }
    }
    static void spliceIntoHead(ChunkList& list, std::size_t offset, Chunk& text) {
        if (!ChunkStorage::trySplice(list.first(), offset, text)) {
            spliceIntoHeadOutOfPlace(list, offset, text);
        }
    }
    // The same for an inserted text, as joinTextBehindHead.
    template <typename Text>
    static void spliceTextIntoHead(ChunkList& list, std::size_t offset, Text& text, std::int32_t n) {
        assert(n >= 1 && text.size() == static_cast<std::uint64_t>(n));
        if (!ChunkStorage::trySpliceWith(list.first(), offset, byteCount(n), [&text] { return text.flatBytes(); })) {
            spliceIntoHeadOutOfPlace(list, offset, routeHandle(text.chunk()));
        }
    }

    // Whether the head's gap holds n more bytes, which then join the head
    // (ChunkStorage::gapHolds), and spliceTextIntoHead for such a text.
    [[nodiscard]] static bool headGapHolds(const ChunkList& list, std::int32_t n) noexcept {
        return ChunkStorage::gapHolds(list.first(), byteCount(n));
    }
    template <typename Text>
    static void fillGapOfHead(ChunkList& list, std::size_t offset, Text& text, std::int32_t n) {
        assert(n >= 1 && text.size() == static_cast<std::uint64_t>(n));
        ChunkStorage::fillGapWith(list.first(), offset, byteCount(n), [&text] { return text.flatBytes(); });
    }

    // updateHead with sliceChunk(head, start, length), for a non-empty range
    // inside the head as the caller has checked. Always inline: a backspace
    // cuts the chunk before the cursor with it on the replay loop's common
    // path, and GCC left to itself calls it there once the proven policy has
    // made the loop shorter: a call on every backspace.
    [[gnu::always_inline]] static void cutHead(ChunkList& list, std::size_t start, std::size_t length) {
        if (!ChunkStorage::tryTrimTo(list.first(), start, length)) {
            cutHeadOutOfPlace(list, start, length);
        }
    }

private:
    // The end of pop when the first cell of the rest is shared: its chunk and
    // tail are taken as references, the cell left to its other holders.
    [[gnu::noinline]] static void popShared(ChunkList& list) noexcept;
    // moveHead when no cell can move across.
    [[gnu::noinline]] static void moveHeadAcross(ChunkList& from, ChunkList& to);
    // The halves above for a head that cannot change where it is: updateHead
    // with the chunk operation itself.
    [[gnu::noinline]] static void joinBehindHeadOutOfPlace(ChunkList& list, const Chunk& piece);
    [[gnu::noinline]] static void joinInFrontOfHeadOutOfPlace(ChunkList& list, const Chunk& piece);
    [[gnu::noinline]] static void cutHeadOutOfPlace(ChunkList& list, std::size_t start, std::size_t length);
    [[gnu::noinline]] static void spliceIntoHeadOutOfPlace(ChunkList& list, std::size_t offset, Chunk& text);
    [[gnu::noinline]] static void joinSliceBehindHeadOutOfPlace(ChunkList& list, Chunk& source, std::size_t offset,
                                                                std::size_t count);
    // With concatSliceChunks.
    [[gnu::noinline]] static void joinSliceInFrontOfHeadOutOfPlace(ChunkList& list, Chunk& source, std::size_t offset,
                                                                   std::size_t count);
};

}  // namespace chunkreplay::detail
