#pragma once
// A recording whose texts hold every byte value, alone and next to the bytes
// that could end a literal, form an escape with what follows or leave the
// literal's line: the unit written from it, compiled into a test, must give
// back these very bytes.

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay::testing {

inline Recording everyByteRecording() {
    std::vector<std::string> texts;
    for (int value = 0; value < 256; ++value) {
        texts.emplace_back(1, static_cast<char>(value));
    }
    std::string all;
    for (int value = 0; value < 256; ++value) {
        all += static_cast<char>(value);
    }
    texts.push_back(all);
    texts.emplace_back(all.rbegin(), all.rend());
    // An octal escape followed by digits; NULs inside a text.
    texts.push_back(
        std::string("\0"
                    "1"
                    "\0"
                    "12"
                    "\x07"
                    "7"
                    "\xff"
                    "0",
                    9));
    texts.emplace_back("?\?=?\?/?\?'?\?(?\?)?\?!?\?<?\?>?\?-");  // every trigraph
    texts.emplace_back("\\\n#include <cstdlib>\n");              // a line splice, then code
    texts.emplace_back("\"; int injected = 1; //\r\n*/ /* \\");
    texts.emplace_back("\r#error carriage return\r");
    texts.emplace_back("x\\");  // a backslash as the last byte
    // Escapes at every place around the breaks between literal lines.
    std::string across;
    for (int index = 0; index < 400; ++index) {
        across += static_cast<char>(index % 5 == 0 ? 0x80 + index % 128 : 'a' + index % 26);
    }
    texts.push_back(across);
    texts.emplace_back(std::string(250, '\n'));

    Recording recording;
    recording.texts.add("");  // the empty text, first used last
    for (const std::string& text : texts) {
        recording.texts.add(text);
    }
    std::int32_t position = 0;
    for (std::uint32_t text = 1; text < recording.texts.size(); ++text) {
        recording.edits.push_back({position, 0, text});
        position += static_cast<std::int32_t>(recording.texts[text].size());
    }
    // Every text once more, out of order, so records share stored texts; and
    // the extreme values a record can hold.
    for (std::uint32_t text = static_cast<std::uint32_t>(recording.texts.size()); text-- > 1;) {
        recording.edits.push_back({0, 1, text});
    }
    recording.edits.push_back({std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 0});
    recording.edits.push_back({std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 0});
    return recording;
}

}  // namespace chunkreplay::testing
