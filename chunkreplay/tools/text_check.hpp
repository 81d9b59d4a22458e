#pragma once
// --check: the buffer's text against a plain document given the same edits,
// after every edit, at a cost per edit that follows the edit's own (the
// chunks the cursor passed) rather than the document's length.
//
// After an edit only the cells that differ from the previous buffer's are
// compared (walkChanges), together with any shared cell that overlaps the
// bytes the edit changed, and the lengths of both sides. Shared cells hold
// what they held, at the same distance from their end of the document, and
// that part of the document is unchanged when it lies outside the edit; so if
// the previous buffer was right, this one is right. As a second guard, for a
// chunk whose bytes changed after it was made, the whole texts are compared
// now and then: after an edit once as many edits as
// the previous whole comparison had seen, and at least a 64th of its bytes,
// have passed, so the whole comparisons cost O(1) per edit amortised.

#include <cstdint>
#include <string_view>

#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/check/plain_document.hpp>
#include <chunkreplay/tools/list_changes.hpp>

namespace chunkreplay {

class TextCheck {
public:
    enum class Verdict { kSame, kDiffers, kDiffersSomewhereBefore };

    // After each edit, with the edit that was applied. kDiffersSomewhereBefore:
    // a whole comparison found a difference that may have started at any edit
    // after wholeMatch(); only a chunk whose bytes changed after it was made
    // could hide from the edit-by-edit comparison.
    Verdict observe(const ChunkBuffer& buffer, std::int32_t position, std::int32_t deleteCount, std::string_view text);

    // The number of edits seen at the last whole comparison that agreed.
    [[nodiscard]] std::uint64_t wholeMatch() const noexcept { return wholeMatch_; }

private:
    [[nodiscard]] bool changesMatch(const ChunkBuffer& buffer, ClippedEdit change, std::uint64_t inserted);

    PlainDocument plain_;
    ListSide before_;
    ListSide after_;
    std::uint64_t edits_ = 0;
    std::uint64_t nextWhole_ = 1;
    std::uint64_t wholeMatch_ = 0;
};

}  // namespace chunkreplay
