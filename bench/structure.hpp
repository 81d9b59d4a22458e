#pragma once
// The text structures replay-bench times on a recording: the chunk zipper and
// the baselines, by the names the benchmark table uses. The gap buffers are
// the floors the benchmark's ratios are taken against.

#include <array>
#include <optional>
#include <string_view>

namespace chunkreplay::bench {

enum class Structure { chunk, gap, gapCareful, string, rope, cord };

inline constexpr std::array kStructures{Structure::chunk,  Structure::gap,  Structure::gapCareful,
                                        Structure::string, Structure::rope, Structure::cord};

// The floors, in the order of the ratios taken against them.
inline constexpr std::array kFloors{Structure::gap, Structure::gapCareful};

[[nodiscard]] constexpr std::string_view nameOf(Structure structure) noexcept {
    switch (structure) {
        case Structure::chunk: return "chunk";
        case Structure::gap: return "gap";
        case Structure::gapCareful: return "gap-careful";
        case Structure::string: return "string";
        case Structure::rope: return "rope";
        case Structure::cord: return "cord";
    }
    return "?";
}

[[nodiscard]] constexpr std::optional<Structure> structureNamed(std::string_view name) noexcept {
    for (const Structure structure : kStructures) {
        if (nameOf(structure) == name) {
            return structure;
        }
    }
    return std::nullopt;
}

}  // namespace chunkreplay::bench
