#include <chunkreplay/recording/json_strings.hpp>

#include <cstdint>
#include <cstring>

#include <chunkreplay/recording/printable.hpp>

namespace chunkreplay {

namespace json {

namespace {

int hexValue(int byte) noexcept {
    if (isDigit(byte)) {
        return byte - '0';
    }
    if (byte >= 'a' && byte <= 'f') {
        return byte - 'a' + 10;
    }
    if (byte >= 'A' && byte <= 'F') {
        return byte - 'A' + 10;
    }
    return -1;
}

void appendUtf8(std::string& text, std::uint32_t codePoint) {
    if (codePoint < 0x80U) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800U) {
        text += static_cast<char>(0xC0U | (codePoint >> 6U));
        text += static_cast<char>(0x80U | (codePoint & 0x3FU));
    } else if (codePoint < 0x10000U) {
        text += static_cast<char>(0xE0U | (codePoint >> 12U));
        text += static_cast<char>(0x80U | ((codePoint >> 6U) & 0x3FU));
        text += static_cast<char>(0x80U | (codePoint & 0x3FU));
    } else {
        text += static_cast<char>(0xF0U | (codePoint >> 18U));
        text += static_cast<char>(0x80U | ((codePoint >> 12U) & 0x3FU));
        text += static_cast<char>(0x80U | ((codePoint >> 6U) & 0x3FU));
        text += static_cast<char>(0x80U | (codePoint & 0x3FU));
    }
}

std::uint32_t hexQuad(Input& input) {
    std::uint32_t value = 0;
    for (int digit = 0; digit < 4; ++digit) {
        const int byte = input.peek();
        const int nibble = hexValue(byte);
        if (nibble < 0) {
            input.fail("unexpected " + describe(byte) + " in a \\u escape; expected a hexadecimal digit");
        }
        input.advance();
        value = value * 16U + static_cast<std::uint32_t>(nibble);
    }
    return value;
}

// After a backslash: appends what the escape stands for to `decoded`.
void escape(Input& input, std::string& decoded) {
    const int byte = input.peek();
    char simple = 0;
    switch (byte) {
        case '"': simple = '"'; break;
        case '\\': simple = '\\'; break;
        case '/': simple = '/'; break;
        case 'b': simple = '\b'; break;
        case 'f': simple = '\f'; break;
        case 'n': simple = '\n'; break;
        case 'r': simple = '\r'; break;
        case 't': simple = '\t'; break;
        case 'u': break;
        default: input.fail("unexpected " + describe(byte) + " after a backslash in a string; not an escape");
    }
    input.advance();
    if (simple != 0) {
        decoded += simple;
        return;
    }
    std::uint32_t codePoint = hexQuad(input);
    if (codePoint >= 0xDC00U && codePoint <= 0xDFFFU) {
        input.fail("a low surrogate escape without a high surrogate before it");
    }
    if (codePoint >= 0xD800U && codePoint <= 0xDBFFU) {
        if (input.peek() != '\\') {
            input.fail("a high surrogate escape without a low surrogate escape after it");
        }
        input.advance();
        if (input.peek() != 'u') {
            input.fail("a high surrogate escape without a low surrogate escape after it");
        }
        input.advance();
        const std::uint32_t low = hexQuad(input);
        if (low < 0xDC00U || low > 0xDFFFU) {
            input.fail("a high surrogate escape without a low surrogate escape after it");
        }
        codePoint = 0x10000U + ((codePoint - 0xD800U) << 10U) + (low - 0xDC00U);
    }
    appendUtf8(decoded, codePoint);
}

// One well-formed UTF-8 sequence (no overlong forms, no surrogates, nothing
// above U+10FFFF), which may cross a block boundary.
void utf8Sequence(Input& input, std::string& sequence) {
    const int lead = input.peek();
    int continuations = 0;
    int low = 0x80;
    int high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        input.fail("ill-formed UTF-8 in a string: " + describe(lead));
    }
    sequence += static_cast<char>(lead);
    input.advance();
    for (int index = 0; index < continuations; ++index) {
        const int byte = input.peek();
        if (byte < low || byte > high) {
            input.fail("ill-formed UTF-8 in a string: " + describe(byte) + " after " + printable(sequence));
        }
        sequence += static_cast<char>(byte);
        input.advance();
        low = 0x80;
        high = 0xBF;
    }
}

}  // namespace

bool StringReader::keep(std::string_view piece, std::size_t budget) {
    const std::size_t kept = text_.size() + long_.size();
    const bool whole = piece.size() <= budget - kept;
    if (!whole) {
        piece = piece.substr(0, budget - kept);
    }
    if (long_.empty() && text_.size() + piece.size() <= LongText::kBlockSize) {
        text_.append(piece);
        return whole;
    }
    if (long_.empty()) {
        long_.append(text_);
        text_.clear();
        text_.shrink_to_fit();
    }
    long_.append(piece);
    return whole;
}

bool StringReader::read(Input& input, std::size_t budget) {
    bool cut = false;
    while (true) {
        const std::string_view block = input.available();
        std::size_t plain = 0;
        while (plain < block.size()) {
            const auto byte = static_cast<unsigned char>(block[plain]);
            if (byte < 0x20U || byte == '"' || byte == '\\' || byte >= 0x80U) {
                break;
            }
            ++plain;
        }
        cut = !keep(block.substr(0, plain), budget) || cut;
        input.skip(plain);
        const int byte = input.peek();
        if (byte == '"') {
            input.advance();
            return cut;
        }
        if (byte == '\\') {
            input.advance();
            std::string decoded;
            escape(input, decoded);
            cut = !keep(decoded, budget) || cut;
        } else if (byte >= 0x80) {
            std::string sequence;
            utf8Sequence(input, sequence);
            cut = !keep(sequence, budget) || cut;
        } else if (byte == kEnd) {
            input.fail("unexpected end of input in a string");
        } else if (byte == 0) {
            input.fail("unexpected NUL byte in a string");
        } else if (byte < 0x20) {
            input.fail("control " + describe(byte) + " in a string; it must be written as an escape");
        }
    }
}

}  // namespace json

std::string JsonString::take() {
    if (!long_.empty()) {
        long_.moveInto(text_);
    }
    return std::move(text_);
}

void JsonString::moveTo(char* into) {
    if (!long_.empty()) {
        long_.moveTo(into);
        return;
    }
    if (!text_.empty()) {
        std::memcpy(into, text_.data(), text_.size());
    }
    text_.clear();
}

}  // namespace chunkreplay
