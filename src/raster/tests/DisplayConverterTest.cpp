#include "raster/DisplayConverter.h"
#include "colour/ColourLUT1D.h"
#include "colour/ColourLUT3D.h"

#include "raster/RasterType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{

using Dest = RasterType<PixelRGB8>;

struct Out
{
    uint8_t r, g, b, x;
};

Out at(const Dest& d, int x, int y)
{
    const PixelRGB8* p = d.pixel(x, y);
    return {p->r, p->g, p->b, p->pad};
}

// Fills every pixel of the destination, pad byte included, with one marker.
void mark(Dest& d, uint8_t value)
{
    std::memset(d.data(), value, d.dataSize(false));
}

// A converter that shows the source 1:1 with the alpha overlay off.
void plain(DisplayConverter& dc, const Raster& source, Dest& destination)
{
    dc.source_ = &source;
    dc.destination_ = &destination;
    dc.setChannelMasks(255, 255, 255, 0);
}

// --- Independent forms of the direct rule ---

uint8_t expectedDirect(uint32_t code, int bits)
{
    // The top eight bits of the code.
    return uint8_t(code >> (bits - 8));
}

uint8_t expectedDirectFloat(float v)
{
    // 255.9 per unit, truncated, shown clamped to a byte.
    const double x = std::floor(double(v * 255.9f));
    if (std::isnan(x) || x < 0.0)
        return 0;
    return uint8_t(std::min(x, 255.0));
}

// Raw pixel writers for every source structure.
template <class P>
void setColour(P& p, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    if constexpr (P::BITS == 10) {
        p.word = PixelChannel::packWord(r, g, b, 0);
        if constexpr (P::LAYOUT == PixelLayout::RGBA)
            p.word |= a & 3u;
    } else {
        p.r = typename P::Channel(r);
        p.g = typename P::Channel(g);
        p.b = typename P::Channel(b);
        if constexpr (P::LAYOUT == PixelLayout::RGBA)
            p.a = typename P::Channel(a);
    }
}

// Every integer code of the structure's depth in red, two other orders in
// green and blue, through the direct path; the outputs are checked against
// the top bits of the codes.
template <class P>
void checkEveryIntegerCode()
{
    SCOPED_TRACE(P::NAME);
    const int count = int(P::MAX) + 1;
    const int width = 256;
    const int height = count / width;
    RasterType<P> source("s", 0, width - 1, 0, height - 1, true);
    for (int i = 0; i < count; ++i) {
        P& p = *source.pixel(i % width, i / width);
        std::memset(&p, 0, sizeof(P));
        setColour(p, uint32_t(i), uint32_t((i * 7 + 3) % count), uint32_t(count - 1 - i), 0);
    }
    Dest destination("d", 0, width - 1, 0, height - 1, true);
    mark(destination, 0x5a);

    DisplayConverter dc;
    plain(dc, source, destination);
    dc.convert();

    for (int i = 0; i < count; ++i) {
        const Out o = at(destination, i % width, i / width);
        ASSERT_EQ(o.r, expectedDirect(uint32_t(i), P::BITS)) << i;
        ASSERT_EQ(o.g, expectedDirect(uint32_t((i * 7 + 3) % count), P::BITS)) << i;
        ASSERT_EQ(o.b, expectedDirect(uint32_t(count - 1 - i), P::BITS)) << i;
        ASSERT_EQ(o.x, 0) << i;
    }
}

const float floatSamples[] = {0.0f,   1.0f,    0.5f,   0.25f,  0.999f, 1.0f / 255.9f, 0.1234f,
                              1.5f,   -0.004f, -1.0f,  2.0f,   100.0f, 1e30f,         -1e30f,
                              0.75f,  0.0039f, 0.004f, 0.33f,  0.66f,  std::nanf("")};

template <class P>
void checkFloats()
{
    SCOPED_TRACE(P::NAME);
    const int n = int(std::size(floatSamples));
    RasterType<P> source("s", 0, n - 1, 0, 0, true);
    for (int i = 0; i < n; ++i) {
        P& p = *source.pixel(i, 0);
        p.r = floatSamples[i];
        p.g = floatSamples[(i + 1) % n];
        p.b = floatSamples[(i + 2) % n];
        if constexpr (P::LAYOUT == PixelLayout::RGBA)
            p.a = 0.0f;
    }
    Dest destination("d", 0, n - 1, 0, 0, true);
    mark(destination, 0x5a);
    DisplayConverter dc;
    plain(dc, source, destination);
    dc.convert();
    for (int i = 0; i < n; ++i) {
        const Out o = at(destination, i, 0);
        EXPECT_EQ(o.r, expectedDirectFloat(floatSamples[i])) << floatSamples[i];
        EXPECT_EQ(o.g, expectedDirectFloat(floatSamples[(i + 1) % n]));
        EXPECT_EQ(o.b, expectedDirectFloat(floatSamples[(i + 2) % n]));
        EXPECT_EQ(o.x, 0);
    }
}

TEST(DisplayConverterTest, EveryColourSourceTypeOnTheDirectPath)
{
    checkEveryIntegerCode<PixelRGB8>();
    checkEveryIntegerCode<PixelRGBA8>();
    checkEveryIntegerCode<PixelRGB10>();
    checkEveryIntegerCode<PixelRGBA10>();
    checkEveryIntegerCode<PixelRGB16>();
    checkEveryIntegerCode<PixelRGBA16>();
    checkFloats<PixelRGBF>();
    checkFloats<PixelRGBAF>();
}

