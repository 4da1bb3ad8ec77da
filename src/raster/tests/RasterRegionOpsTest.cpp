// The region operations over a window: fills, clear, fillAlpha,
// invertAlpha and the Cineon log/linear conversions.

#include "raster/CineonLogConverter.h"
#include "raster/RasterType.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

std::unique_ptr<Raster> make(int32_t code, int32_t x0, int32_t x1, int32_t y0, int32_t y1, bool allocate = true)
{
    return std::unique_ptr<Raster>(createRaster("test", code, x0, x1, y0, y1, allocate));
}

std::string textAt(const Raster& raster, int x, int y)
{
    std::string text;
    raster.pixelText(x, y, text);
    return text;
}

// Every pixel's bytes filled with a random pattern.
void scramble(Raster& raster, unsigned seed)
{
    std::mt19937 random(seed);
    for (uint64_t i = 0; i < raster.dataSize(false); ++i)
        raster.data()[i] = uint8_t(random());
}

std::vector<uint8_t> bytesOf(const Raster& raster)
{
    return std::vector<uint8_t>(raster.data(), raster.data() + raster.dataSize(false));
}

struct ValueCase
{
    int32_t code;
    std::function<void(Raster&)> operation;
    const char* expected; // pixelText of every pixel afterwards
};

// What each operation stores, structure by structure. The pixels start from
// (0.2, 0.4, 0.6, 0.8) as set by setRGBA, so that "kept" channels show.
TEST(RegionOps, ValuesPerStructure)
{
    const Extents all;
    auto grey = [all](float v) { return [v, all](Raster& r) { r.fill(v, all); }; };
    auto four = [all](float r, float g, float b, float a) {
        return [=](Raster& raster) { raster.fill(r, g, b, a, all); };
    };
    auto three = [all](float r, float g, float b) { return [=](Raster& raster) { raster.fill(r, g, b, all); }; };
    auto alpha = [all](float v) { return [v, all](Raster& r) { r.fillAlpha(v, all); }; };
    auto invert = [all](Raster& r) { r.invertAlpha(all); };
    auto clear = [all](Raster& r) { r.clear(all); };

    const std::vector<ValueCase> cases = {
        // Grey fill: every channel, alpha included; clamped codes.
        {Pix::RGBA8_, grey(0.5f), "RGBA8(128, 128, 128, 128)"},
        {Pix::RGBA8_, grey(1.5f), "RGBA8(255, 255, 255, 255)"},
        {Pix::RGBAF_, grey(1.5f), "RGBAF(1.5, 1.5, 1.5, 1.5)"},
        {Pix::A16_, grey(-0.2f), "A16(0)"},
        {Pix::RGB16_, grey(0.5f), "RGB16(32768, 32768, 32768)"},
        {Pix::RGBA10_, grey(0.5f), "RGBA10(512, 512, 512, 682)"},
        {Pix::RGB10_, grey(1.0f), "RGB10(1023, 1023, 1023)"},
        {Pix::AF_, grey(0.25f), "AF(0.25)"},
        // Four values: structures without alpha ignore a, alpha-only ones
        // take a alone.
        {Pix::RGB8_, four(1.0f, 0.5f, 0.0f, 0.0f), "RGB8(255, 128, 0)"},
        {Pix::RGBA16_, four(1.0f, 0.5f, 0.0f, 0.25f), "RGBA16(65535, 32768, 0, 16384)"},
        {Pix::A8_, four(1.0f, 1.0f, 1.0f, 0.25f), "A8(64)"},
        {Pix::RGBA10_, four(0.0f, 0.5f, 1.0f, 0.24f), "RGBA10(0, 512, 1023, 0)"},
        {Pix::RGBA10_, four(0.0f, 0.5f, 1.0f, 0.25f), "RGBA10(0, 512, 1023, 341)"},
        {Pix::RGBF_, four(-1.0f, 0.5f, 2.0f, 0.25f), "RGBF(-1, 0.5, 2)"},
        // Three values: alpha full, except the packed 10-bit word (alpha 0);
        // alpha-only structures take the mean.
        {Pix::RGBA8_, three(1.0f, 0.5f, 0.0f), "RGBA8(255, 128, 0, 255)"},
        {Pix::RGBA10_, three(1.0f, 0.5f, 0.0f), "RGBA10(1023, 512, 0, 0)"},
        {Pix::RGBA16_, three(0.0f, 0.0f, 0.0f), "RGBA16(0, 0, 0, 65535)"},
        {Pix::RGBAF_, three(0.1f, 0.2f, 0.3f), "RGBAF(0.1, 0.2, 0.3, 1)"},
        {Pix::A8_, three(1.0f, 0.0f, 0.0f), "A8(85)"},
        {Pix::A8_, three(1.0f, 0.5f, 0.0f), "A8(128)"},
        {Pix::A16_, three(1.0f, 1.0f, 0.0f), "A16(43690)"},
        {Pix::AF_, three(0.3f, 0.6f, 0.9f), "AF(0.6)"},
        // fillAlpha: structures without alpha turn white.
        {Pix::RGB16_, alpha(0.3f), "RGB16(65535, 65535, 65535)"},
        {Pix::RGB8_, alpha(0.0f), "RGB8(255, 255, 255)"},
        {Pix::RGB10_, alpha(0.0f), "RGB10(1023, 1023, 1023)"},
        {Pix::RGBF_, alpha(0.0f), "RGBF(1, 1, 1)"},
        {Pix::RGBA8_, alpha(0.5f), "RGBA8(51, 102, 153, 128)"},
        {Pix::RGBA10_, alpha(0.5f), "RGBA10(205, 409, 614, 682)"},
        {Pix::RGBA16_, alpha(1.0f), "RGBA16(13107, 26214, 39321, 65535)"},
        {Pix::RGBAF_, alpha(-2.0f), "RGBAF(0.2, 0.4, 0.6, -2)"},
        {Pix::A8_, alpha(0.5f), "A8(128)"},
        {Pix::AF_, alpha(3.0f), "AF(3)"},
        // invertAlpha: structures without alpha turn black.
        {Pix::RGBF_, invert, "RGBF(0, 0, 0)"},
        {Pix::RGB10_, invert, "RGB10(0, 0, 0)"},
        {Pix::RGB8_, invert, "RGB8(0, 0, 0)"},
        {Pix::RGBA8_, invert, "RGBA8(51, 102, 153, 51)"},
        {Pix::RGBA10_, invert, "RGBA10(205, 409, 614, 0)"},
        {Pix::RGBA16_, invert, "RGBA16(13107, 26214, 39321, 13107)"},
        {Pix::A16_, invert, "A16(13107)"},
        {Pix::AF_, invert, "AF(0.2)"},
        // clear is the grey fill with 0.
        {Pix::RGBA16_, clear, "RGBA16(0, 0, 0, 0)"},
        {Pix::RGBA10_, clear, "RGBA10(0, 0, 0, 0)"},
    };

    for (const ValueCase& c : cases)
    {
        auto raster = make(c.code, 0, 3, 0, 2);
        for (int y = 0; y <= 2; ++y)
            for (int x = 0; x <= 3; ++x)
                raster->setRGBA(x, y, 0.2f, 0.4f, 0.6f, 0.8f);
        c.operation(*raster);
        for (int y = 0; y <= 2; ++y)
            for (int x = 0; x <= 3; ++x)
                ASSERT_EQ(textAt(*raster, x, y), c.expected) << Pix::typeName(c.code) << " case " << (&c - &cases[0]);
    }
}

