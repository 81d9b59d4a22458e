#pragma once
// The structures a replay-bench can time: the chunk zipper's two rows (the
// deliverables' path and the checked rules per edit), then those its
// build registered (cmake/BenchmarkStructure.cmake), by the names its
// command line takes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <chunkreplay/bench/structure.hpp>

namespace chunkreplay::bench {

[[nodiscard]] std::vector<StructureEntry> knownStructures();

[[nodiscard]] std::optional<StructureEntry> structureNamed(std::string_view name);

// Their names, the chunk zipper first: the list scripts/bench.sh reads.
[[nodiscard]] std::vector<std::string> knownNames();

// "chunk, gap, ..." for the help and the refusal of an unknown name.
[[nodiscard]] std::string nameList();

}  // namespace chunkreplay::bench
