#pragma once
// The replay loop of the baseline programs: the same records, read in place,
// applied to a mutable document type. The run fails (status 1) when the final
// length differs from the one the records add up to, so a baseline that
// applies an edit wrongly cannot pass for a fast one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <chunkreplay/trace/edit.hpp>

namespace chunkreplay::bench {

// Document: as for applyEditTo, whose clipping this is. The loop is written
// out rather than calling it so that each record field is read before the
// document's bytes are stored to (a char store may alias them): the gap
// buffer is the floor the replay is measured against and must stay lean.
template <class Document>
[[noreturn]] void replayInto(Document& document) {
    std::int64_t expectedLength = 0;
    for (const Edit& edit : editTrace()) {
        const auto position = static_cast<std::size_t>(std::max(edit.position, std::int32_t{0}));
        if (edit.deleteCount >= 1) {
            document.erase(position, static_cast<std::size_t>(edit.deleteCount));
            expectedLength -= edit.deleteCount;
        }
        const Chunk text = edit.insertText();
        if (!text.empty()) {
            document.insert(position, text.view());
            expectedLength += static_cast<std::int64_t>(text.size());
        }
    }
    const bool lengthMatches = static_cast<std::int64_t>(document.size()) == expectedLength;
    // Like the replay itself, end without tearing the document down.
    std::exit(lengthMatches ? EXIT_SUCCESS : EXIT_FAILURE);
}

}  // namespace chunkreplay::bench
