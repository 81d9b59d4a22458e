#pragma once
// Writes a recording as one data-set unit: C++ source that defines, inside
// namespace chunkreplay, the pooled texts (`TextPool` and `textPool`, one
// ConstantChunk per distinct text, the empty text always first), the record
// table `editRecords` and `editCount`, as trace/edit.hpp declares them.
//
// Records name their text by its offset inside the pool, never by pointer, so
// the table needs no load-time relocation; static_asserts in the unit pin
// every offset written against the compiler's own layout.

#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "recording/recording.hpp"

namespace chunkreplay {

// Offsets of the pooled texts inside `TextPool`, one per Recording::texts
// entry, and the size of the whole pool.
struct TextPoolLayout {
    std::vector<std::uint64_t> offsets;
    std::uint64_t emptyOffset = 0;
    std::uint64_t size = 0;
};

[[nodiscard]] TextPoolLayout layOutTextPool(const Recording& recording);

// `sourceName` only goes into the unit's opening comment.
void writeTraceUnit(const Recording& recording, std::string_view sourceName, std::ostream& out);

}  // namespace chunkreplay
