// The recording reader: what it accepts, how it pools texts and converts
// code points, and the one message it gives for each kind of bad input.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <chunkreplay/recording/code_point_index.hpp>
#include <chunkreplay/recording/recording.hpp>
#include "temp_folder.hpp"

namespace chunkreplay {
namespace {

const std::string kName = "r.json";

// The pooled texts, in order, as strings to compare.
std::vector<std::string> textsOf(const Recording& recording) {
    return {recording.texts.begin(), recording.texts.end()};
}

std::string messageFor(const std::string& json) {
    try {
        static_cast<void>(parseRecording(json, kName));
    } catch (const RecordingError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(RecordingReader, ReadsPatchesInOrderAcrossTransactions) {
    const Recording recording = parseRecording(
        R"({"startContent": "", "endContent": "ba", "txns": [{"patches": [[0, 0, "a"], [0, 0, "b"]]},
           {"time": 5, "patches": []}, {"patches": [[1, 1, ""]]}]})",
        kName);
    ASSERT_EQ(recording.edits.size(), 3U);
    EXPECT_EQ(recording.edits[0].position, 0);
    EXPECT_EQ(recording.textOf(recording.edits[0]), "a");
    EXPECT_EQ(recording.textOf(recording.edits[1]), "b");
    EXPECT_EQ(recording.edits[2].position, 1);
    EXPECT_EQ(recording.edits[2].deleteCount, 1);
    EXPECT_EQ(recording.textOf(recording.edits[2]), "");
    EXPECT_EQ(recording.endContent, "ba");
    EXPECT_FALSE(recording.convertedFromCodePoints);
    // The one without edits is a transaction all the same.
    EXPECT_EQ(recording.transactions, 3U);
}

TEST(RecordingReader, PoolsEqualTextsOnceInOrderOfFirstUse) {
    const Recording recording = parseRecording(
        R"({"txns": [{"patches": [[0, 0, "x"], [1, 0, "yy"], [0, 1, ""], [0, 0, "x"], [3, 1, ""], [0, 0, "yy"]]}]})",
        kName);
    EXPECT_EQ(textsOf(recording), (std::vector<std::string>{"x", "yy", ""}));
    const std::vector<std::uint32_t> expected{0, 1, 2, 0, 2, 1};
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(recording.edits[index].text, expected[index]) << "edit " << index;
    }
}

TEST(RecordingReader, AcceptsEditsOutsideTheDocumentAndEmptyOnes) {
    const Recording recording = parseRecording(
        R"({"txns": [{"patches": [[-5, 3, "a"], [2147483647, -2147483648, ""], [0, 0, ""], [99, 0, "z"]]}],
            "unknown": {"nested": [[[1.5, null, true]]]}})",
        kName);
    ASSERT_EQ(recording.edits.size(), 4U);
    EXPECT_EQ(recording.edits[0], (RecordedEdit{-5, 3, 0}));
    EXPECT_EQ(recording.edits[1], (RecordedEdit{2147483647, -2147483648, 1}));
    EXPECT_EQ(recording.edits[2], (RecordedEdit{0, 0, 1}));
    EXPECT_FALSE(recording.endContent.has_value());
}

TEST(RecordingReader, AcceptsZeroEdits) {
    EXPECT_TRUE(parseRecording(R"({"startContent": "", "endContent": "", "txns": []})", kName).edits.empty());
    const Recording empty = parseRecording(R"({"txns": [{"patches": []}]})", kName);
    EXPECT_TRUE(empty.edits.empty());
    EXPECT_EQ(empty.transactions, 1U);
}

