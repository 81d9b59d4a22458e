#pragma once
// The entry main calls, the same under either check policy: the generated
// data-set unit defines it, forwarding to the replayTrace of the policy its
// recording was given (process/check_policy.hpp). A program links one unit,
// and with it only that policy's driver and rules.

namespace chunkreplay {

[[noreturn]] void replayRecording();

}  // namespace chunkreplay
