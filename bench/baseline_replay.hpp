#pragma once
// The replay loop of the baseline programs: the same records, read in place,
// applied to a mutable document type. The run fails (status 1) when the final
// length differs from the one the records add up to, so a baseline that
// applies an edit wrongly cannot pass for a fast one.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "bench/document_edit.hpp"
#include "trace/edit.hpp"

namespace chunkreplay::bench {

// Document: as for applyEditTo.
template <class Document>
[[noreturn]] void replayInto(Document& document) {
    std::int64_t expectedLength = 0;
    for (const Edit& edit : editTrace()) {
        const Chunk text = edit.insertText();
        applyEditTo(document, edit.position, edit.deleteCount, text.view());
        expectedLength += static_cast<std::int64_t>(text.size()) - std::max(edit.deleteCount, std::int32_t{0});
    }
    const bool lengthMatches = static_cast<std::int64_t>(document.size()) == expectedLength;
    // Like the replay itself, end without tearing the document down.
    std::exit(lengthMatches ? EXIT_SUCCESS : EXIT_FAILURE);
}

}  // namespace chunkreplay::bench
