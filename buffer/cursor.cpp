#include "buffer/cursor.hpp"

#include "buffer/push.hpp"
#include "process/checked.hpp"

namespace chunkreplay::inplace {

namespace {

// stepRight once the new cursor (the end of the chunk after it) is known.
void stepRightTo(ChunkBuffer& buffer, std::int32_t newCursor) {
    inplace::pushBefore(buffer.before, ChunkList::pop(buffer.after));
    buffer.cursor = newCursor;
}

// stepLeft once the new cursor (the start of the chunk before it) is known.
void stepLeftTo(ChunkBuffer& buffer, std::int32_t newCursor) {
    inplace::pushAfter(buffer.after, ChunkList::pop(buffer.before));
    buffer.cursor = newCursor;
}

}  // namespace

void stepRight(ChunkBuffer& buffer) {
    stepRightTo(buffer, checkedAdd(buffer.cursor, lengthOf(buffer.after.head().size())));
}

void stepLeft(ChunkBuffer& buffer) {
    stepLeftTo(buffer, checkedSub(buffer.cursor, lengthOf(buffer.before.head().size())));
}

std::int32_t seekRight(ChunkBuffer& buffer, std::int32_t target) {
    while (!buffer.after.empty()) {
        const std::int32_t end = checkedAdd(buffer.cursor, lengthOf(buffer.after.head().size()));
        if (end >= target) {
            return end;
        }
        stepRightTo(buffer, end);
    }
    return buffer.cursor;
}

std::int32_t seekLeft(ChunkBuffer& buffer, std::int32_t target) {
    while (!buffer.before.empty()) {
        const std::int32_t start = checkedSub(buffer.cursor, lengthOf(buffer.before.head().size()));
        if (target >= start) {
            return start;
        }
        stepLeftTo(buffer, start);
    }
    return buffer.cursor;
}

}  // namespace chunkreplay::inplace
