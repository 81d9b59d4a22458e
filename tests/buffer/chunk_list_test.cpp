// The list of chunks: values that share their cells.
#include <gtest/gtest.h>

#include <utility>

#include <chunkreplay/buffer/chunk.hpp>
#include <chunkreplay/buffer/chunk_list.hpp>
#include "buffer_fixture.hpp"

namespace chunkreplay {
namespace {

TEST(ChunkList, AMillionCellsAreReleasedWithoutDeepRecursion) {
    ChunkList list;
    const Chunk shared = Chunk::copyOf("x");
    for (int i = 0; i < 1'000'000; ++i) {
        list = ChunkList::cons(i % 2 == 0 ? shared : Chunk::copyOf("yz"), std::move(list));
    }
    ChunkList sharedTail = list.tail().tail();
    list = ChunkList();  // frees two cells; the rest lives on in sharedTail
    EXPECT_EQ(testing::totalLength(sharedTail), 999'998U / 2 * 3);
    sharedTail = ChunkList();
    EXPECT_TRUE(shared.isUnique());
}

}  // namespace
}  // namespace chunkreplay
