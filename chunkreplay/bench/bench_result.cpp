#include <chunkreplay/bench/bench_result.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include <chunkreplay/tools/command_line.hpp>

namespace chunkreplay::bench {
namespace {

// Keys in the order written, for a reader of the line.
using Json = nlohmann::ordered_json;

// Ten significant digits: the clock resolves no more, and a results file
// holds every sample. What JSON cannot hold is written as null.
double tenDigits(double value) {
    if (!std::isfinite(value)) {
        return value;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return std::strtod(text, nullptr);
}

Json tenDigitsEach(std::span<const double> values) {
    Json list = Json::array();
    for (const double value : values) {
        list.push_back(tenDigits(value));
    }
    return list;
}

// Whole nanoseconds as integers, as the clock counts them.
Json wholeEach(std::span<const double> values) {
    Json list = Json::array();
    for (const double value : values) {
        const double whole = std::nearbyint(value);
        if (std::fabs(whole) < 0x1p62) {
            list.push_back(static_cast<std::int64_t>(whole));
        } else {
            list.push_back(whole);
        }
    }
    return list;
}

// "ratio_to_gap_careful_per_round" for gap-careful.
std::string ratioKey(std::string_view floor) {
    std::string key(floor);
    std::replace(key.begin(), key.end(), '-', '_');
    return "ratio_to_" + key + "_per_round";
}

}  // namespace

std::string probeLine(std::size_t edits, std::size_t length, bool endContent, bool converted) {
    return Json{{"edits", edits},
                {"length", length},
                {"endContent", endContent ? "present" : "absent"},
                {"converted", converted}}
        .dump();
}

std::string roundsLine(std::span<const RoundFigures> figures, std::uint64_t seed, std::size_t rounds,
                       std::optional<int> cpu) {
    Json structures = Json::array();
    for (const RoundFigures& structure : figures) {
        Json entry{{"structure", structure.structure}, {"samples_ns_per_edit", tenDigitsEach(structure.nsPerEdit)}};
        for (const FloorRatios& ratios : structure.ratios) {
            entry[ratioKey(ratios.floor)] = tenDigitsEach(ratios.perRound);
        }
        structures.push_back(std::move(entry));
    }
    return Json{{"seed", seed},
                {"rounds", rounds},
                {"cpu", cpu ? Json(*cpu) : Json(nullptr)},
                {"structures", std::move(structures)}}
        .dump();
}

std::string historyLine(const HistoryTimes& times, std::uint64_t seed) {
    return Json{{"seed", seed},
                {"exceeded", false},
                {"held", times.held},
                {"peak_rss_kib", times.peakKib},
                {"plain_nanoseconds", wholeEach(times.plainNanoseconds)},
                {"history_nanoseconds", wholeEach(times.historyNanoseconds)},
                {"read_nanoseconds", wholeEach(times.readNanoseconds)}}
        .dump();
}

std::string historyExceededLine(std::uint64_t seed) { return Json{{"seed", seed}, {"exceeded", true}}.dump(); }

int writeLine(const std::string& line) {
    if (std::fputs(line.c_str(), stdout) == EOF || std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
        errorLine("replay-bench", "cannot write the result to standard output");
        return kStatusUnusable;
    }
    return 0;
}

}  // namespace chunkreplay::bench
