#pragma once
// The bytes of a recording as the JSON reader takes them: one block of a
// source at a time, every byte counted, and none past the read limit. The
// limit is met exactly where the reader asks for the byte beyond it, so an
// input that breaks down before it gets the message for that instead.

#include <cstdint>
#include <string>
#include <string_view>

#include <chunkreplay/recording/byte_source.hpp>

namespace chunkreplay {

class CountedInput {
public:
    static constexpr int kEnd = -1;

    CountedInput(ByteSource& source, std::uint64_t limit, std::string name)
        : source_(source), limit_(limit), name_(std::move(name)) {}

    // The next byte (0 to 255), or kEnd after the last one.
    [[nodiscard]] int peek() {
        if (at_ == end_ && !refill()) {
            return kEnd;
        }
        return static_cast<unsigned char>(*at_);
    }
    void advance() noexcept { ++at_; }

    // The bytes of the current block not yet taken (empty at the end).
    [[nodiscard]] std::string_view available() {
        if (at_ == end_ && !refill()) {
            return {};
        }
        return {at_, static_cast<std::size_t>(end_ - at_)};
    }
    void skip(std::size_t count) noexcept { at_ += count; }

    // Bytes taken so far.
    [[nodiscard]] std::uint64_t offset() const noexcept {
        return blockOffset_ + static_cast<std::uint64_t>(at_ - blockStart_);
    }

private:
    bool refill();

    ByteSource& source_;
    std::uint64_t limit_;
    std::string name_;
    const char* blockStart_ = nullptr;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    std::uint64_t blockOffset_ = 0;
    bool overLimit_ = false;
};

}  // namespace chunkreplay
