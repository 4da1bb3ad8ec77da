#include "metadata/RegionOfInterest.h"

#include <gtest/gtest.h>

TEST(RegionOfInterest, LayerRegionsAreCutToTheClipRegion)
{
    const IntRectangle unset;
    const IntRectangle extents(0, 99, 0, 49);
    struct Case {
        IntRectangle layer, clip, expected;
    };
    const Case cases[] = {
        {unset, unset, extents},
        {unset, IntRectangle(10, 20, 10, 20), IntRectangle(10, 20, 10, 20)},
        {IntRectangle(-5, 200, -5, 60), unset, IntRectangle(-5, 200, -5, 60)},
        {IntRectangle(50, 150, 40, 60), unset, IntRectangle(50, 99, 40, 49)},
        {IntRectangle(200, 300, 0, 10), unset, extents},
        {IntRectangle(5, 15, 5, 15), IntRectangle(10, 20, 10, 20), IntRectangle(10, 15, 10, 15)},
        {IntRectangle(2, 3, 2, 3), extents, IntRectangle(2, 3, 2, 3)},
    };
    for (const Case& c : cases) {
        const IntRectangle result = regionOfInterest(c.layer, c.clip, extents);
        EXPECT_EQ(result.xmin, c.expected.xmin);
        EXPECT_EQ(result.xmax, c.expected.xmax);
        EXPECT_EQ(result.ymin, c.expected.ymin);
        EXPECT_EQ(result.ymax, c.expected.ymax);
    }
}