TEST(RecordingReader, RefusesMalformedRecordingsWithOneMessage) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"([])", "r.json: a recording is a JSON object, not an array"},
        {R"("text")", "r.json: a recording is a JSON object, not a string"},
        {R"({})", "r.json: no \"txns\" array: nothing says which edits to replay"},
        {R"({"txns": {}})", "r.json: \"txns\" must be an array, not an object"},
        {R"({"txns": null})", "r.json: \"txns\" must be an array, not null"},
        {R"({"txns": [], "txns": []})", "r.json: \"txns\" appears twice"},
        {R"({"txns": [7]})", "r.json: txns[0] must be an object with \"patches\", not an integer"},
        {R"({"txns": [{"patches": []}, {"time": 1}]})", "r.json: txns[1] has no \"patches\""},
        {R"({"txns": [{"patches": "none"}]})", "r.json: txns[0].patches must be an array, not a string"},
        {R"({"txns": [{"patches": [], "patches": []}]})", "r.json: txns[0]: \"patches\" appears twice"},
        {R"({"txns": [{"patches": [[0, 0, "a"], {"p": 1}]}]})",
         "r.json: edit 1 (txns[0].patches[1]): a patch must be [position, deleteCount, insertText], not an object"},
        {R"({"txns": [{"patches": [[0, 0, "a"]]}, {"patches": [[1, 0]]}]})",
         "r.json: edit 1 (txns[1].patches[0]): a patch must be [position, deleteCount, insertText], this one has 2 "
         "elements"},
        {R"({"txns": [{"patches": [[0, 0, "a", 1]]}]})",
         "r.json: edit 0 (txns[0].patches[0]): a patch must be [position, deleteCount, insertText], this one has "
         "more than 3 elements"},
        {R"({"txns": [{"patches": [["0", 0, "a"]]}]})",
         "r.json: edit 0 (txns[0].patches[0]): position must be an integer, not a string"},
        {R"({"txns": [{"patches": [[0, 1.5, "a"]]}]})",
         "r.json: edit 0 (txns[0].patches[0]): deleteCount must be an integer, not the number 1.5"},
        {R"({"txns": [{"patches": [[1e2, 0, "a"]]}]})",
         "r.json: edit 0 (txns[0].patches[0]): position must be an integer, not the number 1e2"},
        {R"({"txns": [{"patches": [[1.0, 0, "a"]]}]})",
         "r.json: edit 0 (txns[0].patches[0]): position must be an integer, not the number 1.0"},
        {R"({"txns": [{"patches": [[0, true, "a"]]}]})",
         "r.json: edit 0 (txns[0].patches[0]): deleteCount must be an integer, not true or false"},
        {R"({"txns": [{"patches": [[0, 0, 5]]}]})",
         "r.json: edit 0 (txns[0].patches[0]): insertText must be a string, not an integer"},
        {R"({"txns": [{"patches": [[0, 0, null]]}]})",
         "r.json: edit 0 (txns[0].patches[0]): insertText must be a string, not null"},
        {R"({"txns": [{"patches": [[2147483648, 0, ""]]}]})",
         "r.json: edit 0 (txns[0].patches[0]): position 2147483648 is outside the signed 32-bit range"},
        {R"({"txns": [{"patches": [[0, -2147483649, ""]]}]})",
         "r.json: edit 0 (txns[0].patches[0]): deleteCount -2147483649 is outside the signed 32-bit range"},
        {R"({"txns": [{"patches": [[18446744073709551616, 0, ""]]}]})",
         "r.json: edit 0 (txns[0].patches[0]): position 18446744073709551616 is outside the signed 32-bit range"},
        {R"({"startContent": "x", "txns": []})",
         "r.json: \"startContent\" must be empty: a replay starts from an empty document"},
        {R"({"startContent": [], "txns": []})", "r.json: \"startContent\" must be an empty string, not an array"},
        {R"({"endContent": null, "txns": []})", "r.json: \"endContent\" must be a string, not null"},
        {R"({"endContent": 3, "txns": []})", "r.json: \"endContent\" must be a string, not an integer"},
        {"", "r.json: invalid JSON at line 1, column 1: unexpected end of input; expected a value"},
        {"\xEF\xBB\xBF{\"txns\": []}",
         "r.json: invalid JSON at line 1, column 1: unexpected byte \\xEF; expected a value"},
        {R"({"txns": []} [])",
         "r.json: invalid JSON at line 1, column 14: trailing bytes after the document, starting with '['"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(messageFor(test.json), test.message) << test.json;
    }
}

TEST(RecordingReader, RefusesInvalidUtf8AndLoneSurrogates) {
    const std::string rawByte = messageFor("{\"txns\": [{\"patches\": [[0, 0, \"a\xFF\"]]}]}");
    EXPECT_NE(rawByte.find("ill-formed UTF-8"), std::string::npos) << rawByte;
    EXPECT_NE(rawByte.find("(in txns[0].patches[0])"), std::string::npos) << rawByte;
    // The offending byte is shown escaped, never written raw.
    EXPECT_EQ(rawByte.find('\xFF'), std::string::npos);
    EXPECT_NE(rawByte.find("\\xFF"), std::string::npos) << rawByte;

    const std::string overlong = messageFor("{\"txns\": [], \"endContent\": \"\xC0\xAF\"}");
    EXPECT_NE(overlong.find("ill-formed UTF-8"), std::string::npos) << overlong;

    const std::string surrogate = messageFor(R"({"txns": [{"patches": [[0, 0, "\ud800"]]}]})");
    EXPECT_NE(surrogate.find("surrogate"), std::string::npos) << surrogate;
    // Also in a value that nothing reads.
    EXPECT_EQ(messageFor(R"({"txns": [], "note": "\udc00"})"),
              "r.json: invalid JSON at line 1, column 29: a low surrogate escape without a high surrogate before it");
    EXPECT_EQ(messageFor(R"({"txns": [], "note": ["\ud83d x"]})"),
              "r.json: invalid JSON at line 1, column 30: a high surrogate escape without a low surrogate escape "
              "after it");
}

TEST(RecordingReader, RefusesDeepNestingWithoutRecursing) {
    const std::size_t depth = 1'000'000;
    const std::string nested = R"({"txns": [], "x": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
    EXPECT_EQ(messageFor(nested), "r.json: JSON nested deeper than 512 levels");
    // The recording's object and 511 arrays in it are 512 levels; one more is refused.
    const auto arrays = [](std::size_t count) {
        return R"({"txns": [], "x": )" + std::string(count, '[') + std::string(count, ']') + "}";
    };
    EXPECT_EQ(messageFor(arrays(511)), "(accepted)");
    EXPECT_EQ(messageFor(arrays(512)), "r.json: JSON nested deeper than 512 levels");
    EXPECT_EQ(messageFor(std::string(depth, '[')), "r.json: a recording is a JSON object, not an array");
    const std::string inPatch = R"({"txns": [{"patches": [[0, 0, "a", )" + std::string(depth, '[');
    EXPECT_NE(messageFor(inPatch).find("more than 3 elements"), std::string::npos);
}

TEST(RecordingReader, ConvertsCodePointsToBytesWhenTextIsNotAscii) {
    // "é" is 2 bytes, "€" 3, "😀" 4.
    const Recording recording = parseRecording(
        R"({"txns": [{"patches": [[0, 0, "aé€😀b"], [2, 2, "x"], [1, 0, "\u00e9"], [4, 1, ""], [0, 4, "😀"]]}]})", kName);
    EXPECT_TRUE(recording.convertedFromCodePoints);
    const std::vector<RecordedEdit> expected{
        {0, 0, 0},  // "aé€😀b"
        {3, 7, 1},  // € and 😀 after "aé" -> "aéxb"
        {1, 0, 2},  // "aééxb"
        {6, 1, 3},  // drops the b: "aééx"
        {0, 6, 4},  // replaces "aééx" by "😀"
    };
    EXPECT_EQ(recording.edits, expected);
}

TEST(RecordingReader, KeepsAsciiRecordingsAsTheyAre) {
    const Recording recording = parseRecording(R"({"txns": [{"patches": [[5, 9, "a"], [-1, 0, "b"]]}],
                                                   "endContent": "é"})",
                                               kName);
    EXPECT_FALSE(recording.convertedFromCodePoints);
    EXPECT_EQ(recording.edits[0], (RecordedEdit{5, 9, 0}));
    EXPECT_EQ(recording.edits[1], (RecordedEdit{-1, 0, 1}));
}

