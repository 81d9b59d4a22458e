// trace-unit run as the build runs it: its one-line errors and statuses, the
// output targets it refuses, and that a failed run leaves the target as it
// was and nothing else behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/tools/unit_writer.hpp>
#include "child_process.hpp"
#include "sanitizers.hpp"
#include "temp_folder.hpp"

namespace chunkreplay {
namespace {

const std::string kRecording = REPLAY_TEST_DATA "/overflow.json";

// A file name far past any excerpt, with a line break in it: messages show
// it whole, escaped to one line.
const std::string kLongName = std::string(120, 'n') + "\n" + std::string(74, 'n') + ".json";
const std::string kLongNameShown = std::string(120, 'n') + "\\x0A" + std::string(74, 'n') + ".json";

// Runs trace-unit with `arguments` after `prepare` has set up the child
// (standard streams, limits); standard input is empty unless it says otherwise.
testing::ChildResult traceUnit(std::vector<std::string> arguments, const std::function<void()>& prepare = {}) {
    return testing::runInChild([&] {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        close(null);
        if (prepare) {
            prepare();
        }
        std::string program = TRACE_UNIT_PROGRAM;
        std::vector<char*> argv{program.data()};
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
    });
}

void stdoutTo(const char* path) {
    const int fd = open(path, O_WRONLY);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

void expectRefused(const testing::ChildResult& result, const std::string& line, const std::string& what) {
    EXPECT_EQ(result.status, 2) << what << ": " << result.err;
    EXPECT_EQ(result.err, line + "\n") << what;
    EXPECT_EQ(result.out, "") << what;
}

// A refusal whose wording belongs to the reader: one line naming the file.
void expectRefusedNaming(const testing::ChildResult& result, const std::string& name, const std::string& what) {
    EXPECT_EQ(result.status, 2) << what << ": " << result.err;
    EXPECT_EQ(result.err.rfind("trace-unit: " + name, 0), 0U) << what << ": " << result.err;
    ASSERT_FALSE(result.err.empty()) << what;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << what << ": " << result.err;
    EXPECT_EQ(result.out, "") << what;
}

std::string unitOf(const std::string& recording) { return traceUnitSource(readRecording(recording)); }

class TraceUnitTool : public testing::TempFolder {
protected:
    [[nodiscard]] std::string at(const std::string& name) const { return (folder_ / name).string(); }

    // Names in the folder: a failed run must not add any.
    [[nodiscard]] std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(TraceUnitTool, CommandLineErrorsAreOneLine) {
    const std::string out = at("unit.cpp");
    const std::string counted =
        "--max-input-bytes takes a number of bytes in plain decimal digits, from 1 to 18446744073709551615, not ";
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{}, "trace-unit: RECORDING is required (see --help)"},
        {{kRecording}, "trace-unit: OUTPUT is required (see --help)"},
        {{kRecording, out, "extra"}, "trace-unit: The following argument was not expected: extra (see --help)"},
        {{kRecording, out, kLongName},
         "trace-unit: The following argument was not expected: " + kLongNameShown + " (see --help)"},
        {{"-" + kLongName, out},
         "trace-unit: unknown option -" + kLongNameShown + " (a file whose name starts with - is given as ./-" +
             kLongNameShown + ")"},
        {{"-x.json", out},
         "trace-unit: unknown option -x.json (a file whose name starts with - is given as ./-x.json)"},
        {{"--help", "--bogus", kRecording, out},
         "trace-unit: unknown option --bogus (a file whose name starts with - is given as ./--bogus)"},
        {{"--max-input-bytes", "0x10", kRecording, out}, "trace-unit: " + counted + "\"0x10\""},
        {{"--max-input-bytes", " 5", kRecording, out}, "trace-unit: " + counted + "\" 5\""},
        {{"--max-input-bytes", "1.5", kRecording, out}, "trace-unit: " + counted + "\"1.5\""},
        {{"--max-input-bytes", "-1", kRecording, out}, "trace-unit: " + counted + "\"-1\""},
        {{"--max-input-bytes=0", kRecording, out}, "trace-unit: " + counted + "\"0\""},
        {{"--max-input-bytes=", kRecording, out}, "trace-unit: --max-input-bytes is given an empty value"},
        {{"--max-input-bytes", "", kRecording, out}, "trace-unit: " + counted + "\"\""},
        {{"--max-input-bytes", "5\n6", kRecording, out}, "trace-unit: " + counted + "\"5\\x0A6\""},
        {{"--max-input-bytes", "18446744073709551616", kRecording, out},
         "trace-unit: " + counted + "\"18446744073709551616\""},
    };
    for (const auto& test : cases) {
        expectRefused(traceUnit(test.arguments), test.line, test.line);
    }
    EXPECT_EQ(entries(), std::set<std::string>{});
}

TEST_F(TraceUnitTool, HelpAndVersion) {
    const testing::ChildResult version = traceUnit({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "trace-unit " PROJECT_VERSION "\n");
    EXPECT_EQ(version.err, "");
    const testing::ChildResult help = traceUnit({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--max-input-bytes"), std::string::npos);
    EXPECT_EQ(help.err, "");
    // Output that cannot be written is an error, not a silent success.
    for (const char* option : {"--help", "--version"}) {
        expectRefused(traceUnit({option}, [] { stdoutTo("/dev/full"); }),
                      "trace-unit: write error: No space left on device", option);
    }
}

TEST_F(TraceUnitTool, WritesTheUnitOverARegularFileOrANewOne) {
    const std::string expected = unitOf(kRecording);
    const std::string existing = write("existing.cpp", "old");
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::function<void()> prepare;
    } cases[] = {
        {"a new file", {kRecording, at("new.cpp")}, {}},
        {"over a regular file", {kRecording, existing}, {}},
        {"a relative target", {kRecording, "relative.cpp"}, [this] { std::filesystem::current_path(folder_); }},
        {"from standard input",
         {"-", at("stdin.cpp")},
         [] {
             const int fd = open(kRecording.c_str(), O_RDONLY);
             dup2(fd, STDIN_FILENO);
             close(fd);
         }},
        {"under a large input limit", {"--max-input-bytes", "1000000", kRecording, at("limited.cpp")}, {}},
    };
    for (const auto& test : cases) {
        const testing::ChildResult result = traceUnit(test.arguments, test.prepare);
        EXPECT_EQ(result.status, 0) << test.what << ": " << result.err;
        EXPECT_EQ(result.err, "") << test.what;
        EXPECT_EQ(result.out, "") << test.what;
    }
    for (const char* name : {"new.cpp", "existing.cpp", "relative.cpp", "stdin.cpp", "limited.cpp"}) {
        EXPECT_EQ(contents(at(name)), expected) << name;
    }
    EXPECT_EQ(entries().size(), 5U);
    // As readable as any file made under the user's umask.
    struct stat status {};
    ASSERT_EQ(stat(at("new.cpp").c_str(), &status), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777U, 0666U & ~mask);
}

// A program replays its edits without looking at endContent, so the build
// says when they do not give it, and writes the unit all the same; a
// recording whose edit fails first gets no word (its program says so).
TEST_F(TraceUnitTool, WarnsOfAnEndContentTheEditsDoNotGive) {
    const std::string recording =
        write("end\x1b.json", R"({"endContent": "ab!", "txns": [{"patches": [[0, 0, "ab"]]}]})");
    const testing::ChildResult result = traceUnit({recording, at("unit.cpp")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "trace-unit: warning: " + at("end\\x1B.json") +
                              ": the final document (2 bytes) first differs from the recording's endContent (3 bytes) "
                              "at byte 2; a program built from it replays the edits all the same, with status 0\n");
    EXPECT_EQ(contents(at("unit.cpp")), unitOf(recording));

    const std::string matching = write("match.json", R"({"endContent": "ab", "txns": [{"patches": [[0, 0, "ab"]]}]})");
    for (const std::string& quiet : {matching, kRecording}) {
        const testing::ChildResult silent = traceUnit({quiet, at("quiet.cpp")});
        EXPECT_EQ(silent.status, 0) << quiet;
        EXPECT_EQ(silent.err, "") << quiet;
    }
}

TEST_F(TraceUnitTool, RefusesTargetsThatAreNotRegularFiles) {
    const std::string kept = write("kept.cpp", "kept");
    std::filesystem::create_symlink(kept, at("link.cpp"));
    std::filesystem::create_symlink(at("nowhere.cpp"), at("dangling.cpp"));
    ASSERT_EQ(mkfifo(at("fifo.cpp").c_str(), 0600), 0);
    std::filesystem::create_directory(at("folder.cpp"));
    const std::set<std::string> before = entries();
    for (const std::string& target : {at("link.cpp"), at("dangling.cpp"), at("fifo.cpp"), at("folder.cpp"),
                                      std::string("/dev/stdout"), std::string("/dev/null")}) {
        expectRefused(traceUnit({kRecording, target}),
                      "trace-unit: " + target + ": exists and is not a regular file; not replacing it", target);
    }
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(contents(kept), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(at("link.cpp")));
    const std::string recording = write("recording.json", contents(kRecording));
    expectRefused(traceUnit({recording, recording}),
                  "trace-unit: " + recording + ": is the recording itself; not replacing it", "the recording");
    EXPECT_EQ(contents(recording), contents(kRecording));
    const std::pair<std::string, std::string> missingFolders[] = {{"missing", "missing"}, {kLongName, kLongNameShown}};
    for (const auto& [missing, shown] : missingFolders) {
        expectRefused(
            traceUnit({kRecording, at(missing + "/unit.cpp")}),
            "trace-unit: " + at(shown) + "/unit.cpp: cannot create a file beside it: No such file or directory",
            "a missing folder");
    }
}

TEST_F(TraceUnitTool, AFailedWriteLeavesTheTargetAndNoTemporaryFile) {
    const std::string target = write("unit.cpp", "previous unit");
    const std::set<std::string> before = entries();
    // The unit is far longer than the file size limit, so a write fails.
    const testing::ChildResult result = traceUnit({kRecording, target}, [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    expectRefused(result, "trace-unit: " + target + ": write error: File too large", "file size limit");
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(contents(target), "previous unit");
}

TEST_F(TraceUnitTool, ASignalDuringTheWriteLeavesNoTemporaryFile) {
    const std::string target = write("unit.cpp", "previous unit");
    const std::set<std::string> before = entries();
    // Past the file size limit, SIGXFSZ ends the process as a kill would.
    const testing::ChildResult result = traceUnit({kRecording, target}, [] {
        signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(result.status, -1) << result.err;
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(contents(target), "previous unit");
}

TEST_F(TraceUnitTool, UnusableRecordingsNameTheRecording) {
    const std::string target = write("unit.cpp", "previous unit");
    std::filesystem::create_directory(at("folder.json"));
    const struct {
        std::string recording;
        std::string shownAs;
        std::vector<std::string> options;
    } cases[] = {
        {at("missing.json"), at("missing.json"), {}},
        {at(kLongName), at(kLongNameShown), {}},
        {at("folder.json"), at("folder.json"), {}},
        {write("broken.json", "{\"txns\": ["), at("broken.json"), {}},
        {write("bad\nname.json", "[]"), at("bad\\x0Aname.json"), {}},
        {write("concurrent.json", R"({"kind": "concurrent", "txns": [{"parents": [], "agent": 0, "patches": []}]})"),
         at("concurrent.json"),
         {}},
        {write("small.json", R"({"txns": [{"patches": [[0, 0, "abc"]]}]})"),
         at("small.json"),
         {"--max-input-bytes", "10"}},
    };
    const std::set<std::string> before = entries();
    for (const auto& test : cases) {
        std::vector<std::string> arguments = test.options;
        arguments.push_back(test.recording);
        arguments.push_back(target);
        expectRefusedNaming(traceUnit(arguments), test.shownAs, test.shownAs);
    }
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(contents(target), "previous unit");
}

TEST_F(TraceUnitTool, TheRecordingsNameNeverReachesTheUnit) {
    // A name that would end a // comment and compile what follows.
    const std::string hostile = "r\n#error injected\r\nint x = \"\\.json";
    const std::string source = contents(kRecording);
    const std::string named = write(hostile, source);
    const testing::ChildResult result = traceUnit({named, at("unit.cpp")});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string unit = contents(at("unit.cpp"));
    EXPECT_EQ(unit.find("injected"), std::string::npos);
    EXPECT_EQ(unit, unitOf(kRecording));
}

TEST_F(TraceUnitTool, RunningOutOfMemoryWhileReadingNamesTheRecording) {
#ifdef CHUNKREPLAY_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer maps far more than any cap on the address space allows";
#else
    // 256 MiB of text in a small gzip file, read under a 128 MiB cap.
    std::string json = R"({"startContent": "", "txns": [{"patches": [[0, 0, ")";
    json.append(std::size_t{256} << 20, 'a');
    json += R"("]]}]})";
    const std::string recording = writeGzip("large.json.gz", json);
    json.clear();
    json.shrink_to_fit();
    const testing::ChildResult result =
        traceUnit({"--max-input-bytes", "1000000000000", recording, at("unit.cpp")}, [] {
            const rlimit limit{std::uint64_t{128} << 20, std::uint64_t{128} << 20};
            setrlimit(RLIMIT_AS, &limit);
        });
    expectRefusedNaming(result, recording + ":", "out of memory");
    EXPECT_NE(result.err.find("memory"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(at("unit.cpp")));
#endif
}

}  // namespace
}  // namespace chunkreplay
