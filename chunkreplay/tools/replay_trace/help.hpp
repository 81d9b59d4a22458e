#pragma once
// The text of replay-trace --help around CLI11's list of options: what the
// tool does above it, and each mode in full below it.

#include <string>

namespace chunkreplay::replay_trace {

[[nodiscard]] std::string helpDescription();
[[nodiscard]] std::string helpFooter();

}  // namespace chunkreplay::replay_trace
