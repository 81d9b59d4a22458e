// replay-trace run as a user runs it: its output, statuses and messages.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <zlib.h>
#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "temp_folder.hpp"

namespace chunkreplay {
namespace {

const std::string kData = REPLAY_TEST_DATA;
const std::string kTraces = REPLAY_TRACE_DIR;

// A file name far past any excerpt, with a line break in it: messages show
// it whole, escaped to one line.
const std::string kLongName = std::string(120, 'n') + "\n" + std::string(74, 'n') + ".json";
const std::string kLongNameShown = std::string(120, 'n') + "\\x0A" + std::string(74, 'n') + ".json";

// Where replay-trace's standard output goes: the pipe the test reads, a full
// disk, nowhere (closed), or a pipe whose reader is gone, with SIGPIPE ignored
// so that the writes fail rather than end the process; or standard error to a
// full disk.
enum class Output { kPipe, kFull, kClosed, kClosedPipe, kErrorFull };

void redirectOutput(Output output) {
    if (output == Output::kErrorFull) {
        const int fd = open("/dev/full", O_WRONLY);
        dup2(fd, STDERR_FILENO);
        close(fd);
    } else if (output == Output::kFull) {
        const int fd = open("/dev/full", O_WRONLY);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    } else if (output == Output::kClosed) {
        close(STDOUT_FILENO);
    } else if (output == Output::kClosedPipe) {
        int ends[2];
        if (pipe(ends) == 0) {
            close(ends[0]);
            dup2(ends[1], STDOUT_FILENO);
            close(ends[1]);
        }
        static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    }
}

// Runs replay-trace with `arguments`; standard input from `input` when given.
testing::ChildResult replayTrace(std::vector<std::string> arguments, const std::string& input = "",
                                 Output output = Output::kPipe) {
    return testing::runInChild([&] {
        redirectOutput(output);
        if (!input.empty()) {
            const int fd = open(input.c_str(), O_RDONLY);
            dup2(fd, STDIN_FILENO);
            close(fd);
        } else {
            const int fd = open("/dev/null", O_RDONLY);
            dup2(fd, STDIN_FILENO);
            close(fd);
        }
        std::vector<char*> argv;
        std::string program = REPLAY_TRACE_PROGRAM;
        argv.push_back(program.data());
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
    });
}

class ReplayTraceFiles : public testing::TempFolder {
protected:
    [[nodiscard]] std::string gzipOf(const std::string& source, const std::string& name) const {
        return writeGzip(name, contents(source));
    }
};

void expectStats(const testing::ChildResult& result, const nlohmann::json& expected) {
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const nlohmann::json stats = nlohmann::json::parse(result.out);
    const std::vector<std::string> keys{"edits",      "length",          "cursor",      "before",
                                        "after",      "chunks",          "emptyChunks", "longestChunk",
                                        "peakChunks", "peakChunkLength", "endContent"};
    EXPECT_EQ(stats.size(), keys.size()) << result.out;
    for (const std::string& key : keys) {
        EXPECT_TRUE(stats.contains(key)) << key;
    }
    for (const auto& [key, value] : expected.items()) {
        EXPECT_EQ(stats.at(key), value) << key;
    }
}

TEST(ReplayTrace, StatsOfTheComponentRecording) {
    const testing::ChildResult result = replayTrace({"--stats", kTraces + "/component.json"});
    expectStats(result, {{"edits", 19749},
                         {"length", 18451},
                         {"cursor", 2361},
                         {"chunks", 15},
                         {"emptyChunks", 1},
                         {"longestChunk", 3624},
                         {"peakChunks", 18},
                         {"peakChunkLength", 14888},
                         {"endContent", "match"}});
    const nlohmann::json stats = nlohmann::json::parse(result.out);
    EXPECT_EQ(stats["before"].size(), 3U);
    EXPECT_EQ(stats["after"].size(), 12U);
}

TEST(ReplayTrace, StatsOfThePaperRecording) {
    const testing::ChildResult result = replayTrace({"--stats", kTraces + "/paper.json"});
    expectStats(result,
                {{"edits", 259778}, {"length", 104852}, {"cursor", 2213}, {"chunks", 136}, {"endContent", "match"}});
    const nlohmann::json stats = nlohmann::json::parse(result.out);
    EXPECT_EQ(stats["before"].size(), 3U);
    EXPECT_EQ(stats["after"].size(), 133U);
    EXPECT_LE(stats["peakChunkLength"].get<int>(), 1024);
}

TEST(ReplayTrace, StepsShowEveryLayout) {
    // Hand-derived: the text at 50 is appended, the one at -7 prepended after
    // the cursor carried the first chunk over and joined it (13); a deletion
    // wholly before the start joins the 4 bytes in front (17) and removes
    // nothing; [0, 0, ""] and a negative count change nothing; "Q" at the end
    // joins the chunk it ends (18); deleting at the cursor cuts that chunk.
    const testing::ChildResult result = replayTrace({"--steps", kData + "/steps.json"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "{\"edit\": 0, \"cursor\": 10, \"before\": [10], \"after\": []}\n"
              "{\"edit\": 1, \"cursor\": 10, \"before\": [10], \"after\": [3]}\n"
              "{\"edit\": 2, \"cursor\": 4, \"before\": [4], \"after\": [13]}\n"
              "{\"edit\": 3, \"cursor\": 0, \"before\": [], \"after\": [17]}\n"
              "{\"edit\": 4, \"cursor\": 0, \"before\": [], \"after\": [17]}\n"
              "{\"edit\": 5, \"cursor\": 0, \"before\": [], \"after\": [17]}\n"
              "{\"edit\": 6, \"cursor\": 0, \"before\": [], \"after\": [18]}\n"
              "{\"edit\": 7, \"cursor\": 0, \"before\": [], \"after\": [17]}\n");
}

TEST(ReplayTrace, OutsideEditsAreClippedLikeAPlainString) {
    const testing::ChildResult result = replayTrace({"--check", "--stats", kData + "/steps.json"});
    expectStats(result, {{"edits", 8}, {"length", 17}, {"endContent", "match"}});
}

TEST(ReplayTrace, CheckAgreesOnTheComponentRecording) {
    const testing::ChildResult result = replayTrace({"--check", kTraces + "/component.json"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

TEST(ReplayTrace, AFailureEndsLikeADeliverable) {
    const testing::ChildResult plain = replayTrace({kData + "/overflow.json"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "unhandled exception: Overflow\n");

    // The step before the failing edit stays printed.
    const testing::ChildResult steps = replayTrace({"--steps", kData + "/overflow.json"});
    EXPECT_EQ(steps.status, 1);
    EXPECT_EQ(steps.out, "{\"edit\": 0, \"cursor\": 5, \"before\": [5], \"after\": []}\n");
    EXPECT_EQ(steps.err, "unhandled exception: Overflow\n");

    const testing::ChildResult stats = replayTrace({"--stats", kData + "/overflow.json"});
    EXPECT_EQ(stats.status, 1);
    EXPECT_EQ(stats.out, "");
}

TEST(ReplayTrace, NonAsciiPositionsCountCodePoints) {
    const testing::ChildResult result = replayTrace({"--stats", "--check", kData + "/non_ascii.json"});
    expectStats(result, {{"edits", 5}, {"length", 15}, {"endContent", "match"}});
}

TEST_F(ReplayTraceFiles, ReadsGzipAndStandardInput) {
    const std::string component = kTraces + "/component.json";
    const std::string packed = gzipOf(component, "component.json.gz");
    const testing::ChildResult reference = replayTrace({"--stats", component});
    ASSERT_EQ(reference.status, 0);
    for (const testing::ChildResult& result :
         {replayTrace({"--stats", packed}), replayTrace({"--stats", "-"}, component),
          replayTrace({"--stats", "-"}, packed)}) {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, reference.out);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(ReplayTraceFiles, UnusableRecordingsGetOneLineAndStatus2) {
    const std::string packed = gzipOf(kTraces + "/component.json", "component.json.gz");
    std::ifstream in(packed, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string truncated = write("cut.json.gz", bytes.substr(0, bytes.size() / 2));
    const std::string missing = (folder_ / "missing.json").string();
    const std::string badPatch = write("bad.json", R"({"txns": [{"patches": [[0, 0, "a"], [1, "x", ""]]}]})");
    const std::string deep = write("deep.json", std::string(100000, '[') + std::string(100000, ']'));
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::string message;
    };
    const std::vector<Case> cases{
        {{"--stats", missing}, "", missing + ": no such file\n"},
        {{"--stats", (folder_ / kLongName).string()}, "", (folder_ / kLongNameShown).string() + ": no such file\n"},
        {{"--stats", folder_.string()}, "", folder_.string() + ": is a directory, not a recording\n"},
        {{"--stats", truncated}, "", truncated + ": truncated gzip stream\n"},
        {{"--stats", "-"}, truncated, "standard input: truncated gzip stream\n"},
        {{"--stats", badPatch},
         "",
         badPatch + ": edit 1 (txns[0].patches[1]): deleteCount must be an integer, not a string\n"},
        {{"--steps", deep}, "", deep + ": a recording is a JSON object, not an array\n"},
    };
    for (const Case& test : cases) {
        const testing::ChildResult result = replayTrace(test.arguments, test.input);
        EXPECT_EQ(result.status, 2) << test.message;
        EXPECT_EQ(result.out, "") << test.message;
        EXPECT_EQ(result.err, "replay-trace: " + test.message);
    }
}

TEST(ReplayTrace, CommandLineErrorsAreOneLineEach) {
    const std::string steps = kData + "/steps.json";
    const std::string listed = " (replay-trace --help lists the options)";
    const auto refusedCount = [](const std::string& option, const char* what, const std::string& shown) {
        return option + " takes " + what + " in plain decimal digits, from 1 to 18446744073709551615, not \"" + shown +
               "\"";
    };
    const auto repeat = [&](const std::string& shown) { return refusedCount("--repeat", "a count of runs", shown); };
    struct Case {
        std::vector<std::string> arguments;
        std::string message;  // after "replay-trace: "
    };
    const std::vector<Case> cases{
        {{}, "no recording given: replay-trace [options] FILE" + listed},
        {{"-x.json"}, "unknown option -x.json (a file whose name starts with - is given as ./-x.json)"},
        {{"--bogus", steps}, "unknown option --bogus (a file whose name starts with - is given as ./--bogus)"},
        {{"-h.json"}, "unknown option -h.json (a file whose name starts with - is given as ./-h.json)"},
        {{"--check=no", steps}, "--check takes no value: --check=no"},
        {{"-\x1b[31m"}, "unknown option -\\x1B[31m (a file whose name starts with - is given as ./-\\x1B[31m)"},
        {{steps, steps}, "one recording at a time: unexpected argument " + steps},
        {{steps, kLongName}, "one recording at a time: unexpected argument " + kLongNameShown},
        {{"-" + kLongName},
         "unknown option -" + kLongNameShown + " (a file whose name starts with - is given as ./-" + kLongNameShown +
             ")"},
        {{"--stats", "--steps", steps}, "--stats excludes --steps" + listed},
        {{"--repeat"}, "--repeat: 1 required N missing" + listed},
        {{"--repeat", "0x10", steps}, repeat("0x10")},
        {{"--repeat", " 5", steps}, repeat(" 5")},
        {{"--repeat", "1.5", steps}, repeat("1.5")},
        {{"--repeat", "abc", steps}, repeat("abc")},
        {{"--repeat", "0", steps}, repeat("0")},
        {{"--repeat", "-5", steps}, repeat("-5")},
        {{"--repeat=+5", steps}, repeat("+5")},
        {{"--repeat", "18446744073709551616", steps}, repeat("18446744073709551616")},
        {{"--repeat", "1\n2", steps}, repeat("1\\x0A2")},
        {{"--repeat", std::string(100000, '7') + "x", steps}, repeat(std::string(40, '7') + "...")},
        {{"--max-input-bytes", "1e9", steps}, refusedCount("--max-input-bytes", "a number of bytes", "1e9")},
    };
    for (const Case& test : cases) {
        const testing::ChildResult result = replayTrace(test.arguments);
        EXPECT_EQ(result.status, 2) << test.message;
        EXPECT_EQ(result.out, "") << test.message;
        EXPECT_EQ(result.err, "replay-trace: " + test.message + "\n");
    }
}

TEST(ReplayTrace, HelpAndVersion) {
    const testing::ChildResult help = replayTrace({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* word : {"--stats", "--steps", "--check", "--repeat", "--time", "--max-input-bytes", "--version",
                             "FILE", "peakChunkLength", "endContent", "standard input", "./-name", "histogram"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    const testing::ChildResult version = replayTrace({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("replay-trace [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
    EXPECT_EQ(version.err, "");
    // A file named like an option, given as the help says.
    const testing::ChildResult separated = replayTrace({"--", "-x.json"});
    EXPECT_EQ(separated.status, 2);
    EXPECT_EQ(separated.err.rfind("replay-trace: -x.json: ", 0), 0U) << separated.err;
}

TEST(ReplayTrace, WriteErrorsEndWithOneLineAndStatus2) {
    const std::string steps = kData + "/steps.json";
    const std::string line = "replay-trace: write error: standard output: ";
    struct Case {
        std::vector<std::string> arguments;
        Output output;
        int status;
        std::string err;
    };
    const std::vector<Case> cases{
        {{"--stats", kTraces + "/component.json"}, Output::kFull, 2, line + "No space left on device\n"},
        {{"--stats", steps}, Output::kClosed, 2, line + "Bad file descriptor\n"},
        {{"--help"}, Output::kFull, 2, line + "No space left on device\n"},
        {{"--version"}, Output::kClosed, 2, line + "Bad file descriptor\n"},
        {{"--steps", steps}, Output::kClosedPipe, 2, line + "Broken pipe\n"},
        {{"--steps", kTraces + "/paper.json"}, Output::kClosedPipe, 2, line + "Broken pipe\n"},
        // The lines before a failing edit are lost: that is the error to tell.
        {{"--steps", kData + "/overflow.json"}, Output::kFull, 2, line + "No space left on device\n"},
        // --time's line is the output it was asked for; there is nobody to tell.
        {{"--time", steps}, Output::kErrorFull, 2, ""},
        // Nothing to write, nothing lost.
        {{steps}, Output::kClosed, 0, ""},
        {{steps}, Output::kFull, 0, ""},
    };
    for (const Case& test : cases) {
        const testing::ChildResult result = replayTrace(test.arguments, "", test.output);
        EXPECT_EQ(result.status, test.status) << ::testing::PrintToString(test.arguments);
        EXPECT_EQ(result.err, test.err) << ::testing::PrintToString(test.arguments);
    }
}

TEST_F(ReplayTraceFiles, AnEndContentThatDiffersEndsEveryModeWithStatus3) {
    // steps.json ends with "234abcdefghijxyzQ"; this one expects a byte more.
    std::string recording = contents(kData + "/steps.json");
    const std::string end = "\"234abcdefghijxyzQ\"";
    recording.replace(recording.find(end), end.size(), "\"234abcdefghijxyzQ!\"");
    // A name with a line break and an escape byte stays one printable line.
    const std::string file = write("end\ncontent\x1b.json", recording);
    const std::string shown = (folder_ / "end\\x0Acontent\\x1B.json").string();
    const std::string line = "replay-trace: " + shown +
                             ": the final document (17 bytes) first differs from the recording's endContent "
                             "(18 bytes) at byte 17\n";
    struct Case {
        std::vector<std::string> options;
        std::string out;  // what the mode prints before the line; "*" anything
    };
    const std::vector<Case> cases{{{}, ""},           {{"--check"}, ""},  {{"--repeat", "3"}, ""},
                                  {{"--stats"}, "*"}, {{"--steps"}, "*"}, {{"--time"}, ""}};
    for (const Case& test : cases) {
        std::vector<std::string> arguments = test.options;
        arguments.push_back(file);
        const testing::ChildResult result = replayTrace(arguments);
        EXPECT_EQ(result.status, 3) << ::testing::PrintToString(test.options);
        if (test.out != "*") {
            EXPECT_EQ(result.out, test.out);
        }
        // --time's line comes first; the difference is always the last line.
        ASSERT_GE(result.err.size(), line.size());
        EXPECT_EQ(result.err.substr(result.err.size() - line.size()), line) << ::testing::PrintToString(test.options);
    }
    const testing::ChildResult stats = replayTrace({"--stats", file});
    EXPECT_EQ(nlohmann::json::parse(stats.out).at("endContent"), "mismatch");
    const testing::ChildResult steps = replayTrace({"--steps", file});
    EXPECT_EQ(std::count(steps.out.begin(), steps.out.end(), '\n'), 8);
}

// These rest on the reader: it refuses concurrent recordings with
// NotSequential and enforces ReadLimits.
TEST_F(ReplayTraceFiles, RecordingsTheReaderRefuses) {
    const std::string concurrent = write(
        "concurrent.json",
        R"({"kind": "concurrent", "endContent": "ab", "txns": [)"
        R"({"parents": [], "agent": 0, "patches": [[0, 0, "a"]]}, {"parents": [0], "agent": 1, "patches": [[1, 0, "b"]]}]})");
    for (const char* option : {"--stats", "--check", "--time"}) {
        const testing::ChildResult result = replayTrace({option, concurrent});
        EXPECT_EQ(result.status, 2) << option;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("replay-trace: " + concurrent + ": ", 0), 0U) << result.err;
        EXPECT_NE(result.err.find("concurrent"), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    const std::string steps = kData + "/steps.json";
    const testing::ChildResult limited = replayTrace({"--max-input-bytes", "100", steps});
    EXPECT_EQ(limited.status, 2);
    EXPECT_EQ(limited.err.rfind("replay-trace: " + steps + ": ", 0), 0U) << limited.err;
    EXPECT_EQ(replayTrace({"--max-input-bytes", "100000", steps}).status, 0);
}

TEST(ReplayTrace, TimeReportsOnStandardErrorOnly) {
    const testing::ChildResult result = replayTrace({"--time", "--repeat", "3", kData + "/steps.json"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(std::regex_match(result.err, std::regex("replay of 8 edits, 3 runs: median [0-9.]+ ns per edit, "
                                                        "minimum [0-9.]+ ns per edit\n")))
        << result.err;
}

// No edits, no time per edit: the line says so, and the replay of nothing
// succeeded, or found a different endContent.
TEST_F(ReplayTraceFiles, TimeOfNoEdits) {
    const std::string empty = write("empty.json", R"({"endContent": "", "txns": [{"patches": []}]})");
    const testing::ChildResult result = replayTrace({"--time", "--repeat", "2", empty});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "replay of 0 edits, 2 runs: no edits to time\n");

    const std::string other = write("other.json", R"({"endContent": "a", "txns": []})");
    const testing::ChildResult differs = replayTrace({"--time", other});
    EXPECT_EQ(differs.status, 3);
    EXPECT_EQ(differs.err.rfind("replay of 0 edits, 1 runs: no edits to time\nreplay-trace: ", 0), 0U) << differs.err;
}

// --describe reads the recording and prints one object; it replays nothing.
TEST(ReplayTrace, DescribeShowsWhatTheRecordingHolds) {
    // steps.json by hand: "xyz" at 50 and "1234" at -7 are clipped, and so
    // are the deletion from -3 and the negative count; "xyz" lands right
    // after "abcdefghij"; only [0, 1, ""] removes a byte. The deletion
    // from -3 starts at the recorded end of "1234" put in at -7.
    const testing::ChildResult steps = replayTrace({"--describe", kData + "/steps.json"});
    ASSERT_EQ(steps.status, 0) << steps.err;
    EXPECT_EQ(steps.err, "");
    const nlohmann::ordered_json described = nlohmann::ordered_json::parse(steps.out);
    const nlohmann::ordered_json expected{{"transactions", 5},
                                          {"patches", 8},
                                          {"inserts", 4},
                                          {"deletes", 2},
                                          {"insertedBytes", 18},
                                          {"insertedCodePoints", 18},
                                          {"deletedBytes", 1},
                                          {"deletedCodePoints", 1},
                                          {"finalBytes", 17},
                                          {"finalCodePoints", 17},
                                          {"singleCharacterInserts", 1},
                                          {"singleCharacterInsertShare", 0.25},
                                          {"singleCharacterDeletes", 1},
                                          {"singleCharacterDeleteShare", 0.5},
                                          {"insertsAfterPreviousInsert", 1},
                                          {"editsAtPreviousEnd", 1},
                                          {"longestInsertBytes", 10},
                                          {"longestInsertCodePoints", 10},
                                          {"longestDeleteBytes", 1},
                                          {"longestDeleteCodePoints", 1},
                                          {"nonAsciiCharacters", 0},
                                          {"astralCharacters", 0},
                                          {"outsideDocument", 4}};
    EXPECT_EQ(described, expected) << steps.out;

    // Figures of the component recording counted independently of this tool;
    // editsAtPreviousEnd is the public corpus's own figure for it.
    const testing::ChildResult component = replayTrace({"--describe", kTraces + "/component.json"});
    ASSERT_EQ(component.status, 0) << component.err;
    const nlohmann::json figures = nlohmann::json::parse(component.out);
    const nlohmann::json counted{{"patches", 19749},
                                 {"inserts", 17786},
                                 {"deletes", 3227},
                                 {"insertedBytes", 93984},
                                 {"deletedBytes", 75533},
                                 {"deletedCodePoints", 75533},
                                 {"finalBytes", 18451},
                                 {"finalCodePoints", 18451},
                                 {"editsAtPreviousEnd", 14730},
                                 {"singleCharacterInserts", 15773},
                                 {"singleCharacterDeletes", 1393},
                                 {"longestInsertBytes", 14888},
                                 {"longestInsertCodePoints", 14888},
                                 {"longestDeleteBytes", 12844},
                                 {"nonAsciiCharacters", 0},
                                 {"outsideDocument", 0}};
    for (const auto& [key, value] : counted.items()) {
        EXPECT_EQ(figures.at(key), value) << key;
    }

    // Characters apart from bytes, in a recording converted from code points.
    const testing::ChildResult wide = replayTrace({"--describe", kData + "/non_ascii.json"});
    ASSERT_EQ(wide.status, 0) << wide.err;
    const nlohmann::json wideFigures = nlohmann::json::parse(wide.out);
    EXPECT_EQ(wideFigures.at("insertedBytes"), 21);
    EXPECT_EQ(wideFigures.at("insertedCodePoints"), 15);
    EXPECT_EQ(wideFigures.at("deletedBytes"), 6);
    EXPECT_EQ(wideFigures.at("deletedCodePoints"), 4);
    EXPECT_EQ(wideFigures.at("finalBytes"), 15);
    EXPECT_EQ(wideFigures.at("finalCodePoints"), 11);
    EXPECT_EQ(wideFigures.at("longestInsertBytes"), 13);
    EXPECT_EQ(wideFigures.at("longestInsertCodePoints"), 11);
    EXPECT_EQ(wideFigures.at("astralCharacters"), 1);

    const testing::ChildResult help = replayTrace({"--help"});
    for (const char* word : {"--describe", "insertsAfterPreviousInsert", "editsAtPreviousEnd", "outsideDocument"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
}

// The same reader as every mode: the same line and status 2 for a recording
// it cannot use, nothing on standard output; and no other mode beside it.
TEST_F(ReplayTraceFiles, DescribeRefusesWhatEveryModeRefuses) {
    const std::string badPatch = write("bad.json", R"({"txns": [{"patches": [[0, 0, "a"], [1, "x", ""]]}]})");
    const std::string concurrent =
        write("concurrent.json", R"({"kind": "concurrent", "txns": [{"parents": [], "agent": 0, "patches": []}]})");
    const std::string longName = (folder_ / kLongName).string();
    const std::string steps = kData + "/steps.json";
    const std::vector<std::vector<std::string>> refused{{(folder_ / "missing.json").string()},
                                                        {longName},
                                                        {badPatch},
                                                        {concurrent},
                                                        {"--max-input-bytes", "100", steps}};
    for (const std::vector<std::string>& arguments : refused) {
        std::vector<std::string> described{"--describe"};
        std::vector<std::string> stats{"--stats"};
        described.insert(described.end(), arguments.begin(), arguments.end());
        stats.insert(stats.end(), arguments.begin(), arguments.end());
        const testing::ChildResult result = replayTrace(described);
        const testing::ChildResult reference = replayTrace(stats);
        EXPECT_EQ(result.status, 2) << ::testing::PrintToString(arguments);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, reference.err);
        EXPECT_EQ(result.err.rfind("replay-trace: ", 0), 0U) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    const testing::ChildResult named = replayTrace({"--describe", longName});
    EXPECT_EQ(named.err, "replay-trace: " + (folder_ / kLongNameShown).string() + ": no such file\n");

    const std::string listed = " (replay-trace --help lists the options)\n";
    for (const char* mode : {"--stats", "--steps", "--check", "--time"}) {
        const testing::ChildResult result = replayTrace({"--describe", mode, steps});
        EXPECT_EQ(result.status, 2) << mode;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "replay-trace: " + std::string(mode) + " excludes --describe" + listed);
    }
    EXPECT_EQ(replayTrace({"--repeat", "2", "--describe", steps}).err,
              "replay-trace: --repeat excludes --describe" + listed);

    const testing::ChildResult full = replayTrace({"--describe", steps}, "", Output::kFull);
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "replay-trace: write error: standard output: No space left on device\n");
}

// The script refuses what it cannot run as asked before it installs or builds
// anything; the PATH holds only dirname, so a script that went further would
// fail at once rather than start a build.
TEST_F(ReplayTraceFiles, FuzzScriptRefusesADurationThatIsNotACount) {
    const std::filesystem::path bin = folder_ / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink("/usr/bin/dirname", bin / "dirname");
    const std::string usage =
        "usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (TARGET: recording, buffer, buffer_pooled, buffer_proven)\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string first;  // the line before the usage line
    };
    const std::vector<Case> cases{
        {{"0"}, "SECONDS is a whole number from 1 to 999999999, not '0'"},
        {{"00", "buffer"}, "SECONDS is a whole number from 1 to 999999999, not '00'"},
        {{""}, "SECONDS is a whole number from 1 to 999999999, not ''"},
        {{"1.5"}, "SECONDS is a whole number from 1 to 999999999, not '1.5'"},
        {{"-5"}, "SECONDS is a whole number from 1 to 999999999, not '-5'"},
        {{"9999999999"}, "SECONDS is a whole number from 1 to 999999999, not '9999999999'"},
        {{"10", "bogus"}, "no fuzz target 'bogus'"},
    };
    for (const Case& test : cases) {
        const testing::ChildResult result = testing::runInChild([&] {
            std::string shell = "/bin/bash";
            std::string script = REPLAY_FUZZ_SCRIPT;
            std::string path = "PATH=" + bin.string();
            std::vector<std::string> arguments = test.arguments;
            std::vector<char*> argv{shell.data(), script.data()};
            for (std::string& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            char* environment[] = {path.data(), nullptr};
            execve(shell.c_str(), argv.data(), environment);
        });
        EXPECT_EQ(result.status, 2) << test.first;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "scripts/fuzz.sh: " + test.first + "\n" + usage);
    }
}

}  // namespace
}  // namespace chunkreplay
