/*
 * Hands an initially empty rope document to the shared baseline replay.
 */
#include <chunkreplay/bench/baseline_replay.hpp>
#include <chunkreplay/bench/rope_document.hpp>

int main() {
    chunkreplay::bench::RopeDocument document;
    chunkreplay::bench::replayInto(document, REPLAY_BASELINE_PROGRAM);
}
