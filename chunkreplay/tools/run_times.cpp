#include <chunkreplay/tools/run_times.hpp>

#include <algorithm>
#include <cmath>

namespace chunkreplay {

std::size_t RunTimes::bucketOf(double nanoseconds) {
    if (!(nanoseconds >= 1)) {
        return 0;
    }
    const double bucket = std::floor(std::log(nanoseconds) / std::log(kRatio));
    return bucket >= static_cast<double>(kBuckets - 1) ? kBuckets - 1 : static_cast<std::size_t>(bucket);
}

void RunTimes::add(double nanoseconds) {
    minimum_ = runs_ == 0 ? nanoseconds : std::min(minimum_, nanoseconds);
    ++runs_;
    if (exact_.size() < kExactRuns) {
        exact_.push_back(nanoseconds);
    }
    ++histogram_[bucketOf(nanoseconds)];
}

double RunTimes::median() const {
    if (runs_ == 0) {
        return 0;
    }
    if (runs_ <= kExactRuns) {
        std::vector<double> sorted = exact_;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t middle = sorted.size() / 2;
        return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
    // The bucket that holds the middle run, shown by its geometric centre.
    const std::uint64_t middle = (runs_ + 1) / 2;
    std::uint64_t seen = 0;
    std::size_t bucket = 0;
    for (; bucket + 1 < kBuckets; ++bucket) {
        seen += histogram_[bucket];
        if (seen >= middle) {
            break;
        }
    }
    const double centre = std::pow(kRatio, static_cast<double>(bucket) + 0.5);
    return std::max(centre, minimum_);
}

}  // namespace chunkreplay
