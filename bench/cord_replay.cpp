/*
 * Replays the recorded edits into an absl::Cord, checking the final length.
 */
#include <chunkreplay/bench/baseline_replay.hpp>
#include <chunkreplay/bench/cord_document.hpp>

int main() {
    chunkreplay::bench::CordDocument document;
    // Exits the process, so document is never destroyed.
    chunkreplay::bench::replayInto(document, REPLAY_BASELINE_PROGRAM);
}
