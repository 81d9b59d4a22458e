#include <chunkreplay/buffer/cursor.hpp>

#include <chunkreplay/buffer/detail/fast_push.hpp>
#include <chunkreplay/buffer/detail/list_storage.hpp>
#include <chunkreplay/buffer/push.hpp>
#include <chunkreplay/process/checked.hpp>

namespace chunkreplay::inline CHUNKREPLAY_CHECK_POLICY::inplace {

namespace {

using detail::ListStorage;

// The steps are out of line: every edit makes a seek's first test, few take a
// step, and inlined steps would push the seeks themselves out of line. A step
// that joins is rarer still, and longer: its join is a function of its own
// (flattened, so that the pop of the chunk joined away stays inside it), and
// the step that only moves a cell across stays short.

// pushBefore(before, pop(after)) when the head of after joins the head of
// before.
[[gnu::noinline, gnu::flatten]] void joinHeadBehind(ChunkList& after, ChunkList& before) {
    ListStorage::joinBehindHead(before, after.head());
    static_cast<void>(ListStorage::pop(after));
}

// stepRight once the new cursor (the end of the chunk after it) is known:
// pushBefore(before, pop(after)). A chunk that is not joined takes its cell
// across with it instead of freeing one cell and making another. The new
// cursor was taken from lengthOf of that chunk, so its length is read
// without that check again.
[[gnu::noinline]] void stepRightTo(ChunkBuffer& buffer, std::int32_t newCursor) {
    auto& [before, after, cursor] = buffer;
    const bool joins = detail::joinsHead(before, static_cast<std::int32_t>(after.head().size()));
    // The cursor first: the join or the move is then the step's last call,
    // made without a frame of the step's own.
    cursor = newCursor;
    if (joins) {
        joinHeadBehind(after, before);
    } else {
        ListStorage::moveHead(after, before);
    }
}

// pushAfter(after, pop(before)) when the head of before joins the head of
// after.
[[gnu::noinline, gnu::flatten]] void joinHeadInFront(ChunkList& before, ChunkList& after) {
    ListStorage::joinInFrontOfHead(after, before.head());
    static_cast<void>(ListStorage::pop(before));
}

// stepLeft once the new cursor (the start of the chunk before it) is known:
// pushAfter(after, pop(before)), moving the cell and reading the length as
// stepRightTo does.
[[gnu::noinline]] void stepLeftTo(ChunkBuffer& buffer, std::int32_t newCursor) {
    auto& [before, after, cursor] = buffer;
    const bool joins = detail::joinsHead(after, static_cast<std::int32_t>(before.head().size()));
    cursor = newCursor;  // first, as in stepRightTo
    if (joins) {
        joinHeadInFront(before, after);
    } else {
        ListStorage::moveHead(before, after);
    }
}

}  // namespace

// The seeks' sums and differences are of the cursor and a chunk next to it:
// documentSum, documentDifference and lengthInDocument name why the proven
// policy leaves their checks out.
void stepRight(ChunkBuffer& buffer) {
    stepRightTo(buffer, documentSum(buffer.cursor, lengthInDocument(buffer.after.head().size())));
}

void stepLeft(ChunkBuffer& buffer) {
    stepLeftTo(buffer, documentDifference(buffer.cursor, lengthInDocument(buffer.before.head().size())));
}

namespace {

// One step of a seek right that has not reached its target, then the seek
// again. Out of line: most seeks stop at their first test, and a caller that
// inlines the seek then keeps no frame for the steps.
[[gnu::noinline]] std::int32_t stepRightAndSeek(ChunkBuffer& buffer, std::int32_t target, std::int32_t end) {
    stepRightTo(buffer, end);
    return inplace::seekRight(buffer, target);
}

// The same for a seek left.
[[gnu::noinline]] std::int32_t stepLeftAndSeek(ChunkBuffer& buffer, std::int32_t target, std::int32_t start) {
    stepLeftTo(buffer, start);
    return inplace::seekLeft(buffer, target);
}

}  // namespace

// Under kEditsStayInside the seek right makes no emptiness test: it starts
// with the target past the cursor and inside the document, so until it
// reaches the target bytes remain after the cursor.
std::int32_t seekRight(ChunkBuffer& buffer, std::int32_t target) {
    if (!kEditsStayInside && buffer.after.empty()) {
        return buffer.cursor;
    }
    const std::int32_t end = documentSum(buffer.cursor, lengthInDocument(buffer.after.head().size()));
    if (end >= target) [[likely]] {
        return end;
    }
    return stepRightAndSeek(buffer, target, end);
}

std::int32_t seekLeft(ChunkBuffer& buffer, std::int32_t target) {
    // The same holds here, but this test stays: without it GCC lays out the
    // replay loop with more instructions per edit (0.16 M more on paper).
    if (buffer.before.empty()) {
        return buffer.cursor;
    }
    const std::int32_t start = documentDifference(buffer.cursor, lengthInDocument(buffer.before.head().size()));
    if (target >= start) [[likely]] {
        return start;
    }
    return stepLeftAndSeek(buffer, target, start);
}

}  // namespace chunkreplay::inline CHUNKREPLAY_CHECK_POLICY::inplace
