#include <chunkreplay/tools/replay_trace/bisection.hpp>

#include <utility>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/check/holds_text.hpp>
#include <chunkreplay/check/plain_document.hpp>
#include <chunkreplay/replay/apply_edit.hpp>

namespace chunkreplay::replay_trace {

namespace {

// Whether the buffer and the plain document agree after the first `count`
// edits, replayed as the observed replay does (the previous buffer kept).
bool wholeTextsAgreeAfter(std::uint64_t count, const Recording& recording, const TextChunks& texts) {
    ChunkBuffer buffer = emptyBuffer();
    ChunkBuffer previous;
    PlainDocument plain;
    for (std::uint64_t index = 0; index < count; ++index) {
        const RecordedEdit& edit = recording.edits[index];
        previous = buffer;
        buffer = applyEdit(std::move(buffer), edit.position, edit.deleteCount, texts[edit.text]);
        plain.apply(edit.position, edit.deleteCount, recording.textOf(edit));
    }
    return holdsText(buffer, plain.text());
}

}  // namespace

std::uint64_t firstWholeDifference(const Recording& recording, const TextChunks& texts, std::uint64_t agreed,
                                   std::uint64_t found) {
    std::uint64_t low = agreed;      // texts agree after this many edits
    std::uint64_t high = found + 1;  // and differ after this many
    while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        (wholeTextsAgreeAfter(middle, recording, texts) ? low : high) = middle;
    }
    return high - 1;
}

}  // namespace chunkreplay::replay_trace
