#include "buffer/cursor.hpp"

#include "buffer/push.hpp"
#include "process/checked.hpp"

namespace chunkreplay {

namespace {

// stepRight once the new cursor (the end of the chunk after it) is known.
void stepRightTo(ChunkBuffer& buffer, std::int32_t newCursor) {
    auto [head, rest] = ChunkList::uncons(std::move(buffer.after));
    buffer.before = pushBefore(std::move(buffer.before), std::move(head));
    buffer.after = std::move(rest);
    buffer.cursor = newCursor;
}

// stepLeft once the new cursor (the start of the chunk before it) is known.
void stepLeftTo(ChunkBuffer& buffer, std::int32_t newCursor) {
    auto [head, rest] = ChunkList::uncons(std::move(buffer.before));
    buffer.after = pushAfter(std::move(buffer.after), std::move(head));
    buffer.before = std::move(rest);
    buffer.cursor = newCursor;
}

}  // namespace

ChunkBuffer stepRight(ChunkBuffer buffer) {
    const std::int32_t newCursor = checkedAdd(buffer.cursor, lengthOf(buffer.after.head().size()));
    stepRightTo(buffer, newCursor);
    return buffer;
}

ChunkBuffer stepLeft(ChunkBuffer buffer) {
    const std::int32_t newCursor = checkedSub(buffer.cursor, lengthOf(buffer.before.head().size()));
    stepLeftTo(buffer, newCursor);
    return buffer;
}

ChunkBuffer seekRight(ChunkBuffer buffer, std::int32_t target) {
    while (!buffer.after.empty()) {
        const std::int32_t end = checkedAdd(buffer.cursor, lengthOf(buffer.after.head().size()));
        if (end >= target) {
            break;
        }
        stepRightTo(buffer, end);
    }
    return buffer;
}

ChunkBuffer seekLeft(ChunkBuffer buffer, std::int32_t target) {
    while (!buffer.before.empty()) {
        const std::int32_t start = checkedSub(buffer.cursor, lengthOf(buffer.before.head().size()));
        if (target >= start) {
            break;
        }
        stepLeftTo(buffer, start);
    }
    return buffer;
}

}  // namespace chunkreplay
