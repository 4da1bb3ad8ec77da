#include "colour/ColourCorrector.h"
#include "colour/ColourLUTManager.h"
#include "colour/SimpleColourCorrector.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileTestFolder.h"
#include "testsupport/ReferencePython.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "testsupport/GermanLocale.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

auto* const gFolder = FileTestFolder::install();

struct Colour
{
    float r, g, b;
};

Colour apply(const ColourCorrector& cc, Colour in)
{
    cc.lookup(in.r, in.g, in.b);
    return in;
}

void expectNear(const Colour& got, const Colour& want, float tolerance, const char* what)
{
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

// A one-dimensional curve through the points with zero handles.
BezierCurve1D curveThrough(const std::vector<std::pair<double, double>>& xy)
{
    std::vector<BezierCurve::Point> points;
    for (const auto& [x, y] : xy) {
        BezierCurve::Point p;
        p.anchor_ = Point2(x, y);
        points.push_back(p);
    }
    return BezierCurve1D(points);
}

std::unique_ptr<XMLElement> corrector()
{
    auto element = std::make_unique<XMLElement>("lut");
    element->setAttribute("type", "ColourCorrector");
    return element;
}

XMLElement* child(XMLElement* parent, const char* name, const char* text)
{
    auto* c = new XMLElement(name, text);
    parent->addChild(c);
    return c;
}

} // namespace

TEST(ColourCorrector, DefaultChangesNothingAndIsInternal)
{
    ColourCorrector cc;
    EXPECT_FALSE(cc.hasEffect());
    EXPECT_TRUE(cc.isInternal());
    EXPECT_TRUE(cc.is3D());
    EXPECT_EQ(cc.type(), "ColourCorrector");
    EXPECT_EQ(cc.getDescription(), "Colour Corrector");
    for (const Colour& c : std::vector<Colour> {{0, 0, 0}, {0.25f, 0.5f, 0.75f}, {-0.5f, 1.5f, 7.0f}, {1, 1, 1}}) {
        const Colour out = apply(cc, c);
        EXPECT_EQ(out.r, c.r);
        EXPECT_EQ(out.g, c.g);
        EXPECT_EQ(out.b, c.b);
    }
    // A default table is the identity grid.
    const uint8_t* t = cc.table8();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t[size_t((i * 16 + i) * 16 + i) * 4], int(std::lround(255.0 * i / 15)));
}

TEST(ColourCorrector, RangeWeightsOfTheDefaultCurves)
{
    ColourCorrector cc;
    struct Case
    {
        float luminance, low, mid, high;
    };
    for (const Case& c : {Case {0.0f, 1.0f, 0.0f, 0.0f}, Case {0.5f, 0.275f / 1.55f, 1.0f / 1.55f, 0.275f / 1.55f},
                          Case {1.0f, 0.0f, 0.0f, 1.0f}, Case {-3.0f, 1.0f, 0.0f, 0.0f},
                          Case {4.0f, 0.0f, 0.0f, 1.0f}}) {
        EXPECT_FLOAT_EQ(cc.channelWeight(ColourCorrector::LOW, c.luminance), c.low) << c.luminance;
        EXPECT_FLOAT_EQ(cc.channelWeight(ColourCorrector::MID, c.luminance), c.mid) << c.luminance;
        EXPECT_FLOAT_EQ(cc.channelWeight(ColourCorrector::HIGH, c.luminance), c.high) << c.luminance;
        EXPECT_EQ(cc.channelWeight(ColourCorrector::MASTER, c.luminance), 1.0f);
    }
    for (float l = 0.0f; l <= 1.0f; l += 0.0625f) {
        const float sum = cc.channelWeight(1, l) + cc.channelWeight(2, l) + cc.channelWeight(3, l);
        EXPECT_NEAR(sum, 1.0f, 1e-6f) << l;
        EXPECT_GE(cc.channelWeight(2, l), 0.0f);
    }
}

TEST(ColourCorrector, MasterBrightnessAddsAndClampsBelowZero)
{
    ColourCorrector cc;
    cc.setBrightness(ColourCorrector::MASTER, 0.1f);
    EXPECT_TRUE(cc.hasEffect());
    EXPECT_TRUE(cc.genericFlag());
    for (float x : {-0.5f, -0.05f, 0.0f, 0.3f, 0.5f, 0.9f, 1.4f}) {
        const Colour out = apply(cc, {x, x, x});
        const float want = std::max(x + 0.1f, 0.0f);
        expectNear(out, {want, want, want}, 2e-6f, "brightness");
    }
    // Unequal components pass the neutral channels with their own weights.
    const Colour out = apply(cc, {0.1f, 0.7f, -0.3f});
    expectNear(out, {0.2f, 0.8f, 0.0f}, 2e-6f, "mixed");
}

