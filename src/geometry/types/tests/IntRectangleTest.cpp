#include "geometry/types/Extents.h"
#include "geometry/types/IntRectangle.h"

#include <gtest/gtest.h>

#include <climits>

TEST(IntRectangle, OnlyTheNullRectangleIsUndefined)
{
    static_assert(!IntRectangle().isDefined());
    static_assert(IntRectangle() == IntRectangle::nullRectangle);
    EXPECT_EQ(IntRectangle::nullRectangle.xmin, INT32_MIN);
    EXPECT_EQ(IntRectangle::nullRectangle.ymax, INT32_MIN);

    // Any one value away from the null rectangle makes it defined.
    IntRectangle r;
    r.ymax = 0;
    EXPECT_TRUE(r.isDefined());
    EXPECT_TRUE(IntRectangle(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN + 1).isDefined());
    EXPECT_TRUE(IntRectangle(0, 0, 0, 0).isDefined());

    const IntRectangle hd(1920, 1080);
    EXPECT_EQ(hd, IntRectangle(0, 1919, 0, 1079));
    EXPECT_EQ(hd.width(), 1920);
    EXPECT_EQ(hd.height(), 1080);
    EXPECT_NE(hd, IntRectangle(0, 1919, 0, 1078));
}

TEST(Extents, WindowsFromBoundsAndSizes)
{
    static_assert(!Extents().isDefined());
    const Extents window(-10, 9, 5, 24);
    EXPECT_TRUE(window.isDefined());
    EXPECT_EQ(window.width(), 20);
    EXPECT_EQ(window.height(), 20);
    EXPECT_EQ(Extents(20, 20), Extents(0, 19, 0, 19));
    EXPECT_NE(Extents(20, 20), window);
}
