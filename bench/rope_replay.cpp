#include <algorithm>
#include <cstddef>
#include <ext/rope>
#include <string_view>

#include "bench/baseline_replay.hpp"

namespace {

// libstdc++'s crope, a balanced tree of immutable leaves: the classic
// persistent text structure, as shipped.
struct RopeDocument {
    __gnu_cxx::crope text;

    [[nodiscard]] std::size_t size() const noexcept { return text.size(); }
    void erase(std::size_t position, std::size_t count) {
        position = std::min(position, text.size());
        text.erase(position, std::min(count, text.size() - position));
    }
    void insert(std::size_t position, std::string_view bytes) {
        text.insert(std::min(position, text.size()), bytes.data(), bytes.size());
    }
};

}  // namespace

int main() {
    RopeDocument document;
    chunkreplay::bench::replayInto(document);
}
