#include "tools/replay_figures.hpp"

#include <algorithm>
#include <cstring>

namespace chunkreplay {

namespace {

template <typename Visit>
void forEachChunk(const ChunkList& list, Visit visit) {
    for (ChunkList cell = list; !cell.empty(); cell = cell.tail()) {
        visit(cell.head());
    }
}

std::vector<std::uint64_t> lengthsOf(const ChunkList& list) {
    std::vector<std::uint64_t> lengths;
    forEachChunk(list, [&](const Chunk& chunk) { lengths.push_back(chunk.size()); });
    return lengths;
}

}  // namespace

BufferLayout BufferLayout::of(const ChunkBuffer& buffer) {
    return {buffer.cursor, lengthsOf(buffer.before), lengthsOf(buffer.after)};
}

std::uint64_t BufferLayout::length() const {
    std::uint64_t total = 0;
    for (const std::uint64_t chunk : before) {
        total += chunk;
    }
    for (const std::uint64_t chunk : after) {
        total += chunk;
    }
    return total;
}

std::size_t BufferLayout::emptyChunks() const {
    const auto isEmpty = [](std::uint64_t chunk) { return chunk == 0; };
    return static_cast<std::size_t>(std::count_if(before.begin(), before.end(), isEmpty) +
                                    std::count_if(after.begin(), after.end(), isEmpty));
}

std::uint64_t BufferLayout::longestChunk() const {
    std::uint64_t longest = 0;
    for (const std::uint64_t chunk : before) {
        longest = std::max(longest, chunk);
    }
    for (const std::uint64_t chunk : after) {
        longest = std::max(longest, chunk);
    }
    return longest;
}

PeakFigures::Side PeakFigures::walk(const ChunkList& list, std::int64_t top, const Side& previous,
                                    std::int64_t previousTop) {
    // Cells that both lists share lie at the same distance from the end, so
    // the two walks advance by distance until they meet the same cell. A
    // distance that is off only costs a longer walk: without a shared cell,
    // the new list is walked to its end.
    Side side{list, 0, 0};
    std::size_t oldCount = 0;
    std::uint64_t oldBytes = 0;
    ChunkList fresh = list;
    ChunkList old = previous.list;
    std::int64_t freshDistance = top;
    std::int64_t oldDistance = previousTop;
    bool shared = false;
    const auto takeFresh = [&] {
        const std::uint64_t length = fresh.head().size();
        peakChunkLength_ = std::max(peakChunkLength_, length);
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
            shared = true;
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
    if (shared) {
        side.count += previous.count - oldCount;
        side.bytes += previous.bytes - oldBytes;
    }
    return side;
}

void PeakFigures::observe(const ChunkBuffer& buffer, std::int32_t position, std::int32_t deleteCount,
                          std::uint64_t textLength) {
    // Where the document should now end, by the clipping rules; only used to
    // line the after lists up.
    std::int64_t length = cursor_ + static_cast<std::int64_t>(after_.bytes);
    if (deleteCount >= 1) {
        const std::int64_t start = std::clamp<std::int64_t>(position, 0, length);
        const std::int64_t end = std::clamp<std::int64_t>(static_cast<std::int64_t>(position) + deleteCount, 0, length);
        length -= std::max<std::int64_t>(end - start, 0);
    }
    length += static_cast<std::int64_t>(textLength);

    Side before = walk(buffer.before, buffer.cursor, before_, cursor_);
    Side after = walk(buffer.after, length - buffer.cursor, after_, static_cast<std::int64_t>(after_.bytes));
    before_ = std::move(before);
    after_ = std::move(after);
    cursor_ = buffer.cursor;
    peakChunks_ = std::max(peakChunks_, before_.count + after_.count);
}

std::string textOf(const ChunkBuffer& buffer) {
    std::vector<std::string_view> before;
    forEachChunk(buffer.before, [&](const Chunk& chunk) { before.push_back(chunk.view()); });
    std::string text;
    for (auto chunk = before.rbegin(); chunk != before.rend(); ++chunk) {
        text += *chunk;
    }
    forEachChunk(buffer.after, [&](const Chunk& chunk) { text += chunk.view(); });
    return text;
}

bool holdsText(const ChunkBuffer& buffer, std::string_view text) {
    // The before chunks end at the cursor and run backwards from it.
    if (buffer.cursor < 0 || static_cast<std::size_t>(buffer.cursor) > text.size()) {
        return false;
    }
    bool same = true;
    std::size_t end = static_cast<std::size_t>(buffer.cursor);
    forEachChunk(buffer.before, [&](const Chunk& chunk) {
        if (!same || chunk.size() > end || chunk.view() != text.substr(end - chunk.size(), chunk.size())) {
            same = false;
            return;
        }
        end -= chunk.size();
    });
    if (!same || end != 0) {
        return false;
    }
    std::size_t start = static_cast<std::size_t>(buffer.cursor);
    forEachChunk(buffer.after, [&](const Chunk& chunk) {
        if (!same || chunk.size() > text.size() - start || chunk.view() != text.substr(start, chunk.size())) {
            same = false;
            return;
        }
        start += chunk.size();
    });
    return same && start == text.size();
}

}  // namespace chunkreplay
