#pragma once
// Checked signed 32-bit arithmetic: every offset, length and count of the
// buffer goes through these, so an overflow is a reported failure, never a
// wrapped value.

#include <cstddef>
#include <cstdint>
#include <limits>

#include <chunkreplay/process/failure.hpp>

namespace chunkreplay {

[[nodiscard]] inline std::int32_t checkedAdd(std::int32_t a, std::int32_t b) {
    std::int32_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) [[unlikely]] {
        throwOverflow();
    }
    return sum;
}

[[nodiscard]] inline std::int32_t checkedSub(std::int32_t a, std::int32_t b) {
    std::int32_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) [[unlikely]] {
        throwOverflow();
    }
    return difference;
}

// The byte length of a text as a signed 32-bit value. Texts know their length
// as a 64-bit quantity; this is the one place it narrows.
[[nodiscard]] inline std::int32_t lengthOf(std::uint64_t byteLength) {
    if (byteLength > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) [[unlikely]] {
        throwSequenceLength();
    }
    return static_cast<std::int32_t>(byteLength);
}

}  // namespace chunkreplay
