#include <gtest/gtest.h>

#include <chunkreplay/buffer/buffer_text.hpp>
#include <chunkreplay/buffer/cursor.hpp>
#include <chunkreplay/check/buffer_layout.hpp>
#include "buffer_fixture.hpp"

namespace chunkreplay {
namespace {

using testing::Lengths;
using testing::makeBuffer;

TEST(Seek, OnTheEmptyBufferChangesNothing) {
    for (std::int32_t target : {-5, 0, 7}) {
        EXPECT_EQ(BufferLayout::of(seekRight(emptyBuffer(), target)), BufferLayout{});
        EXPECT_EQ(BufferLayout::of(seekLeft(emptyBuffer(), target)), BufferLayout{});
    }
}

struct SeekCase {
    const char* name;
    Lengths before;
    Lengths after;
    bool right;
    std::int32_t target;
    BufferLayout expected;
};

TEST(Seek, StepsAndJoins) {
    const SeekCase cases[] = {
        {"joining up to 1024", {524}, {500, 9}, true, 1030, {{1024}, {9}, 1024}},
        {"1025 stays two chunks", {525}, {500, 9}, true, 1030, {{500, 525}, {9}, 1025}},
        {"sweep right compacts", {3}, {5, 7, 2000}, true, 20, {{15}, {2000}, 15}},
        {"sweep left compacts", {5, 7, 2000}, {3}, false, 1000, {{2000}, {15}, 2000}},
        {"target at the chunk's end stays", {4}, {6}, true, 10, {{4}, {6}, 4}},
        {"one byte further passes", {4}, {6}, true, 11, {{10}, {}, 10}},
        {"target at the chunk's start stays", {6, 4}, {}, false, 4, {{6, 4}, {}, 10}},
        {"one byte less passes", {6, 4}, {}, false, 3, {{4}, {6}, 4}},
        {"past the end keeps everything before", {10}, {2000, 3000, 5}, true, 99999, {{5, 3000, 2000, 10}, {}, 5015}},
        {"negative target keeps everything after", {5, 3000, 2000, 10}, {}, false, -1, {{}, {10, 2000, 3000, 5}, 0}},
        {"3000 bytes never join", {3000}, {1}, false, -1, {{}, {3000, 1}, 0}},
    };
    for (const SeekCase& c : cases) {
        testing::expectRow(
            c.name, c.before, c.after,
            [&](const ChunkBuffer& buffer) {
                return c.right ? seekRight(buffer, c.target) : seekLeft(buffer, c.target);
            },
            c.expected);
    }
}

TEST(Step, EveryStepKeepsTheCursorAtTheLengthBefore) {
    ChunkBuffer buffer = makeBuffer({}, {300, 0, 800, 2, 1500, 7, 7});
    const std::string text = textOf(buffer);
    while (!buffer.after.empty()) {
        buffer = stepRight(std::move(buffer));
        EXPECT_EQ(static_cast<std::uint64_t>(buffer.cursor), testing::totalLength(buffer.before));
    }
    EXPECT_EQ(BufferLayout::of(buffer), (BufferLayout{{14, 1500, 802, 300}, {}, 2616}));
    while (!buffer.before.empty()) {
        buffer = stepLeft(std::move(buffer));
        EXPECT_EQ(static_cast<std::uint64_t>(buffer.cursor), testing::totalLength(buffer.before));
    }
    EXPECT_EQ(BufferLayout::of(buffer), (BufferLayout{{}, {300, 802, 1500, 14}, 0}));
    EXPECT_EQ(textOf(buffer), text);
}

}  // namespace
}  // namespace chunkreplay
