#pragma once
// libstdc++'s crope, a balanced tree of immutable leaves: the classic
// persistent text structure, as shipped. Given ranges inside the document
// like every baseline (document_edit.hpp clips the edits).

#include <cstddef>
#include <ext/rope>
#include <string>
#include <string_view>

namespace chunkreplay::bench {

struct RopeDocument {
    __gnu_cxx::crope rope;

    [[nodiscard]] std::size_t size() const noexcept { return rope.size(); }
    void erase(std::size_t position, std::size_t count) { rope.erase(position, count); }
    void insert(std::size_t position, std::string_view text) { rope.insert(position, text.data(), text.size()); }
    [[nodiscard]] std::string text() const { return {rope.begin(), rope.end()}; }
};

}  // namespace chunkreplay::bench
