#pragma once
// The times of any number of replays in bounded memory: the exact minimum,
// and a median that is exact up to kExactRuns runs and otherwise read from a
// histogram whose buckets are 1% wide, so it is within 1% of the true one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace chunkreplay {

class RunTimes {
public:
    static constexpr std::size_t kExactRuns = 1001;

    void add(double nanoseconds);

    [[nodiscard]] std::uint64_t runs() const noexcept { return runs_; }
    // Both 0 before the first run.
    [[nodiscard]] double minimum() const noexcept { return runs_ == 0 ? 0 : minimum_; }
    [[nodiscard]] double median() const;

private:
    // Bucket b holds times in [kRatio^b, kRatio^(b+1)) ns; bucket 0 also holds
    // anything below 1 ns. 4,500 buckets reach past 10^19 ns (317 years).
    static constexpr double kRatio = 1.01;
    static constexpr std::size_t kBuckets = 4500;
    [[nodiscard]] static std::size_t bucketOf(double nanoseconds);

    std::uint64_t runs_ = 0;
    double minimum_ = 0;
    std::vector<double> exact_;  // the first kExactRuns times
    std::array<std::uint64_t, kBuckets> histogram_{};
};

}  // namespace chunkreplay
