#include "process/failure.hpp"
#include "process/termination.hpp"
#include "replay/replay_trace.hpp"

int main() {
    try {
        chunkreplay::replayTrace();
    } catch (const chunkreplay::Failure& failure) {
        chunkreplay::reportFailure(failure);
    }
}
