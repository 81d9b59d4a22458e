#pragma once
// replay-bench --pin: the process on one CPU alone, so that the scheduler
// does not move a replay between CPUs in the middle of its round.

#include <optional>
#include <string>

namespace chunkreplay::bench {

// Binds this process to `cpu`, one of those it may use; else the one line that
// says why it cannot (naming the CPUs it may use when `cpu` is not one).
[[nodiscard]] std::optional<std::string> pinTo(int cpu);

}  // namespace chunkreplay::bench
