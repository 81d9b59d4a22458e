// The linked-in data-set unit replayed under the proven check policy, with the
// layout after every edit written as replay-trace --steps writes it, so that
// proven_policy_test can set the two side by side.

#include <cstdio>
#include <string>

#include <chunkreplay/check/buffer_layout.hpp>
#include <chunkreplay/process/check_policy.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include <chunkreplay/tools/replay_trace/json_output.hpp>
#include <chunkreplay/trace/edit.hpp>

static_assert(chunkreplay::kProvenRecording, "the rules here are the proven policy's");

int main() {
    using namespace chunkreplay;
    ChunkBuffer buffer = emptyBuffer();
    std::size_t index = 0;
    for (const Edit& edit : editTrace()) {
        // As the replay programs' driver applies each record.
        inplace::applyEdit(buffer, edit.position, edit.deleteCount, ConstantText(edit.insertTextHeader()));
        const std::string line = replay_trace::stepLine(index++, BufferLayout::of(buffer));
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
