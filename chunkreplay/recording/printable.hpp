#pragma once
// Outside text (file names, bytes of a recording) as it may appear in a
// message: one line of printable ASCII, whatever the input holds.

#include <cstddef>
#include <string>
#include <string_view>

namespace chunkreplay {

// Every byte outside printable ASCII (control bytes, DEL, bytes of 128 and
// more) becomes \xHH; the rest is kept as it is.
[[nodiscard]] std::string printable(std::string_view text);

// At most `limit` bytes of `text`, shown as printable() shows them, with "..."
// after a text that was cut: for quoting a token of a recording or an
// option's value without quoting megabytes. Never for a file name, which is
// what a message about it is for: that goes through printable() whole.
inline constexpr std::size_t kExcerptLimit = 40;
[[nodiscard]] std::string printableExcerpt(std::string_view text, std::size_t limit = kExcerptLimit);

}  // namespace chunkreplay
