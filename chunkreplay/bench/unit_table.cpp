#include <chunkreplay/bench/unit_table.hpp>

#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace chunkreplay::bench {

UnitTable::UnitTable(const Recording& recording) : facts_(factsOf(recording)) {
    const TextPoolLayout layout = layOutTextPool(recording);
    // As traceUnitSource: header offsets, ChunkHeader::offset and ::reach are 32-bit.
    if (layout.size > std::numeric_limits<std::uint32_t>::max()) {
        throw UnitTooLarge("the distinct texts take " + std::to_string(layout.size) +
                           " bytes with their headers; a data-set unit holds at most 4 GiB of them");
    }
    constexpr std::uint64_t kHeaderSize = sizeof(ChunkHeader);
    pool_.resize((layout.size + kHeaderSize - 1) / kHeaderSize, constantChunkHeader(0));
    char* const base = reinterpret_cast<char*>(pool_.data());
    char* const bytes = base + layout.headers * kHeaderSize;
    // As the unit writer lays them out: the empty text's header first, then
    // one per non-empty text in the recording's order, each offset reaching
    // past the headers to its own bytes.
    std::uint64_t header = 0;
    std::uint64_t start = 0;
    const auto place = [&](std::string_view text) {
        const std::uint64_t offset = (layout.headers - 1 - header) * kHeaderSize + start;
        pool_[header] = constantChunkHeader(text.size(), static_cast<std::uint32_t>(offset));
        if (!text.empty()) {
            std::memcpy(bytes + start, text.data(), text.size());
        }
        ++header;
        start += text.size();
    };
    place({});
    for (const std::string_view text : recording.texts) {
        if (!text.empty()) {
            place(text);
        }
    }
    records_.reserve(recording.edits.size());
    for (const RecordedEdit& edit : recording.edits) {
        records_.push_back({edit.deleteCount, edit.position, static_cast<std::uint32_t>(layout.offsets[edit.text])});
    }
}

}  // namespace chunkreplay::bench
