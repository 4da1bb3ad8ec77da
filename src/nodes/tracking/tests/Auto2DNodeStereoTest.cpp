#include "nodes/tracking/Auto2DNode.h"

#include "clips/FileRasterClip.h"
#include "nodes/tracking/AutoTrackMTParams.h"
#include "nodes/tracking/engine/AutoCornerMap.h"
#include "nodes/tracking/tests/ShiftedFrames.h"
#include "nodes/tracking/tests/TrackFixtures.h"
#include "testsupport/FileTestFolder.h"
#include "utils/MultiThreader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

static auto* const folder = FileTestFolder::install();

using namespace track_fixtures;

namespace {

constexpr int W = 160;
constexpr int H = 120;
// The right eye sees the texture 6 pixels further left.
constexpr double disparity = 6.0;
// Both eyes move by (+2, +1) per frame in raster coordinates.
const Point2 motion(2.0, 1.0);

struct Pair
{
    std::unique_ptr<FileRasterClip> left;
    std::unique_ptr<FileRasterClip> right;
};

Pair stereoPair(const std::string& name, double shift = disparity)
{
    const std::string dir = folder->freshFolder(name);
    Pair pair;
    pair.left = std::make_unique<FileRasterClip>(
        shifted_frames::write(dir, "left_", W, H, 1, 2, motion.x, -motion.y, 0.0, 0.0, 5), 1, 2);
    pair.right = std::make_unique<FileRasterClip>(
        shifted_frames::write(dir, "right_", W, H, 1, 2, motion.x, -motion.y, shift, 0.0, 5), 1, 2);
    EXPECT_TRUE(pair.left->readFormat());
    EXPECT_TRUE(pair.right->readFormat());
    return pair;
}

std::unique_ptr<Auto2DNode> stereoNode()
{
    auto node = std::make_unique<Auto2DNode>("StereoAuto2D1");
    node->window_ = 15;
    node->blur_ = true;
    return node;
}

const Extents search(-8, 8, -8, 8);
const Extents stereo(-10, 10, -2, 2);

} // namespace

TEST(Auto2DNodeStereo, CornersAreFoundInTheOtherEyeAtTheirDisparity)
{
    Pair pair = stereoPair("corners");
    auto node = stereoNode();
    const Extents region(0, W - 1, 0, H - 1);
    auto leftFrame = readFrame(*pair.left, 1, W, H);
    auto rightFrame = readFrame(*pair.right, 1, W, H);
    // A wide search range gives the pyramids a second level to detect on.
    const Extents wide(-30, 30, -30, 30);
    auto left = pyramidOf(*leftFrame, region, wide);
    auto right = pyramidOf(*rightFrame, region, wide, false);
    ASSERT_GT(left->levels(), 1);

    for (int level : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        const IntRectangle levelRegion(0, left->width(level) - 1, 0, left->height(level) - 1);
        AutoCornerMap map(24, levelRegion, true);
        // Coarser levels may come without gradients; the detector needs one.
        std::unique_ptr<Raster> gradient(
            createRasterFromRect("gradient", Pix::RGBF_, left->image(level)->extents(), true));
        ASSERT_TRUE(TrackingPyramid::computeGradient(*left->image(level), *gradient));
        ASSERT_TRUE(findAutoCorners(*gradient, nullptr, 0, map, 0.2f, 10.0f, 12, false));
        const std::vector<AutoCorner> before = map.selectedCorners();
        ASSERT_GE(before.size(), 8u);

        MultiThreader threader(1, -1);
        node->matchStereoCorners(threader, *left, *right, level, levelRegion, wide, stereo, map);

        int matched = 0;
        for (const AutoCorner& c : map.selectedCorners()) {
            if (!c.getStereoValid())
                continue;
            ++matched;
            // Where the corner lies in the right eye, on the same level.
            float px, py, ex, ey;
            left->fromLevel(level, c.x, c.y, px, py);
            right->toLevel(level, px - float(disparity), py, ex, ey);
            EXPECT_NEAR(c.otherX, ex, 0.15f);
            EXPECT_NEAR(c.otherY, ey, 0.15f);
        }
        EXPECT_GE(matched, int(before.size()) - 2);
        // The pyramids search their normal extents again.
        EXPECT_EQ(left->searchExtents(0), wide);
        EXPECT_EQ(right->searchExtents(0), wide);
    }
}

TEST(Auto2DNodeStereo, CornersBeyondTheStereoRangeStayUnmatched)
{
    Pair pair = stereoPair("range", 20.0);
    auto node = stereoNode();
    const Extents region(0, W - 1, 0, H - 1);
    auto leftFrame = readFrame(*pair.left, 1, W, H);
    auto rightFrame = readFrame(*pair.right, 1, W, H);
    auto left = pyramidOf(*leftFrame, region, search);
    auto right = pyramidOf(*rightFrame, region, search, false);
    const IntRectangle levelRegion(0, W - 1, 0, H - 1);
    AutoCornerMap map(24, levelRegion, true);
    ASSERT_TRUE(findAutoCorners(*left->gradient(0), nullptr, 0, map, 0.2f, 10.0f, 12, false));
    MultiThreader threader(1, -1);
    auto countMatched = [&] {
        int matched = 0;
        for (const AutoCorner& c : map.selectedCorners())
            matched += c.getStereoValid() ? 1 : 0;
        return matched;
    };
    node->matchStereoCorners(threader, *left, *right, 0, levelRegion, search, Extents(-4, 4, -2, 2), map);
    EXPECT_LE(countMatched(), 1);
    // A range that reaches the disparity finds them.
    node->matchStereoCorners(threader, *left, *right, 0, levelRegion, search, Extents(-24, 24, -2, 2), map);
    EXPECT_GE(countMatched(), int(map.selectedCorners().size()) - 2);
}

TEST(Auto2DNodeStereo, SearchSettingsNeverCompensateIlluminationOrShape)
{
    auto node = stereoNode();
    node->illum_ = true;
    node->deform_ = 7;
    node->channels_ = 3;
    node->fail_ = 0.8f;
    node->mode_ = 1;
    const TrackingParams p = node->stereoSearchParams();
    EXPECT_FALSE(p.illum);
    EXPECT_EQ(p.deform, 0);
    EXPECT_EQ(p.channels, 3);
    EXPECT_TRUE(p.blur);
    EXPECT_FLOAT_EQ(p.failThreshold, 0.8f);
    EXPECT_EQ(p.mode, 1);
    EXPECT_EQ(p.refMode, 0);
    EXPECT_EQ(p.failMode, 0);
}

namespace {

struct Transfer
{
    std::unique_ptr<Raster> leftFrame, rightFrame;
    std::unique_ptr<TrackingPyramid> left, right;
    AutoTrackMTParams params;
    std::vector<std::unique_ptr<UserTrack>> tracks;
};

// Tracks tracked in the left eye from frame 1 to 2 and keyed at frame 1 in
// the right eye; the step's pyramids at the proxy level.
std::unique_ptr<Transfer> transferStep(Pair& pair, const Auto2DNode& node, const std::vector<Point2>& at1, int proxy)
{
    const int w = proxy == 1 ? W / 2 : W;
    const int h = proxy == 1 ? H / 2 : H;
    auto t = std::make_unique<Transfer>();
    const Extents region(0, w - 1, 0, h - 1);
    t->leftFrame = readFrame(*pair.left, 2, w, h, proxy);
    t->rightFrame = readFrame(*pair.right, 2, w, h, proxy);
    t->left = pyramidOf(*t->leftFrame, region, search);
    t->right = pyramidOf(*t->rightFrame, region, search, false);
    t->left->setSearchExtents(stereo);
    t->right->setSearchExtents(stereo);
    AutoTrackMTParams& p = t->params;
    p.clip_ = pair.left.get();
    p.stereoClip_ = pair.right.get();
    p.fromFrame_ = 1;
    p.toFrame_ = 2;
    p.direction_ = 1;
    p.xScale_ = float(w) / W;
    p.yScale_ = float(h) / H;
    p.region_ = IntRectangle(0, w - 1, 0, h - 1);
    p.fromPyramid_ = t->left.get();
    p.toPyramid_ = t->right.get();
    p.stereoParams_ = node.stereoSearchParams();
    for (const Point2& a : at1) {
        UserTrack* track = keyedTrack("Auto", *pair.left, 1, a);
        UserTrackData& r = *track->getTrackData(pair.left->trackClipId());
        r.setEndFrame(2);
        r.setKey(2, UserTrackData::TRACKED, a + motion, 0.95f, Vector3());
        UserTrackData& s = *track->createTrackData(*pair.right, 1.0f, 1.0f);
        s.setStartFrame(1);
        s.setEndFrame(1);
        s.patternWindow_ = r.patternWindow_;
        s.setKey(1, UserTrackData::KEYED, a - Point2(disparity, 0.0), 1.0f, Vector3());
        t->tracks.emplace_back(track);
        p.trackers_.push_back(track);
    }
    return t;
}

void runTransfer(AutoTrackMTParams& params)
{
    MultiThreader threader(1, -1);
    threader.setCallback(&Auto2DNode::transferFeature);
    threader.run(0, int(params.trackers_.size()) - 1, &params);
}

} // namespace

