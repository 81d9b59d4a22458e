#pragma once
// What the tools' command lines share beyond CLI11: counts that are plain
// decimal digits and nothing else, the arguments CLI11 would misread, and
// how a tool says that it cannot go on.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace chunkreplay {

// The status of a run whose command line, input or output cannot be used.
inline constexpr int kStatusUnusable = 2;

// Writes "<program>: <message>" and a line break to standard error in one
// call, so that lines of processes sharing the stream do not interleave.
void errorLine(std::string_view program, std::string_view message);

// A count in plain decimal digits, from 1 to 2^64 - 1: no sign, blank, base
// prefix, fraction or exponent.
[[nodiscard]] std::optional<std::uint64_t> plainCount(std::string_view text);

// The one line that refuses `text` as the value of `option`; `what` says what
// it counts ("a number of bytes").
[[nodiscard]] std::string refusedCount(std::string_view option, std::string_view what, std::string_view text);

// The first argument before "--" that CLI11 would take for something it is
// not, as the line that refuses it: one that starts with "-" and is not one of
// the app's options by its whole name (a file named -x.json; -h.json is not
// -h), a flag given a value (--check=no) and an option given an empty value
// (--max-input-bytes=, for which CLI11 would take the next argument).
[[nodiscard]] std::optional<std::string> misreadArgument(const CLI::App& app, int argc, const char* const* argv);

}  // namespace chunkreplay
