// Backspace: one byte removed just before the cursor, alone and after typing.

#include <benchmark/benchmark.h>

#include <chunkreplay/bench/micro_documents.hpp>
#include <chunkreplay/buffer/delete.hpp>
#include <chunkreplay/buffer/insert.hpp>

namespace chunkreplay::bench {
namespace {

// Backspaces through a long document; it is rebuilt, untimed, the rare times
// it runs out.
void backspaceAtCursor(benchmark::State& state) {
    constexpr std::int32_t kChunks = 4096;
    ChunkBuffer buffer;
    for (auto _ : state) {
        if (buffer.cursor == 0) {
            state.PauseTiming();
            buffer = documentOfChunks(kChunks);
            state.ResumeTiming();
        }
        buffer = deleteRange(std::move(buffer), buffer.cursor - 1, 1);
        benchmark::DoNotOptimize(buffer.cursor);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(backspaceAtCursor);

// A typo and its correction, the pair that makes up much of the paper trace.
void typeThenBackspace(benchmark::State& state) {
    ChunkBuffer buffer = documentOfChunks(64);
    buffer = insertAt(std::move(buffer), 32 * 1000, Chunk(kTypedByte));
    for (auto _ : state) {
        buffer = insertAt(std::move(buffer), buffer.cursor, Chunk(kTypedByte));
        buffer = deleteRange(std::move(buffer), buffer.cursor - 1, 1);
        benchmark::DoNotOptimize(buffer.cursor);
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(typeThenBackspace);

}  // namespace
}  // namespace chunkreplay::bench
