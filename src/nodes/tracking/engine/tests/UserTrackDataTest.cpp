#include "nodes/tracking/engine/UserTrackData.h"

#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "nodes/tracking/engine/tests/FakeTrackClip.h"
#include "raster/PixelStructures.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

UserTrackData block(int in, int out)
{
    UserTrackData d;
    d.clipId_ = UniqueId::createRandom();
    d.setStartFrame(in);
    d.setEndFrame(out);
    return d;
}

std::vector<int> hiddenFrames(const UserTrackData& d, int from, int to)
{
    std::vector<int> frames;
    for (int f = from; f <= to; ++f)
        if (d.isHidden(f))
            frames.push_back(f);
    return frames;
}

} // namespace

TEST(UserTrackData, DefaultsAndClipConstruction)
{
    UserTrackData d;
    EXPECT_TRUE(d.clipId_.isNil());
    EXPECT_EQ(d.inPoint_, -1);
    EXPECT_EQ(d.outPoint_, -1);
    EXPECT_EQ(d.searchWindow_, FloatRectangle(-102.4f, 102.4f, -102.4f, 102.4f));
    EXPECT_EQ(d.patternWindow_, FloatRectangle(-51.2f, 51.2f, -51.2f, 51.2f));
    EXPECT_EQ(d.patternTransform_(0, 0), 1.0);
    EXPECT_EQ(d.patternTransform_(2, 2), 1.0);
    EXPECT_EQ(d.patternTransform_(0, 1), 0.0);

    const FakeTrackClip clip(10, 90, 1920, 1080);
    const UserTrackData c(clip, 1.0f, 1.0f);
    EXPECT_EQ(c.clipId_, clip.id_);
    EXPECT_EQ(c.inPoint_, 10);
    EXPECT_EQ(c.outPoint_, 90);
    EXPECT_EQ(c.positionCurve_.inPoint(), 10.0);
    EXPECT_EQ(c.positionCurve_.outPoint(), 90.0);
}

TEST(UserTrackData, DefaultWindowsFollowTheLargerImageSide)
{
    struct Case
    {
        int width, height;
        float patternScale, searchScale;
        float pattern, search;
    };
    const Case cases[] = {
        {1920, 1080, 1.0f, 1.0f, 48.0f, 96.0f},
        {1080, 1920, 1.0f, 1.0f, 48.0f, 96.0f},
        {1920, 1080, 2.0f, 1.0f, 96.0f, 192.0f}, // search at least twice the pattern
        {1920, 1080, 1.0f, 3.0f, 48.0f, 288.0f},
        {100, 80, 1.0f, 1.0f, 7.0f, 14.0f}, // floor of 7 pixels
    };
    for (const Case& c : cases) {
        const FakeTrackClip clip(0, 10, c.width, c.height);
        const UserTrackData d(clip, c.patternScale, c.searchScale);
        EXPECT_EQ(d.patternWindow_, FloatRectangle(-c.pattern, c.pattern, -c.pattern, c.pattern)) << c.width;
        EXPECT_EQ(d.searchWindow_, FloatRectangle(-c.search, c.search, -c.search, c.search)) << c.width;
    }
}

TEST(UserTrackData, KeysFlagsAndInterpolation)
{
    UserTrackData d = block(0, 20);
    d.setKey(2, UserTrackData::KEYED, Point2(10, 20), 1.0f, Vector3(0.1, 0.2, 0.3));
    d.setKey(4, UserTrackData::TRACKED, Point2(30, 40), 0.5f, Vector3());
    EXPECT_TRUE(d.isKeyed(2));
    EXPECT_FALSE(d.isTracked(2));
    EXPECT_TRUE(d.isTracked(4));
    EXPECT_FALSE(d.isKeyed(3));
    EXPECT_EQ(d.getPosition(2), Point2(10, 20));
    const Point2 mid = d.getPosition(2.25);
    EXPECT_NEAR(mid.x, d.getPosition(2).x + 0.25 * (d.getPosition(3).x - d.getPosition(2).x), 1e-9);
    EXPECT_FLOAT_EQ(d.getScore(4), 0.5f);
    const Vector3 adjust = d.getAdjust(2);
    EXPECT_FLOAT_EQ(float(adjust.y), 0.2f);
    const Vector3 pas = d.getPositionAndScore(4);
    EXPECT_EQ(pas.x, 30.0);
    EXPECT_FLOAT_EQ(float(pas.z), 0.5f);

    // Flags are whole words: a key is never both.
    d.setTracked(2);
    EXPECT_TRUE(d.isTracked(2));
    EXPECT_FALSE(d.isKeyed(2));
    EXPECT_EQ(d.positionCurve_.curve(1).point(0).flags_, uint32_t(UserTrackData::TRACKED));
    // No key, nothing to flag.
    d.setKeyed(3);
    EXPECT_FALSE(d.isKeyed(3));
    EXPECT_EQ(d.positionCurve_.numKeys(0), 2);
}