TEST(DisplayConverterTest, FloatValuesOutOfRangeClampInsteadOfWrapping)
{
    const struct
    {
        float value;
        uint8_t shown;
    } cases[] = {{1.0f, 255}, {1.5f, 255}, {-0.004f, 0}, {0.5f, 127}, {std::nanf(""), 0}};
    for (const auto& c : cases) {
        RasterType<PixelRGBF> source("s", 0, 0, 0, 0, true);
        *source.pixel(0, 0) = {c.value, c.value, c.value};
        Dest destination("d", 0, 0, 0, 0, true);
        DisplayConverter dc;
        plain(dc, source, destination);
        dc.convert();
        EXPECT_EQ(at(destination, 0, 0).r, c.shown) << c.value;
    }
}

TEST(DisplayConverterTest, AlphaOnlySourcesShowGreyAndKeepByteThree)
{
    RasterType<PixelA8> a8("a8", 0, 255, 0, 0, true);
    RasterType<PixelA16> a16("a16", 0, 255, 0, 255, true);
    for (int i = 0; i < 256; ++i)
        a8.pixel(i, 0)->a = uint8_t(i);
    for (int i = 0; i < 65536; ++i)
        a16.pixel(i % 256, i / 256)->a = uint16_t(i);

    const int nf = int(std::size(floatSamples));
    RasterType<PixelAF> af("af", 0, nf - 1, 0, 0, true);
    for (int i = 0; i < nf; ++i)
        af.pixel(i, 0)->a = floatSamples[i];

    DisplayConverter dc;
    // Masks, isolation and the overlay do not apply to alpha-only sources.
    dc.setChannelMasks(0, 255, 0, 255);

    Dest d8("d", 0, 255, 0, 0, true);
    mark(d8, 0x77);
    dc.source_ = &a8;
    dc.destination_ = &d8;
    dc.convert();
    for (int i = 0; i < 256; ++i) {
        const Out o = at(d8, i, 0);
        ASSERT_EQ(o.r, i);
        ASSERT_EQ(o.g, i);
        ASSERT_EQ(o.b, i);
        ASSERT_EQ(o.x, 0x77);
    }

    Dest d16("d", 0, 255, 0, 255, true);
    mark(d16, 0x77);
    dc.source_ = &a16;
    dc.destination_ = &d16;
    dc.convert();
    for (int i = 0; i < 65536; ++i) {
        const Out o = at(d16, i % 256, i / 256);
        ASSERT_EQ(o.r, i >> 8);
        ASSERT_EQ(o.b, i >> 8);
        ASSERT_EQ(o.x, 0x77);
    }

    Dest df("d", 0, nf - 1, 0, 0, true);
    mark(df, 0x77);
    dc.source_ = &af;
    dc.destination_ = &df;
    dc.convert();
    for (int i = 0; i < nf; ++i) {
        const float v = floatSamples[i];
        const double rounded = std::floor(double(255.0f * v) + 0.5);
        const int expected = std::isnan(v) ? 0 : int(std::clamp(rounded, 0.0, 255.0));
        const Out o = at(df, i, 0);
        EXPECT_EQ(o.g, expected) << v;
        EXPECT_EQ(o.x, 0x77);
    }
}

TEST(DisplayConverterTest, ChannelMasksAndTheIsolatedChannel)
{
    const struct
    {
        uint8_t m[4];
        int isolated;
    } cases[] = {
        {{255, 0, 0, 0}, 0},    {{0, 255, 0, 0}, 1},     {{0, 0, 255, 0}, 2},   {{0, 0, 0, 255}, 3},
        {{255, 255, 0, 0}, -1}, {{0, 0, 0, 0}, -1},      {{128, 0, 0, 0}, -1},  {{255, 0, 0, 1}, -1},
        {{255, 255, 255, 255}, -1}, {{0, 254, 0, 0}, -1},
    };
    for (const auto& c : cases) {
        DisplayConverter dc;
        dc.setChannelMasks(c.m[0], c.m[1], c.m[2], c.m[3]);
        EXPECT_EQ(dc.isolatedChannel_, c.isolated);
        EXPECT_EQ(std::memcmp(dc.channelMask_, c.m, 4), 0);
    }

    RasterType<PixelRGBA8> source("s", 0, 0, 0, 0, true);
    *source.pixel(0, 0) = {0xc3, 0x5a, 0x3c, 0x99};
    Dest destination("d", 0, 0, 0, 0, true);
    DisplayConverter dc;
    dc.source_ = &source;
    dc.destination_ = &destination;

    const struct
    {
        uint8_t m[4];
        Out expected;
    } shown[] = {
        {{255, 0, 0, 0}, {0xc3, 0xc3, 0xc3, 0}},   // red as grey
        {{0, 0, 255, 0}, {0x3c, 0x3c, 0x3c, 0}},   // blue as grey
        {{0, 0, 0, 255}, {0x99, 0x99, 0x99, 0}},   // alpha as grey
        {{255, 255, 0, 0}, {0xc3, 0x5a, 0, 0}},    // red and green, blue off
        {{0x0f, 0xf0, 0xff, 0}, {0x03, 0x50, 0x3c, 0}}, // masks are ANDed
        {{0, 0, 0, 0}, {0, 0, 0, 0}},              // black, overlay off
    };
    for (const auto& s : shown) {
        dc.setChannelMasks(s.m[0], s.m[1], s.m[2], s.m[3]);
        dc.convert();
        const Out o = at(destination, 0, 0);
        EXPECT_EQ(o.r, s.expected.r);
        EXPECT_EQ(o.g, s.expected.g);
        EXPECT_EQ(o.b, s.expected.b);
        EXPECT_EQ(o.x, 0);
    }
}

// Shows channel 3 of a one-pixel source as grey, with or without a table.
template <class P>
uint8_t isolatedAlphaShown(const P& pixel, const DisplayConverter::Tables& tables)
{
    RasterType<P> source("s", 0, 0, 0, 0, true);
    *source.pixel(0, 0) = pixel;
    Dest destination("d", 0, 0, 0, 0, true);
    DisplayConverter dc;
    dc.source_ = &source;
    dc.destination_ = &destination;
    dc.tables_ = tables;
    dc.setChannelMasks(0, 0, 0, 255);
    dc.convert();
    const Out o = at(destination, 0, 0);
    EXPECT_EQ(o.r, o.g);
    EXPECT_EQ(o.r, o.b);
    return o.r;
}

// Per-channel tables that are easy to tell apart: entry i of channel k.
struct TestTables
{
    std::vector<uint8_t> t8[3], t10[3], t16[3];
    std::vector<uint8_t> cube;
    static uint8_t value8(int k, int i) { return uint8_t(255 - i + 17 * k); }
    static uint8_t value10(int k, int i) { return uint8_t((i * 3 + 40 * k) >> 2); }
    static uint8_t value16(int k, int i) { return uint8_t((i >> 8) ^ (0x55 * k) ^ (i & 7)); }

    TestTables()
    {
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 256; ++i)
                t8[k].push_back(value8(k, i));
            for (int i = 0; i < 1025; ++i)
                t10[k].push_back(value10(k, i));
            for (int i = 0; i < 65536; ++i)
                t16[k].push_back(value16(k, i));
        }
        identityCube();
    }
    void identityCube()
    {
        cube.assign(4096 * 4, 0xee);
        for (int b = 0; b < 16; ++b)
            for (int g = 0; g < 16; ++g)
                for (int r = 0; r < 16; ++r) {
                    uint8_t* e = &cube[4 * ((b * 16 + g) * 16 + r)];
                    e[0] = uint8_t(r * 17);
                    e[1] = uint8_t(g * 17);
                    e[2] = uint8_t(b * 17);
                }
    }
    DisplayConverter::Tables oneD() const
    {
        DisplayConverter::Tables t;
        t.kind = DisplayConverter::Tables::ONE_D_;
        for (int k = 0; k < 3; ++k) {
            t.table8[k] = t8[k].data();
            t.table10[k] = t10[k].data();
            t.table16[k] = t16[k].data();
        }
        return t;
    }
    DisplayConverter::Tables threeD() const
    {
        DisplayConverter::Tables t;
        t.kind = DisplayConverter::Tables::THREE_D_;
        t.cube8 = cube.data();
        return t;
    }
};

TEST(DisplayConverterTest, IsolatedAlphaOfEachSourceKind)
{
    const TestTables tt;
    const DisplayConverter::Tables none;
    const DisplayConverter::Tables one = tt.oneD();
    const DisplayConverter::Tables cube = tt.threeD();

    // An 8-bit RGB pixel shows its fourth byte without a table, 0 with one.
    const PixelRGB8 rgb8{10, 20, 30, 0xab};
    EXPECT_EQ(isolatedAlphaShown(rgb8, none), 0xab);
    EXPECT_EQ(isolatedAlphaShown(rgb8, one), 0);
    EXPECT_EQ(isolatedAlphaShown(rgb8, cube), 0);
    // 8-bit RGBA shows alpha on every path.
    const PixelRGBA8 rgba8{10, 20, 30, 0x66};
    EXPECT_EQ(isolatedAlphaShown(rgba8, none), 0x66);
    EXPECT_EQ(isolatedAlphaShown(rgba8, one), 0x66);
    EXPECT_EQ(isolatedAlphaShown(rgba8, cube), 0x66);
    // Three-channel 16-bit and float sources show black.
    EXPECT_EQ(isolatedAlphaShown(PixelRGB16{1000, 2000, 60000}, none), 0);
    EXPECT_EQ(isolatedAlphaShown(PixelRGBF{0.5f, 0.7f, 1.0f}, none), 0);
    EXPECT_EQ(isolatedAlphaShown(PixelRGB10{PixelChannel::packWord(1023, 1023, 1023, 0)}, none), 0);
    // 10-bit RGBA never shows its 2-bit alpha.
    EXPECT_EQ(isolatedAlphaShown(PixelRGBA10{PixelChannel::packWord(1023, 1023, 1023, 3)}, none), 0);
    // 16-bit and float RGBA show alpha on the direct path only.
    const PixelRGBA16 rgba16{1, 2, 3, 0x8123};
    EXPECT_EQ(isolatedAlphaShown(rgba16, none), 0x81);
    EXPECT_EQ(isolatedAlphaShown(rgba16, one), 0);
    const PixelRGBAF rgbaf{0.1f, 0.2f, 0.3f, 0.5f};
    EXPECT_EQ(isolatedAlphaShown(rgbaf, none), 127);
    EXPECT_EQ(isolatedAlphaShown(rgbaf, cube), 0);
    EXPECT_EQ(isolatedAlphaShown(PixelRGBAF{0, 0, 0, 3.0f}, none), 255);
}

