#pragma once
// Edit and the record table of the data set linked into the program.
//
// A data set is one generated unit that defines, under the same names for
// every data set, `textPool` (every distinct insertText once, as constant
// chunks), `editRecords` and `editCount`. Records refer to their text by its
// offset inside the pool rather than by pointer, so the table needs no load-time
// relocation per record.

#include <cstdint>
#include <span>

#include <chunkreplay/buffer/chunk.hpp>

namespace chunkreplay {

struct TextPool;  // defined by the generated unit
extern const TextPool textPool;

struct Edit {
    std::int32_t deleteCount;
    std::int32_t position;
    std::uint32_t textOffset;  // of the text's ChunkHeader inside textPool

    // The pooled text itself, not a copy.
    [[nodiscard]] Chunk insertText() const noexcept { return Chunk::fromConstant(insertTextHeader()); }
    [[nodiscard]] const ChunkHeader& insertTextHeader() const noexcept {
        const auto* base = reinterpret_cast<const char*>(&textPool);      // NOLINT
        return *reinterpret_cast<const ChunkHeader*>(base + textOffset);  // NOLINT
    }
};

extern const Edit editRecords[];
extern const std::int64_t editCount;

using EditTrace = std::span<const Edit>;

[[nodiscard]] inline EditTrace editTrace() noexcept { return {editRecords, static_cast<std::size_t>(editCount)}; }

}  // namespace chunkreplay
