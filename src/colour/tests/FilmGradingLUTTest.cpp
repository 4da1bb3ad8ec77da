#include "colour/ColourLUTManager.h"
#include "colour/FilmGradingLUT.h"
#include "colour/MatrixLUT.h"
#include "raster/ColourSpace.h"
#include "testsupport/AssertionCapture.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <string>

namespace {

struct Colour
{
    float r, g, b;
};

Colour apply(const FilmGradingLUT& lut, Colour c)
{
    lut.lookup(c.r, c.g, c.b);
    return c;
}

// A curve through the given keys with both handles on each key.
BezierCurve1D linearCurve(std::initializer_list<std::pair<double, double>> keys)
{
    std::vector<BezierCurve::Point> points;
    for (const auto& [x, y] : keys) {
        BezierCurve::Point p;
        p.anchor_ = Point2(x, y);
        points.push_back(p);
    }
    return BezierCurve1D(points);
}

bool curvesNear(const BezierCurve1D& a, const BezierCurve1D& b)
{
    if (a.size() != b.size())
        return false;
    auto near = [](const Point2& p, const Point2& q) {
        return std::fabs(p.x - q.x) < 1e-5 && std::fabs(p.y - q.y) < 1e-5;
    };
    for (int k = 0; k < a.size(); ++k)
        if (!near(a.point(k).anchor_, b.point(k).anchor_) || !near(a.point(k).inHandle_, b.point(k).inHandle_)
            || !near(a.point(k).outHandle_, b.point(k).outHandle_))
            return false;
    return true;
}

// A grader with every stage, channel and curve away from its default.
FilmGradingLUT busyGrade()
{
    FilmGradingLUT lut;
    lut.setName("busy");
    lut.setPrinterStep(10.0f);
    lut.setPrinterNeutral(30.0f);
    lut.setPrinterRed(31.0f);
    lut.setPrinterGreen(28.5f);
    lut.setPrinterBlue(33.25f);
    lut.setHistInputRange(FilmGradingLUT::HIST_RED, 0.05f, 0.95f);
    lut.setHistOutputRange(FilmGradingLUT::HIST_LUMINANCE, 0.1f, 0.9f);
    lut.setHistogramEnabled(true);
    for (unsigned c = 0; c < FilmGradingLUT::NUM_CHANNELS_; ++c) {
        lut.setBrightness(c, 0, 0.01f * float(c + 1));
        lut.setBrightness(c, 2, -0.02f * float(c + 1));
        lut.setContrast(c, 0.1f * float(c));
        lut.setContrastPivot(c, 0.4f + 0.05f * float(c));
        lut.setSaturation(c, 1.0f - 0.1f * float(c));
        lut.setRedCurve(c, linearCurve({{0, 0}, {0.5, 0.5 + 0.0625 * c}, {1, 1}}));
        lut.setLumCurve(c, linearCurve({{0, 0.02}, {1, 0.98}}));
    }
    lut.setTintEnabled(2, false);
    lut.setCurveEnabled(3, false);
    lut.setGenericEnabled(1, false);
    lut.setLumaPivot(FilmGradingLUT::REGION_LOW, 0.2f);
    lut.setLumaPivot(FilmGradingLUT::REGION_HIGH, 0.75f);
    lut.setLumaRegionsEnabled(false);
    return lut;
}

} // namespace

