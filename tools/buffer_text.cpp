/*
 * Joins a chunk buffer's text into one string, or compares it with an expected document without
 * joining it. Both comparisons run through one template, which turns the two chunk lists into byte
 * offsets and leaves the matching of bytes to a callable. Joining goes by the lists alone, while
 * comparing also checks the cursor against them.
 */
#include <chunkreplay/tools/buffer_text.hpp>

#include <cstdint>
#include <vector>

namespace chunkreplay {

namespace {

// The document is `length` bytes, and holds(offset, bytes) says whether the
// bytes from `offset` on are `bytes`.
template <typename Holds>
bool holdsDocument(const ChunkBuffer& buffer, std::uint64_t length, Holds holds) {
    // The sign is tested first, since a negative cursor cast to unsigned would become a huge
    // offset.
    if (buffer.cursor < 0 || static_cast<std::uint64_t>(buffer.cursor) > length) {
        return false;
    }
    // The before chunks end at the cursor and run backwards from it to 0.
    auto end = static_cast<std::uint64_t>(buffer.cursor);
    for (ChunkList cell = buffer.before; !cell.empty(); cell = cell.tail()) {
        const Chunk& chunk = cell.head();
        // Testing the size first keeps the unsigned subtraction from wrapping. With cursor 3 and
        // before chunks "c" then "ab", end goes 3, 2, 0.
        if (chunk.size() > end || !holds(end - chunk.size(), chunk.view())) {
            return false;
        }
        end -= chunk.size();
    }
    if (end != 0) {
        return false;
    }
    auto start = static_cast<std::uint64_t>(buffer.cursor);
    for (ChunkList cell = buffer.after; !cell.empty(); cell = cell.tail()) {
        const Chunk& chunk = cell.head();
        // start never exceeds length here, so the difference cannot wrap.
        if (chunk.size() > length - start || !holds(start, chunk.view())) {
            return false;
        }
        start += chunk.size();
    }
    return start == length;
}

}  // namespace

std::string textOf(const ChunkBuffer& buffer) {
    // The before list starts with the chunk nearest the cursor, so its views are collected and
    // then read in reverse.
    std::vector<std::string_view> before;
    for (ChunkList cell = buffer.before; !cell.empty(); cell = cell.tail()) {
        before.push_back(cell.head().view());
    }
    std::string text;
    for (auto chunk = before.rbegin(); chunk != before.rend(); ++chunk) {
        text += *chunk;
    }
    for (ChunkList cell = buffer.after; !cell.empty(); cell = cell.tail()) {
        text += cell.head().view();
    }
    return text;
}

bool holdsText(const ChunkBuffer& buffer, std::string_view text) {
    // substr throws for an offset past the end, but holdsDocument passes only ranges that lie
    // inside the text.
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
