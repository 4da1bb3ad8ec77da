#include "raster/LineRenderer.h"

#include "raster/PixelTypes.h"
#include "raster/RasterType.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<Raster> makeRaster(int32_t type, int x0, int x1, int y0, int y1)
{
    std::unique_ptr<Raster> r(createRaster("test", type, x0, x1, y0, y1, true));
    r->clear();
    return r;
}

float red(const Raster& r, int x, int y)
{
    float cr, cg, cb;
    r.getRGB(x, y, cr, cg, cb);
    return cr;
}

std::vector<uint8_t> bytes(const Raster& r)
{
    return std::vector<uint8_t>(r.data(), r.data() + r.dataSize(false));
}

TEST(LineRendererTest, HorizontalLineMatchesWorkedExample)
{
    auto r = makeRaster(Pix::RGB8_, 0, 29, 0, 9);
    LineRenderer().drawPolyline(*r, {{10, 5}, {20, 5}});
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 30; ++x) {
            const uint8_t expected = (y == 5 && x >= 10 && x <= 20) ? 255 : 0;
            const uint8_t* p = r->pixelAddress(x, y);
            ASSERT_EQ(p[0], expected) << x << "," << y;
            ASSERT_EQ(p[1], expected);
            ASSERT_EQ(p[2], expected);
        }
    }
}

// A line between rows at half opacity, so that no weight saturates: the end
// caps blend with 1.5 times the weight of the span.
TEST(LineRendererTest, WeightsSplitBetweenTheTwoStraddlingPixels)
{
    auto r = makeRaster(Pix::RGBF_, 0, 15, 0, 15);
    LineRenderer renderer;
    renderer.setOpacity(0.5f);
    renderer.drawLine(*r, {2, 3.25}, {12, 3.25});
    for (int x : {2, 12}) {
        EXPECT_FLOAT_EQ(red(*r, x, 3), 0.5f * 0.75f * 1.5f);
        EXPECT_FLOAT_EQ(red(*r, x, 4), 0.5f * 0.25f * 1.5f);
    }
    for (int x = 3; x <= 11; ++x) {
        EXPECT_FLOAT_EQ(red(*r, x, 3), 0.375f);
        EXPECT_FLOAT_EQ(red(*r, x, 4), 0.125f);
        EXPECT_EQ(red(*r, x, 2), 0.0f);
        EXPECT_EQ(red(*r, x, 5), 0.0f);
    }
    EXPECT_EQ(red(*r, 1, 3), 0.0f);
    EXPECT_EQ(red(*r, 13, 3), 0.0f);

    // The same line given backwards, and its transpose drawn as a y-major
    // line, give the same (transposed) picture.
    auto back = makeRaster(Pix::RGBF_, 0, 15, 0, 15);
    renderer.drawLine(*back, {12, 3.25}, {2, 3.25});
    EXPECT_EQ(bytes(*back), bytes(*r));
    auto transposed = makeRaster(Pix::RGBF_, 0, 15, 0, 15);
    renderer.drawLine(*transposed, {3.25, 2}, {3.25, 12});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(red(*transposed, x, y), red(*r, y, x)) << x << "," << y;
}

TEST(LineRendererTest, SlopedLineFollowsItsCrossings)
{
    auto r = makeRaster(Pix::RGBAF_, 0, 15, 0, 15);
    LineRenderer().drawLine(*r, {0, 0}, {8, 4});
    // Slope 0.5: at column 1 the line is half-way between rows 0 and 1, at
    // column 4 it lies on row 2.
    EXPECT_FLOAT_EQ(red(*r, 1, 0), 0.5f);
    EXPECT_FLOAT_EQ(red(*r, 1, 1), 0.5f);
    EXPECT_FLOAT_EQ(red(*r, 4, 2), 1.0f);
    EXPECT_EQ(red(*r, 4, 3), 0.0f);
    EXPECT_FLOAT_EQ(red(*r, 7, 3), 0.5f);
    EXPECT_FLOAT_EQ(red(*r, 7, 4), 0.5f);
    EXPECT_EQ(red(*r, 9, 4), 0.0f);
}

// Every point of a polyline is blended exactly once, whichever way its
// segments run: the back-running diagonal of a Z still draws its start.
TEST(LineRendererTest, EveryPointIsBlendedOnce)
{
    const float once = 0.25f * 1.5f; // opacity 0.25, end weight 1.5
    struct Case {
        const char* name;
        std::vector<Point2> points;
        std::vector<Point2> vertices;
    };
    const Case cases[] = {
        {"Z", {{2, 12}, {12, 12}, {2, 2}, {12, 2}}, {{2, 12}, {12, 12}, {2, 2}, {12, 2}}},
        {"closed clockwise", {{2, 2}, {12, 2}, {7, 10}, {2, 2}}, {{2, 2}, {12, 2}}},
        {"closed anticlockwise", {{2, 2}, {7, 10}, {12, 2}, {2, 2}}, {{2, 2}, {12, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = makeRaster(Pix::RGBF_, 0, 15, 0, 15);
        LineRenderer renderer;
        renderer.setOpacity(0.25f);
        renderer.drawPolyline(*r, c.points);
        for (const Point2& v : c.vertices)
            EXPECT_FLOAT_EQ(red(*r, int(v.x), int(v.y)), once) << v.x << "," << v.y;
    }
}

TEST(LineRendererTest, PixelsOutsideTheWindowAreSkipped)
{
    auto r = makeRaster(Pix::RGB8_, 0, 9, 0, 9);
    LineRenderer renderer;
    renderer.drawLine(*r, {-5, 3}, {5, 3});
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(*r->pixelAddress(x, 3), x <= 5 ? 255 : 0) << x;

    // Far beyond the window: only the window's columns are visited.
    renderer.drawLine(*r, {-1e12, 7}, {1e12, 7});
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(*r->pixelAddress(x, 7), 255);

    // Wholly outside, not finite, or of no length: nothing changes.
    auto before = bytes(*r);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    renderer.drawLine(*r, {20, 20}, {40, 30});
    renderer.drawLine(*r, {-20, 5}, {-2, 5});
    renderer.drawLine(*r, {nan, 1}, {5, 1});
    renderer.drawLine(*r, {4, 4}, {4, 4});
    renderer.drawPolyline(*r, {{5, 5}});
    renderer.drawPolyline(*r, {});
    EXPECT_EQ(bytes(*r), before);

    // A window below and left of 0.
    auto negative = makeRaster(Pix::RGBF_, -10, -1, -10, -1);
    renderer.drawLine(*negative, {-8, -4.75}, {-3, -4.75});
    EXPECT_FLOAT_EQ(red(*negative, -5, -5), 0.75f);
    EXPECT_FLOAT_EQ(red(*negative, -5, -4), 0.25f);

    // A raster without pixels is left alone.
    std::unique_ptr<Raster> empty(createRaster("empty", Pix::RGB8_, 0, 9, 0, 9, false));
    renderer.drawLine(*empty, {0, 0}, {9, 9});
    EXPECT_FALSE(empty->hasMemory());
}

TEST(LineRendererTest, MaskOpacityAndColour)
{
    LineRenderer renderer;
    renderer.channelMask = 8;

    auto rgba = makeRaster(Pix::RGBA8_, 0, 9, 0, 9);
    rgba->fill(0.2f, 0.4f, 0.6f, 0.0f);
    renderer.drawLine(*rgba, {1, 5}, {8, 5});
    const uint8_t* p = rgba->pixelAddress(4, 5);
    EXPECT_EQ(p[0], 51);
    EXPECT_EQ(p[1], 102);
    EXPECT_EQ(p[2], 153);
    EXPECT_EQ(p[3], 255);

    // Without an alpha channel nothing changes.
    auto rgb = makeRaster(Pix::RGB8_, 0, 9, 0, 9);
    rgb->fill(0.2f, 0.4f, 0.6f);
    auto before = bytes(*rgb);
    renderer.drawLine(*rgb, {1, 5}, {8, 5});
    EXPECT_EQ(bytes(*rgb), before);

    // Opacity 0 leaves every pixel as it was.
    LineRenderer clear;
    clear.setOpacity(0.0f);
    clear.drawLine(*rgb, {0, 0}, {9, 9});
    EXPECT_EQ(bytes(*rgb), before);

    // Colours and opacity are clamped when set.
    LineRenderer clamped;
    clamped.setColour(-1.0f, 0.5f, 3.0f);
    clamped.setOpacity(9.0f);
    EXPECT_EQ(clamped.red(), 0.0f);
    EXPECT_EQ(clamped.green(), 0.5f);
    EXPECT_EQ(clamped.blue(), 1.0f);
    EXPECT_EQ(clamped.alpha(), 1.0f);
    EXPECT_EQ(clamped.opacity(), 1.0f);
    clamped.setOpacity(-2.0f);
    EXPECT_EQ(clamped.opacity(), 0.0f);

    // A coloured line on a float raster: colour times weight times opacity.
    auto f = makeRaster(Pix::RGBF_, 0, 9, 0, 9);
    LineRenderer coloured;
    coloured.setColour(1.0f, 0.5f, 0.25f);
    coloured.setOpacity(0.5f);
    coloured.drawLine(*f, {1, 5}, {8, 5});
    float cr, cg, cb;
    f->getRGB(4, 5, cr, cg, cb);
    EXPECT_FLOAT_EQ(cr, 0.5f);
    EXPECT_FLOAT_EQ(cg, 0.25f);
    EXPECT_FLOAT_EQ(cb, 0.125f);
}

} // namespace
