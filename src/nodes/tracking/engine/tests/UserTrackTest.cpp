#include "nodes/tracking/engine/UserTrack.h"

#include "geometry/CurvesGroup.h"

#include "nodes/tracking/engine/TrackerColour.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "nodes/tracking/engine/tests/FakeTrackClip.h"
#include "raster/PixelStructures.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

TEST(UserTrack, Defaults)
{
    const UserTrack t;
    EXPECT_EQ(t.name_, "Unknown");
    EXPECT_EQ(t.colour_[0], 1.0f);
    EXPECT_EQ(t.colour_[2], 0.0f);
    EXPECT_FALSE(t.hasColour_);
    EXPECT_EQ(t.pointColour_[1], 1.0f);
    EXPECT_TRUE(t.active_);
    EXPECT_TRUE(t.hard_);
    EXPECT_TRUE(t.export_);
    EXPECT_EQ(t.weight_, 1.0);
    EXPECT_EQ(t.distance_, -1.0);
    EXPECT_EQ(t.distanceUncertainty_, -1.0);
    EXPECT_EQ(t.baseFrame_, -1);
    EXPECT_TRUE(t.data_.empty());
    EXPECT_FALSE(t.getId().isNil());

    EXPECT_FALSE(UserTrack("a", true).hard_);
    EXPECT_TRUE(UserTrack("a", true).auto_);
    EXPECT_TRUE(UserTrack("m", false).hard_);
}

TEST(UserTrack, CopyKeepsIdAndOwnsItsData)
{
    const FakeTrackClip clip(0, 50, 640, 480);
    auto source = std::make_unique<UserTrack>("t", false);
    source->setTrackPosition(clip, 7, UserTrackData::KEYED, Point2(3, 4), 1.0f);
    source->solvedPos_ = Vector3(1, 2, 3);
    source->weight_ = 0.25;
    source->referenceWindows_.push_back(createRaster("w", Pix::RGBAF_, 0, 7, 0, 7, true));
    source->gradientWindows_.push_back(nullptr);

    std::unique_ptr<UserTrack> copy(source->clone());
    EXPECT_EQ(copy->getId(), source->getId());
    EXPECT_EQ(copy->solvedPos_, Vector3(1, 2, 3));
    EXPECT_EQ(copy->weight_, 0.25);
    ASSERT_EQ(copy->data_.size(), 1u);
    EXPECT_NE(copy->data_[0], source->data_[0]);
    ASSERT_EQ(copy->referenceWindows_.size(), 1u);
    EXPECT_NE(copy->referenceWindows_[0], source->referenceWindows_[0]);
    EXPECT_EQ(copy->gradientWindows_.size(), 1u);

    source.reset();
    EXPECT_EQ(copy->getTrackPosition(clip, 7), Point2(3, 4));
    EXPECT_TRUE(copy->isKeyedOrTracked(clip, 7));
}

TEST(UserTrack, DataListOperations)
{
    const FakeTrackClip a(0, 10, 100, 100), b(5, 20, 100, 100), c(0, 1, 100, 100);
    UserTrack t;
    UserTrackData* da = t.createTrackData(a, 1.0f, 1.0f);
    EXPECT_EQ(t.createTrackData(a, 2.0f, 2.0f), da);
    t.createTrackData(b, 1.0f, 1.0f);
    t.addTrackData(*da); // same clip: nothing
    EXPECT_EQ(t.data_.size(), 2u);
    UserTrackData other;
    other.clipId_ = c.id_;
    t.addTrackData(other);

    std::vector<UniqueId> ids;
    t.getClipIds(ids);
    EXPECT_EQ(ids, (std::vector<UniqueId>{a.id_, b.id_, c.id_}));
    EXPECT_EQ(t.getStartFrame(b), 5);
    EXPECT_EQ(t.getEndFrame(b), 20);

    EXPECT_TRUE(t.removeTrackData(b.id_));
    EXPECT_FALSE(t.removeTrackData(b.id_));
    EXPECT_EQ(t.getEndFrame(b), -1);
    EXPECT_TRUE(t.keepTrackData(c.id_));
    EXPECT_EQ(t.getTrackData(c.id_), t.data_[0]);
    EXPECT_FALSE(t.keepTrackData(a.id_)); // nothing left
}

TEST(UserTrack, MissingClipDataGivesNeutralValues)
{
    const FakeTrackClip a(0, 10, 100, 100), missing(0, 10, 100, 100);
    UserTrack t;
    t.createTrackData(a, 1.0f, 1.0f);
    EXPECT_EQ(t.getTrackPosition(missing, 3), Point2());
    EXPECT_FALSE(t.isKeyedOrTracked(missing, 3));
    EXPECT_TRUE(t.isValidFrame(missing, 3));
    EXPECT_FALSE(t.hasLayer(missing, UniqueId::createRandom()));
    EXPECT_EQ(t.getEndFrame(missing), -1);

    testing::internal::CaptureStdout();
    EXPECT_EQ(t.getStartFrame(missing), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "FAILED TO FIND DATA FOR CLIP [" + missing.id_.toString() + "] (1 data: [" + a.id_.toString() +
                       "])\n");

    // The motion-capture range follows even without data for the clip.
    t.setStartFrame(missing, 4);
    t.setEndFrame(missing, 9);
    EXPECT_EQ(t.mocapPos_.inPoint(), 4.0);
    EXPECT_EQ(t.mocapPos_.outPoint(), 9.0);
    t.setStartFrame(a, 2);
    EXPECT_EQ(t.getStartFrame(a), 2);
    EXPECT_EQ(t.getTrackData(a.id_)->scoreCurve_.inPoint(), 2.0);
}

TEST(UserTrack, LayersPathsAndTransforms)
{
    const FakeTrackClip a(0, 10, 100, 100), b(0, 10, 100, 100);
    const UniqueId layer = UniqueId::createRandom();
    UserTrack t;
    t.createTrackData(a, 1.0f, 1.0f);
    t.addLayer(a, layer);
    t.addLayer(b, layer); // no data: nothing
    EXPECT_TRUE(t.hasLayer(a, layer));
    EXPECT_TRUE(t.hasLayer(layer));
    EXPECT_FALSE(t.hasLayer(b, layer));
    t.removeLayer(a, layer);
    EXPECT_FALSE(t.hasLayer(layer));

    UserTrack other(t);
    other.setTrackPosition(a, 3, UserTrackData::TRACKED, Point2(9, 9), 0.8f);
    other.getTrackData(a.id_)->trimmed_ = {FramePair{1, 2}};
    other.setTrackPosition(b, 3, UserTrackData::TRACKED, Point2(1, 1), 0.8f);
    t.copyPaths(other);
    t.copyTrimmedRanges(other);
    EXPECT_EQ(t.getTrackPosition(a, 3), Point2(9, 9));
    EXPECT_EQ(t.getTrackData(a.id_)->trimmed_.size(), 1u);
    EXPECT_EQ(t.getTrackData(b.id_), nullptr);

    t.getTrackData(a.id_)->patternTransform_(0, 1) = 0.5;
    t.resetPatternTransforms();
    EXPECT_EQ(t.getTrackData(a.id_)->patternTransform_(0, 1), 0.0);
    EXPECT_EQ(t.getTrackData(a.id_)->patternTransform_(1, 1), 1.0);

    const UniqueId newClip = UniqueId::createRandom();
    t.remapIds({{a.id_, newClip}});
    EXPECT_NE(t.getTrackData(newClip), nullptr);
}

