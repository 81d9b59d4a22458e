#include <chunkreplay/recording/json_input.hpp>

#include <chunkreplay/recording/json_reader.hpp>
#include <chunkreplay/recording/printable.hpp>

namespace chunkreplay::json {

std::string describe(int byte) {
    if (byte == kEnd) {
        return "end of input";
    }
    if (byte == 0) {
        return "NUL byte";
    }
    const char shown = static_cast<char>(byte);
    if (byte >= 0x20 && byte < 0x7F) {
        return byte == '\'' ? std::string("'\\''") : "'" + std::string(1, shown) + "'";
    }
    return "byte " + printable(std::string_view(&shown, 1));
}

int Input::skipWhitespace() {
    while (true) {
        const int byte = input_.peek();
        if (byte == '\n') {
            input_.advance();
            ++line_;
            lineStart_ = input_.offset();
        } else if (byte == ' ' || byte == '\t' || byte == '\r') {
            input_.advance();
        } else {
            return byte;
        }
    }
}

void Input::fail(const std::string& reason) const {
    const std::uint64_t at = input_.offset();
    throw JsonSyntaxError(line_, at - lineStart_ + 1, reason);
}

void Input::unexpected(int byte, const char* expected) const {
    fail("unexpected " + describe(byte) + "; expected " + expected);
}

}  // namespace chunkreplay::json
