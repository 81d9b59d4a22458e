#include <chunkreplay/recording/json_numbers.hpp>

#include <cstdint>
#include <optional>

namespace chunkreplay::json {

namespace {

// Moves past one byte of a number, keeping it for messages while the literal
// is short.
void take(Input& input, JsonNumber& number, int byte) {
    if (number.literal.size() < JsonNumber::kLiteralKept) {
        number.literal += static_cast<char>(byte);
    }
    input.advance();
}

// The integer part's value while it fits in 64 bits, and how many digits it
// has after a leading 0 (none for "0").
struct IntegerPart {
    std::uint64_t magnitude = 0;
    bool fits = true;
    std::int64_t digits = 0;
};

IntegerPart integerPart(Input& input, JsonNumber& number) {
    IntegerPart part;
    int byte = input.peek();
    if (byte == '0') {
        take(input, number, byte);
        if (isDigit(input.peek())) {
            input.fail("unexpected " + describe(input.peek()) + " after a leading 0 in a number");
        }
        return part;
    }
    if (!isDigit(byte)) {
        input.unexpected(byte, "a digit in a number");
    }
    for (; isDigit(byte); byte = input.peek()) {
        const auto digit = static_cast<std::uint64_t>(byte - '0');
        part.fits = part.fits && part.magnitude <= (UINT64_MAX - digit) / 10U;
        part.magnitude = part.fits ? part.magnitude * 10U + digit : part.magnitude;
        part.digits += part.digits < INT32_MAX ? 1 : 0;
        take(input, number, byte);
    }
    return part;
}

// ".digits", if there; sets the order of the first significant digit if the
// integer part had none.
void fractionPart(Input& input, JsonNumber& number, std::optional<std::int64_t>& order) {
    if (input.peek() != '.') {
        return;
    }
    number.integral = false;
    take(input, number, '.');
    int byte = input.peek();
    if (!isDigit(byte)) {
        input.unexpected(byte, "a digit after the decimal point");
    }
    for (std::int64_t place = -1; isDigit(byte); byte = input.peek()) {
        if (!order && byte != '0') {
            order = place;
        }
        place -= place > INT32_MIN ? 1 : 0;
        take(input, number, byte);
    }
}

// "e", a sign and digits, if there; shifts the order by the exponent.
void exponentPart(Input& input, JsonNumber& number, std::optional<std::int64_t>& order) {
    if (input.peek() != 'e' && input.peek() != 'E') {
        return;
    }
    number.integral = false;
    take(input, number, input.peek());
    bool negative = false;
    if (input.peek() == '+' || input.peek() == '-') {
        negative = input.peek() == '-';
        take(input, number, input.peek());
    }
    int byte = input.peek();
    if (!isDigit(byte)) {
        input.unexpected(byte, "a digit in the exponent");
    }
    std::int64_t exponent = 0;
    for (; isDigit(byte); byte = input.peek()) {
        exponent = exponent < INT32_MAX ? exponent * 10 + (byte - '0') : exponent;
        take(input, number, byte);
    }
    if (order) {
        *order += negative ? -exponent : exponent;
    }
}

}  // namespace

JsonNumber readNumber(Input& input) {
    JsonNumber number{true, std::nullopt, false, {}};
    const bool negative = input.peek() == '-';
    if (negative) {
        take(input, number, '-');
    }
    const IntegerPart whole = integerPart(input, number);
    // The decimal order of the first significant digit: 0 for 1 to 9.
    std::optional<std::int64_t> order;
    if (whole.digits > 0) {
        order = whole.digits - 1;
    }
    fractionPart(input, number, order);
    exponentPart(input, number, order);
    if (number.integral) {
        constexpr auto kLargest = static_cast<std::uint64_t>(INT64_MAX);
        if (whole.fits && (whole.magnitude <= kLargest || (negative && whole.magnitude == kLargest + 1U))) {
            number.integer =
                negative ? static_cast<std::int64_t>(0U - whole.magnitude) : static_cast<std::int64_t>(whole.magnitude);
        }
        number.beyond32Bits = !number.integer || *number.integer > INT32_MAX || *number.integer < INT32_MIN;
    } else {
        // 10^10 and more is beyond 32 bits whatever the digits.
        number.beyond32Bits = order && *order >= 10;
    }
    return number;
}

}  // namespace chunkreplay::json
