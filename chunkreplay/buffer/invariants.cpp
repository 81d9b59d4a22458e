#include <chunkreplay/buffer/invariants.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <chunkreplay/buffer/detail/chunk_storage.hpp>

namespace chunkreplay {

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "buffer invariant broken: %s\n", what);
    std::abort();
}

// The total length of the list's chunks, each block checked on the way.
std::uint64_t checkedTotal(const ChunkList& list) {
    std::uint64_t total = 0;
    list.forEachChunk([&total](const Chunk& chunk) {
        if (!detail::ChunkStorage::areaHolds(chunk)) {
            broken("a chunk's byte area is out of its bounds");
        }
        total += chunk.size();
    });
    return total;
}

}  // namespace

void assertInvariants(const ChunkBuffer& buffer) {
    const std::uint64_t before = checkedTotal(buffer.before);
    static_cast<void>(checkedTotal(buffer.after));
    if (buffer.cursor < 0 || static_cast<std::uint64_t>(buffer.cursor) != before) {
        broken("the cursor is not the length of the chunks before it");
    }
}

}  // namespace chunkreplay
