#include "raster/WarpMap.h"

#include <gtest/gtest.h>

#include <climits>

TEST(WarpMapTest, EveryPositionStartsAtItsOwnPixel)
{
    WarpMap map(5, 3);
    ASSERT_FALSE(map.empty());
    EXPECT_EQ(map.width, 5);
    EXPECT_EQ(map.height, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j) {
            EXPECT_EQ(map.positions[i * 5 + j], Point2(j, i));
            EXPECT_EQ(&map.at(j, i), &map.positions[i * 5 + j]);
        }
    map.at(4, 2) = Point2(1.5, -2.25);
    EXPECT_EQ(map.positions[14], Point2(1.5, -2.25));
}

TEST(WarpMapTest, SizesWithoutPixelsGiveAnEmptyMap)
{
    const int32_t sizes[][2] = {{0, 5}, {5, 0}, {-1, 4}, {-3, -3}, {INT_MAX, 2}, {100000, 100000}};
    for (const auto& s : sizes) {
        WarpMap map(s[0], s[1]);
        EXPECT_TRUE(map.empty()) << s[0] << " x " << s[1];
        EXPECT_EQ(map.width, 0);
        EXPECT_EQ(map.height, 0);
    }
}
