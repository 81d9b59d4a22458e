#pragma once
// The document a buffer holds, compared in place: what the tests, the fuzzers
// and replay-trace check a buffer's text with. The text itself, and the walk
// in document order, are the buffer library's (textOf, forEachChunk).

#include <string_view>

#include <chunkreplay/buffer/buffer_text.hpp>
#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/check/plain_document.hpp>

namespace chunkreplay {

// Whether the buffer holds exactly this document, compared chunk by chunk in
// place; also false when the cursor is not where the before chunks end.
[[nodiscard]] bool holdsText(const ChunkBuffer& buffer, std::string_view text);
[[nodiscard]] bool holdsText(const ChunkBuffer& buffer, const PlainDocument& document);

}  // namespace chunkreplay
