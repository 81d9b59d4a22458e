#pragma once
// The JSON that the tools print, in the layout they have always printed it
// in, which scripts and users parse: nlohmann's library holds the values and
// writes every key, string and integer; the layout is written here, as dump()
// gives either no spaces at all (`{"a":1,"b":[2,3]}`) or every array element
// on a line of its own, and a fraction in the shortest digits that read back
// (0.5 where the tools print a share as 0.5000).

#include <string>

#include <nlohmann/json.hpp>

namespace chunkreplay {

// A value on one line: {"edit": 0, "before": [3, 1]}; ", " between items and
// ": " after a key. A fraction on its own is written with four decimals.
[[nodiscard]] std::string jsonLine(const nlohmann::ordered_json& value);

// An object a key to a line, two spaces in, each value as jsonLine writes it
// (so a fraction that is a key's value has four decimals), and a line break
// after the closing brace.
[[nodiscard]] std::string jsonLines(const nlohmann::ordered_json& object);

}  // namespace chunkreplay
