#include "raster/CineonLogConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

// The Cineon curves written out independently of the converter: a code c
// gives L = 10^((c - 685) * 0.002 / 0.6 / 1.7) * k - (k - 255) with k chosen
// so that code 95 gives 0; the soft clip continues from code 645 as a 0.4
// power reaching 255 at code 845.
double kRef()
{
    return 255.0 / (1.0 - std::pow(10.0, (95.0 - 685.0) * 0.002 / 0.6 / 1.7));
}

double plainCurve(double code)
{
    const double k = kRef();
    return std::pow(10.0, (code - 685.0) * 0.002 / 0.6 / 1.7) * k - (k - 255.0);
}

double clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

double refLogToLin(double v, bool softClip)
{
    const double code = 1023.0 * v;
    double lin = plainCurve(code);
    if (softClip && code > 645.0) {
        const double knee = plainCurve(645.0);
        lin = std::pow(code - 645.0, 0.4) * (255.0 - knee) / std::pow(200.0, 0.4) + knee;
    }
    return clamp01(lin / 255.0);
}

double refLinToLog(double v)
{
    const double k = kRef();
    const double code = 685.0 + 300.0 * 1.7 * std::log10((255.0 * v + k - 255.0) / k);
    return clamp01(code / 1023.0);
}

double logToLinD(double v, bool softClip)
{
    CineonLogConverter().logToLin(v, softClip, false);
    return v;
}

double linToLogD(double v)
{
    CineonLogConverter().linToLog(v, false);
    return v;
}

// A table entry equals floor(reference x range + 0.5), unless the reference
// lies so close to a rounding boundary that the two ways of computing the
// same curve may round differently.
void expectQuantised(int32_t entry, double reference, int32_t range, int index)
{
    const double x = reference * range;
    const double frac = x - std::floor(x);
    if (std::fabs(frac - 0.5) < 1e-7)
        EXPECT_NEAR(entry, x, 1.0) << "index " << index;
    else
        EXPECT_EQ(entry, int32_t(std::floor(x + 0.5))) << "index " << index;
}

TEST(CineonLogConverterTest, DerivedSettings)
{
    const CineonLogConverter c;
    EXPECT_NEAR(c.gain_, 274.1006, 1e-4);
    EXPECT_NEAR(c.offset_, 19.1006, 1e-4);
    EXPECT_NEAR(c.kneeOffset_, 209.7113, 1e-4);
    EXPECT_NEAR(c.kneeGain_, 5.4397, 1e-4);
    EXPECT_EQ(c.breakPoint_, 645.0);
    EXPECT_DOUBLE_EQ(c.densityStep_, 0.0033333333333333335);
    EXPECT_DOUBLE_EQ(c.invDensityStep_, 300.0);
}

TEST(CineonLogConverterTest, WorkedValuesOfTheCurves)
{
    struct Case
    {
        double code;
        bool softClip;
        double expected;
        double tolerance;
    };
    const Case logToLin[] = {
        {95, false, 0.0, 1e-12},   {400, false, 0.22195, 1e-5}, {645, false, 0.82240, 1e-5},
        {685, false, 1.0, 1e-12},  {1023, false, 1.0, 0.0},     {0, false, 0.0, 0.0},
        {50, false, 0.0, 0.0},     {400, true, 0.22195, 1e-5},  {645, true, 0.82240, 1e-5},
        {685, true, 0.91569, 1e-5}, {845, true, 1.0, 1e-12},    {1023, true, 1.0, 0.0},
    };
    for (const Case& c : logToLin) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " soft clip " << c.softClip);
        EXPECT_NEAR(logToLinD(c.code / 1023.0, c.softClip), c.expected, c.tolerance);
        float f = float(c.code / 1023.0);
        CineonLogConverter().logToLin(f, c.softClip, false);
        EXPECT_NEAR(f, c.expected, 1e-4);
        float t = float(c.code / 1023.0);
        CineonLogConverter().logToLin(t, c.softClip, true);
        // The soft clip's 0.4 power is steep right above the break point,
        // where a table step of 1/65535 moves the result most.
        EXPECT_NEAR(t, c.expected, c.softClip && c.code == 645 ? 3e-3 : 2e-4);
    }

    const double linToLog[][2] = {{0.0, 95.0 / 1023.0}, {0.18, 0.35802}, {0.5, 0.53411}, {1.0, 685.0 / 1023.0}};
    for (const auto& c : linToLog) {
        SCOPED_TRACE(testing::Message() << "linear " << c[0]);
        EXPECT_NEAR(linToLogD(c[0]), c[1], 1e-5);
        float f = float(c[0]);
        CineonLogConverter().linToLog(f, false);
        EXPECT_NEAR(f, c[1], 1e-5);
        float t = float(c[0]);
        CineonLogConverter().linToLog(t, true);
        EXPECT_NEAR(t, c[1], 1e-5);
    }
    EXPECT_NEAR(linToLogD(0.18) * 1023.0, 366.25, 0.01);
}

TEST(CineonLogConverterTest, LinearBelowBlackGivesZeroNotNaN)
{
    // Below -offset / 255 (about -0.0749) the curve has no logarithm. The
    // table path clamps its input first, so it answers black (code 95).
    // Slightly below 0 the code still lies above 0; further down it reaches
    // 0 well before the curve ends, and stays there past the end.
    EXPECT_GT(linToLogD(-0.01), 0.0);
    EXPECT_LT(linToLogD(-0.01), linToLogD(0.0));
    for (double v : {-0.0748, -0.0750, -0.1, -1.0, -1e30}) {
        SCOPED_TRACE(v);
        const double d = linToLogD(v);
        EXPECT_FALSE(std::isnan(d));
        EXPECT_EQ(d, 0.0);
        float f = float(v);
        CineonLogConverter().linToLog(f, false);
        EXPECT_EQ(f, 0.0f);
        float t = float(v);
        CineonLogConverter().linToLog(t, true);
        EXPECT_FLOAT_EQ(t, float(95.0 / 1023.0));
    }
    // Not a number in, a defined value out, on every path.
    const float nan = std::nanf("");
    for (bool table : {false, true}) {
        float a = nan, b = nan;
        CineonLogConverter().linToLog(a, table);
        CineonLogConverter().logToLin(b, false, table);
        EXPECT_FALSE(std::isnan(a));
        EXPECT_EQ(b, 0.0f);
    }
}

TEST(CineonLogConverterTest, ComputedCurvesMatchTheIndependentFormula)
{
    for (int i = 0; i <= 4092; ++i) {
        const double v = i / 4092.0;
        EXPECT_NEAR(logToLinD(v, false), refLogToLin(v, false), 1e-12) << v;
        EXPECT_NEAR(logToLinD(v, true), refLogToLin(v, true), 1e-12) << v;
        EXPECT_NEAR(linToLogD(v), refLinToLog(v), 1e-12) << v;
    }
}

TEST(CineonLogConverterTest, RoundTripsBetweenBlackAndWhite)
{
    const CineonLogConverter c;
    for (int code = 95; code <= 685; ++code) {
        SCOPED_TRACE(code);
        double d = code / 1023.0;
        c.logToLin(d, false, false);
        c.linToLog(d, false);
        EXPECT_NEAR(d * 1023.0, code, 1e-9);

        float f = float(code / 1023.0);
        c.logToLin(f, false, false);
        c.linToLog(f, false);
        EXPECT_NEAR(f * 1023.0, code, 0.02);

        // Through the 65536-step float tables: within a code value where the
        // curve is steep (near black) and much closer elsewhere.
        float t = float(code / 1023.0);
        c.logToLin(t, false, true);
        c.linToLog(t, true);
        EXPECT_NEAR(t * 1023.0, code, code < 120 ? 1.0 : 0.1);
    }
    // Linear to log and back over the whole linear range.
    for (int i = 0; i <= 1000; ++i) {
        double d = i / 1000.0;
        c.linToLog(d, false);
        c.logToLin(d, false, false);
        EXPECT_NEAR(d, i / 1000.0, 1e-12);
    }
}

TEST(CineonLogConverterTest, EightBitTablesWorkedValues)
{
    const CineonLogConverter c;
    const uint8_t cases[][3] = {{0, 0, 24}, {128, 107, 136}, {255, 255, 171}};
    for (const auto& k : cases) {
        PixelRGBA8 p{k[0], k[0], k[0], 77};
        c.remapLogToLin8(&p, false);
        EXPECT_EQ(p.r, k[1]);
        EXPECT_EQ(p.g, k[1]);
        EXPECT_EQ(p.b, k[1]);
        EXPECT_EQ(p.a, 77);
        PixelRGBA8 q{k[0], k[0], k[0], 200};
        c.remapLinToLog8(&q);
        EXPECT_EQ(q.r, k[2]);
        EXPECT_EQ(q.a, 200);
    }
}

