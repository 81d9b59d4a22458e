#pragma once
// std::string erase + insert, given ranges inside the document like every
// baseline (document_edit.hpp clips the edits).

#include <cstddef>
#include <string>
#include <string_view>

namespace chunkreplay::bench {

struct StringDocument {
    std::string bytes;

    [[nodiscard]] std::size_t size() const noexcept { return bytes.size(); }
    void erase(std::size_t position, std::size_t count) { bytes.erase(position, count); }
    void insert(std::size_t position, std::string_view text) { bytes.insert(position, text.data(), text.size()); }
    [[nodiscard]] std::string text() const { return bytes; }
};

}  // namespace chunkreplay::bench
