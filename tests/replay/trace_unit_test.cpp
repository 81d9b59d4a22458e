// A generated data-set unit against the recording it came from, and a replay
// of it through the buffer in-process. Built once per data set; the unit
// linked in is the deliverable's own.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/check/buffer_layout.hpp>
#include <chunkreplay/check/holds_text.hpp>
#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include <chunkreplay/replay/driver.hpp>
#include <chunkreplay/tools/replay_figures.hpp>
#include <chunkreplay/trace/edit.hpp>

namespace chunkreplay {
namespace {

// What a full replay of a data set must reach; unset figures are not fixed.
struct DataSetFigures {
    std::int64_t edits;
    std::size_t storedTexts;  // the empty text included
    std::uint64_t length;
    std::int32_t cursor;
    std::size_t beforeChunks;
    std::size_t afterChunks;
    std::optional<std::uint64_t> longestChunk;
    std::optional<std::size_t> emptyChunks;
    std::optional<std::size_t> peakChunks;
    std::optional<std::uint64_t> peakChunkLength;
    std::uint64_t chunkLengthBound;  // no chunk ever longer
};

const DataSetFigures& expectedFigures() {
    static const std::map<std::string, DataSetFigures> figures{
        {"component", {19'749, 557, 18'451, 2'361, 3, 12, 3'624, 1, 18, 14'888, 14'888}},
        {"paper", {259'778, 96, 104'852, 2'213, 3, 133, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1'024}},
    };
    return figures.at(REPLAY_DATA_SET);
}

const Recording& recording() {
    static const Recording read = readRecording(REPLAY_TRACE_DIR "/" REPLAY_DATA_SET ".json");
    return read;
}

TEST(TraceUnit, RecordIIsEditI) {
    const Recording& source = recording();
    ASSERT_EQ(editCount, static_cast<std::int64_t>(source.edits.size()));
    ASSERT_EQ(editCount, expectedFigures().edits);
    const EditTrace trace = editTrace();
    ASSERT_EQ(trace.size(), source.edits.size());
    for (std::size_t index = 0; index < trace.size(); ++index) {
        const Edit& record = trace[index];
        const RecordedEdit& edit = source.edits[index];
        ASSERT_EQ(record.position, edit.position) << "edit " << index;
        ASSERT_EQ(record.deleteCount, edit.deleteCount) << "edit " << index;
        ASSERT_EQ(record.insertText().runs().first, std::string_view(source.textOf(edit))) << "edit " << index;
        ASSERT_TRUE(record.insertText().isConstant()) << "edit " << index;
    }
}

TEST(TraceUnit, EqualTextsAreOneStoredObject) {
    // The first record of each distinct text; every later record with the
    // same bytes must yield that very object, and different bytes another.
    std::map<std::string_view, Chunk> firstByText;
    for (const Edit& record : editTrace()) {
        const Chunk text = record.insertText();
        const auto [first, added] = firstByText.emplace(text.runs().first, text);
        if (!added) {
            ASSERT_TRUE(text.sameAs(first->second)) << "text \"" << text.runs().first << "\"";
        }
    }
    std::map<std::uint32_t, std::string_view> textByOffset;
    for (const Edit& record : editTrace()) {
        textByOffset.emplace(record.textOffset, record.insertText().runs().first);
    }
    EXPECT_EQ(textByOffset.size(), firstByText.size());
    EXPECT_EQ(firstByText.size(), expectedFigures().storedTexts);
    // Edits that only remove share the empty text.
    EXPECT_TRUE(firstByText.contains(""));
}

TEST(TraceUnit, ReplayReachesTheRecordedLayout) {
    const DataSetFigures& expected = expectedFigures();
    ChunkBuffer buffer = emptyBuffer();
    PeakFigures peaks;
    for (const Edit& record : editTrace()) {
        buffer = applyEdit(std::move(buffer), record);
        peaks.observe(buffer, record.position, record.deleteCount, record.insertText().size());
    }
    const BufferLayout layout = BufferLayout::of(buffer);
    EXPECT_EQ(layout.length(), expected.length);
    EXPECT_EQ(layout.cursor, expected.cursor);
    EXPECT_EQ(layout.before.size(), expected.beforeChunks);
    EXPECT_EQ(layout.after.size(), expected.afterChunks);
    if (expected.longestChunk) {
        EXPECT_EQ(layout.longestChunk(), *expected.longestChunk);
    }
    if (expected.emptyChunks) {
        EXPECT_EQ(layout.emptyChunks(), *expected.emptyChunks);
    }
    if (expected.peakChunks) {
        EXPECT_EQ(peaks.chunks(), *expected.peakChunks);
    }
    if (expected.peakChunkLength) {
        EXPECT_EQ(peaks.chunkLength(), *expected.peakChunkLength);
    }
    EXPECT_LE(peaks.chunkLength(), expected.chunkLengthBound);
    ASSERT_TRUE(recording().endContent.has_value());
    EXPECT_TRUE(textOf(buffer) == *recording().endContent);
    EXPECT_TRUE(holdsText(buffer, *recording().endContent));
}

// The driver's own form, one buffer changed in place with each text read as a
// constant, reaches the same chunks as the replay of values, every 997th edit
// and at the end.
TEST(TraceUnit, InPlaceReplayOfConstantTextsMatchesTheValueReplay) {
    ChunkBuffer byValue = emptyBuffer();
    ChunkBuffer inPlace = emptyBuffer();
    std::int64_t index = 0;
    for (const Edit& record : editTrace()) {
        byValue = applyEdit(std::move(byValue), record);
        inplace::applyEdit(inPlace, record.position, record.deleteCount, ConstantText(record.insertTextHeader()));
        if (index % 997 == 0) {
            ASSERT_EQ(BufferLayout::of(inPlace), BufferLayout::of(byValue)) << "edit " << index;
        }
        ++index;
    }
    EXPECT_EQ(BufferLayout::of(inPlace), BufferLayout::of(byValue));
    ASSERT_TRUE(recording().endContent.has_value());
    EXPECT_TRUE(holdsText(inPlace, *recording().endContent));
}

}  // namespace
}  // namespace chunkreplay
