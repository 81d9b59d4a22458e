#pragma once
// The cells of one side of a buffer that differ from the same side of the
// buffer before the last edit. Successive buffers share all their list cells
// but a few near the cursor, so a walk that stops at the first shared cell
// costs what the edit itself cost, not the document's length.

#include <cstddef>
#include <cstdint>

#include <chunkreplay/buffer/chunk_list.hpp>

namespace chunkreplay {

// A walked side: its list, and its chunk count and bytes.
struct ListSide {
    ChunkList list;
    std::size_t count = 0;
    std::uint64_t bytes = 0;
};

// What a walk found: the side's figures, and where the shared cells start
// (an empty `shared` when no cell is shared) at `sharedDistance`.
struct ListChanges {
    ListSide side;
    ChunkList shared;
    std::int64_t sharedDistance = 0;
};

// Walks `list` from its first cell until a cell that `previous` holds at the
// same distance, calling visit(chunk, distance) for every cell before it, the
// distance being that of the cell's near edge. `top` is the distance of the
// first cell's near edge from the list's own end of the document (for a
// before list the cursor, for an after list the bytes from the cursor to the
// end); `previousTop` likewise for `previous`. Shared cells lie at the same
// distance from the end in both lists, so the two walks advance by distance
// until they meet the same cell. A distance that is off only costs a longer
// walk: without a shared cell the whole list is visited.
template <typename Visit>
[[nodiscard]] ListChanges walkChanges(const ChunkList& list, std::int64_t top, const ListSide& previous,
                                      std::int64_t previousTop, Visit visit) {
    ListChanges changes{{list, 0, 0}, {}, 0};
    ListSide& side = changes.side;
    std::size_t oldCount = 0;
    std::uint64_t oldBytes = 0;
    ChunkList fresh = list;
    ChunkList old = previous.list;
    std::int64_t freshDistance = top;
    std::int64_t oldDistance = previousTop;
    const auto takeFresh = [&] {
        const std::uint64_t length = fresh.head().size();
        visit(fresh.head(), freshDistance);
        ++side.count;
        side.bytes += length;
        freshDistance -= static_cast<std::int64_t>(length);
        fresh = fresh.tail();
    };
    const auto takeOld = [&] {
        const std::uint64_t length = old.head().size();
        ++oldCount;
        oldBytes += length;
        oldDistance -= static_cast<std::int64_t>(length);
        old = old.tail();
    };
    while (!fresh.empty()) {
        if (old.empty() || freshDistance > oldDistance) {
            takeFresh();
        } else if (oldDistance > freshDistance) {
            takeOld();
        } else if (fresh.sameAs(old)) {
            side.count += previous.count - oldCount;
            side.bytes += previous.bytes - oldBytes;
            changes.shared = fresh;
            changes.sharedDistance = freshDistance;
            break;
        } else if (fresh.head().empty()) {
            // An empty chunk has the distance of the cell behind it, which
            // may be the shared one.
            takeFresh();
        } else if (old.head().empty()) {
            takeOld();
        } else {
            takeFresh();
            takeOld();
        }
    }
    return changes;
}

}  // namespace chunkreplay