TEST(UserTrackData, RemoveKeysByDirection)
{
    struct Case
    {
        int direction;
        std::vector<int> left;
    };
    const Case cases[] = {
        {0, {2, 3, 4, 6, 7, 8}},
        {-1, {5, 6, 7, 8}},
        {1, {2, 3, 4, 5}},
        {2, {2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        UserTrackData d = block(2, 8);
        for (int f = 2; f <= 8; ++f)
            d.setKey(f, UserTrackData::TRACKED, Point2(f, f), 0.9f, Vector3());
        d.removeKeys(5, c.direction);
        std::vector<int> left;
        for (int k = 0; k < d.positionCurve_.numKeys(0); ++k)
            left.push_back(int(d.positionCurve_.keyFrame(k, 0)));
        EXPECT_EQ(left, c.left) << c.direction;
        EXPECT_EQ(d.scoreCurve_.numKeys(0), int(c.left.size())) << c.direction;
        EXPECT_EQ(d.adjustCurve_.numKeys(2), int(c.left.size())) << c.direction;
    }
}

TEST(UserTrackData, WindowRules)
{
    UserTrackData d;
    // Not enclosing the default pattern window: refused unless forced.
    EXPECT_FALSE(d.setSearchWindow(FloatRectangle(-10, 10, -10, 10), false));
    EXPECT_EQ(d.searchWindow_, FloatRectangle(-102.4f, 102.4f, -102.4f, 102.4f));
    EXPECT_TRUE(d.setSearchWindow(FloatRectangle(-10, 10, -10, 10), true));
    // Too small, or the origin not strictly inside: refused even when forced.
    EXPECT_FALSE(d.setSearchWindow(FloatRectangle(-1, 1, -1, 1), true));
    EXPECT_FALSE(d.setSearchWindow(FloatRectangle(0, 10, -10, 10), true));
    EXPECT_FALSE(d.setPatternWindow(FloatRectangle(-20, 20, -5, 5), false));
    EXPECT_TRUE(d.setPatternWindow(FloatRectangle(-5, 5, -5, 5), false));
    EXPECT_FALSE(d.setPatternWindow(FloatRectangle(-10, 5, -5, 5), false)); // touches the edge
    EXPECT_TRUE(d.setPatternWindow(FloatRectangle(-10, 5, -5, 5), true));
}

TEST(UserTrackData, HiddenPairsOpenAtEitherEnd)
{
    UserTrackData d = block(0, 30);
    d.hidden_ = {FramePair{-1, 10}, FramePair{20, -1}};
    for (int f = 0; f <= 30; ++f)
        EXPECT_EQ(d.isHidden(f), f <= 10 || f >= 20) << f;
    EXPECT_TRUE(d.isHidden(31)); // outside the range
    EXPECT_FALSE(d.isValidFrame(5));
    EXPECT_TRUE(d.isValidFrame(15));

    d.trimmed_ = {FramePair{14, 15}};
    EXPECT_TRUE(d.isTrimmed(14));
    EXPECT_FALSE(d.isValidFrame(14));
    EXPECT_FALSE(d.isTrimmed(13));

    EXPECT_TRUE(d.hasVisibleFrame(15, 0));
    EXPECT_FALSE(d.hasVisibleFrame(5, 0));
    EXPECT_TRUE(d.hasVisibleFrame(25, -1));
    EXPECT_FALSE(d.hasVisibleFrame(11, -1));
    EXPECT_FALSE(d.hasVisibleFrame(19, 1));
    EXPECT_FALSE(d.hasVisibleFrame(31, -1));
}

TEST(UserTrackData, WithoutARangeEveryFrameIsHiddenAndNoneTrimmed)
{
    UserTrackData d;
    d.trimmed_ = {FramePair{-1, 100}};
    for (int f : {-1, 0, 5, 100}) {
        EXPECT_TRUE(d.isHidden(f)) << f;
        EXPECT_FALSE(d.isTrimmed(f)) << f;
        EXPECT_FALSE(d.isValidFrame(f)) << f;
    }
}

TEST(UserTrackData, HidingStopsAtKeyedFrames)
{
    struct Case
    {
        int frame, direction;
        bool keys;
        std::vector<int> hidden;
    };
    const Case cases[] = {
        {15, 1, true, {15, 16, 17, 18, 19}},
        {15, -1, true, {11, 12, 13, 14, 15}},
        {15, 0, true, {15}},
        {15, 1, false, {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
        {7, -1, false, {5, 6, 7}},
    };
    for (const Case& c : cases) {
        UserTrackData d = block(5, 25);
        if (c.keys) {
            d.setKey(10, UserTrackData::KEYED, Point2(), 1.0f, Vector3());
            d.setKey(20, UserTrackData::KEYED, Point2(), 1.0f, Vector3());
            d.setKey(17, UserTrackData::TRACKED, Point2(), 1.0f, Vector3()); // does not bound
        }
        d.hideFrames(c.frame, c.direction);
        EXPECT_EQ(hiddenFrames(d, 5, 25), c.hidden) << c.frame << " " << c.direction;
    }

    // Showing part of a hidden stretch splits it.
    UserTrackData d = block(0, 10);
    d.hidden_ = {FramePair{2, 8}};
    d.showFrames(5, 0);
    EXPECT_EQ(d.hidden_, (std::vector<FramePair>{{2, 4}, {6, 8}}));
    d.showFrames(5, 0); // already shown: no change
    EXPECT_EQ(d.hidden_.size(), 2u);
}

TEST(UserTrackData, RangesFromFlags)
{
    UserTrackData d = block(10, 15);
    d.setTrimmedRanges({1, 1, 0, 1, 0, 1, 1, 1}); // flags past the out point are ignored
    EXPECT_EQ(d.trimmed_, (std::vector<FramePair>{{10, 11}, {13, 13}, {15, 15}}));
    d.setHiddenRanges({0, 0, 1, 1, 1, 1});
    EXPECT_EQ(d.hidden_, (std::vector<FramePair>{{12, 15}}));
    d.setHiddenRanges({});
    EXPECT_TRUE(d.hidden_.empty());
}

TEST(UserTrackData, OffsetFramesDropsWhatFallsBelowZero)
{
    UserTrackData d = block(3, 20);
    for (int f : {3, 4, 5, 10})
        d.setKey(f, f == 10 ? UserTrackData::KEYED : UserTrackData::TRACKED, Point2(f, 2 * f), 0.5f, Vector3());
    d.hidden_ = {FramePair{-1, 6}, FramePair{12, -1}};
    d.trimmed_ = {FramePair{4, 8}};
    d.offsetFrames(-5);
    EXPECT_EQ(d.inPoint_, 0);
    EXPECT_EQ(d.outPoint_, 15);
    ASSERT_EQ(d.positionCurve_.numKeys(0), 2);
    EXPECT_EQ(d.positionCurve_.keyFrame(0, 0), 0.0);
    EXPECT_EQ(d.getPosition(0), Point2(5, 10));
    EXPECT_TRUE(d.isKeyed(5));
    EXPECT_EQ(d.scoreCurve_.numKeys(0), 2);
    EXPECT_EQ(d.positionCurve_.outPoint(), 15.0);
    EXPECT_EQ(d.hidden_, (std::vector<FramePair>{{-1, 1}, {7, -1}}));
    EXPECT_EQ(d.trimmed_, (std::vector<FramePair>{{0, 3}}));
}

TEST(UserTrackData, LayersAndIdRemapping)
{
    UserTrackData d;
    const UniqueId a = UniqueId::createRandom(), b = UniqueId::createRandom(), c = UniqueId::createRandom();
    d.addLayer(UniqueId());
    d.addLayer(a);
    d.addLayer(a);
    d.addLayer(b);
    EXPECT_EQ(d.layers_.size(), 2u);
    EXPECT_FALSE(d.hasLayer(UniqueId()));
    d.removeLayer(a);
    EXPECT_FALSE(d.hasLayer(a));

    d.clipId_ = a;
    const std::map<UniqueId, UniqueId> idMap = {{a, c}, {b, UniqueId()}};
    d.remapIds(idMap);
    EXPECT_EQ(d.clipId_, c);
    EXPECT_EQ(d.layers_, std::vector<UniqueId>{b}); // mapped to nil: kept
}

TEST(UserTrackData, StartFrameBeforeAStopReportsAndUsesTheRange)
{
    UserTrackData d = block(-1, -1);
    AssertionCapture capture;
    d.hideFrames(3, -1);
    EXPECT_NE(capture.text().find("start != -1 && stop != -1"), std::string::npos);
}

TEST(UserTrackData, MeasurementAndTrimArrays)
{
    UserTrackData d = block(10, 20);
    d.hidden_ = {FramePair{12, 13}};
    d.trimmed_ = {FramePair{-1, 11}};
    std::vector<uint8_t> measured(15, 9), trim(15, 9);
    d.fillMeasurementArray(8, 22, measured.data());
    d.fillTrimArray(8, 22, trim.data());
    EXPECT_EQ(measured, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(trim, (std::vector<uint8_t>{1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1}));

    // No overlap with the block's range.
    std::vector<uint8_t> outside(3, 9);
    d.fillMeasurementArray(30, 32, outside.data());
    EXPECT_EQ(outside, (std::vector<uint8_t>{0, 0, 0}));
    d.fillTrimArray(30, 32, outside.data());
    EXPECT_EQ(outside, (std::vector<uint8_t>{1, 1, 1}));

    // An open-ended pair stays inside the array whatever its ends.
    std::vector<uint8_t> a(5, 0);
    UserTrackData::renderPairs({FramePair{-1, 1000}, FramePair{3, -1}}, 100, 104, a.data(), 7);
    EXPECT_EQ(a, (std::vector<uint8_t>{7, 7, 7, 7, 7}));
    std::vector<uint8_t> b(5, 0);
    UserTrackData::renderPairs({FramePair{102, 103}, FramePair{104, 50}}, 100, 104, b.data(), 1);
    EXPECT_EQ(b, (std::vector<uint8_t>{0, 0, 1, 1, 0}));
}

TEST(UserTrackData, BadArrayRangesAreReportedAndNothingWritten)
{
    UserTrackData d;
    AssertionCapture capture;
    uint8_t guard = 5;
    d.fillMeasurementArray(4, 3, &guard);
    EXPECT_EQ(guard, 5);
    const std::string text = capture.text();
    EXPECT_NE(text.find("inPoint_ >= 0 && outPoint_ >= inPoint_"), std::string::npos);
    EXPECT_NE(text.find("fromFrame >= 0 && toFrame >= fromFrame"), std::string::npos);
}

TEST(UserTrackData, RescaleMovesThePathBetweenWindows)
{
    UserTrackData d = block(0, 5);
    d.setKey(1, UserTrackData::KEYED, Point2(0, 0), 1.0f, Vector3());
    d.setKey(3, UserTrackData::TRACKED, Point2(100, 50), 1.0f, Vector3());
    d.rescale(Extents(0, 100, 0, 50), Extents(0, 200, 10, 110));
    EXPECT_EQ(d.getPosition(1), Point2(0, 10));
    EXPECT_EQ(d.getPosition(3), Point2(200, 110));
    EXPECT_TRUE(d.isKeyed(1));
    EXPECT_TRUE(d.isTracked(3));
}

TEST(UserTrackData, FractionsRoundTrip)
{
    const Extents image(0, 1919, 0, 1079);
    UserTrackData d = block(1003, 21000);
    d.setKey(1003, UserTrackData::KEYED, Point2(12.5, 1000.25), 1.0f, Vector3(0.1, 0.2, 0.3));
    // Neighbouring frames of a long range lie closer as fractions than the
    // curves' key tolerance.
    d.setKey(1004, UserTrackData::TRACKED, Point2(13.5, 999), 0.75f, Vector3());
    d.setKey(20999, UserTrackData::TRACKED, Point2(1900, 7), 0.5f, Vector3());
    d.offset_ = Point2(3.5, -2);
    d.setPatternWindow(FloatRectangle(-20, 20, -15, 15), false);
    const UserTrackData before = d;

    d.toFractions(image, 1000, 21000);
    EXPECT_EQ(d.inPoint_, 15);
    EXPECT_EQ(d.outPoint_, 100000);
    EXPECT_EQ(d.positionCurve_.numKeys(0), 3);
    EXPECT_NEAR(d.positionCurve_.evaluate(0.00015).getComponent(0), 12.5 / 1919.0, 1e-9);

    d.fromFractions(image, 1000, 21000, 1000, 21000);
    EXPECT_EQ(d.inPoint_, 1003);
    EXPECT_EQ(d.outPoint_, 21000);
    ASSERT_EQ(d.positionCurve_.numKeys(0), 3);
    for (int f : {1003, 1004, 20999}) {
        EXPECT_NEAR(d.getPosition(f).x, before.getPosition(f).x, 1e-6) << f;
        EXPECT_NEAR(d.getPosition(f).y, before.getPosition(f).y, 1e-6) << f;
        EXPECT_NEAR(d.getScore(f), before.getScore(f), 1e-6) << f;
    }
    EXPECT_TRUE(d.isKeyed(1003));
    EXPECT_TRUE(d.isTracked(20999));
    EXPECT_NEAR(d.offset_.x, 3.5, 1e-6);
    EXPECT_NEAR(d.patternWindow_.xmin, -20.0f, 1e-3f);
    EXPECT_NEAR(d.positionCurve_.outPoint(), 21000.0, 1e-6);

    // Frames beyond the clamp land on its ends.
    UserTrackData e = block(0, 10);
    e.setKey(9, UserTrackData::TRACKED, Point2(1, 1), 1.0f, Vector3());
    e.setKey(10, UserTrackData::TRACKED, Point2(2, 2), 1.0f, Vector3());
    e.toFractions(image, 0, 10);
    e.fromFractions(image, 0, 10, 0, 8);
    EXPECT_EQ(e.outPoint_, 8);
    EXPECT_EQ(e.positionCurve_.numKeys(0), 1);
    EXPECT_NEAR(e.getPosition(8).x, 2.0, 1e-6);
}

namespace
{

// A grey picture with a square of another colour.
Raster* pictureWithSquare(int size, float background, int x0, int x1, int y0, int y1, float square)
{
    Raster* r = createRaster("picture", Pix::RGBAF_, 0, size - 1, 0, size - 1, true);
    auto* pixels = reinterpret_cast<float*>(r->data());
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool in = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            float* p = pixels + (size_t(y) * size_t(size) + size_t(x)) * 4;
            p[0] = p[1] = p[2] = in ? square : background;
            p[3] = 1.0f;
        }
    return r;
}

} // namespace

TEST(UserTrackData, CentreWeightingFindsTheFeature)
{
    UserTrackData d = block(0, 10);
    d.setPatternWindow(FloatRectangle(-12, 12, -12, 12), true);
    d.setKey(4, UserTrackData::TRACKED, Point2(30, 30), 0.9f, Vector3());
    // A bright 5 x 5 square centred on pixel (33, 28), left of the track's
    // position, on a dark ground.
    std::unique_ptr<Raster> picture(pictureWithSquare(64, 0.1f, 31, 35, 26, 30, 0.9f));
    d.centreWeight(*picture, 4);
    const Point2 p = d.getPosition(4);
    EXPECT_NEAR(p.x, 33.0, 0.75);
    EXPECT_NEAR(p.y, 28.0, 0.75);
    EXPECT_TRUE(d.isKeyed(4));
    EXPECT_EQ(d.getScore(4), 0.0f);

    // A uniform picture: every pixel looks like the border.
    std::unique_ptr<Raster> uniform(pictureWithSquare(64, 0.5f, 0, -1, 0, -1, 0.5f));
    d.setKey(5, UserTrackData::TRACKED, Point2(30.25, 31.5), 0.9f, Vector3());
    d.centreWeight(*uniform, 5);
    EXPECT_EQ(d.getPosition(5), Point2(30.25, 31.5));
    EXPECT_TRUE(d.isKeyed(5));
    EXPECT_EQ(d.getScore(5), 0.0f);
}

TEST(UserTrackData, PathsThroughALensWithoutDistortion)
{
    const Camera camera;
    const LensModel lens;
    const Extents image(0, 1919, 0, 1079), padded(-40, 1959, -20, 1099);
    UserTrackData d = block(0, 10);
    d.setKey(2, UserTrackData::KEYED, Point2(100.5, 200.25), 1.0f, Vector3());
    d.setKey(6, UserTrackData::TRACKED, Point2(1800, 1000), 1.0f, Vector3());

    d.lensTransform(camera, lens, image, image, Extents());
    EXPECT_NEAR(d.getPosition(2).x, 100.5, 1e-6);
    d.inverseLensTransform(camera, lens, image, image);
    EXPECT_NEAR(d.getPosition(6).y, 1000, 1e-6);
    EXPECT_TRUE(d.isKeyed(2));

    // A crop centred on the image maps as that window would in place of
    // the second image; one off centre moves the path by the difference.
    UserTrackData viaCrop = d, viaImage = d, offCentre = d;
    viaCrop.lensTransform(camera, lens, image, image, padded);
    viaImage.lensTransform(camera, lens, image, padded, Extents());
    EXPECT_EQ(viaCrop.getPosition(2), viaImage.getPosition(2));
    EXPECT_EQ(viaCrop.getPosition(6), viaImage.getPosition(6));
    offCentre.lensTransform(camera, lens, image, image, Extents(-30, 1969, -20, 1099));
    EXPECT_NEAR(offCentre.getPosition(2).x, viaCrop.getPosition(2).x - 10, 1e-6);
    EXPECT_NEAR(offCentre.getPosition(2).y, viaCrop.getPosition(2).y, 1e-6);
}
