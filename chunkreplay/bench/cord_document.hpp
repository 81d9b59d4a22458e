#pragma once
// Abseil's absl::Cord, a production reference-counted rope whose copies share
// nodes. Used persistently: an edit builds a new cord from the part before,
// the text and the part after, so the old cord stays whole; typing at the end
// is a plain Append. Given ranges inside the document like every baseline
// (document_edit.hpp clips the edits). (Abseil's string_view here is its own
// type, not std's.)

#include <absl/strings/cord.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace chunkreplay::bench {

struct CordDocument {
    absl::Cord cord;

    [[nodiscard]] std::size_t size() const noexcept { return cord.size(); }
    void erase(std::size_t position, std::size_t count) {
        const std::size_t length = cord.size();
        absl::Cord edited = cord.Subcord(0, position);
        edited.Append(cord.Subcord(position + count, length - position - count));
        cord = std::move(edited);
    }
    void insert(std::size_t position, std::string_view text) {
        const std::size_t length = cord.size();
        if (position == length) {
            cord.Append(absl::string_view(text.data(), text.size()));
            return;
        }
        absl::Cord edited = cord.Subcord(0, position);
        edited.Append(absl::string_view(text.data(), text.size()));
        edited.Append(cord.Subcord(position, length - position));
        cord = std::move(edited);
    }
    [[nodiscard]] std::string text() const { return std::string(cord); }
};

}  // namespace chunkreplay::bench
