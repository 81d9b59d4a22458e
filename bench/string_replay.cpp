/*
 * Hands an initially empty std::string document to the shared baseline replay.
 */
#include <chunkreplay/bench/baseline_replay.hpp>
#include <chunkreplay/bench/string_document.hpp>

int main() {
    chunkreplay::bench::StringDocument document;
    chunkreplay::bench::replayInto(document, REPLAY_BASELINE_PROGRAM);
}
