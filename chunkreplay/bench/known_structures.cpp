#include <chunkreplay/bench/known_structures.hpp>

#include <span>

namespace chunkreplay::bench {

std::vector<StructureEntry> knownStructures() {
    std::vector<StructureEntry> structures{chunkStructure(), chunkCheckedStructure()};
    const std::span<const StructureEntry> registered = registeredStructures();
    structures.insert(structures.end(), registered.begin(), registered.end());
    return structures;
}

std::optional<StructureEntry> structureNamed(std::string_view name) {
    for (const StructureEntry& structure : knownStructures()) {
        if (structure.name == name) {
            return structure;
        }
    }
    return std::nullopt;
}

std::vector<std::string> knownNames() {
    std::vector<std::string> names;
    for (const StructureEntry& structure : knownStructures()) {
        names.emplace_back(structure.name);
    }
    return names;
}

std::string nameList() {
    std::string list;
    for (const std::string& name : knownNames()) {
        list += (list.empty() ? "" : ", ") + name;
    }
    return list;
}

}  // namespace chunkreplay::bench
