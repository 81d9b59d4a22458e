#include <chunkreplay/replay/driver.hpp>

#include <chunkreplay/process/check_policy.hpp>
#include <chunkreplay/process/termination.hpp>
#include <chunkreplay/replay/apply_edit.hpp>

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN

namespace {

// Flattened: the edit's code is one loop, with both of its insertions (the
// one-byte text's and the other texts'); the rules' out-of-line cases stay
// calls. Left to itself, the compiler would call the insertion for two
// callers.
[[gnu::flatten]] void applyEveryEdit(ChunkBuffer& buffer) {
    // In index order, 0 to editCount - 1.
    for (const Edit& edit : editTrace()) {
        // The driver holds the only buffer value, so each edit replaces it in
        // place: buffer = applyEdit(std::move(buffer), edit) without the moves.
        inplace::applyEdit(buffer, edit.position, edit.deleteCount, ConstantText(edit.insertTextHeader()));
    }
}

}  // namespace

void replayTrace() {
    ChunkBuffer buffer = emptyBuffer();
    applyEveryEdit(buffer);
    // The final buffer is not examined; exit does not run its destructor.
    exitProcess(0);
}

CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay
