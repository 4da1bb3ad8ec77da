#include "metadata/FrameFraction.h"

#include <gtest/gtest.h>

#include <climits>

TEST(FrameFraction, FramesToFractions)
{
    struct Case {
        int frame, first, last, expected;
    };
    const Case cases[] = {
        {0, 0, 100, 0},       {50, 0, 100, 50000},   {100, 0, 100, 100000}, {1, 0, 3, 33333},
        {2, 0, 3, 66667},     {5, 5, 5, 0},          {7, 9, 3, 0},          {-10, 0, 100, -10000},
        {INT_MAX, INT_MIN, INT_MIN + 1, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameToFraction(c.frame, c.first, c.last), c.expected) << c.frame << " " << c.first << " " << c.last;
}

TEST(FrameFraction, FractionsToClampedFrames)
{
    struct Case {
        int value, first, last, lowest, highest, expected;
    };
    const Case cases[] = {
        {50000, 0, 200, 0, 200, 100}, {33333, 0, 3, 0, 3, 1},     {100000, 0, 200, 0, 150, 150},
        {-10000, 0, 100, 0, 100, 0},  {50000, 10, 10, 0, 100, 10}, {INT_MAX, 0, INT_MAX, INT_MIN, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fractionToFrame(c.value, c.first, c.last, c.lowest, c.highest), c.expected) << c.value;
}
