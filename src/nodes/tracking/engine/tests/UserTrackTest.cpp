#include "nodes/tracking/engine/UserTrack.h"

#include "nodes/tracking/engine/TrackerColour.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "nodes/tracking/engine/tests/FakeTrackClip.h"
#include "raster/PixelStructures.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"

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
