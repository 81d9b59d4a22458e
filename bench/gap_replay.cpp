#include "bench/baseline_replay.hpp"
#include "bench/gap_buffer.hpp"

int main() {
    chunkreplay::bench::GapBuffer document;
    chunkreplay::bench::replayInto(document);
}
