#pragma once
// The replay loop of the structures' whole-process programs (the source
// add_benchmark_structure writes for each): the same records, read in place,
// applied to a text structure (text_structure.hpp), or its editor, by the one
// clipping rule of document_edit.hpp. Beside the document the loop keeps the length the edits
// leave by that rule; the run fails when the document ends at another length,
// so a baseline that applies an edit wrongly cannot pass for a fast one.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <chunkreplay/bench/document_edit.hpp>
#include <chunkreplay/buffer/inserted_text.hpp>
#include <chunkreplay/trace/edit.hpp>

namespace chunkreplay::bench {

// The loop itself, over `records` whose texts `textOf` finds (a record's
// ChunkHeader): replay-bench's rows run it over a table of their own, the
// programs below over the linked-in unit. `length` is the document's length
// before the first record and after the last. Always inlined: a structure
// that keeps its state in locals for a whole replay (gap-careful) keeps them
// in registers only inside its caller's loop.
template <class Document, class TextOf>
[[gnu::always_inline]] inline void applyRecords(Document& document, std::span<const Edit> records, TextOf textOf,
                                                std::size_t& length) {
    for (const Edit& edit : records) {
        // Clipped against the loop's own length, not the document's, so that
        // a document that miscounts cannot steer its own check.
        const ClippedEdit clipped = clipEdit(edit.position, edit.deleteCount, length);
        // Read as the replay reads its texts: a pooled constant has no gap
        // to close and no count to drop.
        const ConstantText text(textOf(edit));
        applyClippedEdit(document, clipped, std::string_view(text.flatBytes(), static_cast<std::size_t>(text.size())));
        length = length - clipped.deleted + static_cast<std::size_t>(text.size());
    }
}

// Document: as for applyEditTo. `program` names the program in the one line
// a failed run writes on standard error before it ends with status 1.
template <class Document>
[[noreturn]] void replayInto(Document& document, const char* program) {
    std::size_t length = 0;
    applyRecords(
        document, editTrace(), [](const Edit& edit) -> const ChunkHeader& { return edit.insertTextHeader(); }, length);
    if (document.size() != length) {
        const std::string line = std::string(program) + ": the final document holds " +
                                 std::to_string(document.size()) + " bytes, the edits leave " + std::to_string(length) +
                                 "\n";
        static_cast<void>(std::fwrite(line.data(), 1, line.size(), stderr));
        std::exit(EXIT_FAILURE);
    }
    // Like the replay itself, end without tearing the document down.
    std::exit(EXIT_SUCCESS);
}

}  // namespace chunkreplay::bench
