#include "raster/RasterSampler.h"
#include "raster/RasterType.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

std::unique_ptr<Raster> makeRaster(int32_t type, int x0, int x1, int y0, int y1)
{
    std::unique_ptr<Raster> r(createRaster("test", type, x0, x1, y0, y1, true));
    EXPECT_TRUE(r && r->hasMemory());
    return r;
}

// Pixel (x, y) holds red x / 10, green y / 10, blue 0.5, alpha 0.25.
std::unique_ptr<Raster> ramp(int x0, int x1, int y0, int y1)
{
    std::unique_ptr<Raster> r = makeRaster(Pix::RGBAF_, x0, x1, y0, y1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            r->setRGBA(x, y, x / 10.0f, y / 10.0f, 0.5f, 0.25f);
    return r;
}

} // namespace

TEST(RasterSampler, Defaults)
{
    RasterSampler s;
    EXPECT_EQ(s.filter_, 0);
    EXPECT_EQ(s.edgeMode_, 1);
    EXPECT_FALSE(s.window_.isDefined());
    std::unique_ptr<Raster> r = ramp(0, 4, 0, 4);
    for (float p : {-0.5f, -3.0f, 5.0f, 100.0f})
    {
        float c[4] = {9, 9, 9, 9};
        EXPECT_TRUE(s.sampleRGBA(*r, p, 2.0f, c[0], c[1], c[2], c[3]));
        for (float v : c)
            EXPECT_EQ(v, 0.0f);
    }
}

TEST(RasterSampler, NearestAndIntegerPart)
{
    std::unique_ptr<Raster> r = ramp(-4, 4, 0, 3);
    RasterSampler s;
    s.setEdgeMode(0);
    float red, g, b, a;
    ASSERT_TRUE(s.sampleRGBA(*r, 2.9f, 1.2f, red, g, b, a));
    EXPECT_FLOAT_EQ(red, 0.2f);
    EXPECT_FLOAT_EQ(g, 0.1f);
    ASSERT_TRUE(s.sampleRGBA(*r, -1.0f, 0.0f, red, g, b, a)); // -1.0 reads column -2
    EXPECT_FLOAT_EQ(red, -0.2f);
    ASSERT_TRUE(s.sampleRGBA(*r, -0.5f, 0.0f, red, g, b, a)); // -0.5 reads column -1
    EXPECT_FLOAT_EQ(red, -0.1f);
    EXPECT_FALSE(s.sampleRGBA(*r, 5.0f, 0.0f, red, g, b, a));

    s.setEdgeMode(2);
    ASSERT_TRUE(s.sampleRGBA(*r, 50.0f, -7.0f, red, g, b, a));
    EXPECT_FLOAT_EQ(red, 0.4f);
    EXPECT_FLOAT_EQ(g, 0.0f);

    s.setFilter(7);
    EXPECT_FALSE(s.sampleRGBA(*r, 1.0f, 1.0f, red, g, b, a));
}

TEST(RasterSampler, BilinearEdgeModes)
{
    std::unique_ptr<Raster> r = ramp(0, 4, 0, 4);
    RasterSampler s;
    s.setFilter(1);
    float red, g, b, a;
    struct Case
    {
        int mode;
        float x, y;
        bool ok;
        float red, green;
    };
    const Case cases[] = {
        {0, 2.5f, 1.5f, true, 0.2f, 0.1f},   // a pixel centre gives the pixel
        {0, 3.0f, 1.5f, true, 0.25f, 0.1f},  // half way between two columns
        {0, 4.5f, 1.5f, false, 0, 0},        // last column: neighbour outside
        {1, 4.5f, 1.5f, true, 0.4f, 0.1f},   // ... its weight is 0
        {2, 4.5f, 4.5f, true, 0.4f, 0.4f},   // ... clamped onto itself
        {1, 5.0f, 1.5f, true, 0.2f, 0.05f},  // half the edge colour (0)
        {2, -3.0f, 1.5f, true, 0.0f, 0.1f},
        {3, 4.5f, 1.5f, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        s.setEdgeMode(c.mode);
        red = g = -9;
        EXPECT_EQ(s.sampleRGBA(*r, c.x, c.y, red, g, b, a), c.ok) << c.mode << " " << c.x;
        if (c.ok)
        {
            EXPECT_NEAR(red, c.red, 1e-6) << c.mode << " " << c.x;
            EXPECT_NEAR(g, c.green, 1e-6) << c.mode << " " << c.x;
        }
        else
            EXPECT_EQ(red, -9);
    }

    // The channel-count variants read the same positions.
    s.setEdgeMode(1);
    s.setEdgeColour(1.0f, 1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(s.sampleRGB(*r, 5.0f, 1.5f, red, g, b));
    EXPECT_NEAR(red, (0.4f + 1.0f) / 2, 1e-6);
    ASSERT_TRUE(s.sampleAlpha(*r, 5.0f, 1.5f, a));
    EXPECT_NEAR(a, (0.25f + 1.0f) / 2, 1e-6);
}

TEST(RasterSampler, WindowLimitsTheReads)
{
    std::unique_ptr<Raster> r = ramp(0, 9, 0, 9);
    RasterSampler s;
    s.setEdgeMode(0);
    s.window_ = IntRectangle(2, 5, 2, 5);
    float red, g, b, a;
    EXPECT_TRUE(s.sampleRGBA(*r, 5.5f, 5.5f, red, g, b, a));
    EXPECT_FALSE(s.sampleRGBA(*r, 6.5f, 3.5f, red, g, b, a));
    s.setEdgeMode(2);
    ASSERT_TRUE(s.sampleRGBA(*r, 8.5f, 0.5f, red, g, b, a));
    EXPECT_FLOAT_EQ(red, 0.5f);
    EXPECT_FLOAT_EQ(g, 0.2f);
    // A window larger than the raster never leads a read past its pixels.
    s.window_ = IntRectangle(-100, 100, -100, 100);
    ASSERT_TRUE(s.sampleRGBA(*r, 50.0f, 50.0f, red, g, b, a));
    EXPECT_FLOAT_EQ(red, 0.9f);
}

TEST(RasterSampler, EightBitSamples)
{
    RasterSampler s;
    s.setEdgeColour(1.0f, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(s.edgeColour8_[0], 255);
    EXPECT_EQ(s.edgeColour8_[1], 127);
    EXPECT_EQ(s.edgeColour8_[2], 0);
    EXPECT_EQ(s.edgeColour8_[3], 255);

    s.setFilter(1);
    std::unique_ptr<Raster> rgba = makeRaster(Pix::RGBA8_, 0, 5, 0, 5);
    rgba->fill(1.0f, 1.0f, 1.0f, 1.0f);
    std::unique_ptr<Raster> rgb = makeRaster(Pix::RGB8_, 0, 5, 0, 5);
    rgb->fill(1.0f, 1.0f, 1.0f);
    int32_t r, g, b;
    ASSERT_TRUE(s.sampleRGB8(*rgba, 2.5f, 2.5f, r, g, b));
    EXPECT_EQ(r, 253);
    EXPECT_EQ(b, 253);
    ASSERT_TRUE(s.sampleRGB8(*rgb, 2.5f, 2.5f, r, g, b));
    EXPECT_EQ(r, 255);

    // Fixed-point weights: a step from 0 to 200 sampled a quarter in.
    std::unique_ptr<Raster> step = makeRaster(Pix::RGBA8_, 0, 1, 0, 1);
    step->clear();
    for (int y = 0; y <= 1; ++y)
    {
        uint8_t* p = step->pixelAddress(1, y);
        p[0] = p[1] = p[2] = 200;
    }
    ASSERT_TRUE(s.sampleRGB8(*step, 0.75f, 0.5f, r, g, b));
    // a = floor(0.25 * 255) = 63, b = 0: (63 * 255 * 200) >> 16
    EXPECT_EQ(r, (63 * 255 * 200) >> 16);
    s.setEdgeMode(0);
    EXPECT_FALSE(s.sampleRGB8(*step, 1.5f, 0.5f, r, g, b));
    s.setEdgeMode(1); // outside pixels take the 8-bit edge colour
    ASSERT_TRUE(s.sampleRGB8(*step, 2.0f, 0.5f, r, g, b));
    EXPECT_EQ(r, int((int64_t(128) * 255 * 200 + int64_t(127) * 255 * 255) >> 16));
    EXPECT_EQ(g, int((int64_t(128) * 255 * 200 + int64_t(127) * 255 * 127) >> 16));
}

// Positions far outside the window, and NaN, answer what a position just
// outside on the same side answers (NaN as one below the first column or
// row): the edge colour in mode 1, the clamped edge pixel in mode 2, on the
// float and the 8-bit paths alike.
TEST(RasterSampler, FarAndNaNPositionsAnswerAsJustOutside)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::unique_ptr<Raster> r = ramp(0, 4, 0, 4);
    std::unique_ptr<Raster> r8 = makeRaster(Pix::RGBA8_, 0, 4, 0, 4);
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x <= 4; ++x)
        {
            uint8_t* p = r8->pixelAddress(x, y);
            p[0] = uint8_t(40 * x);
            p[1] = uint8_t(40 * y);
            p[2] = 99;
            p[3] = 255;
        }
    RasterSampler s;
    s.setFilter(RasterSampler::BILINEAR);
    s.setEdgeColour(0.8f, 0.6f, 0.4f, 1.0f);
    struct Case
    {
        float x, y;
        float nearX, nearY; // a position just outside on the same side
        float red[3], green[3]; // float answers in modes 0 (unused), 1, 2
    };
    const Case cases[] = {
        {-1.0e10f, 2.5f, -3.0f, 2.5f, {0, 0.8f, 0.0f}, {0, 0.6f, 0.2f}},
        {3.0e9f, 2.5f, 8.0f, 2.5f, {0, 0.8f, 0.4f}, {0, 0.6f, 0.2f}},
        {2.5f, -2.0e9f, 2.5f, -3.0f, {0, 0.8f, 0.2f}, {0, 0.6f, 0.0f}},
        {2.5f, 1.0e12f, 2.5f, 8.0f, {0, 0.8f, 0.2f}, {0, 0.6f, 0.4f}},
        {-inf, 2.5f, -3.0f, 2.5f, {0, 0.8f, 0.0f}, {0, 0.6f, 0.2f}},
        {nan, 2.5f, -3.0f, 2.5f, {0, 0.8f, 0.0f}, {0, 0.6f, 0.2f}},
        {2.5f, nan, 2.5f, -3.0f, {0, 0.8f, 0.2f}, {0, 0.6f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        for (int mode : {1, 2})
        {
            SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ") mode " << mode);
            s.setEdgeMode(mode);
            float red = -9, g = -9, b, a;
            ASSERT_TRUE(s.sampleRGBA(*r, c.x, c.y, red, g, b, a));
            EXPECT_FLOAT_EQ(red, c.red[mode]);
            EXPECT_FLOAT_EQ(g, c.green[mode]);

            int32_t far[3], near[3];
            ASSERT_TRUE(s.sampleRGB8(*r8, c.x, c.y, far[0], far[1], far[2]));
            ASSERT_TRUE(s.sampleRGB8(*r8, c.nearX, c.nearY, near[0], near[1], near[2]));
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(far[k], near[k]) << k;
        }
        s.setEdgeMode(0);
        float red, g, b, a;
        int32_t i8[3];
        EXPECT_FALSE(s.sampleRGBA(*r, c.x, c.y, red, g, b, a));
        EXPECT_FALSE(s.sampleRGB8(*r8, c.x, c.y, i8[0], i8[1], i8[2]));
    }

    // Nearest samples of a window far from the origin: a position beyond it
    // is outside, not read as its last column.
    std::unique_ptr<Raster> distant = ramp(1000000000, 1000000003, 0, 1);
    RasterSampler nearest;
    nearest.setEdgeMode(RasterSampler::EDGE_NONE);
    float red, g, b, a;
    EXPECT_FALSE(nearest.sampleRGBA(*distant, 2.0e9f, 0.5f, red, g, b, a));
    EXPECT_TRUE(nearest.sampleRGBA(*distant, 1000000000.0f, 0.5f, red, g, b, a));
}
