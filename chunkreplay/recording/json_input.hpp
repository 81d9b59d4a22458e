#pragma once
// What the parts of the JSON reader share (the grammar in json_reader.cpp,
// strings and UTF-8 in json_strings.cpp, numbers in json_numbers.cpp): the
// input with the line and column of its next byte, and how a syntax error is
// told.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <chunkreplay/recording/counted_input.hpp>

namespace chunkreplay::json {

inline constexpr int kEnd = CountedInput::kEnd;

[[nodiscard]] inline bool isDigit(int byte) noexcept { return byte >= '0' && byte <= '9'; }

// A byte as a message names it: 'x', "NUL byte", "byte \xNN", "end of input".
[[nodiscard]] std::string describe(int byte);

class Input {
public:
    explicit Input(CountedInput& input) noexcept : input_(input) {}

    [[nodiscard]] int peek() { return input_.peek(); }
    void advance() noexcept { input_.advance(); }
    [[nodiscard]] std::string_view available() { return input_.available(); }
    void skip(std::size_t count) noexcept { input_.skip(count); }

    // Takes blanks and line breaks; returns the first other byte, not taken.
    int skipWhitespace();

    // Throws JsonSyntaxError at the next byte.
    [[noreturn]] void fail(const std::string& reason) const;
    [[noreturn]] void unexpected(int byte, const char* expected) const;

private:
    CountedInput& input_;
    std::uint64_t line_ = 1;
    std::uint64_t lineStart_ = 0;  // the offset of the line's first byte
};

}  // namespace chunkreplay::json
