#pragma once
// Buffers written as chunk lengths nearest the cursor first, the way the
// layouts of the rules are written (BufferLayout), and lists of chunks.

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <chunkreplay/buffer/buffer_text.hpp>
#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/check/buffer_layout.hpp>
#include <chunkreplay/check/plain_document.hpp>
#include <chunkreplay/process/check_policy.hpp>

namespace chunkreplay::testing {

using Lengths = std::vector<std::uint64_t>;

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

inline std::vector<Chunk> chunksOf(const ChunkList& list) {
    std::vector<Chunk> chunks;
    for (ChunkList cell = list; !cell.empty(); cell = cell.tail()) {
        chunks.push_back(cell.head());
    }
    return chunks;
}

inline std::uint64_t totalLength(const Lengths& lengths) {
    std::uint64_t total = 0;
    for (const std::uint64_t length : lengths) {
        total += length;
    }
    return total;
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

// Whether the rules of this build may be given an edit at `position` that
// deletes `count` bytes of a document of `length` bytes. The _proven twins of
// the layout, held-copy and random tests build the rules under the proven
// policy, which is given only what a proven recording gives it: edits inside
// the document. The checked policy takes every edit.
[[nodiscard]] inline bool policyTakes(std::uint64_t length, std::int64_t position, std::int64_t count) {
    if constexpr (kEditsStayInside) {
        return position >= 0 && count >= 0 && position + count <= static_cast<std::int64_t>(length);
    } else {
        return true;
    }
}

// What an edit does to the plain document; a seek changes nothing.
struct PlainEdit {
    std::int32_t position = 0;
    std::int32_t deleteCount = 0;
    std::string text;
};

// One row of a layout table: `operation` on a buffer of the layout (before,
// after) gives the layout `expected` and the plain document's text after
// `edit`, and leaves the value it was given as it was, layout and text.
template <typename Operation>
void expectRow(const std::string& name, const Lengths& before, const Lengths& after, Operation&& operation,
               const BufferLayout& expected, const PlainEdit& edit = {}) {
    if (!policyTakes(totalLength(before) + totalLength(after), edit.position, edit.deleteCount)) {
        return;
    }
    const ChunkBuffer buffer = makeBuffer(before, after);
    const std::string oldText = textOf(buffer);
    PlainDocument expectedText(oldText);
    expectedText.apply(edit.position, edit.deleteCount, edit.text);

    const ChunkBuffer result = operation(buffer);
    EXPECT_EQ(BufferLayout::of(result), expected) << name;
    EXPECT_EQ(textOf(result), expectedText.text()) << name;
    EXPECT_EQ(BufferLayout::of(buffer), (BufferLayout{before, after, buffer.cursor})) << name << ": old value changed";
    EXPECT_EQ(textOf(buffer), oldText) << name << ": old value's text changed";
}

}  // namespace chunkreplay::testing

namespace chunkreplay {

// How a failed comparison shows a layout.
inline void PrintTo(const BufferLayout& layout, std::ostream* out) {
    using testing::operator<<;
    *out << "before " << layout.before << " cursor " << layout.cursor << " after " << layout.after;
}

}  // namespace chunkreplay