TEST(ColourCorrector, GenericStepsFollowTheirFormulas)
{
    ColourCorrector cc;
    // Contrast 1 is a slope of tan 75 degrees about 0.5.
    cc.setContrast(ColourCorrector::MASTER, 1.0f);
    const float slope = float(std::tan(75.0 * M_PI / 180.0));
    expectNear(apply(cc, {0.6f, 0.5f, 0.4f}), {0.1f * slope + 0.5f, 0.5f, std::max(-0.1f * slope + 0.5f, 0.0f)},
               1e-5f, "contrast");
    cc.reset();
    EXPECT_FALSE(cc.hasEffect());
    // Temperature scales red down and blue up; magenta-green pulls green.
    cc.setTemperature(ColourCorrector::MASTER, 0.2f);
    cc.setMagentaGreen(ColourCorrector::MASTER, 0.3f);
    expectNear(apply(cc, {0.5f, 0.5f, 0.5f}), {0.5f * (1 - 0.1f - 0.1f), 0.5f * (1 - 0.2f), 0.5f * (1 - 0.1f + 0.1f)},
               1e-6f, "temperature");
    cc.reset();
    // Saturation 0 leaves the weighted luminance in every component.
    cc.setSaturation(ColourCorrector::MASTER, 0.0f);
    const float luma = 0.3086f * 0.8f + 0.6094f * 0.4f + 0.082f * 0.2f;
    expectNear(apply(cc, {0.8f, 0.4f, 0.2f}), {luma, luma, luma}, 1e-6f, "saturation");
    cc.reset();
    // Gamma 2 is a square root; 0 and negative gammas change nothing.
    cc.setGamma(ColourCorrector::MASTER, 2.0f);
    cc.setGamma(ColourCorrector::MASTER, 0.0f);
    cc.setGamma(ColourCorrector::MASTER, -1.0f);
    EXPECT_EQ(cc.getGamma(ColourCorrector::MASTER), 2.0f);
    expectNear(apply(cc, {0.25f, 0.64f, 1.0f}), {0.5f, 0.8f, 1.0f}, 2e-6f, "gamma");
    ColourCorrector fresh;
    fresh.setGamma(ColourCorrector::LOW, 0.0f);
    EXPECT_EQ(fresh.getGamma(ColourCorrector::LOW), 1.0f);
    EXPECT_FALSE(fresh.hasEffect());
}

TEST(ColourCorrector, MatrixOfOneChannelActsWithItsWeight)
{
    ColourCorrector cc;
    const float twice[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    cc.setMatrix(ColourCorrector::LOW, twice);
    EXPECT_TRUE(cc.matrixFlag());
    // Grey 0.5 has luminance 0.5: low weight 0.275 / 1.55.
    const float low = 0.275f / 1.55f;
    const float want = 0.5f * (1.0f + low);
    expectNear(apply(cc, {0.5f, 0.5f, 0.5f}), {want, want, want}, 1e-6f, "low matrix");
    // Switching the low matrix off makes the stage inactive again.
    cc.setMatrixEnabled(ColourCorrector::LOW, false);
    EXPECT_FALSE(cc.hasEffect());

    ColourCorrector swap;
    const float rg[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    swap.setMatrix(ColourCorrector::MASTER, rg);
    expectNear(apply(swap, {0.2f, 0.6f, 0.9f}), {0.6f, 0.2f, 0.9f}, 1e-6f, "master matrix");
}

TEST(ColourCorrector, LowBrightnessFollowsTheLowWeightOfTheIncomingLuminance)
{
    ColourCorrector cc;
    cc.setBrightness(ColourCorrector::LOW, 0.2f);
    struct Case
    {
        float grey, want;
    };
    for (const Case& c : {Case {0.0f, 0.2f}, Case {0.5f, 0.5f + 0.2f * 0.275f / 1.55f}, Case {1.0f, 1.0f}})
        expectNear(apply(cc, {c.grey, c.grey, c.grey}), {c.want, c.want, c.want}, 2e-6f, "grey");
    // The neutral master pass clamps below 0 while the stage is active.
    const Colour out = apply(cc, {-0.5f, 0.5f, 0.5f});
    EXPECT_GE(out.r, 0.0f);
    const float luminance = 0.3086f * -0.5f + 0.6094f * 0.5f + 0.082f * 0.5f;
    EXPECT_NEAR(out.g, 0.5f + 0.2f * cc.channelWeight(ColourCorrector::LOW, luminance), 2e-6f);
    // With its switch off the low channel passes the master result on.
    cc.setGenericEnabled(ColourCorrector::LOW, false);
    EXPECT_FALSE(cc.hasEffect());
    cc.setBrightness(ColourCorrector::MASTER, 0.1f);
    expectNear(apply(cc, {0.0f, 0.0f, 0.0f}), {0.1f, 0.1f, 0.1f}, 2e-6f, "master only");
}

TEST(ColourCorrector, HueAnglesWrapIntoTheHalfOpenCircle)
{
    struct Case
    {
        float in, out;
    };
    for (const Case& c : {Case {190.0f, -170.0f}, Case {-180.0f, 180.0f}, Case {180.0f, 180.0f},
                          Case {-190.0f, 170.0f}, Case {540.0f, 180.0f}, Case {-540.0f, 180.0f}, Case {725.0f, 5.0f},
                          Case {0.0f, 0.0f}}) {
        ColourCorrector cc;
        cc.setRotateHue(ColourCorrector::MID, c.in);
        EXPECT_FLOAT_EQ(cc.getRotateHue(ColourCorrector::MID), c.out) << c.in;
        cc.setTintHue(ColourCorrector::MID, c.in);
        EXPECT_FLOAT_EQ(cc.getTintHue(ColourCorrector::MID), c.out) << c.in;
    }
    ColourCorrector cc;
    cc.setTintHue(ColourCorrector::MASTER, 90.0f);
    EXPECT_FALSE(cc.tintFlag()) << "the tint hue alone changes nothing";
    EXPECT_FALSE(cc.hasEffect());
    // Huge and infinite angles neither hang nor land outside the circle.
    cc.setRotateHue(ColourCorrector::MASTER, 1e30f);
    EXPECT_GT(cc.getRotateHue(ColourCorrector::MASTER), -180.0f);
    EXPECT_LE(cc.getRotateHue(ColourCorrector::MASTER), 180.0f);
    const float before = cc.getRotateHue(ColourCorrector::MASTER);
    cc.setRotateHue(ColourCorrector::MASTER, std::numeric_limits<float>::infinity());
    cc.setRotateHue(ColourCorrector::MASTER, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(cc.getRotateHue(ColourCorrector::MASTER), before);
}

TEST(ColourCorrector, TintRotatesAboutGreyAndTintsMidTones)
{
    ColourCorrector cc;
    cc.setRotateHue(ColourCorrector::MASTER, 120.0f);
    EXPECT_TRUE(cc.tintFlag());
    expectNear(apply(cc, {1.0f, 0.0f, 0.0f}), {0.0f, 1.0f, 0.0f}, 1e-6f, "red turns green");
    expectNear(apply(cc, {0.4f, 0.4f, 0.4f}), {0.4f, 0.4f, 0.4f}, 1e-6f, "grey stays");

    ColourCorrector tint;
    tint.setTintLevel(ColourCorrector::MASTER, 1.0f);
    // Tint hue 0 is pure red, luma 0.299; a quarter of the level at 0.5.
    expectNear(apply(tint, {0.5f, 0.5f, 0.5f}), {0.5f + 0.701f * 0.25f, 0.5f - 0.299f * 0.25f, 0.5f - 0.299f * 0.25f},
               1e-6f, "tint at mid grey");
    expectNear(apply(tint, {0.0f, 1.0f, 0.0f}), {0.0f, 1.0f, 0.0f}, 1e-6f, "no tint at 0 and 1");

    ColourCorrector negative;
    negative.setTintLevel(ColourCorrector::MASTER, -0.5f);
    EXPECT_TRUE(negative.tintFlag());
    expectNear(apply(negative, {0.3f, 0.5f, 0.7f}), {0.3f, 0.5f, 0.7f}, 0.0f, "a negative level tints nothing");
}

TEST(ColourCorrector, SwapMasksAverageOrSumTheirSources)
{
    struct Case
    {
        int mask, sumMode;
        float red;
    };
    const Colour in {0.2f, 0.6f, 0.9f};
    for (const Case& c : {Case {3, 0, 0.4f}, Case {3, 1, 0.8f}, Case {8, 0, 1.0f}, Case {0, 0, 0.0f},
                          Case {7, 0, (0.2f + 0.6f + 0.9f) / 3.0f}, Case {9, 0, 0.6f}, Case {9, 1, 1.2f}}) {
        ColourCorrector cc;
        cc.setSwapSumMode(c.sumMode);
        cc.setSwapComponents(c.mask, ColourCorrector::SOURCE_GREEN, ColourCorrector::SOURCE_BLUE);
        EXPECT_TRUE(cc.swapFlag());
        const Colour out = apply(cc, in);
        EXPECT_NEAR(out.r, c.red, 1e-6f) << c.mask << " mode " << c.sumMode;
        EXPECT_EQ(out.g, in.g);
        EXPECT_EQ(out.b, in.b);
    }
    ColourCorrector cc;
    cc.setSwapComponents(4, 2, 1);
    expectNear(apply(cc, in), {0.9f, 0.6f, 0.2f}, 0.0f, "red and blue exchanged");
    cc.setSwapComponentEnabled(false);
    EXPECT_FALSE(cc.hasEffect());
    cc.setSwapComponentEnabled(true);
    cc.setSwapComponents(1, 2, 4);
    EXPECT_FALSE(cc.hasEffect());
}

TEST(ColourCorrector, HistogramLevelsMapRangesAndClampOnlyLuminance)
{
    ColourCorrector cc;
    cc.setHistInputRange(ColourCorrector::HIST_RED, 0.2f, 0.8f);
    EXPECT_TRUE(cc.histogramFlag());
    for (float x : {0.0f, 0.2f, 0.5f, 1.0f}) {
        const Colour out = apply(cc, {x, 0.5f, 0.5f});
        EXPECT_NEAR(out.r, (x - 0.2f) / 0.6f, 1e-6f) << x;
        EXPECT_EQ(out.g, 0.5f);
    }
    cc.setHistInputRange(ColourCorrector::HIST_RED, 0.0f, 1.0f);
    EXPECT_FALSE(cc.hasEffect());

    ColourCorrector lum;
    lum.setHistInputRange(ColourCorrector::HIST_LUMINANCE, 0.0f, 0.5f);
    expectNear(apply(lum, {0.2f, 0.2f, 0.2f}), {0.4f, 0.4f, 0.4f}, 1e-6f, "luminance doubled");
    expectNear(apply(lum, {0.8f, 0.8f, 0.8f}), {1.0f, 1.0f, 1.0f}, 0.0f, "luminance clamped at 1");

    // An empty input range takes a huge slope instead of dividing by zero.
    ColourCorrector flat;
    flat.setHistInputRange(ColourCorrector::HIST_GREEN, 0.5f, 0.5f);
    const Colour out = apply(flat, {0.5f, 0.25f, 0.5f});
    EXPECT_TRUE(std::isfinite(out.g));
    EXPECT_LT(out.g, -1e8f);

    AssertionCapture capture;
    flat.setHistOutputRange(4, 0.0f, 2.0f);
    EXPECT_NE(capture.text().find("ColourCorrector::setHistOutputRange: Assertion 'hist < NUM_HIST_'"),
              std::string::npos);
}

TEST(ColourCorrector, IdentityCurvesKeepTheCurveStageOff)
{
    ColourCorrector cc;
    // On the diagonal with handles along it, and within 0.001 of it.
    BezierCurve::Point a, b, c;
    a.anchor_ = Point2(0, 0);
    a.outHandle_ = Point2(0.2, 0.2);
    b.anchor_ = Point2(0.5, 0.5005);
    b.inHandle_ = Point2(-0.1, -0.1);
    b.outHandle_ = Point2(0.1, 0.1);
    c.anchor_ = Point2(1, 1);
    c.inHandle_ = Point2(-0.3, -0.3);
    const BezierCurve1D diagonal(std::vector<BezierCurve::Point> {a, b, c});
    EXPECT_TRUE(cc.isIdentityCurve(diagonal));
    EXPECT_TRUE(cc.isIdentityCurve(BezierCurve1D()));
    cc.setRedCurve(ColourCorrector::HIGH, diagonal);
    EXPECT_FALSE(cc.curveFlag());

    const BezierCurve1D half = curveThrough({{0.0, 0.0}, {1.0, 0.5}});
    EXPECT_FALSE(cc.isIdentityCurve(half));
    cc.setRedCurve(ColourCorrector::MASTER, half);
    EXPECT_TRUE(cc.curveFlag());
    // The curve search finds a value to within its tolerance.
    const Colour out = apply(cc, {0.6f, 0.6f, 0.6f});
    EXPECT_NEAR(out.r, 0.3f, 2e-3f);
    cc.setCurveEnabled(ColourCorrector::MASTER, false);
    EXPECT_FALSE(cc.hasEffect());
    cc.setCurveEnabled(ColourCorrector::MASTER, true);

    // The luminance curve moves the HSL lightness.
    ColourCorrector lum;
    lum.setLumCurve(ColourCorrector::MASTER, curveThrough({{0.0, 0.0}, {1.0, 0.5}}));
    expectNear(apply(lum, {0.8f, 0.8f, 0.8f}), {0.4f, 0.4f, 0.4f}, 2e-3f, "lightness halved");
}

TEST(ColourCorrector, RangeCurvesWithoutWeightsKeepTheMasterResult)
{
    const Colour in {0.3f, 0.5f, 0.2f};
    ColourCorrector master;
    master.setBrightness(ColourCorrector::MASTER, 0.1f);
    const Colour masterOnly = apply(master, in);

    // All three curves at 0: shares of a zero sum.
    ColourCorrector zero;
    zero.setBrightness(ColourCorrector::MASTER, 0.1f);
    zero.setBrightness(ColourCorrector::LOW, 0.3f);
    for (int which : {0, 1, 2})
        zero.setRangeCurve(which, curveThrough({{0.5, 0.0}}));
    EXPECT_EQ(zero.channelWeight(ColourCorrector::LOW, 0.4f), 0.0f);
    EXPECT_EQ(zero.channelWeight(ColourCorrector::MASTER, 0.4f), 1.0f);
    const Colour out = apply(zero, in);
    expectNear(out, masterOnly, 0.0f, "zero sum");

    // A curve without points gives no value at all.
    ColourCorrector empty;
    empty.setBrightness(ColourCorrector::MASTER, 0.1f);
    empty.setBrightness(ColourCorrector::HIGH, -0.4f);
    empty.setRangeCurve(ColourCorrector::RANGE_MID, BezierCurve1D());
    expectNear(apply(empty, in), masterOnly, 0.0f, "empty curve");
}

TEST(ColourCorrector, NonFiniteInputIsBlackAndTablesStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ColourCorrector cc;
    expectNear(apply(cc, {nan, inf, -inf}), {0.0f, 0.0f, 0.0f}, 0.0f, "default");
    cc.setBrightness(ColourCorrector::MASTER, 0.1f);
    cc.setRotateHue(ColourCorrector::LOW, 30.0f);
    cc.setLumCurve(ColourCorrector::HIGH, curveThrough({{0.0, 0.1}, {1.0, 0.9}}));
    const Colour out = apply(cc, {nan, nan, nan});
    EXPECT_TRUE(std::isfinite(out.r) && std::isfinite(out.g) && std::isfinite(out.b));
    // Settings that are not numbers are refused.
    cc.setTemperature(ColourCorrector::MASTER, nan);
    cc.setContrast(ColourCorrector::MID, inf);
    EXPECT_EQ(cc.getTemperature(ColourCorrector::MASTER), 0.0f);
    EXPECT_EQ(cc.getContrast(ColourCorrector::MID), 0.0f);
    const float* t = cc.tableFloat();
    for (int i = 0; i < 4096 * 3; ++i)
        ASSERT_TRUE(std::isfinite(t[i])) << i;
}

TEST(ColourCorrector, SettersMarkTablesStaleAndBadChannelsAreReported)
{
    ColourCorrector cc;
    cc.table8();
    cc.table16();
    cc.tableFloat();
    EXPECT_TRUE(cc.isTable8Built());
    cc.setBrightness(ColourCorrector::MASTER, 0.1f);
    EXPECT_FALSE(cc.isTable8Built());
    EXPECT_FALSE(cc.isTable16Built());
    EXPECT_FALSE(cc.isTableFloatBuilt());
    const uint8_t* t = cc.table8();
    EXPECT_EQ(t[0], 26) << "0.1 of 255, rounded";
    EXPECT_EQ(t[size_t(15) * 4], 255);
    EXPECT_EQ(cc.table16()[0], 6554);

    cc.setTintHue(ColourCorrector::MASTER, 10.0f);
    EXPECT_FALSE(cc.isTable8Built()) << "the tint hue marks the tables only";
    cc.table8();
    cc.setGenericEnabled(ColourCorrector::MASTER, true);
    EXPECT_TRUE(cc.isTable8Built()) << "an unchanged switch changes nothing";

    AssertionCapture capture;
    cc.setTemperature(4, 1.0f);
    cc.setLumCurve(7, BezierCurve1D());
    cc.setMatrixEnabled(4, false);
    EXPECT_NE(capture.text().find("ColourCorrector::setTemperature: Assertion 'channel < NUM_CHANNELS_'"),
              std::string::npos);
    EXPECT_NE(capture.text().find("ColourCorrector::setLumCurve: Assertion 'channel < NUM_CHANNELS_'"),
              std::string::npos);
    EXPECT_EQ(capture.reports(), 3);
    EXPECT_TRUE(cc.isTable8Built());
    EXPECT_EQ(cc.getTemperature(0), 0.0f);
}

TEST(ColourCorrector, EqualityCopiesAndAssignment)
{
    ColourCorrector a, b;
    a.setName("first");
    b.setName("second");
    b.setEnabled(false);
    EXPECT_TRUE(a == b) << "name, enabled state and id are not compared";
    b.setTemperature(ColourCorrector::HIGH, 5e-7f);
    EXPECT_TRUE(a == b);
    b.setTemperature(ColourCorrector::HIGH, 2e-6f);
    EXPECT_FALSE(a == b);
    b.setTemperature(ColourCorrector::HIGH, 0.0f);
    b.setSwapSumMode(1);
    EXPECT_TRUE(a != b);

    ColourCorrector busy;
    busy.setSaturation(ColourCorrector::LOW, 1.4f);
    busy.setSwapSumMode(1);
    busy.setSwapComponents(3, 2, 12);
    busy.setHistOutputRange(ColourCorrector::HIST_BLUE, 0.1f, 0.9f);
    busy.setRangeCurve(ColourCorrector::RANGE_MID, curveThrough({{0.0, 0.5}, {1.0, 0.5}}));
    busy.setTintLevel(ColourCorrector::MID, 0.5f);
    std::unique_ptr<ColourCorrector> copy(busy.clone());
    EXPECT_TRUE(*copy == busy);
    const Colour in {0.3f, 0.6f, 0.1f};
    expectNear(apply(*copy, in), apply(busy, in), 0.0f, "clone");

    ColourCorrector target;
    target = busy;
    EXPECT_TRUE(target == busy);
    EXPECT_EQ(target.getId(), busy.getId());
    expectNear(apply(target, in), apply(busy, in), 0.0f, "assigned");

    SimpleColourCorrector other;
    ColourCorrector untouched;
    EXPECT_FALSE(untouched.copyFrom(other));
    EXPECT_FALSE(untouched.operator==(other));
    EXPECT_TRUE(untouched.copyFrom(busy));
    EXPECT_TRUE(untouched == busy);

    AssertionCapture capture;
    static_cast<ColourLUT&>(target) = other;
    EXPECT_NE(capture.text().find("ColourCorrector::operator =: Assertion 'this->type() == other.type()'"),
              std::string::npos);
}

TEST(ColourCorrectorXML, ElementLayoutAndTextsUnderAGermanLocale)
{
    ColourCorrector cc;
    cc.setName("grade");
    cc.setTemperature(ColourCorrector::MASTER, 0.1234567f);
    cc.setBrightness(ColourCorrector::MID, 1234.5678f);
    cc.setContrast(ColourCorrector::LOW, 0.25f);
    cc.setSwapComponents(ColourCorrector::SOURCE_RED | ColourCorrector::SOURCE_ONE, 0, 15);
    std::unique_ptr<XMLElement> element;
    {
        GermanLocale german;
        if (!german.active())
            std::printf("de_DE.UTF-8 is not installed; the element is written in the C locale only\n");
        element.reset(cc.getXML());
    }
    EXPECT_EQ(element->getAttribute("type"), "ColourCorrector");
    std::vector<std::string> names;
    for (int i = 0; i < element->getNumChildren(); ++i) {
        const XMLElement* c = element->getChild(i);
        names.push_back(c->getName() + (c->hasAttribute("region") ? ":" + c->getAttribute("region") : "")
                        + (c->hasAttribute("name") ? ":" + c->getAttribute("name") : ""));
    }
    const std::vector<std::string> expected {"name",           "enabled",        "uniqueId",
                                             "curve:low",      "curve:mid",      "curve:high",
                                             "channel:master", "channel:low",    "channel:mid",
                                             "channel:high",   "swapComponentEnabled",
                                             "swapRed",        "swapGreen",      "swapBlue",
                                             "histogramEnabled", "histogramRed", "histogramGreen",
                                             "histogramBlue",  "histogramLuminance"};
    EXPECT_EQ(names, expected);

    const XMLElement* master = element->getChild(6);
    std::vector<std::string> channelNames;
    for (int i = 0; i < master->getNumChildren(); ++i) {
        const XMLElement* c = master->getChild(i);
        channelNames.push_back(c->getName() + (c->hasAttribute("name") ? ":" + c->getAttribute("name") : ""));
    }
    const std::vector<std::string> channelExpected {
        "genericEnabled", "temperature", "magentaGreen", "brightness",    "contrast",    "saturation", "gamma",
        "matrixEnabled",  "mat00",       "mat01",        "mat02",         "mat10",       "mat11",      "mat12",
        "mat20",          "mat21",       "mat22",        "tintEnabled",   "rotateHue",   "tintHue",    "tintLevel",
        "curveEnabled",   "curve:luminance", "curve:red", "curve:green", "curve:blue"};
    EXPECT_EQ(channelNames, channelExpected);
    EXPECT_EQ(master->findChild("temperature")->getValue(), "0.123457");
    EXPECT_EQ(master->findChild("saturation")->getValue(), "1");
    EXPECT_EQ(master->findChild("mat11")->getValue(), "1");
    EXPECT_EQ(master->findChild("mat12")->getValue(), "0");
    EXPECT_EQ(master->findChild("genericEnabled")->getValue(), "true");
    EXPECT_EQ(element->getChild(7)->findChild("contrast")->getValue(), "0.25");
    EXPECT_EQ(element->getChild(8)->findChild("brightness")->getValue(), "1234.57");
    EXPECT_EQ(element->findChild("swapRed")->getValue(), "red one");
    EXPECT_EQ(element->findChild("swapGreen")->getValue(), "");
    EXPECT_EQ(element->findChild("swapBlue")->getValue(), "red green blue one");
    EXPECT_EQ(element->findChild("histogramLuminance")->findChild("inputMax")->getValue(), "1");
    EXPECT_EQ(element->getChild(3)->getAttribute("type"), "bezier1d");

    ColourCorrector defaults;
    std::unique_ptr<XMLElement> plain(defaults.getXML());
    EXPECT_EQ(plain->findChild("name"), nullptr);
    EXPECT_EQ(plain->findChild("swapRed")->getValue(), "red ");
    EXPECT_EQ(plain->findChild("swapGreen")->getValue(), "green ");
    EXPECT_EQ(plain->findChild("swapBlue")->getValue(), "blue ");

    // Read back under the German locale too.
    ColourCorrector back;
    {
        GermanLocale german;
        ASSERT_TRUE(back.setXML(element.get()));
    }
    EXPECT_EQ(back.getName(), "grade");
    EXPECT_EQ(back.getId(), cc.getId());
    EXPECT_FLOAT_EQ(back.getTemperature(ColourCorrector::MASTER), 0.123457f);
    EXPECT_FLOAT_EQ(back.getBrightness(ColourCorrector::MID), 1234.57f);
    EXPECT_FLOAT_EQ(back.getContrast(ColourCorrector::LOW), 0.25f);
    EXPECT_EQ(back.getSwapRed(), 9);
    EXPECT_EQ(back.getSwapGreen(), 0);
    EXPECT_EQ(back.getSwapBlue(), 15);
    EXPECT_FALSE(back == cc) << "1234.5678 came back as 1234.57";
    back.setBrightness(ColourCorrector::MID, 1234.5678f);
    EXPECT_TRUE(back == cc) << "0.1234567 and 0.123457 are equal within 1e-6";
}

TEST(ColourCorrectorXML, EveryStageSurvivesARoundTrip)
{
    ColourCorrector cc;
    cc.setRangeCurve(ColourCorrector::RANGE_LOW, curveThrough({{0.0, 1.0}, {0.6, 0.0}}));
    for (unsigned c = 0; c < 4; ++c) {
        cc.setTemperature(c, 0.1f * float(c + 1));
        cc.setMagentaGreen(c, -0.05f * float(c));
        cc.setContrast(c, 0.2f);
        cc.setSaturation(c, 1.25f);
        cc.setGamma(c, 0.8f + 0.1f * float(c));
        const float m[9] = {1.1f, 0.05f, 0, 0, 0.9f, 0.1f, 0.02f, 0, 1};
        cc.setMatrix(c, m);
        cc.setRotateHue(c, 10.0f * float(c));
        cc.setTintHue(c, -45.0f);
        cc.setTintLevel(c, 0.3f);
        cc.setLumCurve(c, curveThrough({{0.0, 0.1}, {1.0, 0.9}}));
        cc.setBlueCurve(c, curveThrough({{0.0, 0.0}, {0.5, 0.6}, {1.0, 1.0}}));
    }
    cc.setCurveEnabled(ColourCorrector::MID, false);
    cc.setTintEnabled(ColourCorrector::HIGH, false);
    cc.setSwapComponents(2, 1, 4);
    cc.setHistInputRange(ColourCorrector::HIST_LUMINANCE, 0.05f, 0.95f);
    cc.setHistOutputRange(ColourCorrector::HIST_RED, 0.1f, 0.9f);
    cc.setHistogramEnabled(false);

    std::unique_ptr<XMLElement> element(cc.getXML());
    ColourCorrector back;
    back.table8();
    ASSERT_TRUE(back.setXML(element.get()));
    EXPECT_FALSE(back.isTable8Built()) << "a read marks the tables stale";
    EXPECT_TRUE(back == cc);
    EXPECT_EQ(back.genericFlag(), cc.genericFlag());
    EXPECT_EQ(back.histogramFlag(), false);
    EXPECT_TRUE(back.hasEffect());
    for (const Colour& in : std::vector<Colour> {{0.1f, 0.2f, 0.3f}, {0.9f, 0.5f, 0.1f}, {0.5f, 0.5f, 0.5f}})
        expectNear(apply(back, in), apply(cc, in), 1e-5f, "round trip");

    ColourCorrector fresh;
    std::unique_ptr<XMLElement> plain(fresh.getXML());
    ColourCorrector plainBack;
    plainBack.setSwapSumMode(1);
    ASSERT_TRUE(plainBack.setXML(plain.get()));
    EXPECT_EQ(plainBack.getSwapSumMode(), 1) << "the sum mode is not in the element";
    plainBack.setSwapSumMode(0);
    EXPECT_TRUE(plainBack == fresh);
}

TEST(ColourCorrectorXML, ReadingFallsBackPerValue)
{
    // Channel names: anything but low, mid and high lands in the master.
    for (const char* name : {"master", "MASTER", "other"}) {
        auto element = corrector();
        auto* channel = new XMLElement("channel");
        channel->setAttribute("name", name);
        child(channel, "brightness", "0.5");
        element->addChild(channel);
        ColourCorrector cc;
        ASSERT_TRUE(cc.setXML(element.get()));
        EXPECT_EQ(cc.getBrightness(ColourCorrector::MASTER), 0.5f) << name;
    }
    {
        auto element = corrector();
        auto* nameless = new XMLElement("channel");
        child(nameless, "brightness", "0.5");
        element->addChild(nameless);
        auto* high = new XMLElement("channel");
        high->setAttribute("name", "high");
        child(high, "gamma", "0");
        child(high, "temperature", "abc");
        child(high, "saturation", "nan");
        child(high, "contrast", " +0.5 trailing");
        child(high, "rotateHue", "400");
        child(high, "genericEnabled", "True");
        element->addChild(high);
        child(element.get(), "swapRed", "none");
        child(element.get(), "swapGreen", "");
        auto* hist = new XMLElement("histogramBlue");
        child(hist, "inputMin", "0.25");
        child(hist, "outputMax", "x");
        element->addChild(hist);

        ColourCorrector cc;
        cc.setBrightness(ColourCorrector::LOW, 0.3f);
        cc.setRangeCurve(ColourCorrector::RANGE_MID, BezierCurve1D());
        ASSERT_TRUE(cc.setXML(element.get()));
        EXPECT_EQ(cc.getBrightness(ColourCorrector::MASTER), 0.0f) << "a channel without a name is ignored";
        EXPECT_EQ(cc.getBrightness(ColourCorrector::LOW), 0.3f) << "a channel without an element keeps its values";
        EXPECT_EQ(cc.getGamma(ColourCorrector::HIGH), 0.0f) << "reading takes gamma 0 as it stands";
        EXPECT_EQ(cc.getTemperature(ColourCorrector::HIGH), 0.0f);
        EXPECT_EQ(cc.getSaturation(ColourCorrector::HIGH), 1.0f);
        EXPECT_EQ(cc.getContrast(ColourCorrector::HIGH), 0.5f);
        EXPECT_EQ(cc.getRotateHue(ColourCorrector::HIGH), 400.0f) << "no wrapping on reading";
        EXPECT_FALSE(cc.isGenericEnabled(ColourCorrector::HIGH));
        EXPECT_TRUE(cc.isGenericEnabled(ColourCorrector::LOW));
        EXPECT_EQ(cc.getSwapRed(), ColourCorrector::SOURCE_ONE) << "\"none\" holds \"one\"";
        EXPECT_EQ(cc.getSwapGreen(), 0);
        EXPECT_EQ(cc.getSwapBlue(), ColourCorrector::SOURCE_BLUE);
        EXPECT_EQ(cc.getHistInputMin(ColourCorrector::HIST_BLUE), 0.25f);
        EXPECT_EQ(cc.getHistOutputMax(ColourCorrector::HIST_BLUE), 1.0f);
        EXPECT_TRUE(cc.histogramFlag());
        EXPECT_TRUE(cc.swapFlag());
        EXPECT_TRUE(cc.getRangeCurve(ColourCorrector::RANGE_MID)
                    == ColourCorrector::defaultRangeCurve(ColourCorrector::RANGE_MID))
            << "no range curve element gives the default curves";
    }
    {
        // An empty mask outputs 0 once the swap is on; "one" outputs 1.
        auto element = corrector();
        child(element.get(), "swapRed", "one");
        child(element.get(), "swapGreen", "");
        ColourCorrector cc;
        ASSERT_TRUE(cc.setXML(element.get()));
        expectNear(apply(cc, {0.3f, 0.7f, 0.2f}), {1.0f, 0.0f, 0.2f}, 0.0f, "masks read");
    }
    {
        // A later range element wins; unknown regions and broken curves are ignored.
        auto element = corrector();
        BezierCurve1D first = curveThrough({{0.0, 0.2}, {1.0, 0.2}});
        BezierCurve1D second = curveThrough({{0.0, 0.7}, {1.0, 0.7}});
        const std::vector<std::pair<BezierCurve1D*, const char*>> ranges {
            {&first, "high"}, {&second, "high"}, {&first, "top"}};
        for (const auto& [curve, region] : ranges) {
            XMLElement* e = curve->getXML();
            e->setAttribute("region", region);
            element->addChild(e);
        }
        auto* broken = new XMLElement("curve");
        broken->setAttribute("region", "low");
        element->addChild(broken);
        ColourCorrector cc;
        ASSERT_TRUE(cc.setXML(element.get()));
        EXPECT_TRUE(cc.getRangeCurve(ColourCorrector::RANGE_HIGH) == second);
        EXPECT_TRUE(cc.getRangeCurve(ColourCorrector::RANGE_LOW)
                    == ColourCorrector::defaultRangeCurve(ColourCorrector::RANGE_LOW));
    }
    {
        auto element = std::make_unique<XMLElement>("lut");
        element->setAttribute("type", "colourcorrector");
        ColourCorrector cc;
        cc.setBrightness(0, 0.2f);
        EXPECT_FALSE(cc.setXML(element.get()));
        EXPECT_EQ(cc.getBrightness(0), 0.2f);
    }
}

TEST(ColourCorrectorXML, RegisteredNinthAndMadeFromElements)
{
    ColourLUTManager* manager = ColourLUTManager::instance();
    ASSERT_GE(manager->getNumTypes(), 10);
    EXPECT_EQ(manager->getType(7)->type(), "Cineon1D");
    EXPECT_EQ(manager->getType(8)->type(), "ColourCorrector");
    EXPECT_EQ(manager->getType(9)->type(), "SimpleColourCorrector");

    ColourCorrector cc;
    cc.setSaturation(ColourCorrector::MASTER, 0.5f);
    std::unique_ptr<XMLElement> element(cc.getXML());
    std::unique_ptr<ColourLUT> made(manager->createFromXML(element.get()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type(), "ColourCorrector");
    EXPECT_TRUE(*made == cc);
    EXPECT_TRUE(made->hasEffect());
}

TEST(ColourCorrectorXML, WrittenFileReadsInPython)
{
    ColourCorrector cc;
    cc.setTemperature(ColourCorrector::LOW, -0.375f);
    cc.setSwapComponents(3, 2, 8);
    const std::string path = gFolder->freshFolder("corrector") + "/grade.xml";
    {
        GermanLocale german;
        XMLDocument document;
        document.setRootElement(cc.getXML());
        ASSERT_TRUE(document.writeFile(path));
    }
    const char* script = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
low = [c for c in root.findall('channel') if c.get('name') == 'low'][0]
print(root.get('type'))
print(low.find('temperature').text)
print(repr(root.find('swapRed').text))
print(root.find('swapBlue').text)
print(len(root.findall('channel')), len(low.findall('curve')))
print(root.findall('curve')[2].get('region'))
)";
    const QString python = ReferencePython::find();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not available";
    const ReferencePython::Result run = ReferencePython::run(python, {"-c", script, QString::fromStdString(path)});
    const std::string output = run.out + run.err;
    EXPECT_TRUE(run.succeeded()) << output;
    EXPECT_EQ(output, "ColourCorrector\n-0.375\n'red green '\none\n4 4\nhigh\n");
}
