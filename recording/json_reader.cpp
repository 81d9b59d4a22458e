#include <chunkreplay/recording/json_reader.hpp>

#include <cstring>
#include <vector>

#include <chunkreplay/recording/long_text.hpp>
#include <chunkreplay/recording/printable.hpp>

namespace chunkreplay {

namespace {

constexpr int kEnd = CountedInput::kEnd;

// A byte as a message names it.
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

bool isDigit(int byte) noexcept { return byte >= '0' && byte <= '9'; }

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

class Reader {
public:
    Reader(CountedInput& input, JsonHandler& handler) : input_(input), handler_(handler) {}

    // The grammar as a loop over what may come next, with the open
    // containers on a stack of our own: nesting costs heap, never stack.
    void document() {
        while (!step(skipWhitespace())) {
        }
        // Every byte of the input is read: after the document only whitespace.
        const int after = skipWhitespace();
        if (after != kEnd) {
            fail("trailing bytes after the document, starting with " + (after == 0 ? "a NUL byte" : describe(after)));
        }
    }

private:
    enum class Expect { Value, ValueOrClose, KeyOrClose, Key, Colon, CommaOrClose };

    [[noreturn]] void fail(const std::string& reason) const {
        const std::uint64_t at = input_.offset();
        throw JsonSyntaxError(line_, at - lineStart_ + 1, reason);
    }
    [[noreturn]] void unexpected(int byte, const char* expected) const {
        fail("unexpected " + describe(byte) + "; expected " + expected);
    }

    // Takes the token that starts with `byte`; true once the document's
    // value is complete.
    bool step(int byte) {
        bool complete = false;
        switch (expect_) {
            case Expect::ValueOrClose:
                if (byte == ']') {
                    complete = closeContainer();
                    break;
                }
                [[fallthrough]];
            case Expect::Value: complete = valueStart(byte); break;
            case Expect::KeyOrClose:
                if (byte == '}') {
                    complete = closeContainer();
                    break;
                }
                [[fallthrough]];
            case Expect::Key: objectKey(byte); break;
            case Expect::Colon:
                if (byte != ':') {
                    unexpected(byte, "':'");
                }
                input_.advance();
                expect_ = Expect::Value;
                break;
            case Expect::CommaOrClose: complete = commaOrClose(byte); break;
        }
        if (!complete) {
            return false;
        }
        expect_ = Expect::CommaOrClose;
        return inObject_.empty();
    }

    // A container opens, or a scalar is read whole; true for the latter.
    bool valueStart(int byte) {
        if (byte != '{' && byte != '[') {
            scalar(byte);
            return true;
        }
        input_.advance();
        inObject_.push_back(byte == '{');
        if (byte == '{') {
            handler_.startObject();
            expect_ = Expect::KeyOrClose;
        } else {
            handler_.startArray();
            expect_ = Expect::ValueOrClose;
        }
        return false;
    }

    bool commaOrClose(int byte) {
        const bool object = inObject_.back();
        if (byte == ',') {
            input_.advance();
            expect_ = object ? Expect::Key : Expect::Value;
            return false;
        }
        if (byte != (object ? '}' : ']')) {
            unexpected(byte, object ? "',' or '}'" : "',' or ']'");
        }
        return closeContainer();
    }

    // Always true: the container is a complete value.
    bool closeContainer() {
        input_.advance();
        const bool object = inObject_.back();
        inObject_.pop_back();
        if (object) {
            handler_.endObject();
        } else {
            handler_.endArray();
        }
        return true;
    }

    void objectKey(int byte) {
        if (byte != '"') {
            unexpected(byte, expect_ == Expect::Key ? "a key string" : "a key string or '}'");
        }
        input_.advance();
        const bool cut = stringBody(JsonHandler::kKeyBudget);
        handler_.key(text_, cut);
        text_.clear();
        expect_ = Expect::Colon;
    }

    int skipWhitespace() {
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

    void scalar(int byte) {
        switch (byte) {
            case '"': {
                input_.advance();
                const std::size_t budget = handler_.stringBudget();
                const bool cut = stringBody(budget);
                JsonString value(text_, long_);
                handler_.string(value, cut);
                text_.clear();
                long_.clear();
                return;
            }
            case 't':
                literal("true");
                handler_.boolean();
                return;
            case 'f':
                literal("false");
                handler_.boolean();
                return;
            case 'n':
                literal("null");
                handler_.null();
                return;
            default:
                if (byte == '-' || isDigit(byte)) {
                    handler_.number(number());
                    return;
                }
                unexpected(byte, "a value");
        }
    }

    void literal(std::string_view word) {
        for (const char expected : word) {
            const int byte = input_.peek();
            if (byte != static_cast<unsigned char>(expected)) {
                fail("unexpected " + describe(byte) + " in the literal " + std::string(word));
            }
            input_.advance();
        }
    }

    // Keeps `piece` as far as the budget goes; false once something was
    // dropped. A string that outgrows one block moves to long_.
    bool keep(std::string_view piece, std::size_t budget) {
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

    // After the opening quote: reads to the closing quote, decoding escapes
    // and checking UTF-8, and keeps at most `budget` bytes in text_. Returns
    // whether bytes were dropped.
    bool stringBody(std::size_t budget) {
        bool cut = false;
        while (true) {
            const std::string_view block = input_.available();
            std::size_t plain = 0;
            while (plain < block.size()) {
                const auto byte = static_cast<unsigned char>(block[plain]);
                if (byte < 0x20U || byte == '"' || byte == '\\' || byte >= 0x80U) {
                    break;
                }
                ++plain;
            }
            cut = !keep(block.substr(0, plain), budget) || cut;
            input_.skip(plain);
            const int byte = input_.peek();
            if (byte == '"') {
                input_.advance();
                return cut;
            }
            if (byte == '\\') {
                input_.advance();
                std::string decoded;
                escape(decoded);
                cut = !keep(decoded, budget) || cut;
            } else if (byte >= 0x80) {
                std::string sequence;
                utf8Sequence(sequence);
                cut = !keep(sequence, budget) || cut;
            } else if (byte == kEnd) {
                fail("unexpected end of input in a string");
            } else if (byte == 0) {
                fail("unexpected NUL byte in a string");
            } else if (byte < 0x20) {
                fail("control " + describe(byte) + " in a string; it must be written as an escape");
            }
        }
    }

    std::uint32_t hexQuad() {
        std::uint32_t value = 0;
        for (int digit = 0; digit < 4; ++digit) {
            const int byte = input_.peek();
            const int nibble = hexValue(byte);
            if (nibble < 0) {
                fail("unexpected " + describe(byte) + " in a \\u escape; expected a hexadecimal digit");
            }
            input_.advance();
            value = value * 16U + static_cast<std::uint32_t>(nibble);
        }
        return value;
    }

    void escape(std::string& decoded) {
        const int byte = input_.peek();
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
            default: fail("unexpected " + describe(byte) + " after a backslash in a string; not an escape");
        }
        input_.advance();
        if (simple != 0) {
            decoded += simple;
            return;
        }
        std::uint32_t codePoint = hexQuad();
        if (codePoint >= 0xDC00U && codePoint <= 0xDFFFU) {
            fail("a low surrogate escape without a high surrogate before it");
        }
        if (codePoint >= 0xD800U && codePoint <= 0xDBFFU) {
            if (input_.peek() != '\\') {
                fail("a high surrogate escape without a low surrogate escape after it");
            }
            input_.advance();
            if (input_.peek() != 'u') {
                fail("a high surrogate escape without a low surrogate escape after it");
            }
            input_.advance();
            const std::uint32_t low = hexQuad();
            if (low < 0xDC00U || low > 0xDFFFU) {
                fail("a high surrogate escape without a low surrogate escape after it");
            }
            codePoint = 0x10000U + ((codePoint - 0xD800U) << 10U) + (low - 0xDC00U);
        }
        appendUtf8(decoded, codePoint);
    }

    // One well-formed UTF-8 sequence (no overlong forms, no surrogates,
    // nothing above U+10FFFF), which may cross a block boundary.
    void utf8Sequence(std::string& sequence) {
        const int lead = input_.peek();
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
            fail("ill-formed UTF-8 in a string: " + describe(lead));
        }
        sequence += static_cast<char>(lead);
        input_.advance();
        for (int index = 0; index < continuations; ++index) {
            const int byte = input_.peek();
            if (byte < low || byte > high) {
                fail("ill-formed UTF-8 in a string: " + describe(byte) + " after " + printable(sequence));
            }
            sequence += static_cast<char>(byte);
            input_.advance();
            low = 0x80;
            high = 0xBF;
        }
    }

    // Moves past one byte of a number, keeping it for messages while the
    // literal is short.
    void take(JsonNumber& number, int byte) {
        if (number.literal.size() < JsonNumber::kLiteralKept) {
            number.literal += static_cast<char>(byte);
        }
        input_.advance();
    }

