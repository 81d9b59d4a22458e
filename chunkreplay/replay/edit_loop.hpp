#pragma once
// The deliverables' edit loop: every record in index order, each applied to
// the one buffer value in place. The driver runs it over the linked-in unit;
// replay-bench's chunk row runs the same loop over a table of its own, so a
// header of each policy's rules instantiates it where it is called.

#include <span>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/buffer/inserted_text.hpp>
#include <chunkreplay/process/check_policy.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include <chunkreplay/trace/edit.hpp>

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN

// textOf(record) is the record's text as a ChunkHeader of a constant pool.
// Flattened: the edit's code is one loop, with both of its insertions (the
// one-byte text's and the other texts'); the rules' out-of-line cases stay
// calls. Left to itself, the compiler would call the insertion for two
// callers.
template <class TextOf>
[[gnu::flatten]] void applyEveryEdit(ChunkBuffer& buffer, std::span<const Edit> records, TextOf textOf) {
    for (const Edit& edit : records) {
        // The caller holds the only buffer value, so each edit replaces it in
        // place: buffer = applyEdit(std::move(buffer), edit) without the moves.
        inplace::applyEdit(buffer, edit.position, edit.deleteCount, ConstantText(textOf(edit)));
    }
}

CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay
