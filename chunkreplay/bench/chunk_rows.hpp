#pragma once
// The chunk zipper's two replays of a unit's table (bench/unit_table.hpp),
// the rows `chunk` and `chunk-checked` of replay-bench:
//
// - replayDeliverable: the deliverables' loop, replay/edit_loop.hpp's
//   applyEveryEdit, under the proven policy when the table's facts prove
//   it (the walk and the bounds that trace-unit uses) and the checked one
//   otherwise: what replay-<recording> pays for its edits.
// - replayChecked: the checked rules' entry, inplace::applyEdit, called once
//   per edit from a loop of its own, not flattened into it, as a tool that
//   replays a recording at run time calls it (replay-trace).
//
// The proven rules trust the edits they are given: replayDeliverable takes
// them only for a table whose facts prove them.

#include <chunkreplay/bench/unit_table.hpp>
#include <chunkreplay/buffer/chunk_buffer.hpp>

namespace chunkreplay::bench {

void replayDeliverable(ChunkBuffer& buffer, const UnitTable& table);
void replayChecked(ChunkBuffer& buffer, const UnitTable& table);

// The loop itself under each policy, compiled once per policy from
// chunk_loop.cpp; replayDeliverable chooses between them.
void replayTableChecked(ChunkBuffer& buffer, std::span<const Edit> records, const char* pool);
void replayTableProven(ChunkBuffer& buffer, std::span<const Edit> records, const char* pool);

}  // namespace chunkreplay::bench