    // The integer part's value while it fits in 64 bits, and how many digits
    // it has after a leading 0 (none for "0").
    struct IntegerPart {
        std::uint64_t magnitude = 0;
        bool fits = true;
        std::int64_t digits = 0;
    };

    IntegerPart integerPart(JsonNumber& number) {
        IntegerPart part;
        int byte = input_.peek();
        if (byte == '0') {
            take(number, byte);
            if (isDigit(input_.peek())) {
                fail("unexpected " + describe(input_.peek()) + " after a leading 0 in a number");
            }
            return part;
        }
        if (!isDigit(byte)) {
            unexpected(byte, "a digit in a number");
        }
        for (; isDigit(byte); byte = input_.peek()) {
            const auto digit = static_cast<std::uint64_t>(byte - '0');
            part.fits = part.fits && part.magnitude <= (UINT64_MAX - digit) / 10U;
            part.magnitude = part.fits ? part.magnitude * 10U + digit : part.magnitude;
            part.digits += part.digits < INT32_MAX ? 1 : 0;
            take(number, byte);
        }
        return part;
    }

    // ".digits", if there; sets the order of the first significant digit if
    // the integer part had none.
    void fractionPart(JsonNumber& number, std::optional<std::int64_t>& order) {
        if (input_.peek() != '.') {
            return;
        }
        number.integral = false;
        take(number, '.');
        int byte = input_.peek();
        if (!isDigit(byte)) {
            unexpected(byte, "a digit after the decimal point");
        }
        for (std::int64_t place = -1; isDigit(byte); byte = input_.peek()) {
            if (!order && byte != '0') {
                order = place;
            }
            place -= place > INT32_MIN ? 1 : 0;
            take(number, byte);
        }
    }

    // "e", a sign and digits, if there; shifts the order by the exponent.
    void exponentPart(JsonNumber& number, std::optional<std::int64_t>& order) {
        if (input_.peek() != 'e' && input_.peek() != 'E') {
            return;
        }
        number.integral = false;
        take(number, input_.peek());
        bool negative = false;
        if (input_.peek() == '+' || input_.peek() == '-') {
            negative = input_.peek() == '-';
            take(number, input_.peek());
        }
        int byte = input_.peek();
        if (!isDigit(byte)) {
            unexpected(byte, "a digit in the exponent");
        }
        std::int64_t exponent = 0;
        for (; isDigit(byte); byte = input_.peek()) {
            exponent = exponent < INT32_MAX ? exponent * 10 + (byte - '0') : exponent;
            take(number, byte);
        }
        if (order) {
            *order += negative ? -exponent : exponent;
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, judged only as far as
    // a recording needs: its value when it is an integer within 64 bits, and
    // whether it is beyond 32 bits.
    JsonNumber number() {
        JsonNumber number{true, std::nullopt, false, {}};
        const bool negative = input_.peek() == '-';
        if (negative) {
            take(number, '-');
        }
        const IntegerPart whole = integerPart(number);
        // The decimal order of the first significant digit: 0 for 1 to 9.
        std::optional<std::int64_t> order;
        if (whole.digits > 0) {
            order = whole.digits - 1;
        }
        fractionPart(number, order);
        exponentPart(number, order);
        if (number.integral) {
            constexpr auto kLargest = static_cast<std::uint64_t>(INT64_MAX);
            if (whole.fits && (whole.magnitude <= kLargest || (negative && whole.magnitude == kLargest + 1U))) {
                number.integer = negative ? static_cast<std::int64_t>(0U - whole.magnitude)
                                          : static_cast<std::int64_t>(whole.magnitude);
            }
            number.beyond32Bits = !number.integer || *number.integer > INT32_MAX || *number.integer < INT32_MIN;
        } else {
            // 10^10 and more is beyond 32 bits whatever the digits.
            number.beyond32Bits = order && *order >= 10;
        }
        return number;
    }

    CountedInput& input_;
    JsonHandler& handler_;
    std::string text_;            // the string being read, handed to the handler
    LongText long_;               // the string being read, once it outgrew a block
    std::vector<bool> inObject_;  // the open containers, innermost last: object or array
    Expect expect_ = Expect::Value;
    std::uint64_t line_ = 1;
    std::uint64_t lineStart_ = 0;
};

}  // namespace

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

void readJson(CountedInput& input, JsonHandler& handler) {
    Reader reader(input, handler);
    reader.document();
}

}  // namespace chunkreplay
