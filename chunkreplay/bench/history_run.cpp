#include <chunkreplay/bench/history_run.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <new>
#include <string>

#include <chunkreplay/bench/bench_result.hpp>
#include <chunkreplay/bench/structure_history.hpp>
#include <chunkreplay/tools/command_line.hpp>

namespace chunkreplay::bench {
namespace {

constexpr std::string_view kProgram = "replay-bench";

// The address space this process uses now, in bytes; 0 when unknown.
std::size_t addressSpace() {
    std::FILE* const statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    unsigned long pages = 0;
    const bool read = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// The process may grow by `mib` beyond what it holds now, and an allocation
// past that fails.
bool limitGrowth(std::size_t mib) {
    const std::size_t now = addressSpace();
    if (now == 0) {
        return false;
    }
    const rlimit limit{now + (mib << 20), now + (mib << 20)};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace

int measureHistory(const StructureEntry& structure, const Recording& recording, const Options& options) {
    const std::string name = recordingName(options);
    HistoryTimes times;
    try {
        if (!limitGrowth(options.historyLimitMib)) {
            errorLine(kProgram, "--history: cannot bound the process's memory");
            return kStatusUnusable;
        }
        times = timeHistory(structure, recording, name, options.history, options.plan);
    } catch (const std::bad_alloc&) {
        return writeLine(historyExceededLine(options.plan.seed));
    } catch (const NotCopyable& refused) {
        errorLine(kProgram, "--history: " + std::string(structure.name) + ": " + refused.what());
        return kStatusUnusable;
    }
    return writeLine(historyLine(times, options.plan.seed));
}

}  // namespace chunkreplay::bench
