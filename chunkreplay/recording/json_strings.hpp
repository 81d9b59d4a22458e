#pragma once
// The body of a JSON string: escapes decoded, UTF-8 checked, and the bytes
// kept as far as the handler's budget goes.

#include <cstddef>
#include <string>
#include <string_view>

#include <chunkreplay/recording/json_input.hpp>
#include <chunkreplay/recording/json_reader.hpp>
#include <chunkreplay/recording/long_text.hpp>

namespace chunkreplay::json {

class StringReader {
public:
    // After the opening quote: reads to the closing quote and keeps at most
    // `budget` bytes. Returns whether bytes were dropped.
    bool read(Input& input, std::size_t budget);

    // What the last read kept, for the handler; clear() once it is done.
    [[nodiscard]] std::string_view text() const noexcept { return text_; }
    [[nodiscard]] JsonString value() noexcept { return JsonString(text_, long_); }
    void clear() {
        text_.clear();
        long_.clear();
    }

private:
    // Keeps `piece` as far as the budget goes; false once something was
    // dropped. A string that outgrows one block moves to long_.
    bool keep(std::string_view piece, std::size_t budget);

    std::string text_;  // the string being read
    LongText long_;     // the string being read, once it outgrew a block
};

}  // namespace chunkreplay::json