TEST(RecordingReader, RefusesNonAsciiEditsOutsideTheDocument) {
    // The edit's place in the JSON, and the document's length in code points.
    struct Case {
        const char* txns;
        const char* where;
    };
    const Case cases[] = {
        {R"([{"patches": [[0, 0, "é"], [2, 0, "x"]]}])",
         "edit 1 (txns[0].patches[1]): position 2 and deleteCount 0 reach outside the document of 1 code point"},
        {R"([{"patches": [[0, 0, "é"], [-1, 0, "x"]]}])",
         "edit 1 (txns[0].patches[1]): position -1 and deleteCount 0 reach outside the document of 1 code point"},
        {R"([{"patches": [[0, 0, "é"], [0, -1, ""]]}])",
         "edit 1 (txns[0].patches[1]): position 0 and deleteCount -1 reach outside the document of 1 code point"},
        {R"([{"patches": [[0, 0, "ab"]]}, {"patches": []}, {"patches": [[0, 0, "é"], [1, 3, ""]]}])",
         "edit 2 (txns[2].patches[1]): position 1 and deleteCount 3 reach outside the document of 3 code points"},
        {R"([{"patches": [[1, 0, "é"]]}])",
         "edit 0 (txns[0].patches[0]): position 1 and deleteCount 0 reach outside the document of 0 code points"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(messageFor(std::string(R"({"txns": )") + test.txns + "}"),
                  std::string("r.json: ") + test.where +
                      "; a recording with non-ASCII text must keep every edit inside the document")
            << test.txns;
    }
}

// The index against a plain vector of code-point widths, over random edits:
// byte offsets from code points and code points from byte offsets.
TEST(CodePointIndex, AgreesWithAPlainListOfWidths) {
    std::mt19937 random(7);
    const std::vector<std::string> pieces{"a", "é", "€", "😀", "abc", "éé", "a€b😀", "xyzw€€"};
    CodePointIndex index;
    std::vector<int> widths;
    for (int step = 0; step < 20000; ++step) {
        const auto length = static_cast<std::int64_t>(widths.size());
        std::uniform_int_distribution<std::int64_t> positionOf(0, length);
        const std::int64_t position = positionOf(random);
        std::uniform_int_distribution<std::int64_t> countOf(0, std::min<std::int64_t>(length - position, 6));
        const std::int64_t count = step % 3 == 0 ? countOf(random) : 0;
        std::string text;
        for (int piece = static_cast<int>(random() % 3); piece > 0; --piece) {
            text += pieces[random() % pieces.size()];
        }
        std::int64_t offset = 0;
        for (std::int64_t at = 0; at < position; ++at) {
            offset += widths[static_cast<std::size_t>(at)];
        }
        std::int64_t removed = 0;
        for (std::int64_t at = position; at < position + count; ++at) {
            removed += widths[static_cast<std::size_t>(at)];
        }
        const CodePointIndex::ByteRange range = index.replace(position, count, text);
        ASSERT_EQ(range.offset, offset) << "step " << step;
        ASSERT_EQ(range.length, removed) << "step " << step;
        std::vector<int> inserted;
        for (std::size_t at = 0; at < text.size();) {
            const auto lead = static_cast<unsigned char>(text[at]);
            const int width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            inserted.push_back(width);
            at += static_cast<std::size_t>(width);
        }
        const auto where = widths.begin() + position;
        widths.erase(where, where + count);
        widths.insert(widths.begin() + position, inserted.begin(), inserted.end());
        ASSERT_EQ(index.codePoints(), static_cast<std::int64_t>(widths.size()));
        // And back from a byte offset, anywhere from the start to the end.
        std::uniform_int_distribution<std::int64_t> codePointOf(0, index.codePoints());
        const std::int64_t codePoint = codePointOf(random);
        std::int64_t bytes = 0;
        for (std::int64_t at = 0; at < codePoint; ++at) {
            bytes += widths[static_cast<std::size_t>(at)];
        }
        ASSERT_EQ(index.codePointsBefore(bytes), codePoint) << "step " << step;
    }
}

// The order that made a chain of the treap when its priorities came from a
// fixed sequence: each new code point goes where the in-order sequence stays
// sorted by that sequence's priorities. Deep enough to have overflowed the
// stack of a recursive split; now it must simply come out right.
TEST(CodePointIndex, TakesTheOrderThatDefeatsAFixedPrioritySequence) {
    constexpr std::size_t kEdits = 200'000;
    std::vector<std::uint32_t> priorities(kEdits);
    std::uint64_t state = 0x9e3779b97f4a7c15U;
    for (std::uint32_t& priority : priorities) {
        state += 0x9e3779b97f4a7c15U;
        std::uint64_t mixed = state;
        mixed = (mixed ^ (mixed >> 30U)) * 0xbf58476d1ce4e5b9U;
        mixed = (mixed ^ (mixed >> 27U)) * 0x94d049bb133111ebU;
        mixed ^= mixed >> 31U;
        priority = static_cast<std::uint32_t>(mixed);
    }
    // The rank of each priority among those before it, by a Fenwick tree over
    // their sorted order.
    std::vector<std::uint32_t> sorted = priorities;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int64_t> seen(kEdits + 1, 0);
    CodePointIndex index;
    for (std::size_t edit = 0; edit < kEdits; ++edit) {
        const auto order =
            static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), priorities[edit]) - sorted.begin());
        std::int64_t smaller = 0;
        for (std::size_t at = order; at > 0; at -= at & (~at + 1)) {
            smaller += seen[at];
        }
        for (std::size_t at = order + 1; at <= kEdits; at += at & (~at + 1)) {
            ++seen[at];
        }
        const CodePointIndex::ByteRange range = index.replace(smaller, 0, "\xC3\xA9");
        ASSERT_EQ(range.offset, 2 * smaller) << "edit " << edit;
        ASSERT_EQ(range.length, 0);
    }
    EXPECT_EQ(index.codePoints(), static_cast<std::int64_t>(kEdits));
    const CodePointIndex::ByteRange all = index.replace(0, static_cast<std::int64_t>(kEdits), "");
    EXPECT_EQ(all.offset, 0);
    EXPECT_EQ(all.length, static_cast<std::int64_t>(2 * kEdits));
}

