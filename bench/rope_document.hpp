#pragma once
// libstdc++'s crope, a balanced tree of immutable leaves: the classic
// persistent text structure, as shipped.

#include <algorithm>
#include <cstddef>
#include <ext/rope>
#include <string>
#include <string_view>

namespace chunkreplay::bench {

struct RopeDocument {
    __gnu_cxx::crope rope;

    [[nodiscard]] std::size_t size() const noexcept { return rope.size(); }
    void erase(std::size_t position, std::size_t count) {
        position = std::min(position, rope.size());
        rope.erase(position, std::min(count, rope.size() - position));
    }
    void insert(std::size_t position, std::string_view text) {
        rope.insert(std::min(position, rope.size()), text.data(), text.size());
    }
    [[nodiscard]] std::string text() const { return {rope.begin(), rope.end()}; }
};

}  // namespace chunkreplay::bench
