#include <chunkreplay/bench/baseline_replay.hpp>
#include <chunkreplay/bench/careful_gap_buffer.hpp>

int main() {
    chunkreplay::bench::CarefulGapBuffer buffer;
    // The replay never returns, so the editor keeps the gap's edges in locals
    // to the end and the buffer never takes them back.
    chunkreplay::bench::CarefulGapBuffer::Editor document(buffer);
    chunkreplay::bench::replayInto(document, REPLAY_BASELINE_PROGRAM);
}
