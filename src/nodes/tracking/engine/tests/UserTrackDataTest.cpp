#include "nodes/tracking/engine/UserTrackData.h"

#include "nodes/tracking/engine/tests/FakeTrackClip.h"
#include "testsupport/AssertionCapture.h"

#include <gtest/gtest.h>

#include <map>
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
