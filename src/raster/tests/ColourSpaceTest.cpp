#include "raster/ColourSpace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Triple {
    float a, b, c;
};

using Conversion = std::function<bool(float, float, float, float&, float&, float&)>;

Triple convert(const Conversion& f, Triple in)
{
    Triple out{-7.0f, -7.0f, -7.0f};
    EXPECT_TRUE(f(in.a, in.b, in.c, out.a, out.b, out.c));
    return out;
}

void expectNear(Triple actual, Triple expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.a, expected.a, tolerance) << what;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
    EXPECT_NEAR(actual.c, expected.c, tolerance) << what;
}

// A coarse grid over the RGB cube, corners included.
std::vector<Triple> rgbGrid()
{
    std::vector<Triple> grid;
    for (int r = 0; r <= 8; ++r)
        for (int g = 0; g <= 8; ++g)
            for (int b = 0; b <= 8; ++b)
                grid.push_back({r / 8.0f, g / 8.0f, b / 8.0f});
    return grid;
}

TEST(ColourSpaceTest, StudioRangeYCbCrBlackWhiteAndOffsets)
{
    Triple black = convert(rgbToYCbCr, {0, 0, 0});
    EXPECT_EQ(black.a, 0.062745098f);
    EXPECT_EQ(black.b, 0.50196078f);
    EXPECT_EQ(black.c, 0.50196078f);
    EXPECT_NEAR(black.a, 16.0 / 255.0, 1e-7);
    EXPECT_NEAR(black.b, 128.0 / 255.0, 1e-7);

    Triple white = convert(rgbToYCbCr, {1, 1, 1});
    EXPECT_NEAR(white.a, 0.257 + 0.504 + 0.098 + 16.0 / 255.0, 1e-6);
    EXPECT_NEAR(white.a, 0.9217, 1e-4);
    // Neutral colours carry no chroma.
    EXPECT_NEAR(white.b, 128.0 / 255.0, 1e-6);
    EXPECT_NEAR(white.c, 128.0 / 255.0, 1e-6);

    // The stored offsets themselves give exact black.
    Triple back = convert(ycbcrToRGB, {0.062745098f, 0.50196078f, 0.50196078f});
    EXPECT_EQ(back.a, 0.0f);
    EXPECT_EQ(back.b, 0.0f);
    EXPECT_EQ(back.c, 0.0f);

    // Studio white is a little below 1 (1.164 stands for 255/219).
    Triple studioWhite = convert(ycbcrToRGB, {235.0f / 255.0f, 0.50196078f, 0.50196078f});
    expectNear(studioWhite, {0.99967f, 0.99967f, 0.99967f}, 2e-5f, "Y 235/255");
    EXPECT_LT(studioWhite.a, 1.0f);
}

