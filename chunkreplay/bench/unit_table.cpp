#include <chunkreplay/bench/unit_table.hpp>

#include <cstring>
#include <string_view>

namespace chunkreplay::bench {

UnitTable::UnitTable(const Recording& recording) : facts_(factsOf(recording)) {
    const TextPoolLayout layout = layOutTextPool(recording);
    const ConstantPoolLayout pool = layout.pool();
    constexpr std::uint64_t kHeaderSize = sizeof(ChunkHeader);
    pool_.resize((layout.size + kHeaderSize - 1) / kHeaderSize, constantChunkHeader(0));
    char* const bytes = reinterpret_cast<char*>(pool_.data()) + pool.bytesAt();
    // As the unit writer lays them out: the empty text's header first, then
    // one per non-empty text in the recording's order.
    std::uint64_t header = 0;
    std::uint64_t start = 0;
    const auto place = [&](std::string_view text) {
        pool_[header] = constantChunkHeader(text.size(), static_cast<std::uint32_t>(pool.offsetOf(header, start)));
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