// Through per-channel tables every depth picks its set and index.
TEST(DisplayConverterTest, OneDimensionalTablesByDepth)
{
    const TestTables tt;
    DisplayConverter dc;
    dc.tables_ = tt.oneD();
    dc.setChannelMasks(255, 255, 255, 0);

    RasterType<PixelRGB8> s8("s", 0, 255, 0, 0, true);
    for (int i = 0; i < 256; ++i)
        *s8.pixel(i, 0) = {uint8_t(i), uint8_t(255 - i), uint8_t(i ^ 0x33), 0};
    Dest d8("d", 0, 255, 0, 0, true);
    dc.source_ = &s8;
    dc.destination_ = &d8;
    dc.convert();
    for (int i = 0; i < 256; ++i) {
        const Out o = at(d8, i, 0);
        ASSERT_EQ(o.r, TestTables::value8(0, i));
        ASSERT_EQ(o.g, TestTables::value8(1, 255 - i));
        ASSERT_EQ(o.b, TestTables::value8(2, i ^ 0x33));
    }

    RasterType<PixelRGBA10> s10("s", 0, 1023, 0, 0, true);
    for (int i = 0; i < 1024; ++i)
        s10.pixel(i, 0)->word = PixelChannel::packWord(uint32_t(i), uint32_t(1023 - i), uint32_t(i ^ 0x155), 0);
    Dest d10("d", 0, 1023, 0, 0, true);
    dc.source_ = &s10;
    dc.destination_ = &d10;
    dc.convert();
    for (int i = 0; i < 1024; ++i) {
        const Out o = at(d10, i, 0);
        ASSERT_EQ(o.r, TestTables::value10(0, i));
        ASSERT_EQ(o.g, TestTables::value10(1, 1023 - i));
        ASSERT_EQ(o.b, TestTables::value10(2, i ^ 0x155));
    }

    RasterType<PixelRGB16> s16("s", 0, 255, 0, 255, true);
    for (int i = 0; i < 65536; ++i)
        *s16.pixel(i % 256, i / 256) = {uint16_t(i), uint16_t(65535 - i), uint16_t(i ^ 0x5555)};
    Dest d16("d", 0, 255, 0, 255, true);
    dc.source_ = &s16;
    dc.destination_ = &d16;
    dc.convert();
    for (int i = 0; i < 65536; ++i) {
        const Out o = at(d16, i % 256, i / 256);
        ASSERT_EQ(o.r, TestTables::value16(0, i));
        ASSERT_EQ(o.g, TestTables::value16(1, 65535 - i));
        ASSERT_EQ(o.b, TestTables::value16(2, i ^ 0x5555));
    }

    // Floats index the 16-bit set at 65535.9 x value, clamped.
    const float values[] = {0.0f, -0.5f, 0.5f, 1.0f, 1.5f, 0.25f, 1e-5f, std::nanf("")};
    const int n = int(std::size(values));
    RasterType<PixelRGBF> sf("s", 0, n - 1, 0, 0, true);
    for (int i = 0; i < n; ++i)
        *sf.pixel(i, 0) = {values[i], values[i], values[i]};
    Dest df("d", 0, n - 1, 0, 0, true);
    dc.source_ = &sf;
    dc.destination_ = &df;
    dc.convert();
    for (int i = 0; i < n; ++i) {
        const float x = 65535.9f * values[i];
        const int index = std::isnan(x) || x <= 0.0f ? 0 : (x >= 65535.0f ? 65535 : int(x));
        EXPECT_EQ(at(df, i, 0).b, TestTables::value16(2, index)) << values[i];
    }

    // A table without the set for the source's depth is no table.
    DisplayConverter::Tables partial = tt.oneD();
    partial.table16[1] = nullptr;
    dc.tables_ = partial;
    dc.source_ = &s16;
    dc.destination_ = &d16;
    dc.convert();
    EXPECT_EQ(at(d16, 0x34, 0x12).r, 0x12);
}

// Trilinear interpolation written independently, in double precision.
uint8_t referenceCube(const std::vector<uint8_t>& cube, const double coordinate[3], int channel)
{
    int lo[3], hi[3];
    double f[3];
    for (int k = 0; k < 3; ++k) {
        const int i = int(coordinate[k]); // toward zero, as the converter does
        f[k] = coordinate[k] - i;
        lo[k] = std::clamp(i, 0, 15);
        hi[k] = std::clamp(i + 1, 0, 15);
    }
    double sum = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const int r = corner & 1 ? hi[0] : lo[0];
        const int g = corner & 2 ? hi[1] : lo[1];
        const int b = corner & 4 ? hi[2] : lo[2];
        const double w = (corner & 1 ? f[0] : 1 - f[0]) * (corner & 2 ? f[1] : 1 - f[1]) * (corner & 4 ? f[2] : 1 - f[2]);
        sum += cube[4 * ((b * 16 + g) * 16 + r) + channel] / 255.0 * w;
    }
    return uint8_t(std::clamp(std::floor(sum * 255.9), 0.0, 255.0));
}

