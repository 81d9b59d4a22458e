#include <chunkreplay/buffer/cursor.hpp>

#include <chunkreplay/buffer/detail/fast_push.hpp>
#include <chunkreplay/buffer/detail/list_storage.hpp>
#include <chunkreplay/buffer/push.hpp>
#include <chunkreplay/process/checked.hpp>

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN
namespace inplace {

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
    ListStorage::joinBehindHead(before, ListStorage::ownHead(after));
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
    ListStorage::joinInFrontOfHead(after, ListStorage::ownHead(before));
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

// The far edges of the chunks next to the cursor, as the steps and seeks
// take them: sums and differences of the cursor and a chunk next to it, whose
// checks the proven policy leaves out for the reasons that documentSum,
// documentDifference and lengthInDocument name.
std::int32_t endOfAfterHead(const ChunkBuffer& buffer) {
    return documentSum(buffer.cursor, lengthInDocument(buffer.after.head().size()));
}
std::int32_t startOfBeforeHead(const ChunkBuffer& buffer) {
    return documentDifference(buffer.cursor, lengthInDocument(buffer.before.head().size()));
}

// The steps of a seek that its first test has not stopped, a loop (a seek may
// pass millions of chunks). Out of line: most seeks stop at their first test,
// and a caller that inlines the seek then keeps no frame for the steps.
[[gnu::noinline]] std::int32_t stepRightUntil(ChunkBuffer& buffer, std::int32_t target, std::int32_t end) {
    do {
        stepRightTo(buffer, end);
        if (!kEditsStayInside && buffer.after.empty()) {
            return buffer.cursor;
        }
        end = endOfAfterHead(buffer);
    } while (end < target);
    return end;
}
[[gnu::noinline]] std::int32_t stepLeftUntil(ChunkBuffer& buffer, std::int32_t target, std::int32_t start) {
    do {
        stepLeftTo(buffer, start);
        if (!kEditsStayInside && buffer.before.empty()) {
            return buffer.cursor;
        }
        start = startOfBeforeHead(buffer);
    } while (target < start);
    return start;
}

}  // namespace

void stepRight(ChunkBuffer& buffer) { stepRightTo(buffer, endOfAfterHead(buffer)); }

void stepLeft(ChunkBuffer& buffer) { stepLeftTo(buffer, startOfBeforeHead(buffer)); }

// Under kEditsStayInside the seeks make no emptiness test. A seek right
// starts with the target past the cursor and inside the document, so until it
// reaches the target bytes remain after the cursor; a seek left starts with
// the target before the cursor (an insertion's position, or the end of a
// range that starts before it) and at or after 0, so until it reaches the
// target bytes remain before the cursor.
std::int32_t seekRight(ChunkBuffer& buffer, std::int32_t target) {
    if (!kEditsStayInside && buffer.after.empty()) {
        return buffer.cursor;
    }
    const std::int32_t end = endOfAfterHead(buffer);
    if (end >= target) [[likely]] {
        return end;
    }
    return stepRightUntil(buffer, target, end);
}

std::int32_t seekLeft(ChunkBuffer& buffer, std::int32_t target) {
    if (!kEditsStayInside && buffer.before.empty()) {
        return buffer.cursor;
    }
    const std::int32_t start = startOfBeforeHead(buffer);
    if (target >= start) [[likely]] {
        return start;
    }
    return stepLeftUntil(buffer, target, start);
}

}  // namespace inplace
CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay
