#pragma once
// byteCount: a length or offset that the rules hold as a non-negative int32
// (a position's difference, a text's n), as the byte count that a chunk's
// storage takes. Through std::uint32_t: a zero extension, which x86-64 makes
// for free with the 32-bit arithmetic that computed it, where a conversion
// from the signed value costs a sign extension on the common paths.

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace chunkreplay {

[[nodiscard]] constexpr std::size_t byteCount(std::int32_t n) noexcept {
    assert(n >= 0);
    return static_cast<std::uint32_t>(n);
}

}  // namespace chunkreplay