TEST(DisplayConverterTest, ThreeDimensionalTable)
{
    TestTables tt;
    DisplayConverter dc;
    dc.setChannelMasks(255, 255, 255, 0);
    dc.tables_ = tt.threeD();

    // Identity cube: every 8-bit code comes back as itself.
    RasterType<PixelRGBA8> s8("s", 0, 255, 0, 0, true);
    for (int i = 0; i < 256; ++i)
        *s8.pixel(i, 0) = {uint8_t(i), uint8_t(255 - i), uint8_t(i), 0};
    Dest d8("d", 0, 255, 0, 0, true);
    dc.source_ = &s8;
    dc.destination_ = &d8;
    dc.convert();
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(at(d8, i, 0).r, i);
        ASSERT_EQ(at(d8, i, 0).g, 255 - i);
    }

    // A scrambled cube against the independent interpolation, 16-bit source.
    std::mt19937 random(7);
    for (size_t i = 0; i < tt.cube.size(); ++i)
        tt.cube[i] = uint8_t(random());
    RasterType<PixelRGB16> s16("s", 0, 999, 0, 0, true);
    for (int i = 0; i < 1000; ++i)
        *s16.pixel(i, 0) = {uint16_t(random()), uint16_t(random()), uint16_t(random())};
    Dest d16("d", 0, 999, 0, 0, true);
    dc.source_ = &s16;
    dc.destination_ = &d16;
    dc.convert();
    for (int i = 0; i < 1000; ++i) {
        const PixelRGB16& p = *s16.pixel(i, 0);
        const double c[3] = {p.r * 15.0 / 65535.0, p.g * 15.0 / 65535.0, p.b * 15.0 / 65535.0};
        const Out o = at(d16, i, 0);
        EXPECT_NEAR(o.r, referenceCube(tt.cube, c, 0), 1) << i;
        EXPECT_NEAR(o.g, referenceCube(tt.cube, c, 1), 1) << i;
        EXPECT_NEAR(o.b, referenceCube(tt.cube, c, 2), 1) << i;
    }

    // Floats slightly below 0 extrapolate from the first two grid points;
    // far outside they read the edge entries; the byte stays clamped.
    for (int b = 0; b < 16; ++b)
        for (int g = 0; g < 16; ++g)
            for (int r = 0; r < 16; ++r) {
                uint8_t* e = &tt.cube[4 * ((b * 16 + g) * 16 + r)];
                e[0] = uint8_t(100 + 10 * r);
                e[1] = uint8_t(250 - 10 * g);
                e[2] = 7;
            }
    const float values[] = {-0.03f, 0.0f, -1.0f, 2.0f, std::nanf("")};
    RasterType<PixelRGBF> sf("s", 0, 4, 0, 0, true);
    for (int i = 0; i < 5; ++i)
        *sf.pixel(i, 0) = {values[i], values[i], 0.0f};
    Dest df("d", 0, 4, 0, 0, true);
    dc.source_ = &sf;
    dc.destination_ = &df;
    dc.convert();
    // -0.03 x 15 = -0.45: 100 x 1.45 - 110 x 0.45 = 95.5 -> 95.87 -> 95.
    EXPECT_EQ(at(df, 0, 0).r, 95);
    // Green: 250 x 1.45 - 240 x 0.45 = 254.5 -> 255.4 -> clamped 255.
    EXPECT_EQ(at(df, 0, 0).g, 255);
    EXPECT_EQ(at(df, 1, 0).r, 100);
    EXPECT_EQ(at(df, 2, 0).r, 100);
    EXPECT_EQ(at(df, 3, 0).r, 250);
    EXPECT_EQ(at(df, 3, 0).g, 100);
    EXPECT_EQ(at(df, 4, 0).r, 100);
}

// One four-channel pixel through the overlay with the given alpha.
template <class P>
Out overlaid(const P& pixel, uint8_t alphaMask, const DisplayConverter::Tables& tables = {},
             uint8_t redMask = 255)
{
    RasterType<P> source("s", 0, 0, 0, 0, true);
    *source.pixel(0, 0) = pixel;
    Dest destination("d", 0, 0, 0, 0, true);
    DisplayConverter dc;
    dc.source_ = &source;
    dc.destination_ = &destination;
    dc.tables_ = tables;
    dc.overlayColour_[0] = 1.0f;
    dc.overlayColour_[1] = 0.5f;
    dc.overlayColour_[2] = 0.0f;
    dc.setChannelMasks(redMask, 255, 255, alphaMask);
    dc.convert();
    return at(destination, 0, 0);
}

TEST(DisplayConverterTest, AlphaOverlay)
{
    // Overlay bytes: 1.0 -> 255, 0.5 -> 127, 0.0 -> 0.
    const int bg[3] = {255, 127, 0};
    auto blend = [&bg](int v, int k, int a) { return uint8_t(v + (((bg[k] - v) * a) >> 8)); };

    // 10-bit: alpha 3 shows the overlay colour exactly, alpha 1 moves 85/256
    // of the way, alpha 0 shows the picture.
    const uint32_t word = PixelChannel::packWord(400, 800, 1000, 0);
    const int v10[3] = {400 >> 2, 800 >> 2, 1000 >> 2};
    Out o = overlaid(PixelRGBA10{word | 3u}, 255);
    EXPECT_EQ(o.r, 255);
    EXPECT_EQ(o.g, 127);
    EXPECT_EQ(o.b, 0);
    o = overlaid(PixelRGBA10{word | 1u}, 255);
    EXPECT_EQ(o.r, blend(v10[0], 0, 85));
    EXPECT_EQ(o.g, blend(v10[1], 1, 85));
    EXPECT_EQ(o.b, blend(v10[2], 2, 85));
    o = overlaid(PixelRGBA10{word}, 255);
    EXPECT_EQ(o.r, v10[0]);
    EXPECT_EQ(o.x, 0);

    // 16-bit: alpha 65280 and above is full, 255 and below is none.
    const PixelRGBA16 p16{0x1000, 0x8000, 0xff00, 0};
    for (uint16_t a : {uint16_t(65280), uint16_t(65535)}) {
        PixelRGBA16 p = p16;
        p.a = a;
        o = overlaid(p, 255);
        EXPECT_EQ(o.r, 255);
        EXPECT_EQ(o.g, 127);
        EXPECT_EQ(o.b, 0);
    }
    for (uint16_t a : {uint16_t(0), uint16_t(255)}) {
        PixelRGBA16 p = p16;
        p.a = a;
        o = overlaid(p, 255);
        EXPECT_EQ(o.r, 0x10);
        EXPECT_EQ(o.g, 0x80);
        EXPECT_EQ(o.b, 0xff);
    }

    // 8-bit: half alpha blends the masked value; the full overlay is not masked.
    o = overlaid(PixelRGBA8{40, 200, 100, 128}, 255, {}, 0x0f);
    EXPECT_EQ(o.r, blend(40 & 0x0f, 0, 128));
    EXPECT_EQ(o.g, blend(200, 1, 128));
    EXPECT_EQ(o.b, blend(100, 2, 128));
    o = overlaid(PixelRGBA8{40, 200, 100, 255}, 255, {}, 0x0f);
    EXPECT_EQ(o.r, 255);
    o = overlaid(PixelRGBA8{40, 200, 100, 0}, 255, {}, 0x0f);
    EXPECT_EQ(o.r, 40 & 0x0f);

    // Float: the weight is alpha mask x alpha / 255; below 0.01 none, above
    // 0.99 full, between a float blend.
    o = overlaid(PixelRGBAF{0.2f, 0.4f, 0.6f, 0.005f}, 255);
    EXPECT_EQ(o.r, expectedDirectFloat(0.2f));
    o = overlaid(PixelRGBAF{0.2f, 0.4f, 0.6f, 0.995f}, 255);
    EXPECT_EQ(o.r, 255);
    EXPECT_EQ(o.g, 127);
    const float af = float(double(128.0f * 1.0f) / 255.0);
    o = overlaid(PixelRGBAF{0.2f, 0.4f, 0.6f, 1.0f}, 128);
    const int v = expectedDirectFloat(0.4f);
    EXPECT_EQ(o.g, int(float(127 - v) * af + float(v)));

    // Through a table the full overlay is the table's entry for the colour.
    const TestTables tt;
    o = overlaid(PixelRGBA8{1, 2, 3, 255}, 255, tt.oneD());
    EXPECT_EQ(o.r, TestTables::value8(0, 255));
    EXPECT_EQ(o.g, TestTables::value8(1, 127));
    o = overlaid(PixelRGBA10{word | 3u}, 255, tt.oneD());
    EXPECT_EQ(o.g, TestTables::value10(1, 127 * 4 + (127 >> 6)));
    o = overlaid(PixelRGBA16{1, 2, 3, 65535}, 255, tt.oneD());
    EXPECT_EQ(o.g, TestTables::value16(1, 127 * 257));
    o = overlaid(PixelRGBAF{0, 0, 0, 1.0f}, 255, tt.oneD());
    EXPECT_EQ(o.g, TestTables::value16(1, int(65535.9f * 0.5f)));
    // Identity cube at (1, 0.5, 0): 255 and 0.5 interpolated (127.95 -> 127).
    o = overlaid(PixelRGBA8{1, 2, 3, 255}, 255, tt.threeD());
    EXPECT_EQ(o.r, 255);
    EXPECT_EQ(o.g, 127);
    EXPECT_EQ(o.b, 0);
}

