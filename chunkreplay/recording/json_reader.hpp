#pragma once
// A streaming JSON reader: it takes its input a byte at a time from a
// CountedInput and reports what it finds to a JsonHandler, keeping nothing of
// the document but the open containers and the one token being read. Strings
// are kept only as far as the handler asks, so a skipped value of any size
// costs no memory, and a kept one is held once.
//
// It does its own lexing, rather than leaving it to a JSON library, so that a
// long text is not held a second time for error messages, a NUL byte is one
// more unexpected byte, and a number of any size is a token the handler judges.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <chunkreplay/recording/counted_input.hpp>
#include <chunkreplay/recording/long_text.hpp>

namespace chunkreplay {

struct JsonNumber {
    bool integral;                        // no fraction and no exponent
    std::optional<std::int64_t> integer;  // its value, when integral and within 64 bits
    bool beyond32Bits;                    // its magnitude is at least 2^31, or far more
    std::string literal;                  // its first bytes, at most kLiteralKept
    static constexpr std::size_t kLiteralKept = 41;
};

// A string value as the reader hands it over: the bytes it kept, in one piece
// or, for a long one, in blocks. The handler takes them at most once, where it
// wants them, so that a long text is never joined twice.
class JsonString {
public:
    // `text` holds the bytes, or `longText` does once they outgrew a block.
    JsonString(std::string& text, LongText& longText) noexcept : text_(text), long_(longText) {}

    [[nodiscard]] std::size_t size() const noexcept { return long_.empty() ? text_.size() : long_.size(); }
    // The bytes as one string.
    [[nodiscard]] std::string take();
    // Copies the bytes to `into`, which has room for size() of them, and
    // lets go of each block once it is copied.
    void moveTo(char* into);

private:
    std::string& text_;
    LongText& long_;
};

class JsonHandler {
public:
    // How many bytes of the string value that comes next to keep; the handler
    // learns whether more were dropped.
    static constexpr std::size_t kKeepAll = static_cast<std::size_t>(-1);
    virtual std::size_t stringBudget() = 0;

    virtual void null() = 0;
    virtual void boolean() = 0;
    virtual void number(const JsonNumber& number) = 0;
    virtual void string(JsonString& text, bool cut) = 0;
    virtual void key(std::string_view key, bool cut) = 0;  // keys are kept up to kKeyBudget bytes
    virtual void startObject() = 0;
    virtual void endObject() = 0;
    virtual void startArray() = 0;
    virtual void endArray() = 0;

    static constexpr std::size_t kKeyBudget = 32;

protected:
    JsonHandler() = default;
    JsonHandler(const JsonHandler&) = default;
    JsonHandler& operator=(const JsonHandler&) = default;
    ~JsonHandler() = default;
};

// Input that is not JSON: where (1-based, columns in bytes) and why.
struct JsonSyntaxError : std::runtime_error {
    JsonSyntaxError(std::uint64_t atLine, std::uint64_t atColumn, const std::string& reason)
        : std::runtime_error(reason), line(atLine), column(atColumn) {}
    std::uint64_t line;
    std::uint64_t column;
};

// Reads one JSON document and then the rest of the input, which may hold
// only whitespace. Throws JsonSyntaxError; what the handler throws passes.
void readJson(CountedInput& input, JsonHandler& handler);

}  // namespace chunkreplay
