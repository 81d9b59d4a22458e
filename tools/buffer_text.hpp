#pragma once
// The document a buffer holds, built or compared in place: what the tests,
// the fuzzers and replay-trace check a buffer's text with.

#include <string>
#include <string_view>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/tools/plain_document.hpp>

namespace chunkreplay {

// The buffer's chunks in document order, joined.
[[nodiscard]] std::string textOf(const ChunkBuffer& buffer);

// Whether the buffer holds exactly this document, compared chunk by chunk in
// place; also false when the cursor is not where the before chunks end.
[[nodiscard]] bool holdsText(const ChunkBuffer& buffer, std::string_view text);
[[nodiscard]] bool holdsText(const ChunkBuffer& buffer, const PlainDocument& document);

}  // namespace chunkreplay