TEST(DisplayConverterTest, PanAndZoomWithFillStrips)
{
    // A source whose window lies left of and below column and row 0.
    RasterType<PixelRGBA8> source("s", -4, 5, -2, 2, true);
    for (int y = -2; y <= 2; ++y)
        for (int x = -4; x <= 5; ++x)
            *source.pixel(x, y) = {uint8_t(x + 100), uint8_t(y + 100), 9, 0};

    Dest destination("d", 0, 29, 0, 9, true);
    mark(destination, 0x5a);
    DisplayConverter dc;
    dc.source_ = &source;
    dc.destination_ = &destination;
    dc.setChannelMasks(255, 255, 255, 0);
    dc.fillColour_[0] = 0.2f;
    dc.fillColour_[1] = 0.4f;
    dc.fillColour_[2] = 0.6f;
    // Two destination columns per source column; source column -7 at
    // destination column 0; rows 1:1 from source row -2.
    dc.xScale_ = 2.0f;
    dc.xStep_ = 0.5f;
    dc.xOffset_ = -7.0f;
    dc.yOffset_ = -2.0f;
    dc.convert();

    // Columns: ceil((-4 + 7) * 2) = 6 to floor((5 + 7) * 2) = 24; rows 0..4.
    EXPECT_EQ(dc.window_, IntRectangle(6, 24, 0, 4));
    for (int y = 0; y <= 9; ++y) {
        for (int x = 0; x <= 29; ++x) {
            const Out o = at(destination, x, y);
            if (x < 6 || x > 24 || y > 4) {
                ASSERT_EQ(o.r, 51) << x << "," << y;
                ASSERT_EQ(o.g, 102);
                ASSERT_EQ(o.b, 153);
            } else {
                const int sx = int(std::floor(x * 0.5 - 7.0));
                ASSERT_EQ(o.r, sx + 100) << x << "," << y;
                ASSERT_EQ(o.g, y - 2 + 100) << x << "," << y;
                ASSERT_EQ(o.x, 0);
            }
        }
    }

    // Step 1 and offset 0 read the columns in order.
    Dest same("d", -4, 5, -2, 2, true);
    DisplayConverter direct;
    direct.source_ = &source;
    direct.destination_ = &same;
    direct.setChannelMasks(255, 255, 255, 0);
    direct.convert();
    EXPECT_EQ(direct.window_, IntRectangle(-4, 5, -2, 2));
    for (int y = -2; y <= 2; ++y)
        for (int x = -4; x <= 5; ++x)
            ASSERT_EQ(at(same, x, y).r, x + 100);
}

TEST(DisplayConverterTest, OddWindowsAndInconsistentStepsStayInsideTheSource)
{
    // A step that does not match the scale would run off the source: the
    // columns and rows are held at its edges.
    RasterType<PixelRGB16> source("s", 3, 9, 5, 7, true);
    for (int y = 5; y <= 7; ++y)
        for (int x = 3; x <= 9; ++x)
            *source.pixel(x, y) = {uint16_t(x << 8), uint16_t(y << 8), 0};
    Dest destination("d", 3, 9, 5, 7, true);
    DisplayConverter dc;
    dc.source_ = &source;
    dc.destination_ = &destination;
    dc.setChannelMasks(255, 255, 255, 0);
    dc.xStep_ = 3.0f;
    dc.yStep_ = 2.5f;
    dc.convert();
    for (int y = 5; y <= 7; ++y)
        for (int x = 3; x <= 9; ++x) {
            const Out o = at(destination, x, y);
            EXPECT_EQ(o.r, std::min(3 * x, 9));
            EXPECT_EQ(o.g, std::clamp(int(y * 2.5f), 5, 7));
        }
}

TEST(DisplayConverterTest, NothingToConvert)
{
    RasterType<PixelRGBA8> source("s", 0, 9, 0, 9, true);
    std::memset(source.data(), 0x40, source.dataSize(false));
    Dest destination("d", 0, 9, 0, 9, true);

    // No overlap: the whole destination gets the fill colour.
    mark(destination, 0x5a);
    DisplayConverter dc;
    dc.source_ = &source;
    dc.destination_ = &destination;
    dc.fillColour_[1] = 1.0f;
    dc.xOffset_ = 100.0f;
    dc.convert();
    EXPECT_FALSE(dc.window_.isDefined());
    for (int y = 0; y <= 9; ++y)
        for (int x = 0; x <= 9; ++x) {
            const Out o = at(destination, x, y);
            ASSERT_EQ(o.r, 0);
            ASSERT_EQ(o.g, 255);
            ASSERT_EQ(o.b, 0);
        }

    // Missing rasters, rasters without pixels and a destination that is not
    // a four-byte 8-bit raster leave everything alone.
    mark(destination, 0x5a);
    dc.xOffset_ = 0.0f;
    dc.source_ = nullptr;
    dc.convert();
    dc.source_ = &source;
    dc.destination_ = nullptr;
    dc.convert();
    RasterType<PixelRGBA8> noPixels("s", 0, 9, 0, 9, false);
    dc.source_ = &noPixels;
    dc.destination_ = &destination;
    dc.convert();
    EXPECT_EQ(at(destination, 3, 3).r, 0x5a);

    RasterType<PixelA8> narrow("d", 0, 9, 0, 9, true);
    std::memset(narrow.data(), 0x5a, narrow.dataSize(false));
    dc.source_ = &source;
    dc.destination_ = &narrow;
    dc.convert();
    for (int x = 0; x <= 9; ++x)
        EXPECT_EQ(narrow.pixel(x, 9)->a, 0x5a);

    Dest empty("d", 0, 9, 0, 9, false);
    dc.destination_ = &empty;
    dc.convert();
    EXPECT_FALSE(empty.hasMemory());
}

