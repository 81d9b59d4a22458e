// The structures' whole-process programs, run as the benchmark runs them, on a
// recording whose edits reach outside the document: each ends silently with
// status 0, as the chunk zipper's program does (a structure of one's own, a
// plain std::string registered by the tests, among them), and one that
// applies an edit wrongly names itself in one line on standard error and ends
// with status 1.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "child_process.hpp"

namespace chunkreplay {
namespace {

testing::ChildResult runProgram(const char* path) {
    return testing::runInChild([path] { execl(path, path, static_cast<char*>(nullptr)); });
}

TEST(BaselinePrograms, EveryBaselineReplaysEditsOutsideTheDocumentSilently) {
    for (const char* program : {REPLAY_CLIPPING_PROGRAMS}) {
        const testing::ChildResult result = runProgram(program);
        EXPECT_EQ(result.status, 0) << program << ": " << result.err;
        EXPECT_EQ(result.out, "") << program;
        EXPECT_EQ(result.err, "") << program;
    }
}

TEST(BaselinePrograms, ABaselineThatEndsAtAnotherLengthNamesItself) {
    const testing::ChildResult result = runProgram(REPLAY_WRONG_PROGRAM);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // The edits leave "xtypedyz"; stutter's nine extra bytes survive them.
    EXPECT_EQ(result.err, "bench-stutter-clipping-test: the final document holds 17 bytes, the edits leave 8\n");
}

}  // namespace
}  // namespace chunkreplay
