// The deliverables' edit loop over a unit's table, compiled twice: into
// bench_structures under the checked policy and into bench_chunk_loop_proven
// with CHUNKREPLAY_PROVEN_RECORDING, each defining its own entry of
// bench/chunk_rows.hpp.

#include <chunkreplay/bench/chunk_rows.hpp>
#include <chunkreplay/replay/edit_loop.hpp>

namespace chunkreplay::bench {

#if defined(CHUNKREPLAY_PROVEN_RECORDING)
void replayTableProven(ChunkBuffer& buffer, std::span<const Edit> records, const char* pool) {
    applyEveryEdit(buffer, records,
                   [pool](const Edit& edit) -> const ChunkHeader& { return UnitTable::headerAt(pool, edit); });
}
#else
void replayTableChecked(ChunkBuffer& buffer, std::span<const Edit> records, const char* pool) {
    applyEveryEdit(buffer, records,
                   [pool](const Edit& edit) -> const ChunkHeader& { return UnitTable::headerAt(pool, edit); });
}
#endif

}  // namespace chunkreplay::bench
