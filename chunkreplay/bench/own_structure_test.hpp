#pragma once
// Two structures of the kind a user hands in (text_structure.hpp), for the
// benchmark's tests: registered like the built-in ones into a second
// replay-bench and its programs, one replays correctly and one does not.

#include <cstddef>
#include <string>
#include <string_view>

namespace own {

// A std::string and nothing more.
class Echo {
public:
    void erase(std::size_t position, std::size_t count) { text_.erase(position, count); }
    void insert(std::size_t position, std::string_view text) { text_.insert(position, text); }
    [[nodiscard]] std::size_t size() const noexcept { return text_.size(); }
    [[nodiscard]] std::string text() const { return text_; }

private:
    std::string text_;
};

// Says the last byte of every text twice: the document grows past the
// length the edits leave, and the ranges it is given stay inside it.
class Stutter {
public:
    void erase(std::size_t position, std::size_t count) { text_.erase(position, count); }
    void insert(std::size_t position, std::string_view text) {
        text_.insert(position, std::string(text) + text.back());
    }
    [[nodiscard]] std::size_t size() const noexcept { return text_.size(); }
    [[nodiscard]] std::string text() const { return text_; }

private:
    std::string text_;
};

}  // namespace own
