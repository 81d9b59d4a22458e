// Cursor movement over many chunks: a sweep to and fro, and edits that jump
// from one end of a long document to the other.

#include <benchmark/benchmark.h>

#include <cstdint>

#include <chunkreplay/bench/micro_documents.hpp>
#include <chunkreplay/buffer/cursor.hpp>
#include <chunkreplay/buffer/delete.hpp>
#include <chunkreplay/buffer/insert.hpp>

namespace chunkreplay::bench {
namespace {

// The cursor swept from the end to the start and back over range(0) chunks;
// the rate is chunks passed per second.
void seekOverChunks(benchmark::State& state) {
    const auto chunks = static_cast<std::int32_t>(state.range(0));
    ChunkBuffer buffer = documentOfChunks(chunks);
    const std::int32_t end = buffer.cursor;
    for (auto _ : state) {
        buffer = seekLeft(std::move(buffer), 0);
        buffer = seekRight(std::move(buffer), end);
        benchmark::DoNotOptimize(buffer.cursor);
    }
    state.SetItemsProcessed(2 * state.iterations() * state.range(0));
}
BENCHMARK(seekOverChunks)->Arg(10)->Arg(100)->Arg(1000);

// A byte typed and removed at the far end of a 1000-chunk document, then the
// same at the near end: each edit crosses the whole document. The rate is
// edits per second.
void farJump(benchmark::State& state) {
    ChunkBuffer buffer = documentOfChunks(1000);
    const std::int32_t end = buffer.cursor;
    for (auto _ : state) {
        buffer = insertAt(std::move(buffer), 0, Chunk(kTypedByte));
        buffer = deleteRange(std::move(buffer), 0, 1);
        buffer = insertAt(std::move(buffer), end, Chunk(kTypedByte));
        buffer = deleteRange(std::move(buffer), end, 1);
        benchmark::DoNotOptimize(buffer.cursor);
    }
    state.SetItemsProcessed(4 * state.iterations());
}
BENCHMARK(farJump);

}  // namespace
}  // namespace chunkreplay::bench
