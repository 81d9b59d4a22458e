// Every structure the benchmark times must replay correctly to be worth
// comparing: its final text is held against endContent, and a structure that
// ends elsewhere stops the run with a line naming it and the recording.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include <chunkreplay/bench/structure.hpp>
#include <chunkreplay/bench/structure_timing.hpp>
#include <chunkreplay/check/plain_document.hpp>
#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay::bench {
namespace {

constexpr RunPlan kThreeRuns{3, 3, 0.0};

// Edits at random places, some past the end, some deleting past the end,
// texts from one byte to beyond a chunk's merge limit; endContent from the
// plain replay of the same edits.
Recording randomRecording(unsigned seed, int edits) {
    std::mt19937 random(seed);
    Recording recording;
    PlainDocument plain;
    for (int index = 0; index < edits; ++index) {
        const auto length = static_cast<std::int32_t>(plain.text().size());
        const auto position = static_cast<std::int32_t>(random() % static_cast<unsigned>(length + 8));
        const auto deleteCount = random() % 3 == 0 ? static_cast<std::int32_t>(random() % 30) : 0;
        const std::size_t textLength = random() % 10 == 0 ? 1 + random() % 1500 : random() % 3;
        const std::uint32_t text = recording.texts.add(std::string(textLength, static_cast<char>('a' + index % 26)));
        recording.edits.push_back({position, deleteCount, text});
        plain.apply(position, deleteCount, recording.texts[text]);
    }
    recording.endContent = plain.text();
    return recording;
}

TEST(StructureTimingTest, EveryStructureReachesTheEndContentOfRandomEdits) {
    for (const unsigned seed : {1U, 2U, 3U}) {
        const Recording recording = randomRecording(seed, 3000);
        for (const Structure structure : kStructures) {
            const StructureTimes times = timeStructure(structure, recording, "random.json", kThreeRuns);
            EXPECT_TRUE(times.endContentChecked) << nameOf(structure);
            EXPECT_EQ(times.length, recording.endContent->size()) << nameOf(structure) << " seed " << seed;
            EXPECT_EQ(times.nanoseconds.size(), 3U) << nameOf(structure);
        }
    }
}

TEST(StructureTimingTest, AWrongEndContentStopsEveryStructureNamingItAndTheRecording) {
    Recording recording = randomRecording(4, 500);
    for (const std::string& wrong : {*recording.endContent + "x", recording.endContent->substr(1), std::string()}) {
        recording.endContent = wrong;
        for (const Structure structure : kStructures) {
            try {
                static_cast<void>(timeStructure(structure, recording, "wrong\nend.json", kThreeRuns));
                ADD_FAILURE() << nameOf(structure) << " took a wrong endContent";
            } catch (const TextMismatch& mismatch) {
                const std::string message = mismatch.what();
                EXPECT_EQ(message.rfind(std::string(nameOf(structure)) + " on wrong\\x0Aend.json: ", 0), 0U) << message;
                EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            }
        }
    }
}

TEST(StructureTimingTest, WithoutEndContentNothingIsCheckedAndTheRunsFollowThePlan) {
    Recording recording = randomRecording(5, 200);
    recording.endContent.reset();
    const StructureTimes few = timeStructure(Structure::gap, recording, "r.json", {2, 7, 0.0});
    EXPECT_FALSE(few.endContentChecked);
    EXPECT_EQ(few.nanoseconds.size(), 2U);
    // A time floor keeps replaying up to the run ceiling.
    const StructureTimes capped = timeStructure(Structure::gap, recording, "r.json", {1, 4, 3600.0});
    EXPECT_EQ(capped.nanoseconds.size(), 4U);
}

}  // namespace
}  // namespace chunkreplay::bench
