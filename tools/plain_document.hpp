#pragma once
// The document as one plain byte string, edited the simple way: what the
// buffer's text must equal after every edit. Edits outside the document are
// clipped as the buffer clips them: an insertion before the start prepends,
// one past the end appends, and a deletion removes only what lies inside.

#include <cstdint>
#include <string>
#include <string_view>

namespace chunkreplay {

class PlainDocument {
public:
    void apply(std::int32_t position, std::int32_t deleteCount, std::string_view text);
    [[nodiscard]] const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

}  // namespace chunkreplay
