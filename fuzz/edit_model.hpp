#pragma once
// What both fuzz targets check a buffer against: a plain document that takes
// the same edits with the same clipping, and the one failure such edits can
// cause.

#include <cstdint>
#include <cstdlib>
#include <limits>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/check/holds_text.hpp>
#include <chunkreplay/check/plain_document.hpp>

namespace chunkreplay::fuzzing {

// A harness check; abort() is what libFuzzer reports as a crash.
inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// With documents far below 2 GiB the only failure an edit can raise is the
// end of its delete range leaving 32 bits.
[[nodiscard]] inline bool rangeEndOverflows(std::int32_t position, std::int32_t deleteCount) {
    return deleteCount >= 1 &&
           static_cast<std::int64_t>(position) + deleteCount > std::numeric_limits<std::int32_t>::max();
}

// The buffer holds the model's text and its cursor is where its before chunks
// end. Compared piece by piece, without building the buffer's text.
inline void requireAgrees(const ChunkBuffer& buffer, const PlainDocument& model) { require(holdsText(buffer, model)); }

}  // namespace chunkreplay::fuzzing