TEST(UserTrack, CopyClipDataReplacesWholeBlocksOfSharedClips)
{
    const FakeTrackClip a(0, 10, 100, 100), b(0, 10, 100, 100), c(0, 10, 100, 100);
    UserTrack t;
    t.setTrackPosition(a, 3, UserTrackData::TRACKED, Point2(1, 1), 0.5f);
    t.setTrackPosition(b, 3, UserTrackData::TRACKED, Point2(2, 2), 0.5f);
    t.getTrackData(a.id_)->trimmed_ = {FramePair{4, 5}};

    UserTrack other;
    other.setTrackPosition(a, 3, UserTrackData::KEYED, Point2(7, 8), 1.0f);
    other.getTrackData(a.id_)->setEndFrame(6);
    other.getTrackData(a.id_)->hidden_ = {FramePair{1, 1}};
    other.setTrackPosition(c, 3, UserTrackData::KEYED, Point2(9, 9), 1.0f);

    t.copyClipData(other);
    const UserTrackData* da = t.getTrackData(a.id_);
    ASSERT_NE(da, nullptr);
    EXPECT_NE(da, other.getTrackData(a.id_));
    EXPECT_EQ(da->getPosition(3), Point2(7, 8));
    EXPECT_TRUE(da->isKeyed(3));
    EXPECT_EQ(da->outPoint_, 6);
    EXPECT_TRUE(da->trimmed_.empty());
    EXPECT_EQ(da->hidden_.size(), 1u);
    // A clip only this track has keeps its data; one only other has is not added.
    EXPECT_EQ(t.getTrackPosition(b, 3), Point2(2, 2));
    EXPECT_EQ(t.getTrackData(c.id_), nullptr);
    // Copying a track onto itself changes nothing.
    t.copyClipData(t);
    EXPECT_EQ(t.getTrackPosition(a, 3), Point2(7, 8));
}

TEST(UserTrack, Colours)
{
    UserTrack t;
    EXPECT_EQ(t.getColour(), QColor(255, 255, 0));
    setTrackerColour(QColor(10, 20, 30));
    EXPECT_EQ(t.getColour(), QColor(10, 20, 30));
    setTrackerColour(QColor(255, 255, 0));

    for (int v : {0, 1, 127, 128, 200, 254, 255}) {
        t.setColour(QColor(v, 255 - v, v));
        EXPECT_TRUE(t.hasColour_);
        EXPECT_EQ(t.getColour(), QColor(v, 255 - v, v)) << v;
    }
}

TEST(UserTrack, FrameMarkersAndKeyedFrames)
{
    const FakeTrackClip clip(0, 9, 100, 100);
    UserTrack t;
    for (int f = 0; f <= 9; ++f)
        if (f != 4 && f != 5)
            t.setTrackPosition(clip, f, f == 7 ? UserTrackData::KEYED : UserTrackData::TRACKED, Point2(f, f), 1.0f);
    std::vector<int> keys, estimated;
    t.getFrameMarkers(clip, 0, 9, keys, estimated);
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 2, 3, 6, 7, 8, 9}));
    EXPECT_EQ(estimated, (std::vector<int>{3, 4, 5, 6}));

    // Hidden frames carry no measurement, so they are neither.
    t.getTrackData(clip.id_)->hidden_ = {FramePair{0, 1}};
    t.getFrameMarkers(clip, -5, 3, keys, estimated);
    EXPECT_EQ(keys, (std::vector<int>{2, 3}));
    EXPECT_TRUE(estimated.empty());

    t.getKeyedFrames(clip, 0, 100, keys);
    EXPECT_EQ(keys, std::vector<int>{7});
    t.getTrackData(clip.id_)->trimmed_ = {FramePair{7, 7}};
    t.getKeyedFrames(clip, 0, 100, keys);
    EXPECT_TRUE(keys.empty());

    const FakeTrackClip other(0, 9, 100, 100);
    keys = {1};
    estimated = {1};
    t.getFrameMarkers(other, 0, 9, keys, estimated);
    t.getKeyedFrames(other, 0, 9, keys);
    EXPECT_TRUE(keys.empty() && estimated.empty());
}

TEST(UserTrack, MotionCapturePositions)
{
    UserTrack t;
    t.solvedPos_ = Vector3(1, 2, 3);
    {
        AssertionCapture capture;
        t.setMocapPos(4, Vector3(7, 8, 9)); // not a motion-capture track: reported, set anyway
        EXPECT_NE(capture.text().find("mocap_"), std::string::npos);
    }
    t.mocap_ = true;
    t.setMocapPos(6, Vector3(9, 9, 9));
    t.mocapPos_.setRange(2.4, 8.6);
    EXPECT_EQ(t.getPosition(4), Vector3(7, 8, 9));
    EXPECT_EQ(t.getPosition(-1), Vector3(1, 2, 3));
    EXPECT_EQ(t.getMocapStartFrame(), 2);
    EXPECT_EQ(t.getMocapEndFrame(), 9);
    std::vector<int> frames;
    t.getMocapKeyFrames(frames);
    EXPECT_TRUE(frames.empty()); // not solved
    t.solved_ = true;
    t.getMocapKeyFrames(frames);
    EXPECT_EQ(frames, (std::vector<int>{4, 6}));
    t.mocap_ = false;
    EXPECT_EQ(t.getMocapStartFrame(), 0);
    EXPECT_EQ(t.getPosition(4), Vector3(1, 2, 3));
}

