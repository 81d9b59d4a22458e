#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "bench/baseline_replay.hpp"

namespace {

// std::string erase + insert, clipped like the other documents.
struct StringDocument {
    std::string text;

    [[nodiscard]] std::size_t size() const noexcept { return text.size(); }
    void erase(std::size_t position, std::size_t count) { text.erase(std::min(position, text.size()), count); }
    void insert(std::size_t position, std::string_view bytes) {
        text.insert(std::min(position, text.size()), bytes.data(), bytes.size());
    }
};

}  // namespace

int main() {
    StringDocument document;
    chunkreplay::bench::replayInto(document);
}
