#pragma once
// The document as one plain byte string, edited the simple way: what the
// buffer's text must equal after every edit. Edits outside the document are
// clipped as the buffer clips them (trace/clipped_edit.hpp).
//
// The bytes are kept around a gap at the last edit, so an edit costs the
// distance from the previous one rather than the document's length.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <chunkreplay/trace/clipped_edit.hpp>

namespace chunkreplay {

class PlainDocument {
public:
    PlainDocument() = default;
    explicit PlainDocument(std::string text) : bytes_(std::move(text)), gapStart_(bytes_.size()) {}

    // Returns the edit as it was clipped to the document.
    ClippedEdit apply(std::int32_t position, std::int32_t deleteCount, std::string_view text);

    [[nodiscard]] std::uint64_t length() const noexcept { return bytes_.size() - gapLength_; }

    // Whether the bytes from `offset` on are `expected`; false when they run
    // past the end.
    [[nodiscard]] bool holds(std::uint64_t offset, std::string_view expected) const;

    // The whole document in one piece; moves the gap to the end.
    [[nodiscard]] std::string_view text();

private:
    void moveGapTo(std::uint64_t offset);
    void reserveGap(std::uint64_t length);

    std::string bytes_;  // [0, gapStart_) text, then the gap, then the rest of the text
    std::uint64_t gapStart_ = 0;
    std::uint64_t gapLength_ = 0;
};

}  // namespace chunkreplay
