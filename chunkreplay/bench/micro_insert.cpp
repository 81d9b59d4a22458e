// Typing: one byte inserted at the cursor, the commonest edit of the traces.

#include <benchmark/benchmark.h>

#include <chunkreplay/bench/micro_documents.hpp>
#include <chunkreplay/buffer/insert.hpp>

namespace chunkreplay::bench {
namespace {

void insertAtCursor(benchmark::State& state) {
    // Typing in the middle of a document, so that there are chunks on both sides.
    ChunkBuffer buffer = documentOfChunks(64);
    buffer = insertAt(std::move(buffer), 32 * 1000, Chunk(kTypedByte));
    for (auto _ : state) {
        buffer = insertAt(std::move(buffer), buffer.cursor, Chunk(kTypedByte));
        benchmark::DoNotOptimize(buffer.cursor);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(insertAtCursor);

}  // namespace
}  // namespace chunkreplay::bench
