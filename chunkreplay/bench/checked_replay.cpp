// bench-chunk-checked-<recording>: replay-<recording> under the checked
// rules, whatever its unit proved. The per-class counts of the chunk zipper
// (scripts/edit_classes.py) are taken under these rules, whose replay loop
// the counting program reproduces exactly; this program is their whole-run
// reference. Compiled without CHUNKREPLAY_PROVEN_RECORDING, the driver named
// here is the checked one.

#include <chunkreplay/process/failure.hpp>
#include <chunkreplay/process/termination.hpp>
#include <chunkreplay/replay/driver.hpp>

int main() {
    try {
        chunkreplay::replayTrace();
    } catch (const chunkreplay::Failure& failure) {
        chunkreplay::reportFailure(failure);
    }
}
