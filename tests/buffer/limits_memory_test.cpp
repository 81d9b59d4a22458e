// Running out of memory during a replay ends the run with the allocator's one
// line, "out of memory", and status 1: no abort, no core dump. Each case runs
// a replay in a child whose address space is capped a little above what it
// already uses, with edits that grow the document until the cap is reached.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/process/failure.hpp>
#include <chunkreplay/process/termination.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include "child_process.hpp"
#include "sanitizers.hpp"

namespace chunkreplay {
namespace {

constexpr std::uint64_t kHeadroom = std::uint64_t{128} << 20;

// The address space the process maps now, from the first field of statm.
std::uint64_t mappedBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long long pages = 0;
    if (statm != nullptr) {
        if (std::fscanf(statm, "%llu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

struct GrowthCase {
    const char* name;
    std::uint64_t textLength;
    // Where edit i inserts, given the cursor; the text is a fresh copy each time.
    std::int32_t (*position)(std::int64_t edit, std::int32_t cursor);
};

const GrowthCase kGrowthCases[] = {
    // Blocks far above the size classes: each one its own mapping.
    {"mebibyte blocks appended", std::uint64_t{1} << 20,
     [](std::int64_t, std::int32_t) { return std::int32_t{2147483647}; }},
    // Blocks of the largest size class, typed at the cursor, with a cut into
    // the chunk before it now and then.
    {"size-class blocks typed", 1500,
     [](std::int64_t edit, std::int32_t cursor) { return edit % 8 == 0 ? cursor - 700 : cursor; }},
    // Blocks prepended, so the old document sits after the cursor.
    {"blocks prepended", 3000, [](std::int64_t, std::int32_t) { return std::int32_t{-1}; }},
};

TEST(MemoryExhaustion, ReplayThatOutgrowsItsAddressSpaceEndsWithOneLineAndStatus1) {
#ifdef CHUNKREPLAY_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than RLIMIT_AS allows";
#endif
    for (const GrowthCase& growth : kGrowthCases) {
        const testing::ChildResult result = testing::runInChild([&growth] {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            const std::string text(growth.textLength, 'x');
            const rlimit cap{mappedBytes() + kHeadroom, RLIM_INFINITY};
            if (setrlimit(RLIMIT_AS, &cap) != 0) {
                _exit(98);
            }
            // As main does it: failures to reportFailure, memory to the allocator.
            try {
                ChunkBuffer buffer = emptyBuffer();
                // Four times the cap in bytes: the loop never ends on its own.
                const auto edits = static_cast<std::int64_t>(4 * kHeadroom / growth.textLength);
                for (std::int64_t edit = 0; edit < edits; ++edit) {
                    buffer = applyEdit(std::move(buffer), growth.position(edit, buffer.cursor), 0, Chunk::copyOf(text));
                }
            } catch (const Failure& failure) {
                reportFailure(failure);
            }
        });
        EXPECT_EQ(result.err, "out of memory\n") << growth.name;
        EXPECT_EQ(result.out, "") << growth.name;
        EXPECT_EQ(result.status, 1) << growth.name;
    }
}

}  // namespace
}  // namespace chunkreplay
