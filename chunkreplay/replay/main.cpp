#include <chunkreplay/process/failure.hpp>
#include <chunkreplay/process/termination.hpp>
#include <chunkreplay/replay/replay_recording.hpp>

int main() {
    try {
        chunkreplay::replayRecording();
    } catch (const chunkreplay::Failure& failure) {
        chunkreplay::reportFailure(failure);
    }
}
