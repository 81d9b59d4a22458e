// The programs that add_replay_program builds, run as a user runs them.

#include <gtest/gtest.h>
#include <unistd.h>

#include "child_process.hpp"

namespace chunkreplay {
namespace {

testing::ChildResult runProgram(const char* path) {
    return testing::runInChild([path] {
        // Arguments are ignored by design; pass one to show it.
        execl(path, path, "--ignored", static_cast<char*>(nullptr));
    });
}

TEST(ReplayPrograms, DeliverablesReplayTheirTraceSilently) {
    for (const char* program : {REPLAY_COMPONENT_PROGRAM, REPLAY_PAPER_PROGRAM}) {
        const testing::ChildResult result = runProgram(program);
        EXPECT_EQ(result.status, 0) << program;
        EXPECT_EQ(result.out, "") << program;
        EXPECT_EQ(result.err, "") << program;
    }
}

TEST(ReplayPrograms, AnOverflowingEditEndsWithTheFailureLine) {
    const testing::ChildResult result = runProgram(REPLAY_OVERFLOW_PROGRAM);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "unhandled exception: Overflow\n");
    EXPECT_EQ(result.err.size(), 30U);
}

}  // namespace
}  // namespace chunkreplay
