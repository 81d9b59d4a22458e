// The grammar. Strings and UTF-8 are read in json_strings.cpp, numbers in
// json_numbers.cpp.

#include <chunkreplay/recording/json_reader.hpp>

#include <vector>

#include <chunkreplay/recording/json_input.hpp>
#include <chunkreplay/recording/json_numbers.hpp>
#include <chunkreplay/recording/json_strings.hpp>

namespace chunkreplay {

namespace {

using json::describe;
using json::kEnd;

class Reader {
public:
    Reader(CountedInput& input, JsonHandler& handler) : input_(input), handler_(handler) {}

    // The grammar as a loop over what may come next, with the open
    // containers on a stack of our own: nesting costs heap, never stack.
    void document() {
        while (!step(input_.skipWhitespace())) {
        }
        // Every byte of the input is read: after the document only whitespace.
        const int after = input_.skipWhitespace();
        if (after != kEnd) {
            input_.fail("trailing bytes after the document, starting with " +
                        (after == 0 ? "a NUL byte" : describe(after)));
        }
    }

private:
    enum class Expect { Value, ValueOrClose, KeyOrClose, Key, Colon, CommaOrClose };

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
                    input_.unexpected(byte, "':'");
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
            input_.unexpected(byte, object ? "',' or '}'" : "',' or ']'");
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
            input_.unexpected(byte, expect_ == Expect::Key ? "a key string" : "a key string or '}'");
        }
        input_.advance();
        const bool cut = strings_.read(input_, JsonHandler::kKeyBudget);
        handler_.key(strings_.text(), cut);
        strings_.clear();
        expect_ = Expect::Colon;
    }

    void scalar(int byte) {
        switch (byte) {
            case '"': {
                input_.advance();
                const std::size_t budget = handler_.stringBudget();
                const bool cut = strings_.read(input_, budget);
                JsonString value = strings_.value();
                handler_.string(value, cut);
                strings_.clear();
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
                if (byte == '-' || json::isDigit(byte)) {
                    handler_.number(json::readNumber(input_));
                    return;
                }
                input_.unexpected(byte, "a value");
        }
    }

    void literal(std::string_view word) {
        for (const char expected : word) {
            const int byte = input_.peek();
            if (byte != static_cast<unsigned char>(expected)) {
                input_.fail("unexpected " + describe(byte) + " in the literal " + std::string(word));
            }
            input_.advance();
        }
    }

    json::Input input_;
    JsonHandler& handler_;
    json::StringReader strings_;  // the string being read, handed to the handler
    std::vector<bool> inObject_;  // the open containers, innermost last: object or array
    Expect expect_ = Expect::Value;
};

}  // namespace

void readJson(CountedInput& input, JsonHandler& handler) {
    Reader reader(input, handler);
    reader.document();
}

}  // namespace chunkreplay
