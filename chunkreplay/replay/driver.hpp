#pragma once

#include <chunkreplay/process/check_policy.hpp>

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN

// Applies every record of the trace, in order, to an empty buffer, then ends
// the process with status 0.
[[noreturn]] void replayTrace();

CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay
