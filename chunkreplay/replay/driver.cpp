#include <chunkreplay/replay/driver.hpp>

#include <chunkreplay/process/check_policy.hpp>
#include <chunkreplay/process/termination.hpp>
#include <chunkreplay/replay/edit_loop.hpp>

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN

void replayTrace() {
    ChunkBuffer buffer = emptyBuffer();
    // In index order, 0 to editCount - 1.
    applyEveryEdit(buffer, editTrace(), [](const Edit& edit) -> const ChunkHeader& { return edit.insertTextHeader(); });
    // The final buffer is not examined; exit does not run its destructor.
    exitProcess(0);
}

CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay
