#include "tree/SmoothFalloff.h"

#include <gtest/gtest.h>

TEST(SmoothFalloff, StepsSmoothlyFromOneToZero)
{
    struct Case {
        float v, lo, hi, expected;
    };
    const Case cases[] = {
        {-5.0f, 0.0f, 1.0f, 1.0f},  {0.0f, 0.0f, 1.0f, 1.0f},     {0.25f, 0.0f, 1.0f, 0.84375f},
        {0.5f, 0.0f, 1.0f, 0.5f},   {0.75f, 0.0f, 1.0f, 0.15625f}, {1.0f, 0.0f, 1.0f, 0.0f},
        {7.0f, 0.0f, 1.0f, 0.0f},   {15.0f, 10.0f, 20.0f, 0.5f},  {12.0f, 10.0f, 20.0f, 0.896f},
        // An empty interval is a hard edge.
        {3.0f, 3.0f, 3.0f, 1.0f},   {3.5f, 3.0f, 3.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(smoothFalloff(c.v, c.lo, c.hi), c.expected, 1e-6f) << c.v << " in " << c.lo << ".." << c.hi;
}
