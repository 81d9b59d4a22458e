// Chunks: the slice and join operations, their checks, and the storage they
// reuse in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include <chunkreplay/buffer/buffer_text.hpp>
#include <chunkreplay/buffer/chunk.hpp>
#include <chunkreplay/buffer/chunk_operations.hpp>
#include <chunkreplay/buffer/detail/chunk_storage.hpp>
#include <chunkreplay/process/checked.hpp>
#include <chunkreplay/process/failure.hpp>
#include "buffer_fixture.hpp"

namespace chunkreplay {
namespace {

// A constant chunk that claims `length` bytes; only its length may be read.
ConstantChunk<0> claimedLength(std::uint64_t length) { return ConstantChunk<0>{constantChunkHeader(length), ""}; }

TEST(SliceChunk, RangeRules) {
    struct Case {
        std::uint64_t length;
        std::int32_t offset;
        std::int32_t count;
        const char* expected;  // nullptr: Subscript
    };
    const Case cases[] = {
        {5, 5, 0, ""},     {5, 6, 0, nullptr},  {5, 0, -1, nullptr},  {5, 2, 4, nullptr},   {10, 0, 10, "abcdefghij"},
        {10, 3, 0, ""},    {10, 4, 7, nullptr}, {10, 11, 0, nullptr}, {10, -1, 2, nullptr}, {10, 2, 3, "cde"},
        {10, 7, 3, "hij"}, {10, 0, 4, "abcd"},
    };
    for (const Case& c : cases) {
        const Chunk chunk = Chunk::copyOf(testing::patternText(0, c.length));
        SCOPED_TRACE(testing::describe(
            testing::Lengths{c.length, static_cast<std::uint64_t>(c.offset), static_cast<std::uint64_t>(c.count)}));
        if (c.expected == nullptr) {
            EXPECT_THROW(static_cast<void>(sliceChunk(chunk, c.offset, c.count)), Subscript);
        } else {
            EXPECT_EQ(textOf(sliceChunk(chunk, c.offset, c.count)), c.expected);
        }
    }
}

TEST(SliceChunk, WholeIsTheSameChunkAndEmptyIsTheSharedEmptyChunk) {
    const Chunk chunk = Chunk::copyOf("abcdefghij");
    EXPECT_TRUE(sliceChunk(chunk, 0, 10).sameAs(chunk));
    EXPECT_TRUE(sliceChunk(chunk, 3, 0).sameAs(Chunk()));
    EXPECT_TRUE(sliceChunk(chunk, 10, 0).sameAs(Chunk()));
}

TEST(ConcatChunks, EmptyPiecesGiveTheOtherChunkItself) {
    const Chunk empty;
    const Chunk other = Chunk::copyOf("xy");
    EXPECT_TRUE(concatChunks(empty, other).sameAs(other));
    EXPECT_TRUE(concatChunks(other, empty).sameAs(other));
    const Chunk secondEmpty = Chunk::copyOf("");
    EXPECT_TRUE(concatChunks(empty, secondEmpty).sameAs(secondEmpty));
    EXPECT_EQ(textOf(concatChunks(Chunk::copyOf("ab"), Chunk::copyOf("cd"))), "abcd");
}

TEST(ConcatChunks, JoinOf2GiBOrMoreIsSize) {
    const auto big = claimedLength(1'073'741'824);
    EXPECT_THROW(static_cast<void>(concatChunks(Chunk(big), Chunk(big))), Size);
    const auto one = claimedLength(1);
    EXPECT_THROW(static_cast<void>(concatChunks(Chunk(claimedLength(2'147'483'647)), Chunk(one))), Size);
    // An empty side is never checked, whatever the other claims.
    const auto huge = claimedLength(3'000'000'000);
    EXPECT_NO_THROW(static_cast<void>(concatChunks(Chunk(), Chunk(huge))));
    EXPECT_NO_THROW(static_cast<void>(concatChunks(Chunk(huge), Chunk())));
}

TEST(LengthOf, OfAChunkAtTheLimit) {
    const auto largest = claimedLength(2'147'483'647);
    const auto tooLong = claimedLength(2'147'483'648);
    EXPECT_EQ(lengthOf(Chunk(largest)), 2'147'483'647);
    EXPECT_THROW(static_cast<void>(lengthOf(Chunk(tooLong))), Fail);
}

TEST(ConcatChunks, ReusesOnlyStorageThatNothingElseSees) {
    Chunk unique = Chunk::copyOf("abc");
    const char* storage = unique.runs().first.data();
    Chunk grown = concatChunks(std::move(unique), Chunk::copyOf("d"));
    EXPECT_EQ(textOf(grown), "abcd");
    EXPECT_EQ(grown.runs().first.data(), storage) << "a unique chunk with room is appended to in place";

    const Chunk held = grown;  // now shared
    const Chunk joined = concatChunks(grown, Chunk::copyOf("e"));
    EXPECT_EQ(textOf(held), "abcd");
    EXPECT_EQ(textOf(joined), "abcde");
    EXPECT_NE(joined.runs().first.data(), held.runs().first.data());

    // Constant chunks are never written.
    static const ConstantChunk<3> constant{constantChunkHeader(3), "xyz"};
    const Chunk joinedConstant = concatChunks(Chunk(constant), Chunk::copyOf("!"));
    EXPECT_EQ(textOf(joinedConstant), "xyz!");
    EXPECT_EQ(textOf(Chunk(constant)), "xyz");
}

TEST(Chunk, ReusedStorageKeepsEveryByteInPlace) {
    // A unique chunk whose ends move both ways: suffix slices leave room in
    // front, pieces put in front use it, splices shift the shorter side.
    Chunk chunk = Chunk::copyOf("0123456789");
    std::string expected = "0123456789";
    const auto check = [&](const char* step) {
        EXPECT_EQ(textOf(chunk), expected) << step;
        EXPECT_TRUE(chunk.isUnique()) << step;
    };
    chunk = sliceChunk(std::move(chunk), 4, 6);
    expected = "456789";
    check("suffix slice");
    chunk = concatChunks(Chunk::copyOf("ab"), std::move(chunk));
    expected = "ab456789";
    check("piece in front");
    chunk = spliceChunk(std::move(chunk), 1, Chunk::copyOf("XY"));
    expected = "aXYb456789";
    check("splice near the start");
    chunk = spliceChunk(std::move(chunk), 8, Chunk::copyOf("Z"));
    expected = "aXYb4567Z89";
    check("splice near the end");
    chunk = concatChunks(std::move(chunk), Chunk::copyOf(std::string(30, '!')));
    expected += std::string(30, '!');
    check("append past the first area");
    chunk = concatChunks(Chunk::copyOf(std::string(20, '?')), std::move(chunk));
    expected = std::string(20, '?') + expected;
    check("piece in front without room there");
    chunk = sliceChunk(std::move(chunk), 0, 25);
    expected.resize(25);
    check("prefix slice");
    // Near the start of a chunk with room only behind, the longer suffix is
    // the side that moves; the keystroke after fills the gap it leaves.
    Chunk fresh = Chunk::copyOf("0123456789");
    fresh = spliceChunk(std::move(fresh), 2, Chunk::copyOf("X"));
    EXPECT_EQ(textOf(fresh), "01X23456789");
    fresh = spliceChunk(std::move(fresh), 3, Chunk::copyOf("Y"));
    EXPECT_EQ(textOf(fresh), "01XY23456789");

    const Chunk held = chunk;
    const Chunk spliced = spliceChunk(chunk, 3, Chunk::copyOf("-"));
    EXPECT_EQ(textOf(held), expected) << "a shared chunk is copied, not spliced in place";
    EXPECT_EQ(textOf(spliced), expected.substr(0, 3) + "-" + expected.substr(3));
}

TEST(Chunk, TypingInsideAChunkKeepsItsBytesWhateverReadsThemBetween) {
    // Splices at consecutive offsets fill a gap left after the last text; any
    // read, slice, join or copy in between must see the bytes as they are.
    for (const std::size_t start : {2U, 30U}) {
        Chunk chunk = Chunk::copyOf(testing::patternText(0, 40));
        std::string expected = testing::patternText(0, 40);
        for (std::size_t typed = 0; typed < 60; ++typed) {
            const std::string key(1, static_cast<char>('A' + typed % 26));
            chunk = spliceChunk(std::move(chunk), start + typed, Chunk::copyOf(key));
            expected.insert(start + typed, key);
            if (typed % 7 == 0) {
                ASSERT_EQ(chunk.flatten(), expected) << "start " << start << " typed " << typed;
            }
            if (typed == 20) {
                const Chunk held = chunk;  // shared: the next splice copies
                chunk = spliceChunk(std::move(chunk), start + typed + 1, Chunk::copyOf("#"));
                EXPECT_EQ(textOf(held), expected);
                expected.insert(start + typed + 1, "#");
                ++typed;
                chunk = Chunk::copyOf(chunk.flatten());
            }
        }
        EXPECT_EQ(textOf(chunk), expected);
        chunk = sliceChunk(std::move(chunk), 3, static_cast<std::int32_t>(expected.size() - 5));
        EXPECT_EQ(textOf(chunk), expected.substr(3, expected.size() - 5));
        chunk = concatChunks(std::move(chunk), Chunk::copyOf("tail"));
        EXPECT_EQ(textOf(chunk), expected.substr(3, expected.size() - 5) + "tail");
    }
}

// A keystroke elsewhere in a chunk with a gap moves the gap there, the bytes
// between its old and new place crossing it, either way; the keystroke takes
// one byte of the gap and the rest stays open after it. The bytes are read
// where they lie, a side at a time, which leaves the gap where it is.
TEST(Chunk, TypingElsewhereMovesTheGap) {
    struct Case {
        const char* where;
        std::size_t offset;  // of the keystroke, in the chunk as it is then
    };
    const Case cases[] = {
        {"opens the gap", 20},  {"well before it", 5},  {"just before it", 5},    {"after it", 30},
        {"right after it", 32}, {"at the far end", 44}, {"back to the start", 1},
    };
    Chunk chunk = Chunk::copyOf(testing::patternText(0, 40));
    std::string expected = testing::patternText(0, 40);
    std::uint32_t gap = 0;
    for (const Case& c : cases) {
        const std::string key(1, static_cast<char>('A' + expected.size() % 26));
        chunk = spliceChunk(std::move(chunk), c.offset, Chunk::copyOf(key));
        expected.insert(c.offset, key);
        const ChunkHeader& layout = detail::ChunkStorage::layoutOf(chunk);
        ASSERT_EQ(layout.gapAt, c.offset + 1) << c.where;
        if (gap != 0) {
            EXPECT_EQ(layout.gap, gap - 1) << c.where;
        }
        gap = layout.gap;
        EXPECT_EQ(std::string(chunk.flattenRun(0, layout.gapAt), layout.gapAt), expected.substr(0, layout.gapAt))
            << c.where;
        EXPECT_EQ(chunk.runs().second, expected.substr(layout.gapAt)) << c.where;
    }
    EXPECT_EQ(textOf(chunk), expected);
}

// A chunk cut down in a large block has far more room than a join can use; the
// gap a splice leaves takes only what keeps chunk and gap within the join
// limit, so that a gap which holds a text means that the text joins.
TEST(Chunk, AGapStaysWithinTheJoinLimit) {
    Chunk chunk = sliceChunk(Chunk::copyOf(testing::patternText(0, 1500)), 0, 10);
    std::string expected = testing::patternText(0, 10);
    ASSERT_GT(detail::ChunkStorage::layoutOf(chunk).reach, 1100U);
    chunk = spliceChunk(std::move(chunk), 5, Chunk::copyOf("X"));
    expected.insert(5, "X");
    const ChunkHeader& layout = detail::ChunkStorage::layoutOf(chunk);
    EXPECT_EQ(layout.length + layout.gap, 1024U);
    // The keystrokes that follow fill it, and the bytes come out whole.
    for (std::size_t typed = 0; layout.gap != 0; ++typed) {
        chunk = spliceChunk(std::move(chunk), 6 + typed, Chunk::copyOf("y"));
        expected.insert(6 + typed, "y");
    }
    EXPECT_EQ(textOf(chunk), expected);
    EXPECT_EQ(expected.size(), 1024U);
}

// Typing inside a chunk leaves a gap after the last keystroke. A piece that
// lies wholly on one side of it is cut or copied where it lies, the gap left
// alone or dropped with the rest; one across it closes the gap first. Each
// piece comes out whole and still takes more bytes.
TEST(Chunk, PiecesOnEitherSideOfAGapComeOutWhole) {
    struct Case {
        const char* where;
        std::int32_t offset;
        std::int32_t count;
    };
    const Case cases[] = {
        {"before the gap", 2, 10}, {"ending at the gap", 0, 21}, {"starting at the gap", 21, 15},
        {"after the gap", 25, 10}, {"across the gap", 15, 12},
    };
    std::string expected = testing::patternText(0, 40);
    expected.insert(20, "X");
    for (const Case& c : cases) {
        for (const bool shared : {false, true}) {
            Chunk chunk = spliceChunk(Chunk::copyOf(testing::patternText(0, 40)), 20, Chunk::copyOf("X"));
            const Chunk held = shared ? chunk : Chunk();
            Chunk piece = sliceChunk(std::move(chunk), c.offset, c.count);
            const std::string bytes =
                expected.substr(static_cast<std::size_t>(c.offset), static_cast<std::size_t>(c.count));
            EXPECT_EQ(textOf(piece), bytes) << c.where << (shared ? ", shared" : "");
            if (shared) {
                EXPECT_EQ(textOf(held), expected) << c.where;
            }
            piece = concatChunks(std::move(piece), Chunk::copyOf("!"));
            EXPECT_EQ(textOf(piece), bytes + "!") << c.where << (shared ? ", shared" : "");
        }
    }
}

TEST(SliceChunk, PrefixOfASharedChunkLeavesItUnchanged) {
    const Chunk held = Chunk::copyOf("abcdef");
    const Chunk prefix = sliceChunk(held, 0, 2);
    const Chunk suffix = sliceChunk(held, 4, 2);
    EXPECT_EQ(textOf(prefix), "ab");
    EXPECT_EQ(textOf(suffix), "ef");
    EXPECT_EQ(textOf(held), "abcdef");
}

}  // namespace
}  // namespace chunkreplay
