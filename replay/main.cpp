#include <chunkreplay/process/failure.hpp>
#include <chunkreplay/process/termination.hpp>
#include <chunkreplay/replay/replay_trace.hpp>

int main() {
    try {
        chunkreplay::replayTrace();
    } catch (const chunkreplay::Failure& failure) {
        chunkreplay::reportFailure(failure);
    }
}
