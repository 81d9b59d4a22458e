#include <chunkreplay/bench/structure_history.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string_view>

#include <chunkreplay/bench/unit_table.hpp>
#include <chunkreplay/check/plain_document.hpp>
#include <chunkreplay/recording/printable.hpp>

namespace chunkreplay::bench {
namespace {

// The high-water mark of this process's own memory: VmHWM, which starts
// afresh at exec. getrusage's ru_maxrss would not do: Linux carries the
// parent's size across fork and exec into it, so a child of a large
// process reports the parent's.
long peakRssKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Indices of up to kReadBackVersions of `held` versions, first and last among them.
std::vector<std::size_t> readBackIndices(std::size_t held) {
    std::vector<std::size_t> indices;
    if (held <= kReadBackVersions) {
        for (std::size_t index = 0; index < held; ++index) {
            indices.push_back(index);
        }
        return indices;
    }
    for (std::size_t step = 0; step < kReadBackVersions; ++step) {
        indices.push_back(step * (held - 1) / (kReadBackVersions - 1));
    }
    return indices;
}

std::string firstDifference(std::string_view replayed, std::string_view expected) {
    const auto [at, unused] = std::mismatch(replayed.begin(), replayed.end(), expected.begin(), expected.end());
    static_cast<void>(unused);
    return "at byte " + std::to_string(at - replayed.begin()) + " (" + std::to_string(replayed.size()) +
           " bytes, the plain replay " + std::to_string(expected.size()) + ")";
}

// Reads the chosen versions back, each timed, and holds each against the
// plain replay's text after the edit it was held after.
void readBack(const HeldVersions& versions, const Recording& recording, const std::string& structure,
              const std::string& name, HistoryTimes& times) {
    using Clock = std::chrono::steady_clock;
    const std::vector<std::size_t> indices = readBackIndices(versions.count());
    PlainDocument plain;
    std::size_t done = 0;
    for (const std::size_t index : indices) {
        const std::size_t after = (index + 1) * times.every;
        for (; done < after; ++done) {
            const RecordedEdit& edit = recording.edits[done];
            plain.apply(edit.position, edit.deleteCount, recording.textOf(edit));
        }
        const auto start = Clock::now();
        const std::string text = versions.text(index);
        const auto stop = Clock::now();
        if (text != plain.text()) {
            throw TextMismatch(structure + " on " + printable(name) + ": the version held after edit " +
                               std::to_string(after) + " differs from the plain replay's text then " +
                               firstDifference(text, plain.text()));
        }
        times.readAfter.push_back(after);
        times.readNanoseconds.push_back(std::chrono::duration<double, std::nano>(stop - start).count());
    }
}

}  // namespace

HistoryTimes timeHistory(const StructureEntry& structure, const Recording& recording, const std::string& name,
                         std::size_t every, const RoundPlan& plan) {
    const UnitTable table(recording);
    const std::unique_ptr<Replayer> replayer = structure.replayer(table);
    const std::string structureName(structure.name);
    // The final text first, as the plain rounds check it.
    const StructureEntry one[] = {structure};
    const RoundTimes checked = timeRounds(one, recording, name, {1, 1, 0.0, plan.seed});

    HistoryTimes times;
    times.every = every;
    times.length = checked.length;
    std::mt19937_64 random(plan.seed);
    std::vector<std::size_t> order{0, 1};
    double spentSeconds = 0;
    while (true) {
        shuffleOrder(order, random);
        for (const std::size_t kind : order) {
            if (kind == 0) {
                const double nanoseconds = replayer->timedReplay();
                times.plainNanoseconds.push_back(nanoseconds);
                spentSeconds += nanoseconds * 1e-9;
            } else {
                // The versions go at the end of the round, untimed.
                const HistoryReplay replay = replayer->historyReplay(every);
                times.historyNanoseconds.push_back(replay.nanoseconds);
                spentSeconds += replay.nanoseconds * 1e-9;
            }
        }
        const auto rounds = static_cast<int>(times.plainNanoseconds.size());
        if (rounds >= plan.maxRounds || (rounds >= plan.minRounds && spentSeconds >= plan.minSeconds)) {
            break;
        }
    }
    const HistoryReplay kept = replayer->historyReplay(every);
    times.held = kept.versions->count();
    times.peakKib = peakRssKib();
    readBack(*kept.versions, recording, structureName, name, times);
    return times;
}

}  // namespace chunkreplay::bench
