#pragma once

#include <chunkreplay/process/check_policy.hpp>

namespace chunkreplay::inline CHUNKREPLAY_CHECK_POLICY {

// Applies every record of the trace, in order, to an empty buffer, then ends
// the process with status 0.
[[noreturn]] void replayTrace();

}  // namespace chunkreplay::inline CHUNKREPLAY_CHECK_POLICY