using RecordingFiles = testing::TempFolder;

TEST_F(RecordingFiles, ReadsPlainAndGzipAlikeWhateverTheName) {
    const std::string json = R"({"endContent": "ab", "txns": [{"patches": [[0, 0, "ab"]]}]})";
    const Recording plain = readRecording(write("plain.json", json));
    const Recording packed = readRecording(writeGzip("packed.json.gz", json));
    const Recording misnamed = readRecording(writeGzip("packed.json", json));
    const Recording inMemory = parseRecording(contents(writeGzip("memory.json.gz", json)), kName);
    for (const Recording* recording : {&plain, &packed, &misnamed, &inMemory}) {
        EXPECT_EQ(textsOf(*recording), std::vector<std::string>{"ab"});
        EXPECT_EQ(recording->edits, (std::vector<RecordedEdit>{{0, 0, 0}}));
        EXPECT_EQ(recording->endContent, "ab");
    }
}

// A text that crosses the blocks of the file and of inflate, and two gzip
// members whose seam cuts a multi-byte character.
TEST_F(RecordingFiles, ReadsTextsAcrossBlockAndMemberSeams) {
    std::string text;
    for (int index = 0; text.size() < 300'000; ++index) {
        text += index % 7 == 0 ? "\xE2\x82\xAC" : "xy";
    }
    const std::string head = R"({"txns": [{"patches": [[0, 0, ")";
    const std::string json = head + text + R"("]]}]})";
    const std::size_t seam = json.find('\xE2', 100'000) + 1;
    const std::string first = contents(writeGzip("first.gz", json.substr(0, seam)));
    const std::string second = contents(writeGzip("second.gz", json.substr(seam)));
    const std::string paths[] = {write("plain.json", json), writeGzip("packed.json.gz", json),
                                 write("members.json.gz", first + second)};
    for (const std::string& path : paths) {
        const Recording recording = readRecording(path);
        ASSERT_EQ(recording.texts.size(), 1U) << path;
        EXPECT_EQ(recording.texts[0], text) << path;
        EXPECT_TRUE(recording.convertedFromCodePoints);
    }
}

TEST_F(RecordingFiles, RefusesUnreadableFiles) {
    const std::string json = R"({"txns": [{"patches": [[0, 0, ")" + std::string(5000, 'q') + R"("]]}]})";
    const std::string packed = contents(writeGzip("whole.json.gz", json));
    const std::string truncated = write("cut.json.gz", packed.substr(0, packed.size() - 9));
    const std::string trailing = write("tail.json.gz", packed + "junk");
    const std::string missing = (folder_ / "missing.json").string();
    const std::string folder = folder_.string();
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {missing, missing + ": no such file"},
        {folder, folder + ": is a directory, not a recording"},
        {truncated, truncated + ": truncated gzip stream"},
        {trailing, trailing + ": bytes after the end of the gzip stream"},
    };
    for (const Case& test : cases) {
        try {
            static_cast<void>(readRecording(test.path));
            ADD_FAILURE() << test.path << " was accepted";
        } catch (const RecordingError& error) {
            EXPECT_EQ(std::string(error.what()), test.message);
        }
    }
}

}  // namespace
}  // namespace chunkreplay
