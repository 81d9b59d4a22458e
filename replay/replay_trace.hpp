#pragma once

namespace chunkreplay {

// Applies every record of the trace, in order, to an empty buffer, then ends
// the process with status 0.
[[noreturn]] void replayTrace();

}  // namespace chunkreplay
