/*
 * Runs the baseline replay on a GapBuffer that starts empty, with no storage allocated.
 */
#include <chunkreplay/bench/baseline_replay.hpp>
#include <chunkreplay/bench/gap_buffer.hpp>

int main() {
    chunkreplay::bench::GapBuffer document;
    chunkreplay::bench::replayInto(document, REPLAY_BASELINE_PROGRAM);
}
