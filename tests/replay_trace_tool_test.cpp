// replay-trace run as a user runs it: its output, statuses and messages.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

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

// Starts the replay-trace program in a child process with chosen arguments, input and output, then
// compares its exit status, standard output and standard error with exact or pattern expectations.
// replayTrace prepares the descriptors and executes the program, and the tests read the result it
// returns. The statuses expected here are 0 for success, 1 for a failing edit, 2 for an unusable
// recording, command line or output, and 3 for a final document that differs from endContent.
// Several figures recur between tests of the same recording, so a change to a data file touches
// more than one of them. The last test runs a shell script in the same way.
const std::string kData = REPLAY_TEST_DATA;
const std::string kTraces = REPLAY_TRACE_DIR;

// Runs replay-trace with `arguments`; standard input from `input` when given.
testing::ChildResult replayTrace(std::vector<std::string> arguments, const std::string& input = "") {
    return testing::runInChild([&] {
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
    // Compresses a copy of source into the test's own folder and leaves the original alone; the
    // result is the path of the copy.
    [[nodiscard]] std::string gzipOf(const std::string& source, const std::string& name) const {
        return writeGzip(name, contents(source));
    }
};

void expectStats(const testing::ChildResult& result, const nlohmann::json& expected) {
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const nlohmann::json stats = nlohmann::json::parse(result.out);
    const std::vector<std::string> keys{"edits",        "length",       "cursor",     "before",
                                        "after",        "chunks",       "emptyChunks", "longestChunk",
                                        "peakChunks",   "peakChunkLength", "endContent"};
    EXPECT_EQ(stats.size(), keys.size()) << result.out;
    for (const std::string& key : keys) {
        EXPECT_TRUE(stats.contains(key)) << key;
    }
    for (const auto& [key, value] : expected.items()) {
        EXPECT_EQ(stats.at(key), value) << key;
    }
}

TEST(ReplayTrace, StatsOfTheComponentRecording) {
    // The figures belong to this recording. longestChunk describes the final layout, while the
    // peak values cover the whole replay, which is how a peak of 14888 stands beside a longest
    // chunk of 3624 at the end.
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
    // The two lists together hold the chunks counted above: 3 + 12 = 15.
    EXPECT_EQ(stats["before"].size(), 3U);
    EXPECT_EQ(stats["after"].size(), 12U);
}

TEST(ReplayTrace, StatsOfThePaperRecording) {
    const testing::ChildResult result = replayTrace({"--stats", kTraces + "/paper.json"});
    expectStats(result, {{"edits", 259778}, {"length", 104852}, {"cursor", 2213}, {"chunks", 136},
                         {"endContent", "match"}});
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
    // In each line the lengths in "before" add up to the cursor, and both lists together give the
    // document's length: 10, 13, 17, 17, 17, 17, 18 and 17 bytes. An edit that changes nothing
    // still gets its line, so there are eight lines for eight edits.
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
    // Combines two options, so the clipped edits are checked during the replay and also counted.
    // The final length of 17 agrees with the last layout in the test above.
    const testing::ChildResult result = replayTrace({"--check", "--stats", kData + "/steps.json"});
    expectStats(result, {{"edits", 8}, {"length", 17}, {"endContent", "match"}});
}

TEST(ReplayTrace, CheckAgreesOnTheComponentRecording) {
    // On its own --check prints nothing when all agrees, so the status carries the whole result.
    const testing::ChildResult result = replayTrace({"--check", kTraces + "/component.json"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

TEST(ReplayTrace, AFailureEndsLikeADeliverable) {
    // Without options nothing goes to standard output, so the failure shows only in the status and
    // the one line on standard error.
    const testing::ChildResult plain = replayTrace({kData + "/overflow.json"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "unhandled exception: Overflow\n");

    // The step before the failing edit stays printed.
    const testing::ChildResult steps = replayTrace({"--steps", kData + "/overflow.json"});
    EXPECT_EQ(steps.status, 1);
    EXPECT_EQ(steps.out, "{\"edit\": 0, \"cursor\": 5, \"before\": [5], \"after\": []}\n");
    EXPECT_EQ(steps.err, "unhandled exception: Overflow\n");

    // --stats leaves standard output empty here, with no partial object before the failure.
    const testing::ChildResult stats = replayTrace({"--stats", kData + "/overflow.json"});
    EXPECT_EQ(stats.status, 1);
    EXPECT_EQ(stats.out, "");
}

TEST(ReplayTrace, NonAsciiPositionsCountCodePoints) {
    // The length counts bytes although the recording's positions count code points: the --describe
    // test reports 21 bytes inserted and 6 deleted for the same file, and 21 - 6 = 15.
    const testing::ChildResult result = replayTrace({"--stats", "--check", kData + "/non_ascii.json"});
    expectStats(result, {{"edits", 5}, {"length", 15}, {"endContent", "match"}});
}

TEST_F(ReplayTraceFiles, ReadsGzipAndStandardInput) {
    const std::string component = kTraces + "/component.json";
    const std::string packed = gzipOf(component, "component.json.gz");
    // The plain file's output is the yardstick, so this test needs no figures of its own.
    const testing::ChildResult reference = replayTrace({"--stats", component});
    ASSERT_EQ(reference.status, 0);
    // Covers gzip from a file, plain JSON on standard input and gzip on standard input. The "-"
    // argument selects standard input, and the second parameter of replayTrace names the file
    // connected to it.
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
        {{"--stats", folder_.string()}, "", folder_.string() + ": is a directory, not a recording\n"},
        {{"--stats", truncated}, "", truncated + ": truncated gzip stream\n"},
        {{"--stats", "-"}, truncated, "standard input: truncated gzip stream\n"},
        {{"--stats", badPatch}, "",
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

TEST(ReplayTrace, UsageErrorsAndHelp) {
    const std::string steps = kData + "/steps.json";
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"--stats", "--steps", steps}, {"--repeat", "0", steps},
                                               {"--repeat", "x", steps}, {"--bogus", steps}}) {
        const testing::ChildResult result = replayTrace(arguments);
        EXPECT_EQ(result.status, 2) << ::testing::PrintToString(arguments);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err, "");
    }
    const testing::ChildResult help = replayTrace({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"--stats", "--steps", "--check", "--repeat", "--time", "FILE", "peakChunkLength",
                             "endContent", "standard input"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
}

TEST(ReplayTrace, TimeReportsOnStandardErrorOnly) {
    const testing::ChildResult result = replayTrace({"--time", "--repeat", "3", kData + "/steps.json"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    // The times differ from run to run, so the pattern fixes the words, the 8 edits and the 3
    // runs, and leaves the figures open.
    EXPECT_TRUE(std::regex_match(result.err, std::regex("replay of 8 edits, 3 runs: median [0-9.]+ ns per edit, "
                                                        "minimum [0-9.]+ ns per edit\n")))
        << result.err;
}

}  // namespace
}  // namespace chunkreplay
