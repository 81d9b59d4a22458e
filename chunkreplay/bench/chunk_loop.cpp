// The deliverables' edit loop over a unit's table, compiled twice: into
// bench_structures under the checked policy and into bench_chunk_loop_proven
// with CHUNKREPLAY_PROVEN_RECORDING, each defining its own entry of
// bench/chunk_rows.hpp.

#include <chunkreplay/bench/chunk_rows.hpp>
#include <chunkreplay/buffer/inserted_text.hpp>
#include <chunkreplay/process/check_policy.hpp>
#include <chunkreplay/replay/apply_edit.hpp>

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN
namespace {

// As applyEveryEdit: one loop with both of the edit's insertions, the rules'
// out-of-line cases staying calls; only the table is a parameter here.
[[gnu::flatten]] void applyEveryTableEdit(ChunkBuffer& buffer, std::span<const Edit> records, const char* pool) {
    for (const Edit& edit : records) {
        inplace::applyEdit(buffer, edit.position, edit.deleteCount,
                           ConstantText(bench::UnitTable::headerAt(pool, edit)));
    }
}

}  // namespace
CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay

namespace chunkreplay::bench {

#if defined(CHUNKREPLAY_PROVEN_RECORDING)
void replayTableProven(ChunkBuffer& buffer, std::span<const Edit> records, const char* pool) {
    applyEveryTableEdit(buffer, records, pool);
}
#else
void replayTableChecked(ChunkBuffer& buffer, std::span<const Edit> records, const char* pool) {
    applyEveryTableEdit(buffer, records, pool);
}
#endif

}  // namespace chunkreplay::bench