TEST(RegionOps, FloatAlphaInvertsWithoutClamping)
{
    auto raster = make(Pix::RGBAF_, 0, 0, 0, 0);
    raster->setRGBA(0, 0, 0, 0, 0, 1.5f);
    raster->invertAlpha();
    float r, g, b, a;
    raster->getRGBA(0, 0, r, g, b, a);
    EXPECT_EQ(a, -0.5f);
}

TEST(RegionOps, FourthByteOfRgb8)
{
    auto raster = make(Pix::RGB8_, 0, 1, 0, 0);
    auto* p = reinterpret_cast<PixelRGB8*>(raster->data());
    // The fills store whole pixels: the fourth byte becomes 0.
    p[0].pad = 77;
    raster->clear();
    EXPECT_EQ(p[0].pad, 0);
    p[0].pad = 77;
    raster->fill(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(p[0].pad, 0);
    p[0].pad = 77;
    raster->fill(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(p[0].pad, 0);
    // fillAlpha and invertAlpha leave it alone.
    p[0].pad = 77;
    raster->fillAlpha(0.5f);
    EXPECT_EQ(p[0].pad, 77);
    raster->invertAlpha();
    EXPECT_EQ(p[0].pad, 77);
}

TEST(RegionOps, WindowResolution)
{
    struct WindowCase
    {
        Extents window;
        int32_t xLow, xHigh, yLow, yHigh; // filled part; xLow > xHigh for none
    };
    const std::vector<WindowCase> cases = {
        {Extents(), 0, 9, 0, 9},
        {Extents(2, 1, 5, 4), 1, 2, 4, 5}, // corners out of order
        {Extents(-5, 3, 8, 20), 0, 3, 8, 9},
        {Extents(9, 9, 0, 0), 9, 9, 0, 0},
        {Extents(10, 12, 0, 9), 1, 0, 1, 0},     // wholly to the right
        {Extents(0, 9, -4, -1), 1, 0, 1, 0},     // wholly below
        {Extents(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX), 0, 9, 0, 9},
    };
    for (const WindowCase& c : cases)
    {
        auto raster = make(Pix::A8_, 0, 9, 0, 9);
        raster->fill(0.0f);
        raster->fill(1.0f, c.window);
        for (int y = 0; y <= 9; ++y)
            for (int x = 0; x <= 9; ++x)
            {
                const bool inside = x >= c.xLow && x <= c.xHigh && y >= c.yLow && y <= c.yHigh;
                ASSERT_EQ(textAt(*raster, x, y), inside ? "A8(255)" : "A8(0)")
                    << "window " << c.window.x0 << " " << c.window.x1 << " " << c.window.y0 << " " << c.window.y1
                    << " at " << x << "," << y;
            }
    }

    // Window coordinates, not offsets from the corner.
    auto offset = make(Pix::RGBA16_, 100, 103, -7, -5);
    offset->fill(0.0f);
    offset->fill(1.0f, Extents(101, 101, -6, -6));
    EXPECT_EQ(textAt(*offset, 101, -6), "RGBA16(65535, 65535, 65535, 65535)");
    EXPECT_EQ(textAt(*offset, 100, -6), "RGBA16(0, 0, 0, 0)");
    EXPECT_EQ(textAt(*offset, 101, -5), "RGBA16(0, 0, 0, 0)");
}

TEST(RegionOps, FillsAllocateAMissingBlock)
{
    for (auto operation : std::vector<std::function<void(Raster&)>>{
             [](Raster& r) { r.fill(0.5f, Extents(50, 60, 50, 60)); },
             [](Raster& r) { r.fill(0.5f, 0.5f, 0.5f, Extents(50, 60, 50, 60)); },
             [](Raster& r) { r.clear(Extents(50, 60, 50, 60)); }, [](Raster& r) { r.fillAlpha(1.0f); },
             [](Raster& r) { r.invertAlpha(); }})
    {
        auto raster = make(Pix::RGBA8_, 0, 9, 0, 9, false);
        ASSERT_FALSE(raster->hasMemory());
        operation(*raster);
        EXPECT_TRUE(raster->hasPixels());
    }

    // The log/linear conversions do nothing without a block.
    auto raster = make(Pix::RGBA8_, 0, 9, 0, 9, false);
    raster->logToLinear();
    raster->linearToLog();
    EXPECT_FALSE(raster->hasMemory());
}

TEST(RegionOps, FillsKeepTheBlockTheyAreGiven)
{
    // Memory handed over by the caller is filled in place.
    std::vector<uint8_t> memory(4 * 4 * 4, 0);
    auto raster = make(Pix::RGBA8_, 0, 3, 0, 3, false);
    raster->setMemory(memory.data(), memory.size());
    raster->fill(1.0f, Extents(1, 1, 2, 2));
    EXPECT_EQ(raster->data(), memory.data());
    EXPECT_EQ(memory[(2 * 4 + 1) * 4], 255);
    EXPECT_EQ(memory[0], 0);

    // A block larger than the window keeps the pixels outside the fill.
    auto big = make(Pix::RGBA8_, 0, 99, 0, 99, false);
    ASSERT_TRUE(big->allocate(100000));
    big->fill(0.5f);
    const uint8_t* before = big->data();
    big->fill(1.0f, Extents(0, 0, 0, 0));
    EXPECT_EQ(big->data(), before);
    EXPECT_EQ(textAt(*big, 0, 0), "RGBA8(255, 255, 255, 255)");
    EXPECT_EQ(textAt(*big, 50, 50), "RGBA8(128, 128, 128, 128)");
}

TEST(RegionOps, InvertAlphaTwiceRestoresTheRaster)
{
    for (int32_t code : {Pix::RGBA8_, Pix::RGBA10_, Pix::RGBA16_, Pix::A8_, Pix::A16_})
    {
        auto raster = make(code, -3, 12, 4, 9);
        scramble(*raster, unsigned(code));
        const std::vector<uint8_t> original = bytesOf(*raster);
        raster->invertAlpha();
        EXPECT_NE(bytesOf(*raster), original) << Pix::typeName(code);
        raster->invertAlpha();
        EXPECT_EQ(bytesOf(*raster), original) << Pix::typeName(code);
    }
}

// The log/linear conversions change the colour channels of the window by the
// converter's own per-pixel rule and nothing else.
template <class P>
void checkLogLinear()
{
    RasterType<P> raster("log", 0, 15, 0, 15, true);
    scramble(raster, 99u + P::CODE);
    if constexpr (P::BITS == 32)
    {
        // Finite values around the nominal range.
        std::mt19937 random(P::CODE);
        for (int y = 0; y <= 15; ++y)
            for (int x = 0; x <= 15; ++x)
                raster.setRGBA(x, y, float(random() % 1200) / 1000.0f - 0.1f, float(random() % 1000) / 999.0f,
                               float(random() % 1000) / 999.0f, 0.5f);
    }
    const std::vector<uint8_t> original = bytesOf(raster);
    const CineonLogConverter converter;
    const Extents window(3, 10, 2, 14);

    for (bool toLinear : {true, false})
    {
        std::memcpy(raster.data(), original.data(), original.size());
        if (toLinear)
            raster.logToLinear(window);
        else
            raster.linearToLog(window);
        for (int y = 0; y <= 15; ++y)
            for (int x = 0; x <= 15; ++x)
            {
                P expected;
                std::memcpy(&expected, original.data() + (y * 16 + x) * sizeof(P), sizeof(P));
                if (x >= 3 && x <= 10 && y >= 2 && y <= 14)
                {
                    if (toLinear)
                        converter.logToLinear(expected, false);
                    else
                        converter.linearToLog(expected);
                }
                ASSERT_EQ(std::memcmp(raster.pixel(x, y), &expected, sizeof(P)), 0)
                    << P::NAME << (toLinear ? " log to linear" : " linear to log") << " at " << x << "," << y;
            }
    }
}

TEST(RegionOps, LogLinearFollowsTheConverterPerStructure)
{
    checkLogLinear<PixelRGB8>();
    checkLogLinear<PixelRGBA8>();
    checkLogLinear<PixelA8>();
    checkLogLinear<PixelRGB16>();
    checkLogLinear<PixelRGBA16>();
    checkLogLinear<PixelA16>();
    checkLogLinear<PixelRGBF>();
    checkLogLinear<PixelRGBAF>();
    checkLogLinear<PixelAF>();
    checkLogLinear<PixelRGB10>();
    checkLogLinear<PixelRGBA10>();
}

TEST(RegionOps, LogLinearKeepsAlphaAndSingleChannels)
{
    auto rgba10 = make(Pix::RGBA10_, 0, 0, 0, 0);
    reinterpret_cast<PixelRGBA10*>(rgba10->data())->word = (400u << 22) | (400u << 12) | (400u << 2) | 2u;
    rgba10->logToLinear();
    const uint32_t word = reinterpret_cast<PixelRGBA10*>(rgba10->data())->word;
    EXPECT_EQ(word & 3u, 2u);
    EXPECT_NE(word >> 22, 400u);

    auto a8 = make(Pix::A8_, 0, 7, 0, 7);
    scramble(*a8, 5);
    const std::vector<uint8_t> before = bytesOf(*a8);
    a8->logToLinear();
    a8->linearToLog();
    EXPECT_EQ(bytesOf(*a8), before);

    // 8-bit log 128 is linear 107 in the converter's table, and back.
    auto rgb8 = make(Pix::RGBA8_, 0, 0, 0, 0);
    *reinterpret_cast<PixelRGBA8*>(rgb8->data()) = PixelRGBA8{128, 0, 255, 9};
    rgb8->logToLinear();
    EXPECT_EQ(textAt(*rgb8, 0, 0), "RGBA8(107, 0, 255, 9)");
}

} // namespace
