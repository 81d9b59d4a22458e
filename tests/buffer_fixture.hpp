#pragma once
// Buffers written as chunk lengths nearest the cursor first, the way the
// layouts of the rules are written, and a plain string model to check texts.

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "buffer/chunk_buffer.hpp"

namespace chunkreplay::testing {

using Lengths = std::vector<std::uint64_t>;

struct Layout {
    Lengths before;
    Lengths after;
    std::int32_t cursor = 0;
    friend bool operator==(const Layout&, const Layout&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Lengths& lengths) {
    out << '(';
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        out << (i == 0 ? "" : ", ") << lengths[i];
    }
    return out << ')';
}

inline std::string describe(const Lengths& lengths) {
    std::ostringstream out;
    out << lengths;
    return out.str();
}

inline std::ostream& operator<<(std::ostream& out, const Layout& layout) {
    return out << "before " << layout.before << " cursor " << layout.cursor << " after " << layout.after;
}

inline std::vector<Chunk> chunksOf(const ChunkList& list) {
    std::vector<Chunk> chunks;
    for (ChunkList cell = list; !cell.empty(); cell = cell.tail()) {
        chunks.push_back(cell.head());
    }
    return chunks;
}

inline Layout layoutOf(const ChunkBuffer& buffer) {
    Layout layout;
    for (const Chunk& chunk : chunksOf(buffer.before)) {
        layout.before.push_back(chunk.size());
    }
    for (const Chunk& chunk : chunksOf(buffer.after)) {
        layout.after.push_back(chunk.size());
    }
    layout.cursor = buffer.cursor;
    return layout;
}

inline std::string textOf(const ChunkBuffer& buffer) {
    std::vector<Chunk> before = chunksOf(buffer.before);
    std::string text;
    for (auto chunk = before.rbegin(); chunk != before.rend(); ++chunk) {
        text += chunk->view();
    }
    for (const Chunk& chunk : chunksOf(buffer.after)) {
        text += chunk.view();
    }
    return text;
}

inline std::uint64_t totalLength(const ChunkList& list) {
    std::uint64_t total = 0;
    for (const Chunk& chunk : chunksOf(list)) {
        total += chunk.size();
    }
    return total;
}

// `count` bytes of a pattern that differs from byte to byte, starting at
// pattern index `from`, so that misplaced bytes show up in text comparisons.
inline std::string patternText(std::uint64_t from, std::uint64_t count, char base = 'a') {
    std::string text;
    for (std::uint64_t i = 0; i < count; ++i) {
        text += static_cast<char>(base + static_cast<char>((from + i) % 26));
    }
    return text;
}

// A list holding `chunks` in this order.
inline ChunkList listOf(const std::vector<Chunk>& chunks) {
    ChunkList list;
    for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk) {
        list = ChunkList::cons(*chunk, std::move(list));
    }
    return list;
}

// A buffer with the given layout; the document holds patternText(0, length).
inline ChunkBuffer makeBuffer(const Lengths& before, const Lengths& after) {
    std::uint64_t cursor = 0;
    for (std::uint64_t length : before) {
        cursor += length;
    }
    std::vector<Chunk> beforeChunks;
    std::uint64_t end = cursor;
    for (std::uint64_t length : before) {  // nearest first: walking back from the cursor
        end -= length;
        beforeChunks.push_back(Chunk::copyOf(patternText(end, length)));
    }
    std::vector<Chunk> afterChunks;
    std::uint64_t start = cursor;
    for (std::uint64_t length : after) {
        afterChunks.push_back(Chunk::copyOf(patternText(start, length)));
        start += length;
    }
    return ChunkBuffer{listOf(beforeChunks), listOf(afterChunks), static_cast<std::int32_t>(cursor)};
}

// The same edits on a plain string, with the buffer's clipping: an insertion
// before 0 goes to the start, past the end to the end; a deletion removes only
// what lies inside the document.
inline void modelDelete(std::string& text, std::int64_t position, std::int64_t count) {
    const auto length = static_cast<std::int64_t>(text.size());
    const std::int64_t from = std::clamp<std::int64_t>(position, 0, length);
    const std::int64_t to = std::clamp<std::int64_t>(position + count, 0, length);
    if (from < to) {
        text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    }
}

inline void modelInsert(std::string& text, std::int64_t position, const std::string& inserted) {
    const auto length = static_cast<std::int64_t>(text.size());
    text.insert(static_cast<std::size_t>(std::clamp<std::int64_t>(position, 0, length)), inserted);
}

}  // namespace chunkreplay::testing
