#pragma once
// A recording's edits as its data-set unit holds them (tools/unit_writer.hpp):
// the records {deleteCount, position, textOffset} of trace/edit.hpp and one
// pool of constant chunk headers followed by the texts' bytes, laid out by
// layOutTextPool, with the facts that the generator's walk (factsOf) shows.
// replay-bench's rows replay this table, so that every structure reads the
// same records and texts, in the same layout, as a deliverable and a
// bench-<structure>-<recording> program read their unit's.
//
// The pool lives on the heap instead of in read-only data: a record's
// textOffset counts from the pool's start here, not from the linked-in
// textPool, so the records are read with textOf, never Edit::insertText.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include <chunkreplay/buffer/byte_area.hpp>
#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/tools/unit_writer.hpp>
#include <chunkreplay/trace/edit.hpp>

namespace chunkreplay::bench {

class UnitTable {
public:
    // Throws UnitTooLarge for texts that no unit could hold.
    explicit UnitTable(const Recording& recording);

    [[nodiscard]] std::span<const Edit> records() const noexcept { return records_; }
    // The pool's start, which every textOffset counts from.
    [[nodiscard]] const char* pool() const noexcept { return reinterpret_cast<const char*>(pool_.data()); }
    [[nodiscard]] const ChunkHeader& textOf(const Edit& edit) const noexcept { return headerAt(pool(), edit); }
    // Whether a unit of this recording would take the proven policy.
    [[nodiscard]] bool proven() const noexcept { return facts_.proven(); }

    [[nodiscard]] static const ChunkHeader& headerAt(const char* pool, const Edit& edit) noexcept {
        return *reinterpret_cast<const ChunkHeader*>(pool + edit.textOffset);  // NOLINT
    }

private:
    std::vector<Edit> records_;
    // Whole headers, so that the pool is aligned as a unit's TextPool is;
    // the texts' bytes follow the last header, written as bytes.
    std::vector<ChunkHeader> pool_;
    RecordingFacts facts_;
};

}  // namespace chunkreplay::bench
