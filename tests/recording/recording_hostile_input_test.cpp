// The recording reader against input made to break it: too much of it, NUL
// bytes, numbers out of any range, recordings of another kind, and bytes that
// would spread a message over several lines. One table per kind of input.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <chunkreplay/recording/recording.hpp>
#include "child_process.hpp"
#include "sanitizers.hpp"
#include "temp_folder.hpp"

namespace chunkreplay {
namespace {

const std::string kName = "r.json";

std::string messageFor(const std::string& json, const ReadLimits& limits = {}) {
    try {
        static_cast<void>(parseRecording(json, kName, limits));
    } catch (const RecordingError& error) {
        return error.what();
    }
    return "(accepted)";
}

std::string patch(const std::string& position, const std::string& deleteCount) {
    return R"({"txns": [{"patches": [[0, 0, "a"]]}, {"patches": [[)" + position + ", " + deleteCount + R"(, ""]]}]})";
}

TEST(HostileRecording, EveryByteIsReadAndANulIsNamedWhereItIs) {
    using namespace std::string_literals;
    struct Case {
        std::string json;
        std::string message;
    };
    const Case cases[] = {
        {"{\"txns\": []}\0garbage"s,
         "r.json: invalid JSON at line 1, column 13: trailing bytes after the document, starting with a NUL byte"},
        {"{\"txns\": []}\0"s,
         "r.json: invalid JSON at line 1, column 13: trailing bytes after the document, starting with a NUL byte"},
        {"{\"txns\": []}\n  \0"s,
         "r.json: invalid JSON at line 2, column 3: trailing bytes after the document, starting with a NUL byte"},
        {"{\"txns\": []} x"s,
         "r.json: invalid JSON at line 1, column 14: trailing bytes after the document, starting "
         "with 'x'"},
        {"\0"s, "r.json: invalid JSON at line 1, column 1: unexpected NUL byte; expected a value"},
        {"{\"txns\"\0: []}"s, "r.json: invalid JSON at line 1, column 8: unexpected NUL byte; expected ':'"},
        {"{\"txns\": [\0]}"s,
         "r.json: invalid JSON at line 1, column 11: unexpected NUL byte; expected a value (in txns)"},
        {"{\"txns\": [{\"patches\": [[0, 0, \"a\0\"]]}]}"s,
         "r.json: invalid JSON at line 1, column 33: unexpected NUL byte in a string (in txns[0].patches[0])"},
        {"{\"txns\": [{\"patches\": [[0,\0 0, \"a\"]]}]}"s,
         "r.json: invalid JSON at line 1, column 27: unexpected NUL byte; expected a value (in txns[0].patches[0])"},
        {"{\"txns\": [], \"endContent\": \"ab"s,
         "r.json: invalid JSON at line 1, column 31: unexpected end of input in a string"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(messageFor(test.json), test.message) << ::testing::PrintToString(test.json);
    }
    // Whitespace is all that may follow, and then it is fine.
    EXPECT_EQ(parseRecording("{\"txns\": []} \t\r\n "s, kName).edits.size(), 0U);
}

TEST(HostileRecording, NumbersOutOfRangeSayIt) {
    const std::string far(100, '9');
    struct Case {
        std::string json;
        std::string message;
    };
    const Case cases[] = {
        {patch("1e400", "0"), "r.json: edit 1 (txns[1].patches[0]): position 1e400 is outside the signed 32-bit range"},
        {patch("0", "-1E+99999999999999"),
         "r.json: edit 1 (txns[1].patches[0]): deleteCount -1E+99999999999999 is outside the signed 32-bit range"},
        {patch("12345678901.5", "0"),
         "r.json: edit 1 (txns[1].patches[0]): position 12345678901.5 is outside the signed 32-bit range"},
        {patch(far, "0"), "r.json: edit 1 (txns[1].patches[0]): position " + far.substr(0, 40) +
                              "... is outside the signed 32-bit range"},
        {patch("-9223372036854775809", "0"),
         "r.json: edit 1 (txns[1].patches[0]): position -9223372036854775809 is outside the signed 32-bit range"},
        {patch("2.5", "0"), "r.json: edit 1 (txns[1].patches[0]): position must be an integer, not the number 2.5"},
        {patch("0", "1e-400"),
         "r.json: edit 1 (txns[1].patches[0]): deleteCount must be an integer, not the number 1e-400"},
        {R"({"txns": [], "endContent": 1e400})",
         "r.json: \"endContent\" must be a string, not a number with a fraction or exponent"},
        {patch("01", "0"),
         "r.json: invalid JSON at line 1, column 54: unexpected '1' after a leading 0 in a number (in "
         "txns[1].patches[0])"},
        {patch("-", "0"),
         "r.json: invalid JSON at line 1, column 54: unexpected ','; expected a digit in a number (in "
         "txns[1].patches[0])"},
        {patch("1.", "0"),
         "r.json: invalid JSON at line 1, column 55: unexpected ','; expected a digit after the decimal point (in "
         "txns[1].patches[0])"},
        {patch("1e", "0"),
         "r.json: invalid JSON at line 1, column 55: unexpected ','; expected a digit in the exponent (in "
         "txns[1].patches[0])"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(messageFor(test.json), test.message) << test.json;
    }
    // A number nobody reads may be as large as it likes.
    const Recording recording = parseRecording(
        R"({"time": 1e400, "txns": [{"time": -1e99999, "patches": [[0, 0, "a"]]}], "n": )" + far + "}", kName);
    EXPECT_EQ(recording.edits.size(), 1U);
}

TEST(HostileRecording, ConcurrentRecordingsAreNotSequential) {
    struct Case {
        const char* json;
        const char* sign;
    };
    const Case cases[] = {
        {R"({"kind": "concurrent", "txns": []})", "\"kind\" is \"concurrent\""},
        {R"({"txns": [{"patches": [[0, 0, "a"]]}], "kind": "concurrent"})", "\"kind\" is \"concurrent\""},
        {R"({"txns": [{"parents": [], "patches": [[0, 0, "a"]]}]})", "txns[0] has \"parents\""},
        {R"({"txns": [{"patches": []}, {"patches": [], "agent": 1}]})", "txns[1] has \"agent\""},
    };
    for (const Case& test : cases) {
        try {
            static_cast<void>(parseRecording(test.json, kName));
            ADD_FAILURE() << test.json << " was accepted";
        } catch (const NotSequential& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("r.json: ") + test.sign +
                          ": a recording of concurrent editing, whose edits have no single order to replay")
                << test.json;
        }
    }
    // Another kind, or the same names elsewhere, are not a sign of it.
    EXPECT_EQ(parseRecording(R"({"kind": "sequential", "agent": 1, "txns": [{"patches": [[0, 0, "a"]]}]})", kName)
                  .edits.size(),
              1U);
}

TEST(HostileRecording, MessagesAreOnePrintableBoundedLine) {
    struct Case {
        std::string name;
        std::string json;
        std::string message;
    };
    const std::string longKey(10'000'000, 'k');
    const Case cases[] = {
        {"a\nb\r.json", "[]", "a\\x0Ab\\x0D.json: a recording is a JSON object, not an array"},
        {"\xC3\xA9\x1B[2J", "[]", "\\xC3\\xA9\\x1B[2J: a recording is a JSON object, not an array"},
        {kName, "{\"txns\": [], \"\xFF\": 1}",
         "r.json: invalid JSON at line 1, column 15: ill-formed UTF-8 in a string: byte \\xFF"},
        {kName, "{\"txns\": [\x01]}",
         "r.json: invalid JSON at line 1, column 11: unexpected byte \\x01; expected a value (in txns)"},
        {kName, "{\"txns\": [], \"a\tb\": 1}",
         "r.json: invalid JSON at line 1, column 16: control byte \\x09 in a string; it must be written as an escape"},
        {kName, R"({"txns": [], ")" + longKey + R"(": 1, "txns": []})", "r.json: \"txns\" appears twice"},
        {kName, patch("[\"" + longKey + "\"]", "0"),
         "r.json: edit 1 (txns[1].patches[0]): position must be an integer, not an array"},
    };
    for (const Case& test : cases) {
        try {
            static_cast<void>(parseRecording(test.json, test.name));
            ADD_FAILURE() << test.message << ": accepted";
        } catch (const RecordingError& error) {
            EXPECT_EQ(std::string(error.what()), test.message);
        }
    }
}

TEST(HostileRecording, InputBeyondTheLimitIsRefusedWhereItIsReached) {
    const std::string json = R"({"txns": [{"patches": [[0, 0, "abc"]]}]})";
    const auto size = json.size();
    EXPECT_EQ(parseRecording(json, kName, {size}).edits.size(), 1U);
    const std::string over =
        "r.json: more than " + std::to_string(size - 1) + " bytes of JSON text, the limit for reading a recording";
    EXPECT_EQ(messageFor(json, {size - 1}), over);
    EXPECT_EQ(messageFor(json + "   ", {size + 2}), "r.json: more than " + std::to_string(size + 2) +
                                                        " bytes of JSON text, the limit for reading a recording");
    // What breaks before the limit is reported as itself.
    EXPECT_EQ(messageFor("[" + std::string(100, ' '), {10}), "r.json: a recording is a JSON object, not an array");
}

using HostileFiles = testing::TempFolder;

TEST_F(HostileFiles, TheLimitCountsInflatedBytes) {
    // A few kilobytes of gzip that inflate to 64 MiB of spaces after the object.
    const std::string bomb = writeGzip("bomb.json.gz", R"({"txns": []})" + std::string(std::size_t{64} << 20U, ' '));
    ASSERT_LT(contents(bomb).size(), std::size_t{1} << 20U);
    const ReadLimits limits{std::uint64_t{1} << 20U};
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {bomb, bomb + ": more than 1048576 bytes of JSON text, the limit for reading a recording"},
        {"/dev/zero", "/dev/zero: invalid JSON at line 1, column 1: unexpected NUL byte; expected a value"},
    };
    for (const Case& test : cases) {
        try {
            static_cast<void>(readRecording(test.path, limits));
            ADD_FAILURE() << test.path << " was accepted";
        } catch (const RecordingError& error) {
            EXPECT_EQ(std::string(error.what()), test.message);
        }
    }
    EXPECT_TRUE(readRecording(bomb).edits.empty());  // within the default limit
}

// kB of a "VmRSS:" or "VmHWM:" line of /proc/self/status.
std::uint64_t statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stoull(line.substr(field.size()));
        }
    }
    return 0;
}

