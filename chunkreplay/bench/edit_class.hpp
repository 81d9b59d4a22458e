#pragma once
// The classes of edit that docs/benchmarks.md counts instructions for, each
// one path through the rules of buffer/insert.cpp and buffer/delete.cpp and
// through the in-place storage of buffer/byte_area.hpp. The class of an edit
// is read from the chunk zipper's buffer just before the edit, without
// changing it; the baselines are charged for the same edits, so that their
// columns compare the same work.
//
// An edit is in one of the first four classes only when it takes the short
// path all the way: the rule case named, no chunk shared with anything else
// (a copy instead), no gap to close first. The same rule case on any other
// path, and every edit that both deletes and inserts, is in `rest`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/buffer/detail/chunk_storage.hpp>
#include <chunkreplay/buffer/merge_limit.hpp>
#include <chunkreplay/replay/apply_edit.hpp>

namespace chunkreplay::bench {

enum class EditClass : std::uint8_t {
    // Insertion at the cursor, rule A2: the text joins the chunk before the
    // cursor and goes into the room behind its bytes.
    append,
    // Insertion strictly inside the chunk before the cursor, rule C1: the
    // text fills the gap that the keystroke before left at that place.
    gap,
    // Deletion of a range that ends at the cursor and starts strictly inside
    // the chunk before it, route L: the chunk is cut to its prefix where it
    // is, the prefix not joining the chunk behind it.
    backspace,
    // Deletion from the cursor, route F, of a range that ends strictly inside
    // the chunk after the cursor: that chunk loses its head where it is.
    forward,
    rest,
};

inline constexpr std::size_t kEditClassCount = 5;

inline constexpr std::array<EditClass, kEditClassCount> kEditClasses{
    EditClass::append, EditClass::gap, EditClass::backspace, EditClass::forward, EditClass::rest};

// The names the measuring program takes and the table's script uses.
[[nodiscard]] constexpr std::string_view nameOf(EditClass editClass) noexcept {
    constexpr std::array<std::string_view, kEditClassCount> names{"append", "gap", "backspace", "forward", "rest"};
    return names[static_cast<std::size_t>(editClass)];
}

namespace detail {

// The buffer's own predicates, so that the classes follow the rules: the
// test of every write in place (byte_area.hpp) and the join test
// (merge_limit.hpp), in its form that never throws.
[[nodiscard]] inline bool uniqueWithoutGap(const Chunk& chunk) noexcept {
    return chunkreplay::detail::uniqueWithoutGap(chunkreplay::detail::ChunkStorage::layoutOf(chunk));
}

[[nodiscard]] inline bool joinsWithin(std::uint64_t length, std::int64_t n) noexcept {
    // n is a text's lengthOf or a cut inside a chunk: below 2^31.
    return sizeJoinsWithin(length, static_cast<std::int32_t>(n));
}

}  // namespace detail

// The class of the edit (position, deleteCount, a text of textSize bytes) on
// `buffer` as it stands before the edit. Any edit of any recording may be
// asked about: the sums are made in 64 bits, and an edit that the rules would
// refuse is in `rest`.
[[nodiscard]] inline EditClass classifyEdit(const ChunkBuffer& buffer, std::int32_t position, std::int32_t deleteCount,
                                            std::uint64_t textSize) noexcept {
    const bool deletes = deleteCount >= 1;
    const bool inserts = textSize != 0;
    if (deletes == inserts) {
        return EditClass::rest;
    }
    const std::int64_t cursor = buffer.cursor;
    const std::int64_t at = position;
    if (inserts) {
        if (buffer.before.empty() || textSize > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            return EditClass::rest;
        }
        const auto n = static_cast<std::int64_t>(textSize);
        const Chunk& head = buffer.before.head();
        const ChunkHeader& layout = chunkreplay::detail::ChunkStorage::layoutOf(head);
        if (!detail::joinsWithin(head.size(), n)) {
            return EditClass::rest;
        }
        if (at == cursor) {
            // tryAppendWith's short path: the bytes go behind the head's.
            const bool fits = chunkreplay::detail::fitsBehind(layout, textSize);
            return detail::uniqueWithoutGap(head) && fits ? EditClass::append : EditClass::rest;
        }
        // No seek step: the position lies inside the head already.
        const std::int64_t start = cursor - static_cast<std::int64_t>(head.size());
        if (start < at && at < cursor) {
            // trySpliceWith's short path: the gap holds the text at its place.
            const auto k = static_cast<std::uint64_t>(at - start);
            const bool fills = chunkreplay::detail::ChunkStorage::gapHolds(head, textSize) && layout.gapAt == k;
            return fills ? EditClass::gap : EditClass::rest;
        }
        return EditClass::rest;
    }
    const std::int64_t end = at + deleteCount;
    if (end == cursor && at < cursor && !buffer.before.empty()) {
        const Chunk& head = buffer.before.head();
        const std::int64_t start = cursor - static_cast<std::int64_t>(head.size());
        if (start < at) {
            const auto k = at - start;
            const Chunk* behind = buffer.before.headOfTail();
            const bool prefixJoins = behind != nullptr && detail::joinsWithin(behind->size(), k);
            return !prefixJoins && detail::uniqueWithoutGap(head) ? EditClass::backspace : EditClass::rest;
        }
        return EditClass::rest;
    }
    if (at == cursor && !buffer.after.empty()) {
        const Chunk& head = buffer.after.head();
        const bool cutsHead = end < cursor + static_cast<std::int64_t>(head.size());
        return cutsHead && detail::uniqueWithoutGap(head) ? EditClass::forward : EditClass::rest;
    }
    return EditClass::rest;
}

// The class of every edit of `edits`, in order, each read just before the
// edit is applied to one buffer that starts empty. textOf(edit) gives the
// edit's text as applyEdit takes it (a constant chunk or a ConstantText).
template <class Edits, class TextOf>
[[nodiscard]] std::vector<EditClass> classifyEdits(const Edits& edits, TextOf textOf) {
    std::vector<EditClass> classes;
    classes.reserve(std::size(edits));
    ChunkBuffer buffer = emptyBuffer();
    for (const auto& edit : edits) {
        const auto text = textOf(edit);
        classes.push_back(classifyEdit(buffer, edit.position, edit.deleteCount, text.size()));
        inplace::applyEdit(buffer, edit.position, edit.deleteCount, text);
    }
    return classes;
}

// How many of `classes` are in each class, in the order of kEditClasses.
[[nodiscard]] inline std::array<std::size_t, kEditClassCount> countClasses(const std::vector<EditClass>& classes) {
    std::array<std::size_t, kEditClassCount> counts{};
    for (const EditClass editClass : classes) {
        ++counts[static_cast<std::size_t>(editClass)];
    }
    return counts;
}

}  // namespace chunkreplay::bench
