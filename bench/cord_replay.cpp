#include "bench/baseline_replay.hpp"
#include "bench/cord_document.hpp"

int main() {
    chunkreplay::bench::CordDocument document;
    chunkreplay::bench::replayInto(document);
}