// The reader holds a long text once, with no second copy for the JSON text
// around it: the peak grows by less than twice the text.
TEST_F(HostileFiles, PeakMemoryForALongTextStaysUnderTwiceTheText) {
#ifdef CHUNKREPLAY_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine hide the reader's own peak";
#endif
    constexpr std::size_t kText = std::size_t{64} << 20U;
    const std::string path = (folder_ / "long.json").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << R"({"txns": [{"patches": [[0, 0, ")";
        const std::string block(std::size_t{1} << 20U, 'q');
        for (std::size_t written = 0; written < kText; written += block.size()) {
            out << block;
        }
        out << R"("]]}]})";
    }
    // Writing 5 to clear_refs resets the peak to what is resident now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t before = statusKilobytes("VmRSS:");
    if (statusKilobytes("VmHWM:") > before + 1024) {
        GTEST_SKIP() << "this kernel does not reset the peak";
    }
    const Recording recording = readRecording(path);
    const std::uint64_t peak = statusKilobytes("VmHWM:");
    ASSERT_EQ(recording.texts[0].size(), kText);
    EXPECT_LT((peak - before) * 1024, 2 * kText) << "peak grew by " << (peak - before) << " kB";
}

// A text that outgrows the address space while it is read: the reader's own
// message, naming the recording, rather than an escaping std::bad_alloc.
TEST_F(HostileFiles, RunningOutOfMemoryIsAnUnreadableRecording) {
#ifdef CHUNKREPLAY_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than RLIMIT_AS allows";
#endif
    const std::string path = (folder_ / "long.json.gz").string();
    gzFile file = gzopen(path.c_str(), "wb1");
    ASSERT_NE(file, nullptr);
    const std::string head = R"({"txns": [{"patches": [[0, 0, ")";
    gzwrite(file, head.data(), static_cast<unsigned>(head.size()));
    const std::string block(std::size_t{1} << 20U, 'a');
    for (int count = 0; count < 512; ++count) {  // twice the cap in text
        gzwrite(file, block.data(), static_cast<unsigned>(block.size()));
    }
    gzclose(file);
    const testing::ChildResult result = testing::runInChild([&path] {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const rlimit cap{std::uint64_t{256} << 20U, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &cap) != 0) {
            _exit(98);
        }
        try {
            static_cast<void>(readRecording(path, {std::uint64_t{2} << 30U}));
        } catch (const RecordingError& error) {
            std::fputs(error.what(), stderr);
            _exit(2);
        }
        _exit(0);
    });
    EXPECT_EQ(result.err, path + ": cannot read: out of memory");
    EXPECT_EQ(result.status, 2);
}

}  // namespace
}  // namespace chunkreplay
