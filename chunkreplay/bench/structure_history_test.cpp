// Keeping a history: every structure holds the version after every K-th
// edit, and each version read back is the plain replay's text after that
// edit. A structure whose copies share what they should not is caught by the
// versions, though its final text is right. Nothing here asserts a time.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <chunkreplay/bench/structure.hpp>
#include <chunkreplay/bench/structure_history.hpp>
#include <chunkreplay/bench/structure_timing.hpp>
#include <chunkreplay/check/plain_document.hpp>
#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay::bench {
namespace {

constexpr RoundPlan kTwoRounds{2, 2, 0.0, 1};

std::vector<StructureEntry> everyStructure() {
    std::vector<StructureEntry> structures{chunkStructure()};
    const std::span<const StructureEntry> registered = registeredStructures();
    structures.insert(structures.end(), registered.begin(), registered.end());
    return structures;
}

// Typing, backspaces and edits at random places, some across either end of
// the document, texts up to beyond a chunk's merge limit.
Recording randomRecording(unsigned seed, int edits) {
    std::mt19937 random(seed);
    Recording recording;
    PlainDocument plain;
    std::int32_t cursor = 0;
    for (int index = 0; index < edits; ++index) {
        const auto length = static_cast<std::int32_t>(plain.length());
        std::int32_t position = cursor;
        std::int32_t deleteCount = 0;
        std::string text(1, static_cast<char>('a' + index % 26));
        switch (random() % 6) {
            case 0: position = static_cast<std::int32_t>(random() % static_cast<unsigned>(length + 1)); break;
            case 1:
                deleteCount = 1;
                position = cursor - 1;
                text.clear();
                break;
            case 2:
                position = static_cast<std::int32_t>(random() % static_cast<unsigned>(length + 9)) - 4;
                deleteCount = static_cast<std::int32_t>(random() % 40);
                text.assign(random() % 8 == 0 ? 1 + random() % 1500 : random() % 3, 'X');
                break;
            default: break;
        }
        recording.edits.push_back({position, deleteCount, recording.texts.add(text)});
        const ClippedEdit change = plain.apply(position, deleteCount, text);
        cursor = static_cast<std::int32_t>(change.start + text.size());
    }
    recording.endContent = std::string(plain.text());
    return recording;
}

TEST(StructureHistoryTest, EveryStructureHoldsTheVersionsThePlainReplayPassesThrough) {
    const Recording recording = randomRecording(1, 2400);
    for (const StructureEntry& structure : everyStructure()) {
        struct Case {
            std::size_t every;
            std::size_t held;
        };
        // 2400 / 24 = 100 versions: every one is read back. 2401 and more:
        // none; 0: the baseline, which holds none either.
        for (const Case test : {Case{1, 2400}, Case{24, 100}, Case{7, 342}, Case{2400, 1}, Case{2401, 0}, Case{0, 0}}) {
            SCOPED_TRACE(std::string(structure.name) + " every " + std::to_string(test.every));
            try {
                const HistoryTimes times = timeHistory(structure, recording, "random.json", test.every, kTwoRounds);
                EXPECT_EQ(times.held, test.held);
                EXPECT_EQ(times.length, recording.endContent->size());
                EXPECT_EQ(times.plainNanoseconds.size(), 2U);
                EXPECT_EQ(times.historyNanoseconds.size(), 2U);
                EXPECT_GT(times.peakKib, 0);
                std::vector<std::size_t> expected;
                if (test.held <= kReadBackVersions) {
                    for (std::size_t index = 1; index <= test.held; ++index) {
                        expected.push_back(index * test.every);
                    }
                    EXPECT_EQ(times.readAfter, expected);
                } else {
                    // Spread from the first version to the last.
                    ASSERT_EQ(times.readAfter.size(), kReadBackVersions);
                    EXPECT_EQ(times.readAfter.front(), test.every);
                    EXPECT_EQ(times.readAfter.back(), test.held * test.every);
                }
                EXPECT_EQ(times.readNanoseconds.size(), times.readAfter.size());
            } catch (const TextMismatch& mismatch) {
                ADD_FAILURE() << mismatch.what();
            }
        }
    }
}

// A structure whose copies share one string: every version held is the
// latest document, while the final text is right.
class Shared {
public:
    void erase(std::size_t position, std::size_t count) { bytes_->erase(position, count); }
    void insert(std::size_t position, std::string_view text) { bytes_->insert(position, text); }
    [[nodiscard]] std::size_t size() const noexcept { return bytes_->size(); }
    [[nodiscard]] std::string text() const { return *bytes_; }

private:
    std::shared_ptr<std::string> bytes_ = std::make_shared<std::string>();
};

class Unique {
public:
    Unique() = default;
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    void erase(std::size_t position, std::size_t count) { bytes_.erase(position, count); }
    void insert(std::size_t position, std::string_view text) { bytes_.insert(position, text); }
    [[nodiscard]] std::size_t size() const noexcept { return bytes_.size(); }
    [[nodiscard]] std::string text() const { return bytes_; }

private:
    std::string bytes_;
};

TEST(StructureHistoryTest, CopiesThatShareTheirBytesAreNamedAndAStructureWithoutACopyIsRefused) {
    const Recording recording = randomRecording(2, 300);
    // The final text passes the plain rounds' check.
    const StructureEntry shared[] = {structureOf<Shared>("shared")};
    EXPECT_NO_THROW(static_cast<void>(timeRounds(shared, recording, "r.json", kTwoRounds)));
    try {
        static_cast<void>(timeHistory(shared[0], recording, "r.json", 50, kTwoRounds));
        ADD_FAILURE() << "versions that all show the latest document passed";
    } catch (const TextMismatch& mismatch) {
        const std::string message = mismatch.what();
        EXPECT_EQ(message.rfind("shared on r.json: the version held after edit 50 differs from the plain replay's "
                                "text then at byte ",
                                0),
                  0U)
            << message;
    }
    // Nothing held, nothing to tell.
    EXPECT_NO_THROW(static_cast<void>(timeHistory(shared[0], recording, "r.json", 301, kTwoRounds)));

    EXPECT_THROW(static_cast<void>(timeHistory(structureOf<Unique>("unique"), recording, "r.json", 10, kTwoRounds)),
                 NotCopyable);
}

}  // namespace
}  // namespace chunkreplay::bench
