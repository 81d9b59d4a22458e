#include <chunkreplay/recording/printable.hpp>

namespace chunkreplay {

std::string printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (const char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20U && value < 0x7FU) {
            shown += byte;
        } else {
            shown += "\\x";
            shown += kHex[value >> 4U];
            shown += kHex[value & 0xFU];
        }
    }
    return shown;
}

std::string printableExcerpt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return printable(text);
    }
    return printable(text.substr(0, limit)) + "...";
}

}  // namespace chunkreplay
