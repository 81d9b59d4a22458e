#pragma once
// Raw storage for chunks and list cells. The replay allocates and frees a few
// small blocks per edit, so freed blocks go back on a free list per size class
// and the next allocation of that class pops one: no call into malloc on the
// hot path, and the allocator sees only a handful of distinct sizes.
// Cost: allocate pops a free list and release pushes one, O(1); allocate from
// an empty list, a block of no class and every block under
// CHUNKREPLAY_PLAIN_MALLOC make one call into malloc or free instead.
// Single-threaded by design, like the rest of the program.

#include <bit>
#include <cstddef>
#include <cstdint>

// With CHUNKREPLAY_PLAIN_MALLOC (the REPLAY_PLAIN_MALLOC build option, for
// studies of the allocator) every block goes straight to malloc and free. So
// it does under AddressSanitizer, so that a use after release is caught
// instead of hidden by reuse.
#if defined(CHUNKREPLAY_PLAIN_MALLOC)
#elif defined(__SANITIZE_ADDRESS__)
#define CHUNKREPLAY_PLAIN_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHUNKREPLAY_PLAIN_MALLOC 1
#endif
#endif

namespace chunkreplay::storage {

// Block sizes of the classes; a block larger than the last class is its own
// malloc allocation.
inline constexpr std::size_t kClassSizes[] = {32, 64, 128, 256, 512, 1024, 2048};
inline constexpr std::size_t kClassCount = sizeof(kClassSizes) / sizeof(kClassSizes[0]);

struct FreeBlock {
    FreeBlock* next;
};

extern FreeBlock* freeLists[kClassCount];

// The smallest class that holds a block of `bytes`; kClassCount when none does.
// The classes are the powers of two from 32 up, so this is a bit count.
[[nodiscard]] constexpr std::size_t classOf(std::size_t bytes) {
    if (bytes <= kClassSizes[0]) {
        return 0;
    }
    const auto index = static_cast<std::size_t>(std::bit_width(bytes - 1)) - 5;
    return index < kClassCount ? index : kClassCount;
}
static_assert(classOf(32) == 0 && classOf(33) == 1 && classOf(2048) == kClassCount - 1 && classOf(2049) == kClassCount);

// The usable size of a block asked for with `bytes`.
[[nodiscard]] constexpr std::size_t blockSize(std::size_t bytes) {
    const std::size_t index = classOf(bytes);
    return index < kClassCount ? kClassSizes[index] : bytes;
}

[[nodiscard]] void* allocateFresh(std::size_t bytes);
// Out of line: rare, and it keeps free() away from inlined code that the
// compiler cannot prove never sees a constant chunk.
[[gnu::noinline]] void releaseLarge(void* block);

// Returns a block of at least `bytes`; never null (exhaustion ends the run).
[[nodiscard]] inline void* allocate(std::size_t bytes) {
#ifndef CHUNKREPLAY_PLAIN_MALLOC
    const std::size_t index = classOf(bytes);
    if (index < kClassCount) {
        if (FreeBlock* block = freeLists[index]) [[likely]] {
            freeLists[index] = block->next;
            return block;
        }
    }
#endif
    return allocateFresh(bytes);
}

// `bytes` is the size the block was asked for with, or its blockSize.
inline void release(void* block, std::size_t bytes) {
#ifndef CHUNKREPLAY_PLAIN_MALLOC
    const std::size_t index = classOf(bytes);
    if (index < kClassCount) {
        auto* freed = static_cast<FreeBlock*>(block);
        freed->next = freeLists[index];
        freeLists[index] = freed;
        return;
    }
#else
    static_cast<void>(bytes);
#endif
    releaseLarge(block);
}

}  // namespace chunkreplay::storage
