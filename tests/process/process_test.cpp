#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include <chunkreplay/process/checked.hpp>
#include <chunkreplay/process/failure.hpp>
#include <chunkreplay/process/termination.hpp>
#include "child_process.hpp"

namespace chunkreplay {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct ArithmeticCase {
    const char* name;
    std::function<std::int32_t(std::int32_t, std::int32_t)> op;
    std::int32_t a;
    std::int32_t b;
    std::optional<std::int32_t> expected;  // nullopt: Overflow
};

TEST(CheckedArithmetic, ResultsAndOverflowsAtTheBounds) {
    const auto add = [](std::int32_t a, std::int32_t b) { return checkedAdd(a, b); };
    const auto sub = [](std::int32_t a, std::int32_t b) { return checkedSub(a, b); };
    const ArithmeticCase cases[] = {
        {"max + 1", add, kMax, 1, std::nullopt},
        {"min + max", add, kMin, kMax, -1},
        {"min + -1", add, kMin, -1, std::nullopt},
        {"max + 0", add, kMax, 0, kMax},
        {"min - 1", sub, kMin, 1, std::nullopt},
        {"0 - min", sub, 0, kMin, std::nullopt},
        {"-1 - min", sub, -1, kMin, kMax},
        {"max - -1", sub, kMax, -1, std::nullopt},
        {"3 - 5", sub, 3, 5, -2},
    };
    for (const ArithmeticCase& c : cases) {
        if (c.expected) {
            EXPECT_EQ(c.op(c.a, c.b), *c.expected) << c.name;
        } else {
            EXPECT_THROW(static_cast<void>(c.op(c.a, c.b)), Overflow) << c.name;
        }
    }
}

TEST(LengthOf, NarrowsUpToTheLargestSigned32BitValue) {
    EXPECT_EQ(lengthOf(std::uint64_t{0}), 0);
    EXPECT_EQ(lengthOf(std::uint64_t{2'147'483'647}), kMax);
    try {
        static_cast<void>(lengthOf(std::uint64_t{2'147'483'648}));
        FAIL() << "no failure raised";
    } catch (const Fail& failure) {
        EXPECT_EQ(failure.message(), "Sequence.length");
    }
}

TEST(FailureName, NamesEachKind) {
    EXPECT_EQ(failureName(Overflow{}), "Overflow");
    EXPECT_EQ(failureName(Size{}), "Size");
    EXPECT_EQ(failureName(Subscript{}), "Subscript");
    EXPECT_EQ(failureName(Fail{"Sequence.length"}), "Fail: Sequence.length");
}

TEST(ReportFailure, WritesExactlyOneLineToStderrAndExitsWithOne) {
    struct Case {
        std::function<void()> raise;
        std::string line;
    };
    const Case cases[] = {
        {[] { reportFailure(Overflow{}); }, "unhandled exception: Overflow\n"},
        {[] { reportFailure(Size{}); }, "unhandled exception: Size\n"},
        {[] { reportFailure(Subscript{}); }, "unhandled exception: Subscript\n"},
        {[] { reportFailure(Fail{"Sequence.length"}); }, "unhandled exception: Fail: Sequence.length\n"},
    };
    const std::size_t lengths[] = {30, 26, 31, 43};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const testing::ChildResult result = testing::runInChild(cases[i].raise);
        EXPECT_EQ(result.err, cases[i].line);
        EXPECT_EQ(result.err.size(), lengths[i]);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 1);
    }
}

TEST(ExitProcess, EndsWithTheGivenStatusAndWritesNothing) {
    const testing::ChildResult result = testing::runInChild([] { exitProcess(0); });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace chunkreplay
