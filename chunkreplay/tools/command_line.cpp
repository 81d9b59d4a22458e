#include <chunkreplay/tools/command_line.hpp>

#include <cstdio>

#include <chunkreplay/recording/printable.hpp>

namespace chunkreplay {

void errorLine(std::string_view program, std::string_view message) {
    std::string line(program);
    line += ": ";
    line += message;
    line += '\n';
    static_cast<void>(std::fwrite(line.data(), 1, line.size(), stderr));
}

std::optional<std::uint64_t> plainCount(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        const auto next = static_cast<std::uint64_t>(digit - '0');
        if (value > (UINT64_MAX - next) / 10) {
            return std::nullopt;
        }
        value = value * 10 + next;
    }
    if (value == 0) {
        return std::nullopt;
    }
    return value;
}

std::string refusedCount(std::string_view option, std::string_view what, std::string_view text) {
    return std::string(option) + " takes " + std::string(what) +
           " in plain decimal digits, from 1 to 18446744073709551615, not \"" + printableExcerpt(text) + "\"";
}

std::optional<std::string> misreadArgument(const CLI::App& app, int argc, const char* const* argv) {
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--") {
            break;
        }
        if (argument.size() < 2 || argument[0] != '-') {
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string name(argument.substr(0, equals));
        const CLI::Option* known = nullptr;
        for (const CLI::Option* option : app.get_options()) {
            if (option->check_name(name)) {
                known = option;
            }
        }
        if (known == nullptr) {
            // Most likely a file name, so shown whole.
            return "unknown option " + printable(argument) + " (a file whose name starts with - is given as ./" +
                   printable(argument) + ")";
        }
        const bool takesValue = known->get_items_expected_max() > 0;
        if (!takesValue && equals != std::string_view::npos) {
            return name + " takes no value: " + printableExcerpt(argument);
        }
        if (takesValue && equals + 1 == argument.size()) {
            return name + " is given an empty value";
        }
        if (takesValue && equals == std::string_view::npos) {
            ++index;  // its value, whatever it looks like
        }
    }
    return std::nullopt;
}

}  // namespace chunkreplay
