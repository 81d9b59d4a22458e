// The buffer fuzzer's seeds through its own harness (fuzz/fuzz_buffer.cpp),
// outside libFuzzer: the harness aborts when the buffer and the plain
// document disagree, or a held copy changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace chunkreplay {
namespace {

TEST(FuzzSeeds, EveryBufferSeedPassesTheHarness) {
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(REPLAY_FUZZ_SEEDS)) {
        seeds.push_back(entry.path());
    }
    std::sort(seeds.begin(), seeds.end());
    ASSERT_FALSE(seeds.empty());
    for (const std::filesystem::path& seed : seeds) {
        std::ifstream in(seed, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << seed.filename();
    }
}

}  // namespace
}  // namespace chunkreplay
