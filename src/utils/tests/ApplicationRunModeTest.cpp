#include "utils/ApplicationRunMode.h"

#include <gtest/gtest.h>

#include <thread>

TEST(ApplicationRunMode, DefaultsAreInteractiveWithoutGuiAndNoStationarySolve)
{
    EXPECT_EQ(applicationRunMode(), RUN_INTERACTIVE);
    EXPECT_FALSE(applicationHasGui());
    EXPECT_FALSE(allowStationarySolve());
}

TEST(ApplicationRunMode, ValuesAreProcessWide)
{
    std::thread([] {
        setApplicationRunMode(RUN_COMMAND_LINE);
        setAllowStationarySolve(true);
        setApplicationHasGui(true);
    }).join();
    EXPECT_EQ(applicationRunMode(), RUN_COMMAND_LINE);
    EXPECT_TRUE(allowStationarySolve());
    EXPECT_TRUE(applicationHasGui());
    setApplicationRunMode(RUN_INTERACTIVE);
    setAllowStationarySolve(false);
    setApplicationHasGui(false);
}