namespace
{

// A pinhole camera at the origin looking down +z, focal 100, centre (50, 40).
Matrix3x4 pinhole()
{
    Matrix3x4 m;
    m(0, 0) = 100;
    m(0, 2) = 50;
    m(1, 1) = 100;
    m(1, 2) = 40;
    m(2, 2) = 1;
    return m;
}

Matrix4 shift(double x, double y, double z)
{
    Matrix4 m;
    for (int i = 0; i < 4; ++i)
        m(i, i) = 1;
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

} // namespace

TEST(UserTrack, ProjectionsAndCameraSide)
{
    UserTrack t;
    t.solved_ = true;
    t.solvedPos_ = Vector3(1, 2, 10);
    EXPECT_EQ(t.getProjection(0, pinhole()), Point2(60, 60));
    EXPECT_EQ(t.getProjection(0, shift(1, 0, 10), pinhole()), Point2(60, 50));
    EXPECT_TRUE(t.inFrontOfCamera(0, pinhole()));
    EXPECT_FALSE(t.inFrontOfCamera(0, shift(0, 0, -20), pinhole()));

    t.mocap_ = true;
    t.setMocapPos(3, Vector3(0, 0, 5));
    EXPECT_EQ(t.getProjection(3, pinhole()), Point2(50, 40));

    t.solved_ = false;
    t.survey_ = true;
    t.surveyPos_ = Vector3(-2, 0, -4);
    EXPECT_EQ(t.getSurveyProjection(pinhole()), Point2(100, 40));
    EXPECT_FALSE(t.inFrontOfCamera(0, pinhole()));
    EXPECT_TRUE(t.inFrontOfCamera(0, shift(0, 0, 8), pinhole()));

    AssertionCapture capture;
    t.survey_ = false;
    EXPECT_FALSE(t.inFrontOfCamera(0, pinhole()));
    (void)t.getProjection(0, pinhole());
    (void)t.getSurveyProjection(pinhole());
    const std::string text = capture.text();
    for (const char* check : {"'false'", "'solved_'", "'survey_'"})
        EXPECT_NE(text.find(check), std::string::npos) << check;
}

TEST(UserTrack, CoordinateChangesFollowTheFlags)
{
    UserTrack t;
    t.solvedPos_ = Vector3(1, 2, 3);
    t.surveyPos_ = Vector3(4, 5, 6);
    t.solved_ = true;
    t.scale(2);
    EXPECT_EQ(t.solvedPos_, Vector3(2, 4, 6));
    EXPECT_EQ(t.surveyPos_, Vector3(4, 5, 6)); // not surveyed: left alone

    t.survey_ = true;
    t.mocap_ = true;
    t.setMocapPos(1, Vector3(1, 0, 0));
    t.translate(Vector3(1, 1, 1));
    EXPECT_EQ(t.surveyPos_, Vector3(5, 6, 7));
    EXPECT_EQ(t.getMocapPos(1), Vector3(2, 1, 1));
    EXPECT_TRUE(t.mocapPos_.curve(0).point(0).flags_ == uint32_t(UserTrackData::TRACKED));

    Matrix3 swapXY;
    swapXY(0, 1) = swapXY(1, 0) = swapXY(2, 2) = 1;
    t.rotate(swapXY);
    EXPECT_EQ(t.solvedPos_, Vector3(5, 3, 7));
    t.transform(shift(0, 0, -7));
    EXPECT_EQ(t.solvedPos_, Vector3(5, 3, 0));

    t.solved_ = t.survey_ = t.mocap_ = false;
    t.toCoordinateSystem(1, 1); // every position, whatever the flags
    EXPECT_EQ(t.solvedPos_, Vector3(5, 0, 3));
    t.fromCoordinateSystem(1, 1);
    EXPECT_EQ(t.solvedPos_, Vector3(5, 3, 0));
    EXPECT_EQ(t.getMocapPos(1), Vector3(1, 2, -6));
}

TEST(UserTrack, FractionsCoverBlocksAndMotionCapture)
{
    const FakeTrackClip clip(100, 300, 1000, 500);
    UserTrack t;
    t.setTrackPosition(clip, 150, UserTrackData::KEYED, Point2(250, 125), 1.0f);
    t.mocap_ = true;
    t.setMocapPos(200, Vector3(1, 2, 3));
    const Extents image(0, 999, 0, 499);
    t.toFractions(image, 100, 300);
    EXPECT_EQ(t.getTrackData(clip.id_)->outPoint_, 100000);
    EXPECT_EQ(t.mocapPos_.keyFrame(0, 0), 0.5);
    t.fromFractions(image, 100, 300, 100, 300);
    EXPECT_NEAR(t.getTrackPosition(clip, 150).x, 250, 1e-6);
    EXPECT_NEAR(t.mocapPos_.keyFrame(0, 0), 200, 1e-9);
    EXPECT_EQ(t.getMocapPos(200), Vector3(1, 2, 3));
}

TEST(UserTrack, PositionCurvesForTheCurveEditor)
{
    const FakeTrackClip clip(0, 10, 100, 100), other(0, 10, 100, 100);
    UserTrack t("tracker 1", false);
    t.setTrackPosition(clip, 2, UserTrackData::KEYED, Point2(5, 6), 1.0f);
    EXPECT_EQ(t.getPositionCurves(other), nullptr);
    std::unique_ptr<CurvesGroup> group(t.getPositionCurves(clip));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name_, "tracker 1");
    ASSERT_EQ(group->numCurves(), 1);
    EXPECT_EQ(group->curve(0).name(), "Position");
    EXPECT_EQ(group->curve(0).curve(), t.getTrackData(clip.id_)->positionCurve_);

    // An edited curve comes back by the parameter's id.
    BezierParam edited = group->curve(0).curve().curve(1);
    edited.setKey(2, 60.0);
    const UniqueId parameter = t.getTrackData(clip.id_)->positionCurve_.getId();
    EXPECT_FALSE(t.setPositionCurve(clip, UniqueId::createRandom(), 1, edited));
    EXPECT_FALSE(t.setPositionCurve(other, parameter, 1, edited));
    EXPECT_TRUE(t.setPositionCurve(clip, parameter, 1, edited));
    EXPECT_EQ(t.getTrackPosition(clip, 2), Point2(5, 60));
}
