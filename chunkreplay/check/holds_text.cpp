#include <chunkreplay/check/holds_text.hpp>

#include <cstdint>

namespace chunkreplay {

namespace {

// The document is `length` bytes, and holds(offset, bytes) says whether the
// bytes from `offset` on are `bytes`.
template <typename Holds>
bool holdsDocument(const ChunkBuffer& buffer, std::uint64_t length, Holds holds) {
    std::uint64_t beforeLength = 0;
    buffer.before.forEachChunk([&beforeLength](const Chunk& chunk) { beforeLength += chunk.size(); });
    if (buffer.cursor < 0 || static_cast<std::uint64_t>(buffer.cursor) != beforeLength) {
        return false;
    }
    bool same = true;
    std::uint64_t start = 0;
    forEachChunk(buffer, [&](const Chunk& chunk) {
        // Once a chunk differs, the rest are only counted.
        const ChunkRuns runs = chunk.runs();
        same = same && chunk.size() <= length - start && holds(start, runs.first) &&
               holds(start + runs.first.size(), runs.second);
        start += chunk.size();
    });
    return same && start == length;
}

}  // namespace

bool holdsText(const ChunkBuffer& buffer, std::string_view text) {
    return holdsDocument(buffer, text.size(), [text](std::uint64_t offset, std::string_view bytes) {
        return text.substr(offset, bytes.size()) == bytes;
    });
}

bool holdsText(const ChunkBuffer& buffer, const PlainDocument& document) {
    return holdsDocument(buffer, document.length(), [&document](std::uint64_t offset, std::string_view bytes) {
        return document.holds(offset, bytes);
    });
}

}  // namespace chunkreplay
