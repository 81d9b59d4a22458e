#pragma once
// The four ways a replay can fail. Each is thrown at the check that detects
// it and caught only by the top-level handler in main.

#include <string>
#include <string_view>

namespace chunkreplay {

class Failure {
public:
    virtual ~Failure() = default;
    // The text that follows "unhandled exception: " in the failure line.
    [[nodiscard]] virtual std::string name() const = 0;

protected:
    Failure() = default;
    Failure(const Failure&) = default;
    Failure& operator=(const Failure&) = default;
};

// A signed 32-bit sum or difference left the range.
class Overflow final : public Failure {
public:
    [[nodiscard]] std::string name() const override { return "Overflow"; }
};

// Two non-empty chunks joined to 2^31 bytes or more.
class Size final : public Failure {
public:
    [[nodiscard]] std::string name() const override { return "Size"; }
};

// A byte range that does not lie inside the chunk it is taken from.
class Subscript final : public Failure {
public:
    [[nodiscard]] std::string name() const override { return "Subscript"; }
};

// A length that does not fit in 32 bits; the only message is "Sequence.length".
class Fail final : public Failure {
public:
    explicit Fail(std::string_view message) : message_(message) {}
    [[nodiscard]] const std::string& message() const { return message_; }
    [[nodiscard]] std::string name() const override { return "Fail: " + message_; }

private:
    std::string message_;
};

[[nodiscard]] inline std::string failureName(const Failure& failure) { return failure.name(); }

// The checks throw through these: out of line, so that the hot callers stay
// small.
[[noreturn]] void throwOverflow();
[[noreturn]] void throwSize();
[[noreturn]] void throwSubscript();
[[noreturn]] void throwSequenceLength();

}  // namespace chunkreplay
