#include "replay/replay_trace.hpp"

#include "process/termination.hpp"
#include "replay/apply_edit.hpp"

namespace chunkreplay {

ChunkBuffer applyEdit(ChunkBuffer buffer, const Edit& edit) {
    return applyEdit(std::move(buffer), edit.position, edit.deleteCount, edit.insertText());
}

void replayTrace() {
    ChunkBuffer buffer = emptyBuffer();
    for (std::int64_t index = 0; index < editCount; ++index) {
        buffer = applyEdit(std::move(buffer), editRecords[index]);
    }
    // The final buffer is not examined; exit does not run its destructor.
    exitProcess(0);
}

}  // namespace chunkreplay
