#include "geometry/FalloffTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> table(int n, float radius, float softness)
{
    std::vector<float> t(static_cast<size_t>(std::max(n, 0)) + 1, -5.0f);
    fillFalloffTable(n, t.data(), radius, softness);
    return t;
}

TEST(FalloffTableTest, SoftEdgeFollowsTheSmoothStep)
{
    // 11 entries: d = 0, 0.1, ..., 1. Radius 0.8, softness 0.5: inner 0.4.
    std::vector<float> t = table(11, 0.8f, 0.5f);
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(t[i], 1.0f) << i;
    for (int i = 8; i <= 10; ++i)
        EXPECT_EQ(t[i], 0.0f) << i;
    for (int i = 5; i <= 7; ++i) {
        float tt = (i / 10.0f - 0.4f) / 0.4f;
        EXPECT_NEAR(t[i], 1.0f - (3.0f - 2.0f * tt) * tt * tt, 1e-6f) << i;
    }
    // Midway between inner and radius the step is exactly half.
    EXPECT_NEAR(t[6], 0.5f, 1e-6f);
    // Strictly decreasing through the soft band.
    EXPECT_GT(t[5], t[6]);
    EXPECT_GT(t[6], t[7]);
    EXPECT_EQ(t[11], -5.0f) << "wrote past the end";
}

TEST(FalloffTableTest, DegenerateSizesAndEdges)
{
    struct Case {
        int n;
        float radius, softness;
        std::vector<float> expected;
    } cases[] = {
        // No softness: a hard step, no division by radius - inner.
        {5, 0.5f, 0.0f, {1, 1, 1, 0, 0}},
        // Radius 0 (inner = radius = 0): only distance 0 is inside.
        {3, 0.0f, 0.5f, {1, 0, 0}},
        // Radius 0 with no softness either.
        {3, 0.0f, 0.0f, {1, 0, 0}},
        // A single entry stands at distance 0.
        {1, 0.5f, 0.5f, {1}},
        {1, 0.0f, 1.0f, {1}},
        // Radius beyond the table: everything inside.
        {3, 2.0f, 0.0f, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<float> t = table(c.n, c.radius, c.softness);
        for (int i = 0; i < c.n; ++i) {
            EXPECT_FALSE(std::isnan(t[i]));
            EXPECT_EQ(t[i], c.expected[i]) << "n " << c.n << " radius " << c.radius << " softness "
                                           << c.softness << " entry " << i;
        }
        EXPECT_EQ(t[c.n], -5.0f) << "wrote past the end";
    }

    std::vector<float> untouched = table(0, 0.5f, 0.5f);
    EXPECT_EQ(untouched[0], -5.0f);
    fillFalloffTable(-3, untouched.data(), 0.5f, 0.5f);
    EXPECT_EQ(untouched[0], -5.0f);
}

TEST(FalloffTableTest, FullSoftnessFallsFromTheCentre)
{
    // Softness 1: inner edge at 0, the whole radius is the soft band.
    std::vector<float> t = table(256, 1.0f, 1.0f);
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_EQ(t[255], 0.0f);
    for (int i = 1; i < 255; ++i) {
        EXPECT_LT(t[i], t[i - 1]) << i;
        EXPECT_GT(t[i], 0.0f) << i;
    }
}

}  // namespace
