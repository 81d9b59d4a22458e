#pragma once
// A JSON number token, -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, judged
// only as far as a recording needs: its value when it is an integer within 64
// bits, and whether it is beyond 32 bits.

#include <chunkreplay/recording/json_input.hpp>
#include <chunkreplay/recording/json_reader.hpp>

namespace chunkreplay::json {

// Reads the number that starts at the next byte ('-' or a digit).
[[nodiscard]] JsonNumber readNumber(Input& input);

}  // namespace chunkreplay::json
