// The one way outside bytes enter a data-set unit: its string literals. Their
// exact form for the bytes that need care, a decoding round trip over every
// byte value, and a unit written from texts of every byte value, compiled
// into this test by the build and read back record by record.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>

#include <chunkreplay/tools/unit_writer.hpp>
#include <chunkreplay/trace/edit.hpp>
#include "every_byte_recording.hpp"

namespace chunkreplay {
namespace {

std::string literalOf(std::string_view bytes) {
    std::string out;
    appendStringLiteral(out, bytes, "  ");
    return out;
}

struct LiteralCase {
    const char* name;
    std::string bytes;
    std::string literal;
};

TEST(StringLiteral, ExactFormOfTheBytesThatNeedCare) {
    const std::string hundred(100, 'a');
    const LiteralCase cases[] = {
        {"empty", "", R"("")"},
        {"printable", "a b~", R"("a b~")"},
        {"quote, backslash, question mark", "\"\\?", R"("\"\\\?")"},
        {"tab", "\t", R"("\t")"},
        {"line feed ends the source line", "a\nb", "\"a\\n\"\n  \"b\""},
        {"line feed last leaves no empty literal", "a\n", R"("a\n")"},
        {"carriage return", "\r", R"("\015")"},
        {"NUL before a digit keeps three digits",
         std::string("\0"
                     "7",
                     2),
         R"("\0007")"},
        {"DEL and high bytes", "\x7f\x80\xff", R"("\177\200\377")"},
        {"a full line breaks before the next byte", hundred + "b", "\"" + hundred + "\"\n  \"b\""},
        {"a full line at the end", hundred, "\"" + hundred + "\""},
        {"an escape is never cut", std::string(99, 'a') + "\x01" + "b",
         "\"" + std::string(99, 'a') + "\\001\"\n  \"b\""},
    };
    for (const LiteralCase& test : cases) {
        EXPECT_EQ(literalOf(test.bytes), test.literal) << test.name;
    }
}

// Reads back literals of the form appendStringLiteral writes; fails the test
// on anything else, so that no other form can slip through.
std::string decodeLiterals(std::string_view source) {
    std::string bytes;
    std::size_t at = 0;
    const auto fail = [&](const char* what) {
        ADD_FAILURE() << what << " at " << at << " of " << source;
        at = source.size();
    };
    while (at < source.size()) {
        if (source[at] != '"') {
            fail("no opening quote");
            break;
        }
        ++at;
        while (at < source.size() && source[at] != '"') {
            const char byte = source[at];
            if (byte < 0x20 || byte > 0x7E) {
                fail("a byte that is not printable ASCII");
                break;
            }
            if (byte != '\\') {
                bytes += byte;
                ++at;
                continue;
            }
            if (at + 1 >= source.size()) {
                fail("an escape cut off");
                break;
            }
            const char escaped = source[at + 1];
            const std::map<char, char> named{{'"', '"'}, {'\\', '\\'}, {'?', '?'}, {'t', '\t'}, {'n', '\n'}};
            if (const auto found = named.find(escaped); found != named.end()) {
                bytes += found->second;
                at += 2;
                continue;
            }
            if (at + 3 >= source.size()) {
                fail("an octal escape without three digits");
                break;
            }
            int value = 0;
            for (std::size_t digit = 1; digit <= 3; ++digit) {
                const char octal = source[at + digit];
                if (octal < '0' || octal > '7') {
                    fail("an octal escape without three digits");
                    return bytes;
                }
                value = value * 8 + (octal - '0');
            }
            bytes += static_cast<char>(value);
            at += 4;
        }
        if (at >= source.size()) {
            fail("no closing quote");
            break;
        }
        ++at;
        if (at < source.size()) {
            if (source.substr(at, 3) != "\n  ") {
                fail("literals not joined by a line break and the indent");
                break;
            }
            at += 3;
        }
    }
    return bytes;
}

TEST(StringLiteral, EveryByteValueRoundTrips) {
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        EXPECT_EQ(decodeLiterals(literalOf(byte)), byte) << "byte " << value;
        // Behind a digit-free byte and before a digit: an escape must not
        // take in its neighbours.
        const std::string framed = "7" + byte + "7";
        EXPECT_EQ(decodeLiterals(literalOf(framed)), framed) << "byte " << value;
    }
    for (const std::string_view text : testing::everyByteRecording().texts) {
        EXPECT_EQ(decodeLiterals(literalOf(text)), text);
    }
    // Random bytes, weighted towards the ones escaped, put the line breaks
    // at every place relative to the escapes.
    std::mt19937 random(10);
    const std::string special = std::string("\"\\?\t\n\0\x7f\xff", 8) + "07";
    for (int round = 0; round < 500; ++round) {
        std::string text(random() % 400, ' ');
        for (char& byte : text) {
            byte = random() % 2 == 0 ? special[random() % special.size()] : static_cast<char>(random() % 256);
        }
        ASSERT_EQ(decodeLiterals(literalOf(text)), text) << "round " << round;
    }
}

// --- the unit compiled into this test ----------------------------------------

TEST(EveryByteUnit, RecordsGiveBackTheirTextsByteForByte) {
    const Recording source = testing::everyByteRecording();
    const TextPoolLayout layout = layOutTextPool(source);
    ASSERT_EQ(editCount, static_cast<std::int64_t>(source.edits.size()));
    // Every text lies in the pool's byte array, after the headers.
    const auto* pool = reinterpret_cast<const char*>(&textPool);  // NOLINT
    const char* firstByte = pool + layout.headers * sizeof(ChunkHeader);
    const char* pastBytes = firstByte + layout.textBytes;
    std::map<std::uint32_t, Chunk> firstByText;
    for (std::size_t index = 0; index < source.edits.size(); ++index) {
        const Edit& record = editTrace()[index];
        const RecordedEdit& edit = source.edits[index];
        EXPECT_EQ(record.position, edit.position) << "edit " << index;
        EXPECT_EQ(record.deleteCount, edit.deleteCount) << "edit " << index;
        EXPECT_EQ(record.textOffset, layout.offsets[edit.text]) << "edit " << index;
        const Chunk text = record.insertText();
        ASSERT_EQ(text.runs().first, std::string_view(source.textOf(edit))) << "edit " << index;
        EXPECT_TRUE(text.isConstant()) << "edit " << index;
        const char* bytes = text.runs().first.data();
        EXPECT_TRUE(bytes >= firstByte && bytes + text.size() <= pastBytes) << "edit " << index;
        const auto [first, added] = firstByText.emplace(edit.text, text);
        EXPECT_TRUE(added || text.sameAs(first->second)) << "edit " << index;
    }
    EXPECT_EQ(firstByText.size(), source.texts.size());
}

}  // namespace
}  // namespace chunkreplay
