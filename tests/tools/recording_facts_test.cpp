// The generator's proof: the facts trace-unit finds in a recording's lengths,
// and whether they give its unit the proven policy, for recordings just
// inside and just outside each bound.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/tools/unit_writer.hpp>

namespace chunkreplay {
namespace {

constexpr std::int32_t kMax = 2'147'483'647;
constexpr std::uint64_t kMaxText = 2'147'483'647;

struct Step {
    std::int32_t position;
    std::int32_t deleteCount;
    std::uint64_t textLength;
};

struct FactsCase {
    const char* name;
    std::initializer_list<Step> edits;
    bool inside;
    std::int64_t longestDocument;
    std::int64_t longestText;
    std::int64_t largestSum;
    std::int64_t length;
    bool proven;
};

const FactsCase kFactsCases[] = {
    {"no edits", {}, true, 0, 0, 0, 0, true},
    {"typing and a backspace", {{0, 0, 3}, {3, 0, 1}, {3, 1, 0}}, true, 4, 3, 4, 3, true},
    {"a deletion that ends at the end", {{0, 0, 5}, {2, 3, 0}}, true, 5, 5, 5, 2, true},
    {"an empty edit at the end", {{0, 0, 5}, {5, 0, 0}}, true, 5, 5, 5, 5, true},
    // One past each end of the document, clipped as the buffer clips.
    {"an insertion one past the end", {{0, 0, 5}, {6, 0, 1}}, false, 6, 5, 6, 6, false},
    {"an insertion before the start", {{0, 0, 5}, {-1, 0, 1}}, false, 6, 5, 6, 6, false},
    {"a range one past the end", {{0, 0, 5}, {2, 4, 0}}, false, 5, 5, 6, 2, false},
    {"a range from before the start", {{0, 0, 5}, {-2, 4, 0}}, false, 5, 5, 5, 3, false},
    {"a negative count", {{0, 0, 5}, {2, -1, 0}}, false, 5, 5, 5, 5, false},
    {"a range past the end of an empty document", {{0, 1, 0}}, false, 0, 0, 1, 0, false},
    // The 32-bit bounds: the longest text and the longest document.
    {"a text of 2^31 - 1 bytes", {{0, 0, kMaxText}}, true, kMax, kMax, kMax, kMax, true},
    {"a text of 2^31 bytes", {{0, 0, kMaxText + 1}}, true, kMax + 1LL, kMax + 1LL, kMax + 1LL, kMax + 1LL, false},
    {"a document of 2^31 - 1 bytes", {{0, 0, kMaxText - 1}, {0, 0, 1}}, true, kMax, kMax - 1LL, kMax, kMax, true},
    {"a document of 2^31 bytes",
     {{0, 0, kMaxText}, {kMax, 0, 1}},
     true,
     kMax + 1LL,
     kMax,
     kMax + 1LL,
     kMax + 1LL,
     false},
    {"a document back under 2^31 after passing it",
     {{0, 0, kMaxText}, {0, 0, 1}, {0, 2, 0}},
     true,
     kMax + 1LL,
     kMax,
     kMax + 1LL,
     kMax - 1LL,
     false},
    // The largest sum: a range's end.
    {"a range ending at 2^31 - 1", {{0, 0, kMaxText}, {kMax - 1, 1, 0}}, true, kMax, kMax, kMax, kMax - 1LL, true},
    {"a range ending at 2^31", {{kMax, 1, 0}}, false, 0, 0, kMax + 1LL, 0, false},
};

TEST(RecordingFacts, ProvenOnlyInsideTheDocumentAndBelow2To31) {
    for (const FactsCase& c : kFactsCases) {
        RecordingFacts facts;
        for (const Step& step : c.edits) {
            facts.take(step.position, step.deleteCount, step.textLength);
        }
        EXPECT_EQ(facts.editsInsideDocument, c.inside) << c.name;
        EXPECT_EQ(facts.longestDocument, c.longestDocument) << c.name;
        EXPECT_EQ(facts.longestText, c.longestText) << c.name;
        EXPECT_EQ(facts.largestSum, c.largestSum) << c.name;
        EXPECT_EQ(facts.length, c.length) << c.name;
        EXPECT_EQ(facts.proven(), c.proven) << c.name;
    }
}

// The unit carries the facts and, when proven, the define before its includes
// and the static_asserts; otherwise neither.
TEST(RecordingFacts, TheUnitCarriesTheProofOrTheCheckedPolicy) {
    const struct {
        const char* json;
        bool proven;
    } cases[] = {
        {R"({"startContent": "", "txns": [{"patches": [[0, 0, "abc"], [1, 1, ""]]}]})", true},
        {R"({"startContent": "", "txns": [{"patches": [[0, 0, "abc"], [4, 0, "x"]]}]})", false},
        {R"({"startContent": "", "txns": [{"patches": [[2147483647, 1, ""]]}]})", false},
    };
    for (const auto& c : cases) {
        const std::string unit = traceUnitSource(parseRecording(c.json, "r.json"));
        const std::size_t define = unit.find("\n#define CHUNKREPLAY_PROVEN_RECORDING 1\n");
        EXPECT_EQ(define != std::string::npos, c.proven) << c.json;
        if (c.proven) {
            EXPECT_LT(define, unit.find("#include")) << c.json;
        }
        EXPECT_EQ(
            unit.find("static_assert(recording_facts::kLargestSum <= proof::kLargestValue);") != std::string::npos,
            c.proven)
            << c.json;
        EXPECT_NE(unit.find(c.proven ? "static_assert(kProvenRecording);" : "static_assert(!kProvenRecording);"),
                  std::string::npos)
            << c.json;
        EXPECT_NE(unit.find("constexpr bool kEditsInsideDocument = "), std::string::npos) << c.json;
    }
}

}  // namespace
}  // namespace chunkreplay