TEST(DisplayConverterTest, SameResultOnOneAndSixteenThreads)
{
    std::mt19937 random(11);
    RasterType<PixelRGBAF> source("s", -50, 700, -30, 420, true);
    const int64_t count = source.width64() * source.height64();
    PixelRGBAF* p = source.pixel(-50, -30);
    std::uniform_real_distribution<float> value(-0.2f, 1.2f);
    for (int64_t i = 0; i < count; ++i)
        p[i] = {value(random), value(random), value(random), value(random)};

    const TestTables tt;
    const DisplayConverter::Tables tableKinds[] = {DisplayConverter::Tables(), tt.oneD(), tt.threeD()};
    for (const DisplayConverter::Tables& tables : tableKinds) {
        Dest one("d", 0, 899, 0, 499, true);
        Dest sixteen("d", 0, 899, 0, 499, true);
        mark(one, 1);
        mark(sixteen, 2);
        for (Dest* d : {&one, &sixteen}) {
            DisplayConverter dc;
            dc.threader_.setNumThreads(d == &one ? 1 : 16);
            dc.source_ = &source;
            dc.destination_ = d;
            dc.tables_ = tables;
            dc.setChannelMasks(255, 255, 255, 200);
            dc.xScale_ = 1.25f;
            dc.xStep_ = 0.8f;
            dc.yScale_ = 1.1f;
            dc.yStep_ = 1.0f / 1.1f;
            dc.xOffset_ = -80.0f;
            dc.yOffset_ = -40.5f;
            dc.convert();
        }
        ASSERT_EQ(std::memcmp(one.data(), sixteen.data(), one.dataSize(false)), 0) << tables.kind;
    }
}

} // namespace

namespace {

// An inverting 3D table that records whether the converter locked it.
class InvertLUT : public ColourLUT3D
{
public:
    InvertLUT* clone() const override { return new InvertLUT(*this); }
    bool operator==(const ColourLUT& other) const override { return this == &other; }
    std::string type() const override { return "Invert"; }
    std::string getDescription() const override { return "Invert"; }
    void reset() override {}
    void lookup(float& r, float& g, float& b) const override
    {
        r = 1.0f - r;
        g = 1.0f - g;
        b = 1.0f - b;
    }
    bool hasEffect() const override { return effect; }
    void lockTables() override
    {
        ++locks;
        ColourLUT3D::lockTables();
    }
    void unlockTables() override
    {
        if (isLocked())
            ++unlocks;
        ColourLUT3D::unlockTables();
    }
    bool effect = true;
    int locks = 0;
    int unlocks = 0;
};

// A 1D table that halves every channel, one table per depth shared by all three.
class HalfLUT : public ColourLUT1D
{
public:
    HalfLUT* clone() const override { return new HalfLUT(*this); }
    bool operator==(const ColourLUT& other) const override { return this == &other; }
    std::string type() const override { return "Half"; }
    std::string getDescription() const override { return "Half"; }
    void reset() override {}
    void lookup(float& r, float& g, float& b) const override
    {
        r *= 0.5f;
        g *= 0.5f;
        b *= 0.5f;
    }
    void build8BitTables() override { build(DEPTH_8_); }
    void build10BitTables() override { build(DEPTH_10_); }
    void build16BitTables() override { build(DEPTH_16_); }

private:
    void build(int depth)
    {
        if (isBuilt(depth))
            return;
        uint8_t* t = tableForBuild(depth, 0);
        for (int i = 0; i < ENTRIES[depth]; ++i)
            t[i] = uint8_t(std::lround(127.5 * i / (ENTRIES[depth] - 1)));
        shareTable(depth, 1, 0);
        shareTable(depth, 2, 0);
        setBuilt(depth, true);
    }
};

} // namespace

// The viewer hands a ColourLUT object: the converter locks it for the frame,
// reads its tables and unlocks it; one that is off or changes nothing is no
// table at all and is not touched.
TEST(DisplayConverterTest, ColourLUTObjectsDriveTheTablePaths)
{
    RasterType<PixelRGB16> source("s", 0, 3, 0, 0, true);
    for (int i = 0; i < 4; ++i)
        *source.pixel(i, 0) = {uint16_t(i * 21845), 0, 65535};
    Dest destination("d", 0, 3, 0, 0, true);
    DisplayConverter dc;
    dc.setChannelMasks(255, 255, 255, 0);
    dc.source_ = &source;
    dc.destination_ = &destination;

    InvertLUT invert;
    dc.colourLUT_ = &invert;
    dc.convert();
    EXPECT_EQ(invert.locks, 1);
    EXPECT_EQ(invert.unlocks, 1);
    EXPECT_FALSE(invert.isLocked());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(at(destination, i, 0).r, 255 - i * 85) << i;
        EXPECT_EQ(at(destination, i, 0).g, 255);
        EXPECT_EQ(at(destination, i, 0).b, 0);
    }

    for (int variant = 0; variant < 2; ++variant) {
        InvertLUT idle;
        if (variant == 0)
            idle.setEnabled(false);
        else
            idle.effect = false;
        dc.colourLUT_ = &idle;
        dc.convert();
        EXPECT_EQ(idle.locks, 0);
        EXPECT_EQ(at(destination, 3, 0).r, 255) << "direct path";
        EXPECT_EQ(at(destination, 3, 0).b, 255);
    }

    HalfLUT half;
    dc.colourLUT_ = &half;
    dc.convert();
    for (int depth = 0; depth < 3; ++depth)
        EXPECT_TRUE(half.isBuilt(depth)) << "locking built every set before the rows ran";
    EXPECT_FALSE(half.isLocked());
    EXPECT_EQ(at(destination, 3, 0).r, 128);
    EXPECT_EQ(at(destination, 0, 0).r, 0);
    EXPECT_EQ(at(destination, 3, 0).b, 128);
}
