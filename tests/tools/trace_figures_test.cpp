// What replay-trace computes beside the replay: the peaks and --check's
// comparison, both walked incrementally, against full walks of every buffer
// of a random run; the plain document and the comparison of a buffer's text
// that the tests and fuzzers check with; the run times of --repeat.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>

#include <chunkreplay/buffer/buffer_text.hpp>
#include <chunkreplay/check/buffer_layout.hpp>
#include <chunkreplay/check/holds_text.hpp>
#include <chunkreplay/check/plain_document.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include <chunkreplay/tools/replay_figures.hpp>
#include <chunkreplay/tools/run_times.hpp>
#include <chunkreplay/tools/text_check.hpp>
#include "buffer_fixture.hpp"

namespace chunkreplay {
namespace {

TEST(PeakFigures, MatchFullWalksOverARandomRun) {
    std::mt19937 random(11);
    // Texts long enough to leave chunks over the limit and short ones to
    // join; empty chunks come from deletions that end at a chunk's end.
    std::vector<Chunk> texts;
    for (const std::size_t length : std::initializer_list<std::size_t>{1, 1, 2, 7, 300, 900, 1100, 3000}) {
        texts.push_back(Chunk::copyOf(std::string(length, static_cast<char>('a' + length % 26))));
    }
    ChunkBuffer buffer = emptyBuffer();
    PlainDocument plain;
    PeakFigures peaks;
    TextCheck check;
    std::size_t fullChunks = 0;
    std::uint64_t fullLength = 0;
    for (int step = 0; step < 4000; ++step) {
        const auto length = static_cast<std::int32_t>(plain.text().size());
        // Mostly inside the document, sometimes outside it on either side.
        std::uniform_int_distribution<std::int32_t> positionOf(-20, length + 20);
        const std::int32_t position = positionOf(random);
        const std::int32_t deleteCount = random() % 3 == 0 ? static_cast<std::int32_t>(random() % 1500) - 5 : 0;
        const Chunk& text = random() % 4 == 0 ? Chunk() : texts[random() % texts.size()];
        buffer = applyEdit(std::move(buffer), position, deleteCount, text);
        plain.apply(position, deleteCount, textOf(text));
        peaks.observe(buffer, position, deleteCount, text.size());
        ASSERT_EQ(check.observe(buffer, position, deleteCount, textOf(text)), TextCheck::Verdict::kSame)
            << "step " << step;

        const BufferLayout layout = BufferLayout::of(buffer);
        fullChunks = std::max(fullChunks, layout.chunks());
        fullLength = std::max(fullLength, layout.longestChunk());
        ASSERT_EQ(peaks.chunks(), fullChunks) << "step " << step;
        ASSERT_EQ(peaks.chunkLength(), fullLength) << "step " << step;
        ASSERT_TRUE(holdsText(buffer, plain.text())) << "step " << step;
    }
    EXPECT_GT(fullChunks, 10U);
}

// A buffer given one edit and the check told of another: the check must
// notice at that very edit, wherever the two differ.
TEST(TextCheck, FindsADifferenceAtTheEditThatMadeIt) {
    struct PlainEdit {
        std::int32_t position;
        std::int32_t deleteCount;
        std::string text;
    };
    struct Case {
        const char* name;
        PlainEdit buffer;  // what the buffer is given
        PlainEdit check;   // what the check is told
    };
    // The document before them: 3,000 bytes in chunks over the limit and
    // under it, with the cursor left in the middle.
    const std::vector<PlainEdit> setup{{0, 0, std::string(1100, 'a')},
                                       {1100, 0, std::string(900, 'b')},
                                       {2000, 0, std::string(1000, 'c')},
                                       {1500, 0, "m"},
                                       {1501, 1, ""}};
    const std::vector<Case> cases{
        {"a wrong byte in the inserted text", {40, 0, "xy"}, {40, 0, "xz"}},
        {"the same text at another place", {0, 0, "q"}, {2500, 0, "q"}},
        {"a skipped deletion", {0, 0, ""}, {10, 3, ""}},
        {"a skipped replacement of the same length", {0, 0, ""}, {1500, 1, "Z"}},
        {"a skipped replacement far from the cursor", {0, 0, ""}, {5, 1, "Z"}},
        {"a skipped insertion at the end", {0, 0, ""}, {5000, 0, "e"}},
        {"a deletion one byte off", {1099, 2, ""}, {1100, 2, ""}},
        {"a deletion that stopped before the end", {2990, 5, ""}, {2990, 20, ""}},
    };
    for (const Case& test : cases) {
        ChunkBuffer buffer = emptyBuffer();
        TextCheck check;
        std::vector<Chunk> texts;  // the chunks live as long as the buffer
        for (const PlainEdit& edit : setup) {
            texts.push_back(Chunk::copyOf(edit.text));
            buffer = applyEdit(std::move(buffer), edit.position, edit.deleteCount, texts.back());
            ASSERT_EQ(check.observe(buffer, edit.position, edit.deleteCount, edit.text), TextCheck::Verdict::kSame)
                << test.name;
        }
        texts.push_back(Chunk::copyOf(test.buffer.text));
        buffer = applyEdit(std::move(buffer), test.buffer.position, test.buffer.deleteCount, texts.back());
        EXPECT_EQ(check.observe(buffer, test.check.position, test.check.deleteCount, test.check.text),
                  TextCheck::Verdict::kDiffers)
            << test.name;
    }
}

TEST(TextCheck, FindsAWrongCursor) {
    ChunkBuffer buffer = emptyBuffer();
    TextCheck check;
    const Chunk text = Chunk::copyOf("abcdef");
    buffer = applyEdit(std::move(buffer), 0, 0, text);
    ASSERT_EQ(check.observe(buffer, 0, 0, "abcdef"), TextCheck::Verdict::kSame);
    buffer = applyEdit(std::move(buffer), 3, 0, text);
    buffer.cursor += 1;
    EXPECT_EQ(check.observe(buffer, 3, 0, "abcdef"), TextCheck::Verdict::kDiffers);
}

// Bytes of a chunk changed after it was made, in a cell that later buffers
// share: only the whole comparison sees it, at the next one.
TEST(TextCheck, AWholeComparisonFindsAChunkChangedInPlace) {
    ChunkBuffer buffer = emptyBuffer();
    TextCheck check;
    const Chunk small = Chunk::copyOf("abcdef");
    const Chunk large = Chunk::copyOf(std::string(1100, 'l'));
    buffer = applyEdit(std::move(buffer), 0, 0, small);
    ASSERT_EQ(check.observe(buffer, 0, 0, "abcdef"), TextCheck::Verdict::kSame);
    ASSERT_EQ(check.wholeMatch(), 1U);
    const_cast<char*>(small.runs().first.data())[0] = 'X';  // NOLINT: the fault being simulated
    buffer = applyEdit(std::move(buffer), 6, 0, large);
    EXPECT_EQ(check.observe(buffer, 6, 0, textOf(large)), TextCheck::Verdict::kDiffersSomewhereBefore);
    EXPECT_EQ(check.wholeMatch(), 1U);
}

TEST(PlainDocument, EditsLikeAStringWithClipping) {
    std::mt19937 random(5);
    PlainDocument plain;
    std::string model;
    for (int step = 0; step < 3000; ++step) {
        const auto length = static_cast<std::int32_t>(model.size());
        std::uniform_int_distribution<std::int32_t> positionOf(-10, length + 10);
        const std::int32_t position = positionOf(random);
        // Mostly small edits; now and then a long one, which grows the gap.
        const bool wide = random() % 10 == 0;
        const std::int32_t deleteCount = static_cast<std::int32_t>(random() % (wide ? 9000 : 40)) - 5;
        const std::string text(random() % 3 == 0 ? 0 : random() % (wide ? 9000 : 300),
                               static_cast<char>('a' + step % 26));
        const ClippedEdit change = plain.apply(position, deleteCount, text);

        const std::int64_t start = std::clamp<std::int64_t>(position, 0, length);
        const std::int64_t end =
            deleteCount >= 1 ? std::clamp<std::int64_t>(std::int64_t{position} + deleteCount, 0, length) : start;
        model.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        model.insert(static_cast<std::size_t>(std::clamp<std::int64_t>(position, 0, std::ssize(model))), text);
        ASSERT_EQ(change.start, static_cast<std::uint64_t>(start));
        ASSERT_EQ(change.deleted, static_cast<std::uint64_t>(end - start));
        ASSERT_EQ(plain.length(), model.size());
        // Pieces on either side of the gap and across it, then the whole.
        const std::size_t offset = random() % (model.size() + 1);
        const std::size_t size = random() % (model.size() - offset + 1);
        ASSERT_TRUE(plain.holds(offset, std::string_view(model).substr(offset, size))) << "step " << step;
        ASSERT_FALSE(plain.holds(offset, std::string(model.size() - offset + 1, 'a'))) << "past the end";
        if (step % 100 == 0) {
            ASSERT_EQ(plain.text(), model) << "step " << step;
        }
    }
}

// The comparison every test and fuzzer relies on: a false "same" would hide
// any fault, so each way a buffer can differ from a text must be seen, against
// a string and against a plain document whose gap lies inside the text.
TEST(HoldsText, SeesEveryWayABufferDiffersFromAText) {
    struct Case {
        const char* name;
        ChunkBuffer buffer;
        std::string text;
        bool holds;
    };
    const ChunkBuffer buffer = testing::makeBuffer({3, 2}, {0, 4});  // "abcde" | "fghi"
    ChunkBuffer cursorOff = buffer;
    cursorOff.cursor = 4;
    ChunkBuffer cursorPastTheEnd = buffer;
    cursorPastTheEnd.cursor = 10;
    ChunkBuffer cursorPastTheBefore = buffer;  // its before chunks would end at 1
    cursorPastTheBefore.cursor = 6;
    const std::vector<Case> cases{
        {"the same text", buffer, "abcdefghi", true},
        {"a byte before the cursor", buffer, "abXdefghi", false},
        {"a byte after the cursor", buffer, "abcdefgXi", false},
        {"a text one byte longer", buffer, "abcdefghij", false},
        {"a text one byte shorter", buffer, "abcdefgh", false},
        {"the before chunks in the wrong order", buffer, "deabcfghi", false},
        {"a cursor inside a before chunk", cursorOff, "abcdefghi", false},
        {"a cursor past the end", cursorPastTheEnd, "abcdefghi", false},
        {"a cursor past where the before chunks end", cursorPastTheBefore, "Xabcdefghi", false},
        {"an empty buffer and an empty text", emptyBuffer(), "", true},
        {"an empty buffer and a text", emptyBuffer(), "a", false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(holdsText(test.buffer, test.text), test.holds) << test.name;
        PlainDocument document(test.text);
        if (test.text.size() > 4) {
            // Take a byte out and put it back, which leaves the gap behind it.
            document.apply(4, 1, test.text.substr(4, 1));
        }
        EXPECT_EQ(holdsText(test.buffer, document), test.holds) << test.name << ", as a plain document";
    }
    EXPECT_EQ(textOf(buffer), "abcdefghi");
}

TEST(RunTimes, ExactMedianThenAHistogramOfBoundedSize) {
    struct Case {
        std::vector<double> times;
        double median;
        double minimum;
    };
    const std::vector<Case> cases{{{}, 0, 0}, {{5}, 5, 5}, {{30, 10, 20}, 20, 10}, {{40, 10, 30, 20}, 25, 10}};
    for (const Case& test : cases) {
        RunTimes times;
        for (const double time : test.times) {
            times.add(time);
        }
        EXPECT_EQ(times.runs(), test.times.size());
        EXPECT_EQ(times.median(), test.median);
        EXPECT_EQ(times.minimum(), test.minimum);
    }
    // Past the exact runs: 10,001 runs of 1,000 to 11,000 ns, then one outlier.
    RunTimes many;
    for (int run = 0; run <= 10000; ++run) {
        many.add(1000 + run);
    }
    many.add(1e18);
    EXPECT_EQ(many.runs(), 10002U);
    EXPECT_EQ(many.minimum(), 1000);
    EXPECT_NEAR(many.median(), 6000.5, 6000.5 * 0.01);
}

TEST(BufferLayout, FiguresOfALayout) {
    const BufferLayout layout{{3, 0, 4}, {0, 1100, 2}, 7};
    EXPECT_EQ(layout.length(), 1109U);
    EXPECT_EQ(layout.chunks(), 6U);
    EXPECT_EQ(layout.emptyChunks(), 2U);
    EXPECT_EQ(layout.longestChunk(), 1100U);
}

}  // namespace
}  // namespace chunkreplay