TEST(FilmGradingLUT, DefaultGradeIsIdentityAndInternal)
{
    FilmGradingLUT lut;
    EXPECT_EQ(lut.type(), "Film Grading");
    EXPECT_EQ(lut.getDescription(), "Film Grading");
    EXPECT_TRUE(lut.isInternal());
    EXPECT_TRUE(lut.isExportable());
    EXPECT_FALSE(lut.hasEffect());
    EXPECT_EQ(lut.getPrinterStep(), 12.0f);
    EXPECT_EQ(lut.getPrinterNeutral(), 25.0f);
    EXPECT_EQ(lut.getPrinterRed(), 25.0f);
    EXPECT_EQ(lut.getLumaPivot(FilmGradingLUT::REGION_LOW), 0.0f);
    EXPECT_EQ(lut.getLumaPivot(FilmGradingLUT::REGION_MID), 0.5f);
    EXPECT_EQ(lut.getLumaPivot(FilmGradingLUT::REGION_HIGH), 1.0f);
    for (float v : {0.0f, 0.2f, 0.5f, 1.0f, 1.7f, -0.3f}) {
        const Colour out = apply(lut, {v, 1.0f - v, 0.25f});
        EXPECT_EQ(out.r, v);
        EXPECT_EQ(out.g, 1.0f - v);
        EXPECT_EQ(out.b, 0.25f);
    }
    // The region curves are the published defaults: the low curve starts at
    // weight 1 and ends at 0, mid peaks at 0.5, high mirrors low.
    float w = -1.0f;
    EXPECT_EQ(lut.regionWeight(FilmGradingLUT::MASTER, 0.3f), 1.0f);
    EXPECT_FLOAT_EQ(lut.regionWeight(FilmGradingLUT::LOW, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(lut.regionWeight(FilmGradingLUT::LOW, 1.0f), 0.0f);
    EXPECT_NEAR(lut.regionWeight(FilmGradingLUT::LOW, 0.5f), 0.275f, 1e-4);
    EXPECT_NEAR(lut.regionWeight(FilmGradingLUT::MID, 0.5f), 1.0f, 1e-4);
    EXPECT_FLOAT_EQ(lut.regionWeight(FilmGradingLUT::HIGH, 1.0f), 1.0f);
    ASSERT_TRUE(lut.getRegionCurve(FilmGradingLUT::REGION_LOW).evaluate(0.0f, w));
    EXPECT_EQ(lut.getRegionCurve(FilmGradingLUT::REGION_LOW).size(), 3);
    EXPECT_EQ(lut.getRegionCurve(FilmGradingLUT::REGION_LOW).point(0).outHandle_, Point2(0.1, -0.4));
}

TEST(FilmGradingLUT, PrinterLightsClampAndKeepTheirColourChange)
{
    FilmGradingLUT lut;
    lut.setPrinterRed(26.0f);
    EXPECT_TRUE(lut.printerFlag());
    EXPECT_TRUE(lut.hasEffect());
    Colour out = apply(lut, {0.5f, 0.5f, 0.5f});
    EXPECT_EQ(out.r, 0.5f + 0.01171875f) << "12 / 1024 per light";
    EXPECT_EQ(out.g, 0.5f);
    EXPECT_EQ(out.b, 0.5f);

    // Doubling the step halves every light's distance from the neutral.
    lut.setPrinterStep(24.0f);
    EXPECT_FLOAT_EQ(lut.getPrinterRed(), 25.5f);
    out = apply(lut, {0.5f, 0.5f, 0.5f});
    EXPECT_FLOAT_EQ(out.r, 0.5f + 0.01171875f);

    lut.setPrinterRed(lut.getPrinterNeutral() + 30.0f);
    EXPECT_EQ(lut.getPrinterRed(), 50.0f);
    lut.setPrinterGreen(-100.0f);
    EXPECT_EQ(lut.getPrinterGreen(), 0.0f);
    lut.setPrinterStep(0.5f);
    EXPECT_EQ(lut.getPrinterStep(), 1.0f);
    lut.setPrinterStep(99.0f);
    EXPECT_EQ(lut.getPrinterStep(), 25.0f);

    FilmGradingLUT neutral;
    neutral.setPrinterBlue(27.0f);
    neutral.setPrinterNeutral(50.0f);
    EXPECT_EQ(neutral.getPrinterNeutral(), 40.0f);
    EXPECT_EQ(neutral.getPrinterRed(), 40.0f);
    EXPECT_EQ(neutral.getPrinterBlue(), 42.0f) << "lights keep their distance from the neutral";
    neutral.setPrinterNeutral(2.0f);
    EXPECT_EQ(neutral.getPrinterNeutral(), 10.0f);
    EXPECT_EQ(neutral.getPrinterBlue(), 12.0f);

    // Switching the lights off and on again keeps them.
    neutral.setPrinterEnabled(false);
    EXPECT_FALSE(neutral.printerFlag());
    EXPECT_FALSE(neutral.hasEffect());
    EXPECT_EQ(apply(neutral, {0.5f, 0.5f, 0.5f}).b, 0.5f);
    neutral.setPrinterEnabled(true);
    EXPECT_TRUE(neutral.printerHasEffect());
    EXPECT_TRUE(neutral.printerFlag());
    EXPECT_GT(apply(neutral, {0.5f, 0.5f, 0.5f}).b, 0.5f);

    // A step or light that is not a number is no setting at all.
    neutral.setPrinterStep(std::nanf(""));
    neutral.setPrinterBlue(std::nanf(""));
    EXPECT_EQ(neutral.getPrinterStep(), 12.0f);
    EXPECT_EQ(neutral.getPrinterBlue(), 12.0f);
}

TEST(FilmGradingLUT, GradingPreferencesSetNeutralAndStepOfNewGrades)
{
    FilmGradingLUT::setGradingPrefsSource([](float& step, int& neutral) {
        step = 6.0f;
        neutral = 30;
        return true;
    });
    FilmGradingLUT lut;
    FilmGradingLUT::setGradingPrefsSource(nullptr);
    EXPECT_EQ(lut.getPrinterStep(), 6.0f);
    EXPECT_EQ(lut.getPrinterNeutral(), 30.0f);
    EXPECT_EQ(lut.getPrinterGreen(), 30.0f);
    EXPECT_FALSE(lut.hasEffect());

    // Preferences out of range are held like the setters hold them; without
    // a source nothing changes.
    FilmGradingLUT::setGradingPrefsSource([](float& step, int& neutral) {
        step = 40.0f;
        neutral = 5;
        return true;
    });
    lut.applyGradingPrefs();
    FilmGradingLUT::setGradingPrefsSource(nullptr);
    EXPECT_EQ(lut.getPrinterStep(), 25.0f);
    EXPECT_EQ(lut.getPrinterNeutral(), 10.0f);
    lut.applyGradingPrefs();
    EXPECT_EQ(lut.getPrinterNeutral(), 10.0f);
}

TEST(FilmGradingLUT, MovingTheLowPivotStretchesTheCurveAboutItsEnd)
{
    FilmGradingLUT lut;
    const BezierCurve1D before = lut.getRegionCurve(FilmGradingLUT::REGION_LOW);
    lut.table8();
    lut.setLumaPivot(FilmGradingLUT::REGION_LOW, 0.2f);
    EXPECT_FALSE(lut.isTable8Built());
    EXPECT_EQ(lut.getLumaPivot(FilmGradingLUT::REGION_LOW), 0.2f);
    const BezierCurve1D& after = lut.getRegionCurve(FilmGradingLUT::REGION_LOW);
    ASSERT_EQ(after.size(), 3);
    EXPECT_FLOAT_EQ(float(after.point(0).anchor_.x), 0.2f);
    EXPECT_FLOAT_EQ(float(after.point(1).anchor_.x), 0.6f);
    EXPECT_EQ(after.point(2).anchor_.x, 1.0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(after.point(k).anchor_.y, before.point(k).anchor_.y);
        EXPECT_FLOAT_EQ(float(after.point(k).outHandle_.x), float(before.point(k).outHandle_.x * 0.8f));
        EXPECT_FLOAT_EQ(float(after.point(k).inHandle_.y), float(before.point(k).inHandle_.y * 0.8f));
    }
    // Only the editable set moves.
    EXPECT_TRUE(lut.getDefaultRegionCurve(FilmGradingLUT::REGION_LOW) == before);

    // The mid curve keeps its ends, the high curve its first key.
    lut.setLumaPivot(FilmGradingLUT::REGION_MID, 0.6f);
    const BezierCurve1D& mid = lut.getRegionCurve(FilmGradingLUT::REGION_MID);
    EXPECT_EQ(mid.point(0).anchor_.x, 0.0);
    EXPECT_FLOAT_EQ(float(mid.point(1).anchor_.x), 0.6f);
    EXPECT_EQ(mid.point(2).anchor_.x, 1.0);
    lut.setLumaPivot(FilmGradingLUT::REGION_HIGH, 0.5f);
    const BezierCurve1D& high = lut.getRegionCurve(FilmGradingLUT::REGION_HIGH);
    EXPECT_EQ(high.point(0).anchor_.x, 0.0);
    EXPECT_FLOAT_EQ(float(high.point(1).anchor_.x), 0.25f);
    EXPECT_FLOAT_EQ(float(high.point(2).anchor_.x), 0.5f);
}

TEST(FilmGradingLUT, PivotsMovedOntoTheFixedEndCanBeMovedBack)
{
    struct Case
    {
        unsigned region;
        float squeezed;
        float target;
    };
    for (const Case& c : {Case {FilmGradingLUT::REGION_LOW, 1.0f, 0.3f}, Case {FilmGradingLUT::REGION_HIGH, 0.0f, 0.7f},
                          Case {FilmGradingLUT::REGION_MID, 1.5f, 0.4f}}) {
        FilmGradingLUT lut;
        lut.setLumaPivot(c.region, c.squeezed);
        lut.setLumaPivot(c.region, c.target);
        FilmGradingLUT direct;
        direct.setLumaPivot(c.region, c.target);
        EXPECT_EQ(lut.getLumaPivot(c.region), c.target) << c.region;
        const BezierCurve1D& moved = lut.getRegionCurve(c.region);
        const BezierCurve1D& expected = direct.getRegionCurve(c.region);
        ASSERT_EQ(moved.size(), expected.size());
        for (int k = 0; k < moved.size(); ++k) {
            EXPECT_TRUE(std::isfinite(moved.point(k).anchor_.x));
            EXPECT_EQ(moved.point(k).anchor_, expected.point(k).anchor_) << c.region << " key " << k;
            EXPECT_EQ(moved.point(k).outHandle_, expected.point(k).outHandle_) << c.region << " key " << k;
        }
    }
    FilmGradingLUT lut;
    lut.setLumaPivot(FilmGradingLUT::REGION_LOW, std::nanf(""));
    EXPECT_EQ(lut.getLumaPivot(FilmGradingLUT::REGION_LOW), 0.0f);
}

TEST(FilmGradingLUT, HistogramMapsFollowTheRanges)
{
    FilmGradingLUT lut;
    lut.setHistInputRange(FilmGradingLUT::HIST_RED, 0.1f, 0.9f);
    EXPECT_FLOAT_EQ(lut.getHistMapScale(0), 1.25f);
    EXPECT_FLOAT_EQ(lut.getHistMapOffset(0), -0.125f);
    EXPECT_FALSE(lut.isHistMapIdentity(0));
    EXPECT_TRUE(lut.histogramFlag());
    struct Case
    {
        float in, out;
    };
    for (const Case& c : {Case {0.1f, 0.0f}, Case {0.5f, 0.5f}, Case {0.9f, 1.0f}, Case {0.05f, -0.0625f}}) {
        const Colour out = apply(lut, {c.in, 0.3f, 0.7f});
        EXPECT_NEAR(out.r, c.out, 1e-6) << c.in;
        EXPECT_EQ(out.g, 0.3f);
        EXPECT_EQ(out.b, 0.7f);
    }

    lut.setHistInputRange(FilmGradingLUT::HIST_GREEN, 0.4f, 0.4f);
    EXPECT_FLOAT_EQ(lut.getHistMapScale(1), 1e10f);
    EXPECT_TRUE(std::isfinite(lut.getHistMapOffset(1)));

    FilmGradingLUT luminance;
    luminance.setHistOutputRange(FilmGradingLUT::HIST_LUMINANCE, 0.0f, 2.0f);
    const Colour white = apply(luminance, {0.5f, 0.5f, 0.5f});
    EXPECT_EQ(white.r, 1.0f);
    EXPECT_EQ(white.g, 1.0f);
    EXPECT_EQ(white.b, 1.0f);

    luminance.setHistogramEnabled(false);
    EXPECT_FALSE(luminance.hasEffect());
    EXPECT_EQ(apply(luminance, {0.5f, 0.5f, 0.5f}).r, 0.5f);
}

TEST(FilmGradingLUT, MasterGenericControls)
{
    FilmGradingLUT contrast;
    contrast.setContrast(FilmGradingLUT::MASTER, 1.0f);
    contrast.setContrastPivot(FilmGradingLUT::MASTER, 0.5f);
    EXPECT_TRUE(contrast.genericFlag());
    EXPECT_NEAR(apply(contrast, {0.6f, 0.5f, 0.4f}).r, 0.8732052f, 1e-6);
    EXPECT_NEAR(apply(contrast, {0.6f, 0.5f, 0.4f}).g, 0.5f, 1e-6);

    // Contrast 0 leaves every value whatever the pivot; the pivot alone is
    // no effect.
    FilmGradingLUT pivotOnly;
    pivotOnly.setContrastPivot(FilmGradingLUT::MASTER, 0.1f);
    EXPECT_FALSE(pivotOnly.hasEffect());
    pivotOnly.setBrightness(FilmGradingLUT::MASTER, 1, 1e-7f);
    EXPECT_FALSE(pivotOnly.genericFlag());
    pivotOnly.setBrightness(FilmGradingLUT::MASTER, 1, 0.0f);
    pivotOnly.setSaturation(FilmGradingLUT::MASTER, 1.0f);
    pivotOnly.setContrast(FilmGradingLUT::LOW, 0.5f);
    pivotOnly.setGenericEnabled(FilmGradingLUT::LOW, false);
    EXPECT_FALSE(pivotOnly.genericFlag()) << "a disabled channel does not count";

    FilmGradingLUT grey;
    grey.setSaturation(FilmGradingLUT::MASTER, 0.0f);
    const Colour out = apply(grey, {0.9f, 0.4f, 0.1f});
    const float luma = 0.3086f * 0.9f + 0.6094f * 0.4f + 0.082f * 0.1f;
    EXPECT_NEAR(out.r, luma, 1e-6);
    EXPECT_NEAR(out.g, luma, 1e-6);
    EXPECT_NEAR(out.b, luma, 1e-6);

    FilmGradingLUT bright;
    bright.setBrightness(FilmGradingLUT::MASTER, 0, 0.5f);
    EXPECT_EQ(apply(bright, {1.0f, 1.0f, 1.0f}).r, 1.5f) << "no clamp";
}

TEST(FilmGradingLUT, RegionChannelsActByTheirRegionWeight)
{
    FilmGradingLUT low;
    low.setBrightness(FilmGradingLUT::LOW, 0, 0.1f);
    low.setBrightness(FilmGradingLUT::LOW, 1, 0.1f);
    const Colour out = apply(low, {1.0f, 0.0f, 0.5f});
    EXPECT_FLOAT_EQ(out.r, 1.0f) << "the low curve's weight at 1 is 0";
    EXPECT_FLOAT_EQ(out.g, 0.1f) << "and at 0 it is 1";
    EXPECT_FLOAT_EQ(out.b, 0.5f);

    // Saturation of a region channel is weighted at the entry luma.
    FilmGradingLUT highSat;
    highSat.setSaturation(FilmGradingLUT::HIGH, 0.0f);
    const Colour dark = apply(highSat, {0.02f, 0.0f, 0.0f});
    EXPECT_NEAR(dark.r, 0.02f, 1e-3) << "barely any weight in the shadows";
    const Colour light = apply(highSat, {1.0f, 1.0f, 0.9f});
    EXPECT_NEAR(light.b, 0.3086f + 0.6094f + 0.082f * 0.9f, 1e-2);

    // Without luma regions the default curves give the weights whatever the
    // editable curves hold.
    FilmGradingLUT a = low;
    a.setLumaRegionsEnabled(false);
    FilmGradingLUT b = a;
    b.setRegionCurve(FilmGradingLUT::REGION_LOW, linearCurve({{0, 0.2}, {1, 0.2}}));
    for (float v : {0.0f, 0.3f, 0.8f}) {
        EXPECT_EQ(apply(a, {v, v, v}).r, apply(b, {v, v, v}).r) << v;
        EXPECT_EQ(apply(a, {v, v, v}).r, apply(low, {v, v, v}).r) << v;
    }
    b.setLumaRegionsEnabled(true);
    EXPECT_NEAR(apply(b, {0.0f, 0.0f, 0.0f}).r, 0.02f, 1e-7);

    // A region curve without keys takes no part.
    FilmGradingLUT empty = low;
    empty.setRegionCurve(FilmGradingLUT::REGION_LOW, BezierCurve1D());
    EXPECT_EQ(apply(empty, {0.0f, 0.0f, 0.0f}).r, 0.0f);
}

TEST(FilmGradingLUT, CurvesApplyPerComponentAndLuminanceOnLightness)
{
    FilmGradingLUT lut;
    lut.setRedCurve(FilmGradingLUT::MASTER, linearCurve({{0, 0}, {0.5, 0.6}, {1, 1}}));
    EXPECT_TRUE(lut.curvesFlag());
    const Colour out = apply(lut, {0.5f, 0.2f, 0.1f});
    EXPECT_NEAR(out.r, 0.6f, 1e-6);
    EXPECT_NEAR(out.g, 0.2f, 1e-6);
    lut.setCurveEnabled(FilmGradingLUT::MASTER, false);
    EXPECT_FALSE(lut.curvesFlag());
    EXPECT_EQ(apply(lut, {0.5f, 0.2f, 0.1f}).r, 0.5f);

    FilmGradingLUT lum;
    lum.setLumCurve(FilmGradingLUT::MASTER, linearCurve({{0, 0.1}, {1, 0.9}}));
    float h0, l0, s0, h1, l1, s1;
    const Colour in {0.7f, 0.3f, 0.2f};
    rgbToHSL(in.r, in.g, in.b, h0, l0, s0);
    const Colour graded = apply(lum, in);
    rgbToHSL(graded.r, graded.g, graded.b, h1, l1, s1);
    // The curve search finds x to within 1e-4.
    EXPECT_NEAR(h1, h0, 1e-2);
    EXPECT_NEAR(s1, s0, 2e-4);
    EXPECT_NEAR(l1, 0.1f + 0.8f * l0, 2e-4);

    // A curve whose keys and handles lie on the diagonal is no curve.
    FilmGradingLUT diagonal;
    diagonal.setBlueCurve(FilmGradingLUT::HIGH, linearCurve({{0, 0}, {0.3, 0.3005}, {1, 1}}));
    EXPECT_FALSE(diagonal.curvesFlag());
    EXPECT_TRUE(diagonal.isIdentityCurve(BezierCurve1D()));
}

TEST(FilmGradingLUT, InputThatIsNotANumberIsBlack)
{
    FilmGradingLUT lut = busyGrade();
    FilmGradingLUT reference = busyGrade();
    const float inf = std::numeric_limits<float>::infinity();
    Colour out = apply(lut, {std::nanf(""), inf, -inf});
    const Colour black = apply(reference, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(out.r, black.r);
    EXPECT_EQ(out.g, black.g);
    EXPECT_EQ(out.b, black.b);
}

TEST(FilmGradingLUT, BadIndicesAreReportedAndIgnored)
{
    FilmGradingLUT lut;
    AssertionCapture capture;
    lut.setBrightness(4, 0, 1.0f);
    lut.setBrightness(0, 3, 1.0f);
    lut.setContrast(7, 1.0f);
    lut.setLumCurve(4, linearCurve({{0, 1}, {1, 0}}));
    lut.setHistInputRange(4, 0.2f, 0.3f);
    const std::string text = capture.text();
    EXPECT_EQ(capture.reports(), 5);
    EXPECT_NE(text.find("FilmGradingLUT::setBrightness: Assertion 'channel < NUM_CHANNELS_'"), std::string::npos);
    EXPECT_NE(text.find("FilmGradingLUT::setBrightness: Assertion 'colour < 3'"), std::string::npos);
    EXPECT_NE(text.find("FilmGradingLUT::setLumCurve: Assertion 'channel < NUM_CHANNELS_'"), std::string::npos);
    EXPECT_NE(text.find("FilmGradingLUT::setHistInputRange: Assertion 'hist < NUM_HIST_'"), std::string::npos);
    EXPECT_FALSE(lut.hasEffect());
    EXPECT_TRUE(lut == FilmGradingLUT());
}

TEST(FilmGradingLUT, CopiesAssignmentsAndComparison)
{
    const FilmGradingLUT busy = busyGrade();
    EXPECT_TRUE(busy.hasEffect());
    std::unique_ptr<ColourLUT> copy(busy.clone());
    EXPECT_TRUE(*copy == busy);
    EXPECT_EQ(copy->getId(), busy.getId());

    FilmGradingLUT target;
    target.table8();
    FilmGradingLUT source = busyGrade();
    source.table8();
    target = source;
    EXPECT_TRUE(target == source);
    EXPECT_TRUE(target.isTable8Built());
    EXPECT_EQ(target.getLumaPivot(FilmGradingLUT::REGION_LOW), 0.2f);
    EXPECT_FLOAT_EQ(target.getHistMapScale(0), source.getHistMapScale(0));
    for (float v : {0.1f, 0.5f, 0.9f})
        EXPECT_EQ(apply(target, {v, v, 0.3f}).r, apply(source, {v, v, 0.3f}).r);

    // Luma pivots are not compared; every other setting is.
    FilmGradingLUT a, b;
    b.setLumaPivot(FilmGradingLUT::REGION_MID, 0.5f);
    b.setRegionCurve(FilmGradingLUT::REGION_MID, a.getRegionCurve(FilmGradingLUT::REGION_MID));
    EXPECT_TRUE(a == b);
    b.setContrast(FilmGradingLUT::HIGH, 2e-6f);
    EXPECT_FALSE(a == b) << "channel values differ at 1e-6";
    b.setContrast(FilmGradingLUT::HIGH, 0.0f);
    b.setTintEnabled(FilmGradingLUT::LOW, false);
    EXPECT_FALSE(a == b);
    b.setTintEnabled(FilmGradingLUT::LOW, true);
    b.setEnabled(false);
    EXPECT_FALSE(a == b);

    // Other kinds: copyFrom refuses, assignment reports and carries on.
    MatrixLUT matrix;
    FilmGradingLUT kept = busyGrade();
    EXPECT_FALSE(kept.copyFrom(matrix));
    EXPECT_TRUE(kept == busy);
    EXPECT_FALSE(kept.operator==(matrix));
    AssertionCapture capture;
    static_cast<ColourLUT&>(kept) = matrix;
    EXPECT_NE(capture.text().find("FilmGradingLUT::operator =: Assertion 'this->type() == other.type()'"),
              std::string::npos);
    EXPECT_EQ(kept.getContrast(2), busy.getContrast(2));
}

TEST(FilmGradingLUT, ElementRoundTripKeepsEverySetting)
{
    const FilmGradingLUT busy = busyGrade();
    std::unique_ptr<XMLElement> element(busy.getXML());
    ASSERT_EQ(element->getAttribute("type"), "Film Grading");

    FilmGradingLUT back;
    back.setLumaRegionsEnabled(true);
    ASSERT_TRUE(back.setXML(element.get()));
    // Curves store their keys with six decimals: the stretched region curves
    // come back close, and once they are the same every setting compares
    // equal.
    for (unsigned r = 0; r < 3; ++r) {
        EXPECT_TRUE(curvesNear(back.getRegionCurve(r), busy.getRegionCurve(r))) << r;
        back.setRegionCurve(r, busy.getRegionCurve(r));
    }
    EXPECT_TRUE(back == busy);
    EXPECT_EQ(back.getName(), "busy");
    EXPECT_EQ(back.getId(), busy.getId());
    EXPECT_FALSE(back.isLumaRegionsEnabled());
    for (unsigned r = 0; r < 3; ++r) {
        EXPECT_FLOAT_EQ(back.getLumaPivot(r), busy.getLumaPivot(r));
        EXPECT_TRUE(back.getDefaultRegionCurve(r) == FilmGradingLUT::defaultRegionCurve(r));
    }
    EXPECT_EQ(back.genericFlag(), busy.genericFlag());
    EXPECT_EQ(back.curvesFlag(), busy.curvesFlag());
    EXPECT_EQ(back.histogramFlag(), busy.histogramFlag());
    EXPECT_EQ(back.printerFlag(), busy.printerFlag());
    EXPECT_FLOAT_EQ(back.getHistMapOffset(0), busy.getHistMapOffset(0));
    for (float v : {0.05f, 0.35f, 0.65f, 0.95f}) {
        const Colour x = apply(back, {v, 1.0f - v, 0.5f});
        const Colour y = apply(busy, {v, 1.0f - v, 0.5f});
        EXPECT_NEAR(x.r, y.r, 1e-5);
        EXPECT_NEAR(x.g, y.g, 1e-5);
        EXPECT_NEAR(x.b, y.b, 1e-5);
    }

    // A default grade reads back as a default grade.
    const FilmGradingLUT plain;
    std::unique_ptr<XMLElement> plainElement(plain.getXML());
    FilmGradingLUT plainBack = busyGrade();
    ASSERT_TRUE(plainBack.setXML(plainElement.get()));
    EXPECT_TRUE(plainBack == plain);
    EXPECT_FALSE(plainBack.hasEffect());

    // Through the manager, whose first two kinds are the graders.
    ColourLUTManager* manager = ColourLUTManager::instance();
    ASSERT_GE(manager->getNumTypes(), 2);
    EXPECT_EQ(manager->getType(0)->type(), "Film Grading");
    EXPECT_EQ(manager->getType(1)->type(), "ASC CDL");
    std::unique_ptr<ColourLUT> made(manager->createFromXML(element.get()));
    ASSERT_NE(made, nullptr);
    auto* madeGrade = dynamic_cast<FilmGradingLUT*>(made.get());
    ASSERT_NE(madeGrade, nullptr);
    for (unsigned r = 0; r < 3; ++r)
        madeGrade->setRegionCurve(r, busy.getRegionCurve(r));
    EXPECT_TRUE(*madeGrade == busy);
}

TEST(FilmGradingLUT, ElementLayoutAndLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    FilmGradingLUT lut;
    lut.setContrast(FilmGradingLUT::MID, 0.25f);
    std::unique_ptr<XMLElement> element(lut.getXML());
    std::setlocale(LC_ALL, saved.c_str());
    if (!german)
        std::printf("de_DE.UTF-8 is not installed; the element is checked in the C locale only\n");

    std::vector<std::string> names;
    for (int i = 0; i < element->getNumChildren(); ++i) {
        const XMLElement* child = element->getChild(i);
        names.push_back(child->getName() + (child->hasAttribute("region") ? ":" + child->getAttribute("region") : "")
                        + (child->hasAttribute("name") ? ":" + child->getAttribute("name") : ""));
    }
    const std::vector<std::string> expected {"enabled",
                                             "uniqueId",
                                             "curve:low",
                                             "curve:mid",
                                             "curve:high",
                                             "lumaPivots",
                                             "lumaRegionsEnabled",
                                             "channel:master",
                                             "channel:low",
                                             "channel:mid",
                                             "channel:high",
                                             "printer",
                                             "histogramEnabled",
                                             "histogramRed",
                                             "histogramGreen",
                                             "histogramBlue",
                                             "histogramLuminance"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(element->findChild("lumaPivots")->getValue(), "0 0.5 1");
    const XMLElement* mid = element->getChild(9);
    EXPECT_EQ(mid->findChild("contrast")->getValue(), "0.25");
    EXPECT_EQ(mid->findChild("brightness")->getValue(), "0 0 0");
    EXPECT_EQ(mid->findChild("tintEnabled")->getValue(), "true");
    ASSERT_EQ(mid->getNumChildren(), 11);
    EXPECT_EQ(mid->getChild(7)->getAttribute("name"), "luminance");
    EXPECT_EQ(mid->getChild(10)->getAttribute("name"), "blue");
    const XMLElement* printer = element->findChild("printer");
    EXPECT_EQ(printer->findChild("lights")->getValue(), "25 25 25");
    EXPECT_EQ(printer->findChild("step")->getValue(), "12");
    EXPECT_EQ(element->findChild("histogramLuminance")->findChild("inputMax")->getValue(), "1");
}

TEST(FilmGradingLUT, ReadingFallsBackPerValue)
{
    auto base = [] {
        auto* element = new XMLElement("lut");
        element->setAttribute("type", "Film Grading");
        return element;
    };
    auto channel = [](const char* name, const char* contrast) {
        auto* c = new XMLElement("channel");
        if (name)
            c->setAttribute("name", name);
        c->addChild(new XMLElement("contrast", contrast));
        return c;
    };

    std::unique_ptr<XMLElement> element(base());
    element->addChild(channel("master", "0.1"));
    element->addChild(channel("other", "0.2"));
    element->addChild(channel(nullptr, "0.3"));
    element->addChild(channel("low", "0.4"));
    element->addChild(channel("low", "0.5"));
    element->addChild(new XMLElement("lumaPivots", "0.1 0.2"));
    auto* printer = new XMLElement("printer");
    printer->addChild(new XMLElement("neutral", "  +30 trailing"));
    printer->addChild(new XMLElement("lights", "31 32"));
    printer->addChild(new XMLElement("step", "nan"));
    element->addChild(printer);
    auto* odd = FilmGradingLUT::identityCurve().getXML();
    odd->setAttribute("region", "middle");
    element->addChild(odd);
    auto* hist = new XMLElement("histogramBlue");
    hist->addChild(new XMLElement("inputMin", "0.25"));
    hist->addChild(new XMLElement("outputMax", "x"));
    element->addChild(hist);

    FilmGradingLUT lut;
    lut.setContrast(FilmGradingLUT::HIGH, 0.7f);
    lut.setLumaRegionsEnabled(false);
    lut.setRegionCurve(FilmGradingLUT::REGION_LOW, FilmGradingLUT::identityCurve());
    ASSERT_TRUE(lut.setXML(element.get()));
    EXPECT_EQ(lut.getContrast(FilmGradingLUT::MASTER), 0.2f) << "any other name fills master";
    EXPECT_EQ(lut.getContrast(FilmGradingLUT::LOW), 0.5f) << "a later channel overwrites";
    EXPECT_EQ(lut.getContrast(FilmGradingLUT::HIGH), 0.7f) << "channels without an element keep their settings";
    EXPECT_FALSE(lut.isLumaRegionsEnabled()) << "an absent flag keeps its value";
    EXPECT_EQ(lut.getLumaPivot(FilmGradingLUT::REGION_LOW), 0.0f);
    EXPECT_EQ(lut.getLumaPivot(FilmGradingLUT::REGION_MID), 0.5f);
    EXPECT_EQ(lut.getLumaPivot(FilmGradingLUT::REGION_HIGH), 1.0f);
    EXPECT_EQ(lut.getPrinterNeutral(), 30.0f);
    EXPECT_EQ(lut.getPrinterStep(), 12.0f) << "a value that is not a number takes the default";
    EXPECT_EQ(lut.getPrinterRed(), 30.0f);
    EXPECT_EQ(lut.getPrinterBlue(), 30.0f);
    EXPECT_TRUE(lut.getRegionCurve(FilmGradingLUT::REGION_LOW) == FilmGradingLUT::defaultRegionCurve(2));
    EXPECT_TRUE(lut.getRegionCurve(FilmGradingLUT::REGION_MID) == FilmGradingLUT::defaultRegionCurve(1));
    EXPECT_EQ(lut.getHistInputMin(FilmGradingLUT::HIST_BLUE), 0.25f);
    EXPECT_EQ(lut.getHistOutputMax(FilmGradingLUT::HIST_BLUE), 1.0f);
    EXPECT_TRUE(lut.histogramFlag());
    EXPECT_TRUE(lut.genericFlag());
    EXPECT_FALSE(lut.printerFlag());

    // Without "printer" the lights sit on the default neutral; unread values
    // are stored without the setters' clamps.
    std::unique_ptr<XMLElement> noPrinter(base());
    FilmGradingLUT lights;
    lights.setPrinterRed(40.0f);
    ASSERT_TRUE(lights.setXML(noPrinter.get()));
    EXPECT_EQ(lights.getPrinterRed(), 25.0f);
    EXPECT_TRUE(lights.isPrinterEnabled());
    std::unique_ptr<XMLElement> wide(base());
    auto* widePrinter = new XMLElement("printer");
    widePrinter->addChild(new XMLElement("step", "30"));
    widePrinter->addChild(new XMLElement("neutral", "5"));
    widePrinter->addChild(new XMLElement("enabled", "True"));
    wide->addChild(widePrinter);
    ASSERT_TRUE(lights.setXML(wide.get()));
    EXPECT_EQ(lights.getPrinterStep(), 30.0f);
    EXPECT_EQ(lights.getPrinterNeutral(), 5.0f);
    EXPECT_FALSE(lights.isPrinterEnabled()) << "only \"true\" is true";

    // Another kind's element is refused and changes nothing.
    XMLElement other("lut");
    other.setAttribute("type", "ASC CDL");
    other.addChild(new XMLElement("name", "x"));
    FilmGradingLUT untouched = busyGrade();
    EXPECT_FALSE(untouched.setXML(&other));
    EXPECT_TRUE(untouched == busyGrade());
}

TEST(FilmGradingLUT, TablesSampleTheGrade)
{
    FilmGradingLUT lut = busyGrade();
    const float* table = lut.tableFloat();
    for (int b : {0, 7, 15})
        for (int g : {0, 8, 15})
            for (int r : {0, 3, 15}) {
                float cr = float(r) / 15.0f, cg = float(g) / 15.0f, cb = float(b) / 15.0f;
                lut.lookup(cr, cg, cb);
                const float* entry = table + 3 * ((b * 16 + g) * 16 + r);
                EXPECT_EQ(entry[0], cr);
                EXPECT_EQ(entry[1], cg);
                EXPECT_EQ(entry[2], cb);
            }
    lut.setSaturation(FilmGradingLUT::MID, 0.5f);
    EXPECT_FALSE(lut.isTableFloatBuilt());
}