// Every entry of the 8-, 10- and 16-bit tables, read back through the remap
// operations, against the independent curves.
TEST(CineonLogConverterTest, IntegerTablesMatchTheIndependentFormulaEverywhere)
{
    const CineonLogConverter c;
    for (int i = 0; i < 256; ++i) {
        for (int mode = 0; mode < 3; ++mode) {
            PixelRGB8 p{uint8_t(i), uint8_t(i), uint8_t(i), 0};
            const double v = i * (1.0 / 255.0);
            double ref;
            if (mode == 2) {
                c.remapLinToLog8(&p);
                ref = refLinToLog(v);
            } else {
                c.remapLogToLin8(&p, mode == 1);
                ref = refLogToLin(v, mode == 1);
            }
            expectQuantised(p.r, ref, 255, i);
            EXPECT_EQ(p.r, p.g);
            EXPECT_EQ(p.r, p.b);
        }
    }
    for (int i = 0; i < 1024; ++i) {
        for (int mode = 0; mode < 3; ++mode) {
            PixelRGB10 p{PixelChannel::packWord(uint32_t(i), uint32_t(i), uint32_t(i), 0)};
            const double v = i * (1.0 / 1023.0);
            double ref;
            if (mode == 2) {
                c.remapLinToLog10(&p);
                ref = refLinToLog(v);
            } else {
                c.remapLogToLin10(&p, mode == 1);
                ref = refLogToLin(v, mode == 1);
            }
            expectQuantised(int32_t(p.red()), ref, 1023, i);
            EXPECT_EQ(p.red(), p.green());
            EXPECT_EQ(p.red(), p.blue());
        }
    }
    for (int i = 0; i < 65536; ++i) {
        PixelRGB16 plain{uint16_t(i), uint16_t(i), uint16_t(i)};
        PixelRGB16 soft = plain;
        PixelRGB16 log = plain;
        c.remapLogToLin16(&plain, false);
        c.remapLogToLin16(&soft, true);
        c.remapLinToLog16(&log);
        const double v32 = double(float(i) / 65535.0f);
        expectQuantised(plain.r, refLogToLin(v32, false), 65535, i);
        expectQuantised(soft.r, refLogToLin(i * (1.0 / 65535.0), true), 65535, i);
        expectQuantised(log.r, refLinToLog(v32), 65535, i);
        if (HasFailure())
            break;
    }
}

TEST(CineonLogConverterTest, RemapsTouchOnlyTheColourChannels)
{
    const CineonLogConverter c;
    // Every 2-bit alpha of a 10-bit word survives, and all three fields change.
    for (uint32_t alpha = 0; alpha < 4; ++alpha) {
        PixelRGBA10 p{PixelChannel::packWord(300, 500, 700, alpha)};
        PixelRGBA10 q = p;
        c.remapLogToLin10(&p, false);
        c.remapLinToLog10(&q);
        EXPECT_EQ(p.alpha(), alpha);
        EXPECT_EQ(q.alpha(), alpha);
        EXPECT_NE(p.red(), 300u);
        EXPECT_NE(p.green(), 500u);
        EXPECT_NE(p.blue(), 700u);
        EXPECT_NEAR(p.red(), refLogToLin(300 / 1023.0, false) * 1023.0, 0.5);
        EXPECT_NEAR(p.green(), refLogToLin(500 / 1023.0, false) * 1023.0, 0.5);
        EXPECT_NEAR(p.blue(), refLogToLin(700 / 1023.0, false) * 1023.0, 0.5);
    }
    // 16-bit RGBA keeps its alpha; the per-structure forms agree with the
    // remaps and leave alpha-only pixels alone.
    PixelRGBA16 p16{1000, 30000, 60000, 1234};
    PixelRGBA16 r16 = p16;
    c.logToLinear(p16, true);
    c.remapLogToLin16(&r16, true);
    EXPECT_EQ(std::memcmp(&p16, &r16, sizeof(p16)), 0);
    EXPECT_EQ(p16.a, 1234);

    PixelRGBAF pf{0.5f, 0.2f, 0.9f, 0.25f};
    c.logToLinear(pf, false);
    float r = 0.5f, g = 0.2f, b = 0.9f;
    c.logToLinRGB(r, g, b, false);
    EXPECT_EQ(pf.r, r);
    EXPECT_EQ(pf.g, g);
    EXPECT_EQ(pf.b, b);
    EXPECT_EQ(pf.a, 0.25f);

    // Linear to log of floats is quantised by the 65536-entry table: values
    // out of range clamp first.
    PixelRGBF lf{-2.0f, 0.18f, 7.0f};
    c.linearToLog(lf);
    EXPECT_FLOAT_EQ(lf.r, float(95.0 / 1023.0));
    EXPECT_NEAR(lf.g, 0.35802, 1e-5);
    EXPECT_FLOAT_EQ(lf.b, float(685.0 / 1023.0));

    PixelAF a{0.3f};
    c.logToLinear(a, true);
    c.linearToLog(a);
    EXPECT_EQ(a.a, 0.3f);
}

TEST(CineonLogConverterTest, TablesAreBuiltOnceByConcurrentConstructors)
{
    CineonLogConverter::freeTables();
    const int before = CineonLogConverter::tableBuildCount();

    std::vector<std::thread> threads;
    std::vector<int> results(16, -1);
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([t, &results] {
            const CineonLogConverter c;
            PixelRGB8 p{128, 128, 128, 0};
            c.remapLogToLin8(&p, false);
            results[t] = p.r;
        });
    }
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(CineonLogConverter::tableBuildCount(), before + 1);
    for (int r : results)
        EXPECT_EQ(r, 107);
    // Later converters find the tables.
    const CineonLogConverter again;
    EXPECT_EQ(CineonLogConverter::tableBuildCount(), before + 1);
}

} // namespace
