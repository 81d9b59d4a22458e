// The proven check policy end to end: trace-unit gives it to the recordings
// whose edits stay inside the document, and there the rules under it leave
// every layout the checked rules of replay-trace leave; a recording it cannot
// prove keeps the checked policy and its failure.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace chunkreplay {
namespace {

testing::ChildResult run(const std::vector<std::string>& arguments) {
    return testing::runInChild([&arguments] {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));  // NOLINT: execv's signature
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
    });
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool unitIsProven(const std::string& unit) {
    return fileText(unit).find("\n#define CHUNKREPLAY_PROVEN_RECORDING 1\n") != std::string::npos;
}

struct ProvenRecording {
    const char* name;
    const char* recording;
    const char* unit;
    const char* steps;    // proven_steps over the unit
    const char* program;  // add_replay_program's
};

const ProvenRecording kProvenRecordings[] = {
    {"random", REPLAY_TEST_DATA "/random_inside.json", RANDOM_UNIT, RANDOM_STEPS, RANDOM_PROGRAM},
    {"typing", REPLAY_TEST_DATA "/typing_inside.json", TYPING_UNIT, TYPING_STEPS, TYPING_PROGRAM},
};

TEST(ProvenPolicy, LeavesTheLayoutsOfTheCheckedReplayAfterEveryEdit) {
    for (const ProvenRecording& proven : kProvenRecordings) {
        EXPECT_TRUE(unitIsProven(proven.unit)) << proven.name;
        const testing::ChildResult checked = run({REPLAY_TRACE_PROGRAM, "--steps", "--check", proven.recording});
        ASSERT_EQ(checked.status, 0) << proven.name << ": " << checked.err;
        const testing::ChildResult steps = run({proven.steps});
        ASSERT_EQ(steps.status, 0) << proven.name << ": " << steps.err;
        EXPECT_FALSE(steps.out.empty()) << proven.name;
        EXPECT_EQ(steps.out, checked.out) << proven.name;

        const testing::ChildResult program = run({proven.program});
        EXPECT_EQ(program.status, 0) << proven.name;
        EXPECT_EQ(program.out + program.err, "") << proven.name;
    }
}

TEST(ProvenPolicy, ARecordingItCannotProveKeepsTheCheckedFailure) {
    // overflow.json's range ends past 2^31 - 1.
    EXPECT_FALSE(unitIsProven(OVERFLOW_UNIT));
    const testing::ChildResult result = run({OVERFLOW_PROGRAM});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "unhandled exception: Overflow\n");
}

}  // namespace
}  // namespace chunkreplay
