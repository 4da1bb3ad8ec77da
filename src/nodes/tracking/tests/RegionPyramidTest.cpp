#include "nodes/tracking/RegionPyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{

// A picture with structure at every scale (random values on grids of 48, 12
// and 3 pixels, smoothly interpolated) so that each pyramid level has
// something to match and nothing repeats. frameAt(dx, dy) shows the same
// scene moved by (dx, dy): its pixel (x, y) is the scene's (x - dx, y - dy).
class Scene
{
public:
    Scene(int width, int height, unsigned seed)
        : width_(width), height_(height)
    {
        std::mt19937 random(seed);
        for (Grid& grid : grids_) {
            grid.columns = (width + 2 * margin) / grid.step + 3;
            grid.rows = (height + 2 * margin) / grid.step + 3;
            grid.values.resize(size_t(grid.columns) * size_t(grid.rows) * 3);
            for (float& v : grid.values)
                v = float(random() % 1000) / 1000.0f;
        }
    }

    std::vector<uint8_t> frameAt(int dx, int dy) const
    {
        std::vector<uint8_t> rgba(size_t(width_) * size_t(height_) * 4);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                for (int c = 0; c < 3; ++c)
                    rgba[(size_t(y) * size_t(width_) + size_t(x)) * 4 + size_t(c)] =
                        value(x - dx + margin, y - dy + margin, c);
        return rgba;
    }

    static constexpr int margin = 64;

private:
    struct Grid
    {
        int step;
        float weight;
        int columns = 0;
        int rows = 0;
        std::vector<float> values;
    };

    uint8_t value(int x, int y, int c) const
    {
        float sum = 0.0f;
        for (const Grid& g : grids_) {
            const float fx = float(x) / float(g.step);
            const float fy = float(y) / float(g.step);
            const int ix = int(fx);
            const int iy = int(fy);
            const float tx = fx - float(ix);
            const float ty = fy - float(iy);
            auto at = [&](int gx, int gy) { return g.values[(size_t(gy) * size_t(g.columns) + size_t(gx)) * 3 + size_t(c)]; };
            sum += g.weight * ((at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx) * (1 - ty) +
                               (at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx) * ty);
        }
        return uint8_t(std::lround(std::min(sum, 1.0f) * 255.0f));
    }

    int width_;
    int height_;
    Grid grids_[3] = {{48, 0.5f, 0, 0, {}}, {12, 0.3f, 0, 0, {}}, {3, 0.2f, 0, 0, {}}};
};

} // namespace

TEST(RegionPyramid, LevelsHalveTheFrameUntilTheDepthIsSpent)
{
    struct Case
    {
        int32_t width, levelParam, levels;
    };
    const Case cases[] = {{2048, 100, 7}, {720, 36, 5}, {1920, 94, 6}, {16, 100, 2}, {9, 100, 2}, {8, 100, 1},
                          {2048, 2, 1}, {2048, 3, 2}, {1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.levelParam);
        EXPECT_EQ(RegionPyramid::levelCount(c.width, c.levelParam), c.levels);
    }

    const std::vector<uint8_t> rgba(size_t(9) * 5 * 4, 7);
    const RegionPyramid pyramid(3, rgba.data(), 9, 5, 100);
    ASSERT_EQ(pyramid.levels(), 2);
    EXPECT_EQ(pyramid.frame(), 3);
    EXPECT_EQ(pyramid.width(1), 5);
    EXPECT_EQ(pyramid.height(1), 3);
}

TEST(RegionPyramid, FirstLevelIsTheBoxMeanWithTheBorderRepeated)
{
    // 4 x 3 pixels, red = 10 x + 40 y, green twice that, blue 1.
    const int w = 4, h = 3;
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rgba.data() + (y * w + x) * 4;
            p[0] = uint8_t(10 * x + 40 * y);
            p[1] = uint8_t(2 * p[0]);
            p[2] = 1;
            p[3] = 255;
        }
    const RegionPyramid pyramid(0, rgba.data(), w, h, 1);
    ASSERT_EQ(pyramid.levels(), 1);
    // Inner pixels (1, 1) and (2, 1): means of their 3 x 3 neighbourhoods
    // (a linear ramp keeps its centre value); every border pixel repeats the
    // nearest inner one.
    const uint8_t red[3][4] = {{50, 50, 60, 60}, {50, 50, 60, 60}, {50, 50, 60, 60}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            EXPECT_EQ(pyramid.pixel(0, x, y)[0], red[y][x]);
            EXPECT_EQ(pyramid.pixel(0, x, y)[1], 2 * red[y][x]);
            EXPECT_EQ(pyramid.pixel(0, x, y)[2], 1);
        }
}

