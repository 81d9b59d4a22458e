#include <chunkreplay/tools/json_text.hpp>

#include <algorithm>
#include <cstdio>

namespace chunkreplay {
namespace {

std::string fraction(double value) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%.4f", value);
    return std::string(text, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof text) - 1)));
}

// dump()'s compact text with a space after every ',' and ':' between items;
// those inside a string stay as they are.
void appendSpaced(const std::string& compact, std::string& into) {
    bool inString = false;
    bool escaped = false;
    for (const char byte : compact) {
        into += byte;
        if (inString) {
            inString = escaped || byte != '"';
            escaped = !escaped && byte == '\\';
        } else if (byte == '"') {
            inString = true;
        } else if (byte == ',' || byte == ':') {
            into += ' ';
        }
    }
}

void appendValue(const nlohmann::ordered_json& value, std::string& into) {
    if (value.is_number_float()) {
        into += fraction(value.get<double>());
    } else {
        appendSpaced(value.dump(), into);
    }
}

}  // namespace

std::string jsonLine(const nlohmann::ordered_json& value) {
    std::string line;
    appendValue(value, line);
    return line;
}

std::string jsonLines(const nlohmann::ordered_json& object) {
    std::string text = "{";
    bool first = true;
    for (const auto& [key, item] : object.items()) {
        text += first ? "\n  " : ",\n  ";
        appendSpaced(nlohmann::ordered_json(key).dump(), text);
        text += ": ";
        appendValue(item, text);
        first = false;
    }
    return text + "\n}\n";
}

}  // namespace chunkreplay
