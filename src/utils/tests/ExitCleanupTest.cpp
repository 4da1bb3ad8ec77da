#include "utils/ExitCleanup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// Every case runs in a child process that exits, so that the clean-up list
// runs exactly as it does at the end of the program.

namespace {

void cleanupA() { std::fputs("A", stderr); }
void cleanupB() { std::fputs("B", stderr); }
void cleanupC() { std::fputs("C", stderr); }
void cleanupLate() { std::fputs("L", stderr); }
void cleanupAddsLate()
{
    std::fputs("D", stderr);
    addExitCleanup(cleanupLate);
}

class ExitCleanup : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace

TEST_F(ExitCleanup, RunsLastRegisteredFirstAndEachFunctionOnce)
{
    EXPECT_EXIT(
        {
            addExitCleanup(cleanupA);
            addExitCleanup(cleanupB);
            addExitCleanup(cleanupA);
            addExitCleanup(cleanupC);
            addExitCleanup(cleanupB);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^CBA$");
}

TEST_F(ExitCleanup, FunctionAddedDuringTheRunIsCalledNext)
{
    EXPECT_EXIT(
        {
            addExitCleanup(cleanupA);
            addExitCleanup(cleanupAddsLate);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^DLA$");
}

TEST_F(ExitCleanup, FunctionsRunBeforeTheProcessEndsAndNotAgain)
{
    EXPECT_EXIT(
        {
            addExitCleanup(cleanupA);
            addExitCleanup(cleanupB);
            runExitCleanups();
            std::fputs("|", stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^BA\\|$");
}
