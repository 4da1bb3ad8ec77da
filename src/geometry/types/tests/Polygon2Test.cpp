#include "geometry/types/Polygon2.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

TEST(Polygon2Test, BuildsFromPackedCoordinates)
{
    const double xy[] = {1.5, 2.0, -3.0, 4.25, 7.0, -8.0};
    const Polygon2 p(3, xy);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], Point2(1.5, 2.0));
    EXPECT_EQ(p[1], Point2(-3.0, 4.25));
    EXPECT_EQ(p[2], Point2(7.0, -8.0));
    EXPECT_TRUE(Polygon2(0, xy).empty());
    EXPECT_TRUE(Polygon2(-4, xy).empty());
    EXPECT_TRUE(Polygon2(3, nullptr).empty());
}

TEST(Polygon2Test, BoundsFoldFromTheLargestFloat)
{
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    Polygon2().bounds(x0, x1, y0, y1);
    EXPECT_EQ(x0, FLT_MAX);
    EXPECT_EQ(x1, -FLT_MAX);
    EXPECT_EQ(y0, FLT_MAX);
    EXPECT_EQ(y1, -FLT_MAX);

    const Polygon2 p({{3, -1}, {-2, 5}, {4, 2}});
    p.bounds(x0, x1, y0, y1);
    EXPECT_EQ(x0, -2.0f);
    EXPECT_EQ(x1, 4.0f);
    EXPECT_EQ(y0, -1.0f);
    EXPECT_EQ(y1, 5.0f);
}

TEST(Polygon2Test, TranslateScaleAddsThenMultiplies)
{
    Polygon2 p({{1, 2}, {-3, 0.5}});
    p.translateScale(1.0f, -2.0f, 2.0f, 0.5f);
    EXPECT_EQ(p[0], Point2(4.0, 0.0));
    EXPECT_EQ(p[1], Point2(-4.0, -0.75));
    p.translate(10.0, -1.0);
    EXPECT_EQ(p[0], Point2(14.0, -1.0));
}

} // namespace

namespace {

TEST(Polygon2Test, ContainsByTheEvenOddRule)
{
    // A concave "C" and a self-crossing bow tie, whose crossing splits it in
    // two lobes.
    const Polygon2 c({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 2}, {3, 2}, {3, 3}, {0, 3}});
    const Polygon2 bowTie({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    struct Case
    {
        const Polygon2* polygon;
        Point2 p;
        bool inside;
    } cases[] = {
        {&c, {0.5, 1.5}, true},  {&c, {2.0, 0.5}, true},   {&c, {2.0, 1.5}, false},
        {&c, {4.0, 1.5}, false}, {&c, {-1.0, 0.5}, false}, {&bowTie, {0.3, 1.0}, true},
        {&bowTie, {1.7, 1.0}, true}, {&bowTie, {1.0, 0.3}, false}, {&bowTie, {1.0, 1.7}, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.polygon->contains(k.p), k.inside) << k.p.x << ", " << k.p.y;
    EXPECT_FALSE(Polygon2().contains({0, 0}));
}

} // namespace
