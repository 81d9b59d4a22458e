#include "bench/baseline_replay.hpp"
#include "bench/rope_document.hpp"

int main() {
    chunkreplay::bench::RopeDocument document;
    chunkreplay::bench::replayInto(document);
}