TEST(ColourSpaceTest, YCbCrToRGBClampsEveryChannel)
{
    struct Case {
        Triple in;
        Triple out;
        float tolerance;
    } cases[] = {
        // Y 1 with Cr 1: R and B are far above 1 and clamp to 1, G stays inside.
        {{1.0f, 0.50196078f, 1.0f}, {1.0f, (1.0f - 0.062745098f) * 1.164f - 0.813f * (1.0f - 0.50196078f), 1.0f}, 1e-6f},
        // Black with full Cb and Cr: G goes negative and clamps to 0, B just
        // above 1 clamps to 1.
        {{0.062745098f, 1.0f, 1.0f}, {1.596f * (1.0f - 0.50196078f), 0.0f, 1.0f}, 1e-6f},
        // Everything below black clamps to 0.
        {{0.0f, 0.50196078f, 0.50196078f}, {0.0f, 0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        Triple out = convert(ycbcrToRGB, c.in);
        expectNear(out, c.out, c.tolerance, "clamp case");
        for (float v : {out.a, out.b, out.c}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
    }
}

TEST(ColourSpaceTest, LinearModelsRoundTripOverTheCube)
{
    // The published coefficients are rounded to three digits, so the inverse
    // pairs agree only to about a percent.
    struct Pair {
        const char* name;
        Conversion forward, backward;
        float tolerance;
    } pairs[] = {
        {"YCbCr", rgbToYCbCr, ycbcrToRGB, 5e-3f},
        {"YUV", rgbToYUV, yuvToRGB, 5e-3f},
        {"YIQ", rgbToYIQ, yiqToRGB, 5e-3f},
    };
    for (const Pair& p : pairs)
        for (Triple rgb : rgbGrid())
            expectNear(convert(p.backward, convert(p.forward, rgb)), rgb, p.tolerance, p.name);
}

TEST(ColourSpaceTest, LinearModelsMatchTheirWeights)
{
    // Pure primaries read off one column of each matrix.
    Triple yuvRed = convert(rgbToYUV, {1, 0, 0});
    expectNear(yuvRed, {0.299f, -0.147f, 0.615f}, 1e-6f, "YUV red");
    Triple yuvBlue = convert(rgbToYUV, {0, 0, 1});
    expectNear(yuvBlue, {0.114f, 0.436f, -0.1f}, 1e-6f, "YUV blue");
    Triple yiqGreen = convert(rgbToYIQ, {0, 1, 0});
    expectNear(yiqGreen, {0.587f, -0.274f, -0.523f}, 1e-6f, "YIQ green");
    // And the inverses: unit chroma axes.
    expectNear(convert(yuvToRGB, {0, 1, 0}), {0.0f, -0.394f, 2.032f}, 1e-6f, "YUV U axis");
    expectNear(convert(yiqToRGB, {0, 0, 1}), {0.621f, -0.647f, 1.702f}, 1e-6f, "YIQ Q axis");
    // Out-of-range values pass through unclamped.
    Triple wide = convert(yuvToRGB, {2.0f, 0.0f, 1.0f});
    EXPECT_NEAR(wide.a, 3.14f, 1e-6f);
}

TEST(ColourSpaceTest, LumaChromaticity)
{
    struct Case {
        Triple in;
        Triple out;
    } cases[] = {
        {{0, 0, 0}, {0.0f, 0.0f, 0.0f}},
        {{1, 0, 0}, {0.114f, 1.0f, 0.0f}},  // red weight 0.114, not 0.299
        {{0, 1, 0}, {0.588f, 0.0f, 1.0f}},
        {{0, 0, 1}, {0.298f, 0.0f, 0.0f}},  // blue weight 0.298
        {{1, 1, 2}, {0.588f + 0.114f + 0.596f, 0.25f, 0.25f}},
        // A sum of 0 or below leaves the chromaticity at 0, luma still written.
        {{-1, 1, 0}, {0.588f - 0.114f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
        expectNear(convert(rgbToLumaChromaticity, c.in), c.out, 1e-6f, "luma/chromaticity");
}

TEST(ColourSpaceTest, RGBToHSVKnownColours)
{
    struct Case {
        Triple rgb;
        Triple hsv;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 1}},
        {{0, 1, 0}, {120, 1, 1}},
        {{0, 0, 1}, {240, 1, 1}},
        {{1, 1, 0}, {60, 1, 1}},
        {{1, 0, 1}, {300, 1, 1}},
        {{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
        {{0, 0, 0}, {0, 0, 0}},
        {{0.5f, 0.25f, 0.25f}, {0, 0.5f, 0.5f}},
    };
    for (const Case& c : cases)
        expectNear(convert(rgbToHSV, c.rgb), c.hsv, 1e-4f, "rgbToHSV");
}

TEST(ColourSpaceTest, HueStaysBelow360)
{
    // Red with a trace of blue has a hue just below 0: it wraps to the top of
    // the range instead of coming out negative.
    for (const Conversion& f : {Conversion(rgbToHSV), Conversion(rgbToHSL)}) {
        Triple out = convert(f, {1.0f, 0.0f, 0.001f});
        EXPECT_GT(out.a, 359.0f);
        EXPECT_LT(out.a, 360.0f);
    }
}

TEST(ColourSpaceTest, HSVToRGBWrapsHueAndHandlesGrey)
{
    const float s = 0.75f, v = 0.8f;
    Triple at300 = convert(hsvToRGB, {300, s, v});
    expectNear(convert(hsvToRGB, {-60, s, v}), at300, 1e-6f, "H -60");
    expectNear(convert(hsvToRGB, {660, s, v}), at300, 1e-5f, "H 660");
    Triple at0 = convert(hsvToRGB, {0, s, v});
    expectNear(convert(hsvToRGB, {360, s, v}), at0, 1e-6f, "H 360");
    expectNear(at0, {v, (1 - s) * v, (1 - s) * v}, 1e-6f, "H 0");

    // Saturation below the threshold: value in every channel whatever the hue.
    expectNear(convert(hsvToRGB, {123, 5e-7f, 0.3f}), {0.3f, 0.3f, 0.3f}, 0.0f, "grey");

    // Sector boundaries.
    expectNear(convert(hsvToRGB, {120, 1, 1}), {0, 1, 0}, 1e-6f, "H 120");
    expectNear(convert(hsvToRGB, {240, 1, 1}), {0, 0, 1}, 1e-6f, "H 240");
    expectNear(convert(hsvToRGB, {90, 1, 1}), {0.5f, 1, 0}, 1e-6f, "H 90");
}

TEST(ColourSpaceTest, HueJustBelowZeroIsTreatedAsSectorZero)
{
    // -1e-10 wraps to a double just below 360 that becomes 360 in single
    // precision, one sector past the last; it must read as red, not magenta.
    const float s = 0.5f, v = 1.0f;
    Triple out = convert(hsvToRGB, {-1e-10f, s, v});
    expectNear(out, {v, (1 - s) * v, (1 - s) * v}, 1e-6f, "H -1e-10");
}

TEST(ColourSpaceTest, NonFiniteHueDoesNotCrash)
{
    Triple out = convert(hsvToRGB, {NAN, 0.5f, 1.0f});
    EXPECT_TRUE(std::isnan(out.a) || std::isnan(out.b) || std::isnan(out.c));
    out = convert(hslToRGB, {INFINITY, 0.5f, 1.0f});
    (void)out;
}

TEST(ColourSpaceTest, HSLKnownColours)
{
    struct Case {
        Triple rgb;
        Triple hls;  // H, L, S
    } cases[] = {
        {{1, 1, 1}, {0, 1, 0}},
        {{0.5f, 0, 0}, {0, 0.25f, 1}},
        {{1, 0, 0}, {0, 0.5f, 1}},
        {{0, 0, 0.5f}, {240, 0.25f, 1}},
        {{0, 1, 0}, {120, 0.5f, 1}},
        {{0.75f, 0.25f, 0.75f}, {300, 0.5f, 0.5f}},
        {{0.25f, 0.25f, 0.25f}, {0, 0.25f, 0}},
    };
    for (const Case& c : cases) {
        expectNear(convert(rgbToHSL, c.rgb), c.hls, 1e-5f, "rgbToHSL");
        expectNear(convert(hslToRGB, c.hls), c.rgb, 1e-5f, "hslToRGB");
    }
    // Light colours use the other saturation formula: L 0.75, S 0.5.
    expectNear(convert(rgbToHSL, {1.0f, 0.5f, 0.5f}), {0, 0.75f, 1.0f}, 1e-5f, "light");
    expectNear(convert(hslToRGB, {-120, 0.5f, 1}), {0, 0, 1}, 1e-6f, "negative hue");
}

TEST(ColourSpaceTest, HueModelsRoundTripOverTheCube)
{
    for (Triple rgb : rgbGrid()) {
        expectNear(convert(hsvToRGB, convert(rgbToHSV, rgb)), rgb, 1e-5f, "HSV");
        expectNear(convert(hslToRGB, convert(rgbToHSL, rgb)), rgb, 1e-5f, "HSL");
        Triple hsv = convert(rgbToHSV, rgb);
        Triple hsl = convert(rgbToHSL, rgb);
        for (float h : {hsv.a, hsl.a}) {
            EXPECT_GE(h, 0.0f);
            EXPECT_LT(h, 360.0f);
        }
        for (float x : {hsv.b, hsv.c, hsl.b, hsl.c}) {
            EXPECT_GE(x, 0.0f);
            EXPECT_LE(x, 1.0f + 1e-6f);
        }
    }
}

}  // namespace
