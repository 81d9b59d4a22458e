#include <chunkreplay/buffer/byte_area.hpp>

#include <cassert>
#include <cstring>

namespace chunkreplay::detail {

void closeGapOf(ChunkHeader* header) noexcept {
    // Whichever side of the gap is shorter moves over it.
    char* bytes = bytesOf(header);
    const std::uint64_t before = header->gapAt;
    const std::uint64_t after = header->length - before;
    if (before < after) {
        std::memmove(bytes + header->gap, bytes, before);
        shiftStart(header, header->gap);
    } else {
        std::memmove(bytes + before, bytes + before + header->gap, after);
    }
    header->gap = 0;
    header->gapAt = 0;
    assert(areaHolds(*header));
}

void moveGapOf(ChunkHeader* header, std::uint64_t at) noexcept {
    assert(header->gap != 0 && at <= header->length);
    char* bytes = bytesOf(header);
    const std::uint64_t gapAt = header->gapAt;
    if (at < gapAt) {
        std::memmove(bytes + at + header->gap, bytes + at, gapAt - at);
    } else {
        std::memmove(bytes + gapAt, bytes + gapAt + header->gap, at - gapAt);
    }
    header->gapAt = static_cast<std::uint32_t>(at);
    assert(areaHolds(*header));
}

void moveBytesTo(ChunkHeader* header, std::uint64_t areaOffset) noexcept {
    closeGap(header);
    char* area = reinterpret_cast<char*>(header) + sizeof(ChunkHeader);  // NOLINT
    std::memmove(area + areaOffset, area + header->offset, header->length);
    shiftStart(header, static_cast<std::uint32_t>(areaOffset - header->offset));
    assert(areaHolds(*header));
}

}  // namespace chunkreplay::detail
