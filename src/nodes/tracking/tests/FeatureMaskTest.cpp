#include "nodes/tracking/FeatureMask.h"

#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<Raster> mask(int x0, int x1, int y0, int y1, float value)
{
    std::unique_ptr<Raster> m(createRaster("mask1", Pix::A8_, x0, x1, y0, y1, true));
    m->fill(value);
    return m;
}

// The byte at (x, y) counted from the raster's origin.
int byteAt(const Raster& m, int x, int y)
{
    return *m.pixelAddress(m.extents().x0 + x, m.extents().y0 + y);
}

} // namespace

TEST(FeatureMask, SquareIsRoundedToThePixelAndClippedToTheRaster)
{
    std::unique_ptr<Raster> m = mask(0, 9, 0, 7, 0.0f);
    struct Case {
        Point2 p;
        int r;
        IntRectangle expected;
    };
    const Case cases[] = {
        {{4.0, 3.0}, 1, {3, 5, 2, 4}},
        {{2.5, 2.49}, 0, {3, 3, 2, 2}},
        {{0.2, 7.4}, 2, {0, 2, 5, 7}},
        {{-0.6, -0.6}, 1, {0, 0, 0, 0}},
        // Whole raster and beyond.
        {{4.0, 4.0}, 100, {0, 9, 0, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y << " r " << c.r);
        EXPECT_EQ(squareAroundPoint(m.get(), c.p, c.r), c.expected);
    }
    EXPECT_FALSE(squareAroundPoint(nullptr, {1.0, 1.0}, 2).isDefined());

    // Offsets from the origin also for a raster that does not start at 0.
    std::unique_ptr<Raster> shifted = mask(10, 19, -4, 3, 0.0f);
    EXPECT_EQ(squareAroundPoint(shifted.get(), {4.0, 3.0}, 1), IntRectangle(3, 5, 2, 4));
}

TEST(FeatureMask, MarksAddUpAndStopAt255)
{
    std::unique_ptr<Raster> m = mask(0, 9, 0, 7, 0.0f);
    markFeatureInMask(m.get(), {4.0, 3.0}, 1);
    markFeatureInMask(m.get(), {5.0, 3.0}, 1);
    EXPECT_EQ(byteAt(*m, 2, 3), 0);
    EXPECT_EQ(byteAt(*m, 3, 3), 1);
    EXPECT_EQ(byteAt(*m, 4, 3), 2);
    EXPECT_EQ(byteAt(*m, 5, 4), 2);
    EXPECT_EQ(byteAt(*m, 6, 2), 1);
    EXPECT_EQ(byteAt(*m, 7, 3), 0);
    EXPECT_EQ(byteAt(*m, 4, 5), 0);

    // A byte at 254 becomes 255 and stays there: it never wraps to 0, which
    // would let a corner start on an existing feature.
    std::unique_ptr<Raster> full = mask(0, 4, 0, 4, 254.0f / 255.0f);
    ASSERT_EQ(byteAt(*full, 2, 2), 254);
    for (int i = 0; i < 3; ++i)
        markFeatureInMask(full.get(), {2.0, 2.0}, 0);
    EXPECT_EQ(byteAt(*full, 2, 2), 255);
    EXPECT_EQ(byteAt(*full, 1, 2), 254);
}

TEST(FeatureMask, PointsOutsideTheMaskMarkNothing)
{
    std::unique_ptr<Raster> m = mask(0, 9, 0, 7, 0.0f);
    for (const Point2& p : {Point2(-5.0, 3.0), Point2(14.0, 3.0), Point2(3.0, 20.0), Point2(1e12, -1e12)})
        markFeatureInMask(m.get(), p, 2);
    for (int y = 0; y <= 7; ++y)
        for (int x = 0; x <= 9; ++x)
            ASSERT_EQ(byteAt(*m, x, y), 0) << x << ", " << y;
    markFeatureInMask(nullptr, {1.0, 1.0}, 1);
}