TEST(RegionPyramid, OddLevelsAverageWhatFallsOnEachPixel)
{
    // 9 x 2 pixels (too low to smooth) halve to 5 x 1: source column x falls
    // on floor(x * 5 / 9), so pixels 0 to 3 take two columns and pixel 4
    // the last one alone; both rows fall on the one row.
    const int w = 9, h = 2;
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            rgba[size_t(y * w + x) * 4] = uint8_t(20 * x + y);
            rgba[size_t(y * w + x) * 4 + 1] = uint8_t(100);
        }
    const RegionPyramid pyramid(0, rgba.data(), w, h, 100);
    ASSERT_EQ(pyramid.levels(), 2);
    ASSERT_EQ(pyramid.width(1), 5);
    ASSERT_EQ(pyramid.height(1), 1);
    const int red[5] = {10, 50, 90, 130, 160};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(pyramid.pixel(1, x, 0)[0], red[x]) << x;
        EXPECT_EQ(pyramid.pixel(1, x, 0)[1], 100) << x;
    }
}

TEST(RegionPyramid, SearchFindsKnownShifts)
{
    const int w = 512, h = 288;
    const Scene scene(w, h, 11);
    const std::vector<uint8_t> first = scene.frameAt(0, 0);
    const int32_t levelParam = 25;
    const RegionPyramid from(1, first.data(), w, h, levelParam);
    ASSERT_EQ(from.levels(), 5);
    const int shifts[][2] = {{0, 0}, {1, 0}, {0, -1}, {3, -2}, {-7, 5}, {12, 9}, {-25, -14}, {40, 3}};
    for (const auto& shift : shifts) {
        SCOPED_TRACE(testing::Message() << "shift " << shift[0] << ", " << shift[1]);
        const std::vector<uint8_t> second = scene.frameAt(shift[0], shift[1]);
        const RegionPyramid to(2, second.data(), w, h, levelParam);
        int32_t dx = 99, dy = 99;
        ASSERT_TRUE(from.search(to, 200, 100, 300, 180, 8, dx, dy));
        EXPECT_EQ(dx, shift[0]);
        EXPECT_EQ(dy, shift[1]);
    }
}

TEST(RegionPyramid, SearchNearTheFrameEdgeKeepsInside)
{
    const int w = 160, h = 90;
    const Scene scene(w, h, 5);
    const std::vector<uint8_t> first = scene.frameAt(0, 0);
    const std::vector<uint8_t> second = scene.frameAt(-3, 2);
    const RegionPyramid from(1, first.data(), w, h, 8);
    const RegionPyramid to(2, second.data(), w, h, 8);
    int32_t dx = 0, dy = 0;
    // A box on the top left corner, its tiles partly against the border.
    ASSERT_TRUE(from.search(to, 1, 1, 40, 30, 3, dx, dy));
    EXPECT_EQ(dx, -3);
    EXPECT_EQ(dy, 2);
}

TEST(RegionPyramid, TilesOfNoSizeStillEnd)
{
    const int w = 24, h = 20;
    const Scene scene(w, h, 3);
    const std::vector<uint8_t> first = scene.frameAt(0, 0);
    const std::vector<uint8_t> second = scene.frameAt(1, 1);
    const RegionPyramid from(1, first.data(), w, h, 2);
    const RegionPyramid to(2, second.data(), w, h, 2);
    int32_t dx = 0, dy = 0;
    ASSERT_TRUE(from.search(to, 4, 4, 18, 14, 0, dx, dy));
    EXPECT_EQ(dx, 1);
    EXPECT_EQ(dy, 1);
}

TEST(RegionPyramid, BoxesWithoutTwoPixelsAndFramesOfAnotherSizeAreLost)
{
    const Scene scene(64, 48, 2);
    const std::vector<uint8_t> rgba = scene.frameAt(0, 0);
    const RegionPyramid from(1, rgba.data(), 64, 48, 4);
    const RegionPyramid to(2, rgba.data(), 64, 48, 4);
    const RegionPyramid narrower(2, rgba.data(), 63, 48, 4);
    const RegionPyramid none(2, nullptr, 64, 48, 4);
    struct Case
    {
        const RegionPyramid* to;
        int32_t x0, y0, x1, y1;
        bool found;
    };
    const Case cases[] = {
        {&to, 10, 10, 10, 10, false},
        {&to, 10, 10, 11, 10, true},
        // Inverted on both sides: a positive product, still no pixel.
        {&to, 70, 50, 62, 46, false},
        {&to, 70, 10, 62, 20, false},
        {&narrower, 10, 10, 30, 30, false},
        {&none, 10, 10, 30, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1);
        int32_t dx = 5, dy = 5;
        EXPECT_EQ(from.search(*c.to, c.x0, c.y0, c.x1, c.y1, 4, dx, dy), c.found);
        if (!c.found) {
            EXPECT_EQ(dx, 0);
            EXPECT_EQ(dy, 0);
        }
    }
}
