// Every structure the benchmark times must replay correctly to be worth
// comparing: its final text is held against endContent (or the plain replay),
// and a structure that ends elsewhere stops the run with a line naming it and
// the recording. The rounds interleave the structures in seeded orders.
// Nothing here asserts a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <chunkreplay/bench/own_structure_test.hpp>
#include <chunkreplay/bench/structure.hpp>
#include <chunkreplay/bench/structure_timing.hpp>
#include <chunkreplay/check/plain_document.hpp>
#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay::bench {
namespace {

constexpr RoundPlan kThreeRounds{3, 3, 0.0, 1};

// The chunk zipper and every structure registered in this build, as
// replay-bench takes them.
std::vector<StructureEntry> everyStructure() {
    std::vector<StructureEntry> structures{chunkStructure(), chunkCheckedStructure()};
    const std::span<const StructureEntry> registered = registeredStructures();
    structures.insert(structures.end(), registered.begin(), registered.end());
    return structures;
}

StructureEntry structureNamed(std::string_view name) {
    for (const StructureEntry& structure : everyStructure()) {
        if (structure.name == name) {
            return structure;
        }
    }
    ADD_FAILURE() << "no structure " << name;
    return chunkStructure();
}

const std::vector<StructureEntry> kStructures = everyStructure();

struct PlannedEdit {
    std::int32_t position;
    std::int32_t deleteCount;
    std::string text;
};

// A recording of these edits, its endContent from the plain replay of them.
Recording recordingOf(const std::vector<PlannedEdit>& edits) {
    Recording recording;
    PlainDocument plain;
    for (const PlannedEdit& edit : edits) {
        recording.edits.push_back({edit.position, edit.deleteCount, recording.texts.add(edit.text)});
        plain.apply(edit.position, edit.deleteCount, edit.text);
    }
    recording.endContent = std::string(plain.text());
    return recording;
}

// Edits at random places, a quarter of them aimed across either end of the
// document (before the start, past the end, deleting across either), texts
// from one byte to beyond a chunk's merge limit.
Recording randomRecording(unsigned seed, int edits) {
    std::mt19937 random(seed);
    std::vector<PlannedEdit> planned;
    PlainDocument plain;
    for (int index = 0; index < edits; ++index) {
        const auto length = static_cast<std::int32_t>(plain.length());
        const auto near = static_cast<std::int32_t>(random() % 16) - 8;
        // One in eight near the start, one in eight near the end.
        std::int32_t position = static_cast<std::int32_t>(random() % static_cast<unsigned>(length + 1));
        if (const unsigned aim = random() % 8; aim < 2) {
            position = (aim == 0 ? 0 : length) + near;
        }
        const auto deleteCount = random() % 3 == 0 ? static_cast<std::int32_t>(random() % 30) : 0;
        const std::size_t textLength = random() % 10 == 0 ? 1 + random() % 1500 : random() % 3;
        planned.push_back({position, deleteCount, std::string(textLength, static_cast<char>('a' + index % 26))});
        plain.apply(position, deleteCount, planned.back().text);
    }
    return recordingOf(planned);
}

TEST(StructureTimingTest, EveryStructureReachesTheEndContentOfRandomEdits) {
    for (const unsigned seed : {1U, 2U, 3U}) {
        const Recording recording = randomRecording(seed, 3000);
        const RoundTimes times = timeRounds(kStructures, recording, "random.json", kThreeRounds);
        EXPECT_TRUE(times.endContentChecked);
        EXPECT_EQ(times.length, recording.endContent->size()) << "seed " << seed;
        for (std::size_t index = 0; index < kStructures.size(); ++index) {
            EXPECT_EQ(times.nanoseconds[index].size(), 3U) << kStructures[index].name;
        }
    }
}

// Edits outside the document, each after "abcdef" typed: the zipper's rule,
// which the plain document follows, for every structure.
TEST(StructureTimingTest, EveryStructureClipsEditsOutsideTheDocumentAsThePlainDocumentDoes) {
    struct Case {
        const char* name;
        std::vector<PlannedEdit> edits;
        std::string_view expected;
    };
    const Case cases[] = {
        {"deletion wholly before the start", {{-5, 3, ""}}, "abcdef"},
        {"deletion ending at the start", {{-3, 3, ""}}, "abcdef"},
        {"deletion straddling the start", {{-2, 4, ""}}, "cdef"},
        {"deletion straddling the end", {{4, 10, ""}}, "abcd"},
        {"deletion wholly past the end", {{9, 2, ""}}, "abcdef"},
        {"deletion from before the start to past the end", {{-3, 20, ""}}, ""},
        {"insertion past the end appends", {{99, 0, "!"}}, "abcdef!"},
        {"insertion before the start prepends", {{-7, 0, "!"}}, "!abcdef"},
        {"replacement straddling the start", {{-1, 2, "XY"}}, "XYbcdef"},
        {"replacement straddling the end", {{5, 3, "XY"}}, "abcdeXY"},
        {"replacement wholly past the end appends", {{10, 2, "XY"}}, "abcdefXY"},
        {"replacement wholly before the start prepends", {{-9, 4, "XY"}}, "XYabcdef"},
        {"a negative deleteCount deletes nothing", {{2, -4, "_"}}, "ab_cdef"},
        {"typing after a deletion past the end", {{3, 50, ""}, {7, 0, "x"}, {8, 0, "y"}}, "abcxy"},
    };
    for (const Case& test : cases) {
        std::vector<PlannedEdit> edits{{0, 0, "abcdef"}};
        edits.insert(edits.end(), test.edits.begin(), test.edits.end());
        const Recording recording = recordingOf(edits);
        ASSERT_EQ(*recording.endContent, test.expected) << test.name << ": the plain document";
        for (const StructureEntry& structure : kStructures) {
            const StructureEntry one[] = {structure};
            try {
                const RoundTimes times = timeRounds(one, recording, test.name, {1, 1, 0.0, 1});
                EXPECT_EQ(times.length, test.expected.size()) << test.name;
            } catch (const TextMismatch& mismatch) {
                ADD_FAILURE() << mismatch.what();
            }
        }
    }
    // An empty document takes the same rule.
    const Recording empty = recordingOf({{-1, 1, ""}, {3, 2, "a"}, {-2, 0, "b"}});
    ASSERT_EQ(*empty.endContent, "ba");
    EXPECT_EQ(timeRounds(kStructures, empty, "empty.json", kThreeRounds).length, 2U);
}

TEST(StructureTimingTest, AWrongEndContentStopsEveryStructureNamingItAndTheRecording) {
    Recording recording = randomRecording(4, 500);
    for (const std::string& wrong : {*recording.endContent + "x", recording.endContent->substr(1), std::string()}) {
        recording.endContent = wrong;
        for (const StructureEntry& structure : kStructures) {
            const StructureEntry one[] = {structure};
            try {
                static_cast<void>(timeRounds(one, recording, "wrong\nend.json", kThreeRounds));
                ADD_FAILURE() << structure.name << " took a wrong endContent";
            } catch (const TextMismatch& mismatch) {
                const std::string message = mismatch.what();
                EXPECT_EQ(message.rfind(std::string(structure.name) + " on wrong\\x0Aend.json: ", 0), 0U) << message;
                EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            }
        }
    }
    // With several, the check goes in the order given, whatever the rounds'.
    const StructureEntry given[] = {structureNamed("rope"), chunkStructure(), structureNamed("gap")};
    try {
        static_cast<void>(timeRounds(given, recording, "r.json", kThreeRounds));
        ADD_FAILURE() << "a wrong endContent was taken";
    } catch (const TextMismatch& mismatch) {
        EXPECT_EQ(std::string(mismatch.what()).rfind("rope on r.json: the final text differs from endContent ", 0), 0U)
            << mismatch.what();
    }
}

// A structure of one's own that keeps the length right and the bytes wrong:
// every text in capitals. Only the text held against endContent tells.
class Shouting {
public:
    void erase(std::size_t position, std::size_t count) { bytes_.erase(position, count); }
    void insert(std::size_t position, std::string_view text) {
        std::string loud(text);
        std::transform(loud.begin(), loud.end(), loud.begin(),
                       [](char byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : byte; });
        bytes_.insert(position, loud);
    }
    [[nodiscard]] std::size_t size() const noexcept { return bytes_.size(); }
    [[nodiscard]] std::string text() const { return bytes_; }

private:
    std::string bytes_;
};

struct WithoutText {
    void erase(std::size_t, std::size_t) {}
    void insert(std::size_t, std::string_view) {}
    [[nodiscard]] std::size_t size() const { return 0; }
};
struct WithoutDefault : Shouting {
    explicit WithoutDefault(int) {}
};
static_assert(TextStructure<Shouting> && TextStructure<own::Echo>);
static_assert(!TextStructure<WithoutText> && !TextStructure<WithoutDefault>);

TEST(StructureTimingTest, AStructureOfOnesOwnIsTimedBesideTheOthersAndAWrongOneIsNamed) {
    const Recording recording = randomRecording(7, 400);
    const StructureEntry mine[] = {chunkStructure(), structureOf<own::Echo>("echo"), structureNamed("gap")};
    const RoundTimes times = timeRounds(mine, recording, "r.json", kThreeRounds);
    EXPECT_EQ(times.structures, (std::vector<std::string>{"chunk", "echo", "gap"}));
    EXPECT_EQ(times.nanoseconds[1].size(), 3U);

    const StructureEntry wrong[] = {structureNamed("gap"), structureOf<Shouting>("shouting")};
    try {
        static_cast<void>(timeRounds(wrong, recording, "r.json", kThreeRounds));
        ADD_FAILURE() << "a structure that writes capitals passed";
    } catch (const TextMismatch& mismatch) {
        const std::string message = mismatch.what();
        const std::size_t first = recording.endContent->find_first_of("abcdefghijklmnopqrstuvwxyz");
        const std::string length = std::to_string(recording.endContent->size());
        EXPECT_EQ(message, "shouting on r.json: the final text differs from endContent at byte " +
                               std::to_string(first) + " (" + length + " bytes, endContent " + length + ")");
    }
}

TEST(StructureTimingTest, WithoutEndContentThePlainReplayIsHeldAndTheRoundsFollowThePlan) {
    Recording recording = randomRecording(5, 200);
    const std::size_t length = recording.endContent->size();
    recording.endContent.reset();
    const StructureEntry gap[] = {structureNamed("gap")};
    const RoundTimes few = timeRounds(gap, recording, "r.json", {2, 7, 0.0, 1});
    EXPECT_FALSE(few.endContentChecked);
    EXPECT_EQ(few.length, length);
    EXPECT_EQ(few.nanoseconds[0].size(), 2U);
    // A time floor keeps replaying up to the round ceiling.
    const RoundTimes capped = timeRounds(gap, recording, "r.json", {1, 4, 3600.0, 1});
    EXPECT_EQ(capped.nanoseconds[0].size(), 4U);
}

// Counts the documents that the replays make.
int documentsMade = 0;
struct Counted {
    Counted() { ++documentsMade; }
    void insert(std::size_t position, std::string_view text) { bytes.insert(position, text); }
    void erase(std::size_t position, std::size_t count) { bytes.erase(position, count); }
    [[nodiscard]] std::size_t size() const noexcept { return bytes.size(); }
    [[nodiscard]] std::string text() const { return bytes; }
    std::string bytes;
};

TEST(StructureTimingTest, WarmUpRoundsReplayEveryStructureUntimedBeforeTheTimedOnes) {
    const Recording recording = randomRecording(8, 100);
    const StructureEntry counted[] = {structureOf<Counted>("counted"), structureNamed("gap")};
    const auto documents = [&](int warmups) {
        documentsMade = 0;
        const RoundTimes times = timeRounds(counted, recording, "r.json", {2, 2, 0.0, 1, warmups});
        EXPECT_EQ(times.nanoseconds[0].size(), 2U);
        EXPECT_EQ(times.orders.size(), 2U);
        return documentsMade;
    };
    EXPECT_EQ(documents(3) - documents(0), 3);
    // The warm-up draws no order: the timed rounds are the seed's own.
    EXPECT_EQ(timeRounds(counted, recording, "r.json", {2, 2, 0.0, 9, 0}).orders,
              timeRounds(counted, recording, "r.json", {2, 2, 0.0, 9, 4}).orders);
}

TEST(StructureTimingTest, EachRoundRunsEveryStructureOnceInAnOrderTheSeedRepeats) {
    const Recording recording = randomRecording(6, 50);
    const RoundPlan plan{40, 40, 0.0, 1234};
    const RoundTimes first = timeRounds(kStructures, recording, "r.json", plan);
    ASSERT_EQ(first.orders.size(), 40U);
    for (const auto& times : first.nanoseconds) {
        EXPECT_EQ(times.size(), 40U);
    }
    std::vector<std::size_t> all(kStructures.size());
    for (std::size_t index = 0; index < all.size(); ++index) {
        all[index] = index;
    }
    std::vector<std::vector<std::size_t>> distinct;
    for (const auto& order : first.orders) {
        EXPECT_TRUE(std::is_permutation(order.begin(), order.end(), all.begin(), all.end()));
        if (std::find(distinct.begin(), distinct.end(), order) == distinct.end()) {
            distinct.push_back(order);
        }
    }
    // 40 draws of 720 orders: fewer than 10 distinct ones would mean no shuffle.
    EXPECT_GE(distinct.size(), 10U);
    EXPECT_EQ(timeRounds(kStructures, recording, "r.json", plan).orders, first.orders);
    EXPECT_NE(timeRounds(kStructures, recording, "r.json", {40, 40, 0.0, 1235}).orders, first.orders);
}

// The shuffle is fixed by the standard's engine and this draw, not by the
// library's distributions: the first orders of seed 1, as any build makes them.
TEST(StructureTimingTest, TheShuffleOfASeedIsTheSameInEveryBuild) {
    std::mt19937_64 random(1);
    std::vector<std::size_t> order{0, 1, 2, 3, 4};
    std::vector<std::vector<std::size_t>> orders;
    for (int round = 0; round < 3; ++round) {
        shuffleOrder(order, random);
        orders.push_back(order);
    }
    const std::vector<std::vector<std::size_t>> expected{{1, 4, 0, 2, 3}, {1, 2, 0, 4, 3}, {3, 2, 0, 1, 4}};
    EXPECT_EQ(orders, expected);
}

}  // namespace
}  // namespace chunkreplay::bench