TEST(Auto2DNodeStereo, TransferKeysTheSecondEyeAtTheToFrame)
{
    Pair pair = stereoPair("transfer");
    auto node = stereoNode();
    const std::vector<Point2> at1 = {{60.0, 50.0}, {100.0, 70.0}, {40.0, 80.0}};
    for (int proxy : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "proxy " << proxy);
        auto t = transferStep(pair, *node, at1, proxy);
        runTransfer(t->params);
        const double tolerance = proxy == 0 ? 0.15 : 0.6;
        for (size_t i = 0; i < at1.size(); ++i) {
            SCOPED_TRACE(i);
            const UserTrack& track = *t->tracks[i];
            const UserTrackData& s = *track.getTrackData(pair.right->trackClipId());
            EXPECT_FALSE(track.trackFailed_);
            EXPECT_EQ(s.inPoint_, 1);
            EXPECT_EQ(s.outPoint_, 2);
            ASSERT_TRUE(s.isTracked(2));
            // Stored in image coordinates whatever the working size.
            EXPECT_NEAR(s.getPosition(2).x, at1[i].x + motion.x - disparity, tolerance);
            EXPECT_NEAR(s.getPosition(2).y, at1[i].y + motion.y, tolerance);
        }
    }
}

TEST(Auto2DNodeStereo, AMatchInTheRegionsOuterBandEndsTheTrackInBothEyes)
{
    Pair pair = stereoPair("band");
    auto node = stereoNode();
    // At frame 2 the left track lies at x = 15 and its match at 9: the
    // 15-pixel window reaches x = 1.5, clear of the 1.2-pixel band. At 14
    // the match lies at 8 and the window reaches 0.5, inside the band.
    auto t = transferStep(pair, *node, {{13.0, 60.0}, {12.0, 60.0}}, 0);
    runTransfer(t->params);

    const UserTrackData& keptS = *t->tracks[0]->getTrackData(pair.right->trackClipId());
    EXPECT_FALSE(t->tracks[0]->trackFailed_);
    EXPECT_EQ(keptS.outPoint_, 2);

    const UserTrack& ended = *t->tracks[1];
    EXPECT_TRUE(ended.trackFailed_);
    EXPECT_EQ(ended.getTrackData(pair.left->trackClipId())->outPoint_, 1);
    EXPECT_EQ(ended.getTrackData(pair.right->trackClipId())->outPoint_, 1);
}

TEST(Auto2DNodeStereo, TracksWithoutSecondEyeDataAreLeftAlone)
{
    Pair pair = stereoPair("nodata");
    auto node = stereoNode();
    auto t = transferStep(pair, *node, {{60.0, 50.0}}, 0);
    t->tracks[0]->removeTrackData(pair.right->trackClipId());
    t->params.trackers_.push_back(nullptr);
    runTransfer(t->params);
    EXPECT_FALSE(t->tracks[0]->trackFailed_);
    EXPECT_EQ(t->tracks[0]->getTrackData(pair.left->trackClipId())->outPoint_, 2);
}
