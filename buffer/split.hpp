#pragma once
// Cutting one chunk around an inserted text, shared by the two split rules of
// insertAt (C for the chunk before the cursor, E for the chunk after it).

#include <cstdint>

#include "buffer/chunk.hpp"

namespace chunkreplay {

struct Split {
    Chunk prefix;
    Chunk suffix;
    std::int32_t prefixLength;
    std::int32_t suffixLength;
    std::int32_t prefixAndText;  // n + |prefix|
    std::int32_t all;            // n + |prefix| + |suffix|
};

// Splits `chunk` at k (0 < k < its length) for a text of n bytes. Checks, in
// order: the prefix slice, |chunk| - k, the suffix slice, |prefix|, n + |prefix|,
// |suffix|, and the sum of all three.
[[nodiscard]] Split splitChunk(Chunk chunk, std::int32_t k, std::int32_t n);

// Which pieces the text joins; the tests are made in this order and the first
// that holds wins.
enum class SplitCase {
    joinAll,     // prefix·text·suffix fits
    joinPrefix,  // prefix·text fits
    joinSuffix,  // text·suffix fits
    joinNone,
};

[[nodiscard]] SplitCase chooseSplitCase(const Split& split, std::int32_t n);

}  // namespace chunkreplay
