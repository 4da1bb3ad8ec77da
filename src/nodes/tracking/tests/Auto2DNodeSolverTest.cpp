#include "nodes/tracking/Auto2DNode.h"

#include "clips/FileRasterClip.h"
#include "flow/FlowFrame.h"
#include "geometry/MatrixUtils.h"
#include "nodes/tracking/AutoTrackMTParams.h"
#include "nodes/tracking/FlowFrameField.h"
#include "nodes/tracking/tests/ShiftedFrames.h"
#include "nodes/tracking/tests/TrackFixtures.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileTestFolder.h"
#include "utils/MultiThreader.h"

#include <gtest/gtest.h>

#include <QColor>

#include <memory>
#include <vector>

static auto* const folder = FileTestFolder::install();

using namespace track_fixtures;

namespace {

constexpr int W = 160;
constexpr int H = 120;
// The texture moves right and up the file's rows; raster rows count up
// from the bottom, so in raster coordinates it moves by (+2, +1).
const Point2 motion(2.0, 1.0);

std::unique_ptr<FileRasterClip> movingClip(const std::string& name)
{
    const std::string dir = folder->freshFolder(name);
    auto clip = std::make_unique<FileRasterClip>(
        shifted_frames::write(dir, "move_", W, H, 1, 3, motion.x, -motion.y, 0.0, 0.0, 11), 1, 3);
    EXPECT_TRUE(clip->readFormat());
    return clip;
}

struct Step
{
    std::unique_ptr<Raster> fromFrame;
    std::unique_ptr<Raster> toFrame;
    std::unique_ptr<TrackingPyramid> from;
    std::unique_ptr<TrackingPyramid> to;
    AutoTrackMTParams params;
};

// The run's step from one frame to the next at the given proxy level.
std::unique_ptr<Step> makeStep(FileRasterClip& clip, int fromFrame, int toFrame, int proxy = 0)
{
    const int w = proxy == 1 ? W / 2 : W;
    const int h = proxy == 1 ? H / 2 : H;
    auto step = std::make_unique<Step>();
    const Extents region(0, w - 1, 0, h - 1);
    const Extents search(-10, 10, -10, 10);
    step->fromFrame = readFrame(clip, fromFrame, w, h, proxy);
    step->toFrame = readFrame(clip, toFrame, w, h, proxy);
    step->from = pyramidOf(*step->fromFrame, region, search);
    step->to = pyramidOf(*step->toFrame, region, search);
    AutoTrackMTParams& p = step->params;
    p.clip_ = &clip;
    p.fromFrame_ = fromFrame;
    p.toFrame_ = toFrame;
    p.direction_ = toFrame > fromFrame ? 1 : -1;
    p.minLength_ = 2;
    p.xScale_ = float(w) / W;
    p.yScale_ = float(h) / H;
    p.region_ = IntRectangle(0, w - 1, 0, h - 1);
    p.fromPyramid_ = step->from.get();
    p.toPyramid_ = step->to.get();
    return step;
}

void runSteps(AutoTrackMTParams& params, int threads)
{
    MultiThreader threader(1, -1);
    threader.setNumThreads(threads);
    threader.setCallback(&Auto2DNode::trackFeature);
    threader.run(0, int(params.trackers_.size()) - 1, &params);
}

struct Tracks
{
    std::vector<std::unique_ptr<UserTrack>> owned;
    std::vector<UserTrack*> list() const
    {
        std::vector<UserTrack*> out;
        for (const auto& t : owned)
            out.push_back(t.get());
        return out;
    }
};

const std::vector<Point2> inner = {{40.0, 40.0}, {80.0, 60.0}, {120.0, 80.0}, {60.0, 90.0}, {100.0, 30.0}};

Tracks tracksAt(const TrackClip& clip, int frame, const std::vector<Point2>& positions)
{
    Tracks tracks;
    int i = 0;
    for (const Point2& p : positions)
        tracks.owned.emplace_back(keyedTrack("Auto" + std::to_string(i++), clip, frame, p));
    return tracks;
}

} // namespace

TEST(Auto2DNodeTrackFeature, FollowsTheMotionAndKeysTheToFrame)
{
    auto clip = movingClip("forward");
    auto step = makeStep(*clip, 1, 2);
    Tracks tracks = tracksAt(*clip, 1, inner);
    step->params.trackers_ = tracks.list();
    runSteps(step->params, 4);

    for (size_t i = 0; i < inner.size(); ++i) {
        SCOPED_TRACE(i);
        UserTrack& t = *tracks.owned[i];
        const UserTrackData& data = *t.getTrackData(clip->trackClipId());
        EXPECT_FALSE(t.trackFailed_);
        EXPECT_EQ(data.inPoint_, 1);
        EXPECT_EQ(data.outPoint_, 2);
        EXPECT_TRUE(data.isKeyed(1));
        EXPECT_TRUE(data.isTracked(2));
        const Point2 at = data.getPosition(2);
        EXPECT_NEAR(at.x, inner[i].x + motion.x, 0.15);
        EXPECT_NEAR(at.y, inner[i].y + motion.y, 0.15);
        EXPECT_GT(data.getScore(2), 0.9f);
        // Two frames reach the minimum length of 2.
        EXPECT_EQ(t.getColour(), QColor(255, 255, 0));
        // The pattern stays with the track for its next step.
        EXPECT_FALSE(t.referenceWindows_.empty());
    }
}

TEST(Auto2DNodeTrackFeature, TracksBackwardsAndAtProxySize)
{
    auto clip = movingClip("backward");
    {
        auto step = makeStep(*clip, 3, 2);
        const std::vector<Point2> at3 = {{60.0, 60.0}, {90.0, 50.0}};
        Tracks tracks = tracksAt(*clip, 3, at3);
        step->params.trackers_ = tracks.list();
        runSteps(step->params, 2);
        for (size_t i = 0; i < at3.size(); ++i) {
            const UserTrackData& data = *tracks.owned[i]->getTrackData(clip->trackClipId());
            EXPECT_EQ(data.inPoint_, 2);
            EXPECT_EQ(data.outPoint_, 3);
            EXPECT_NEAR(data.getPosition(2).x, at3[i].x - motion.x, 0.15);
            EXPECT_NEAR(data.getPosition(2).y, at3[i].y - motion.y, 0.15);
        }
    }
    {
        // Half size: searched at 80 x 60, keyed in image coordinates.
        auto step = makeStep(*clip, 1, 3, 1);
        Tracks tracks = tracksAt(*clip, 1, {{80.0, 60.0}, {50.0, 40.0}});
        step->params.trackers_ = tracks.list();
        runSteps(step->params, 1);
        for (const auto& t : tracks.owned) {
            const UserTrackData& data = *t->getTrackData(clip->trackClipId());
            ASSERT_TRUE(data.isTracked(3));
            EXPECT_NEAR(data.getPosition(3).x - data.getPosition(1).x, 2 * motion.x, 0.6);
            EXPECT_NEAR(data.getPosition(3).y - data.getPosition(1).y, 2 * motion.y, 0.6);
        }
    }
}

TEST(Auto2DNodeTrackFeature, EndsTracksThatReachTheRegionsOuterBand)
{
    auto clip = movingClip("band");
    auto step = makeStep(*clip, 1, 2);
    // Region 0..159 x 0..119: the band is 1.2 pixels wide, so a 15-pixel
    // window's right edge may reach 157.8 at most. Moving by +2, a track
    // from x = 147 ends with its edge at 156, one from 150 at 159.
    Tracks tracks = tracksAt(*clip, 1, {{147.0, 60.0}, {150.0, 60.0}});
    step->params.trackers_ = tracks.list();
    runSteps(step->params, 1);

    const UserTrackData& kept = *tracks.owned[0]->getTrackData(clip->trackClipId());
    const UserTrackData& ended = *tracks.owned[1]->getTrackData(clip->trackClipId());
    EXPECT_NEAR(kept.getPosition(2).x, 149.0, 0.15);
    EXPECT_FALSE(tracks.owned[0]->trackFailed_);
    EXPECT_EQ(kept.outPoint_, 2);

    EXPECT_TRUE(tracks.owned[1]->trackFailed_);
    EXPECT_EQ(ended.outPoint_, 1);
    EXPECT_FALSE(ended.isTracked(2));
    EXPECT_TRUE(tracks.owned[1]->referenceWindows_.empty());
    EXPECT_EQ(ended.patternTransform_, mat3Identity());
}

TEST(Auto2DNodeTrackFeature, AWindowEndingOnTheBandsInnerEdgeIsAccepted)
{
    auto clip = movingClip("edge");
    // The same frame twice: every track stays exactly where it was. Region
    // 0..99 makes the band 1 pixel wide, so a 15-pixel window may reach
    // x = 98 (and y = 98) and no further.
    auto frame = readFrame(*clip, 1, W, H);
    const Extents region(0, 99, 0, 99);
    auto from = pyramidOf(*frame, region, Extents(-6, 6, -6, 6));
    auto to = pyramidOf(*frame, region, Extents(-6, 6, -6, 6));
    AutoTrackMTParams p;
    p.clip_ = clip.get();
    p.fromFrame_ = 1;
    p.toFrame_ = 2;
    p.region_ = IntRectangle(0, 99, 0, 99);
    p.fromPyramid_ = from.get();
    p.toPyramid_ = to.get();
    Tracks tracks = tracksAt(*clip, 1, {{91.0, 50.0}, {91.5, 50.0}, {50.0, 91.0}, {8.0, 50.0}, {7.5, 50.0}});
    p.trackers_ = tracks.list();
    runSteps(p, 1);
    const bool kept[] = {true, false, true, true, false};
    for (size_t i = 0; i < std::size(kept); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tracks.owned[i]->trackFailed_, !kept[i]);
        EXPECT_EQ(tracks.owned[i]->getTrackData(clip->trackClipId())->outPoint_, kept[i] ? 2 : 1);
    }
}

TEST(Auto2DNodeTrackFeature, SkippedFramesExtendTheRangeWithoutAKey)
{
    auto clip = movingClip("skip");
    auto step = makeStep(*clip, 1, 2);
    step->params.toFrameSkipped_ = true;
    Tracks tracks = tracksAt(*clip, 1, {{80.0, 60.0}});
    UserTrackData& data = *tracks.owned[0]->getTrackData(clip->trackClipId());
    data.trackingParams_.deform = 1;
    Matrix3 shape = mat3Identity();
    shape(0, 1) = 0.05;
    data.patternTransform_ = shape;
    step->params.trackers_ = tracks.list();
    runSteps(step->params, 1);

    EXPECT_FALSE(tracks.owned[0]->trackFailed_);
    EXPECT_EQ(data.outPoint_, 2);
    EXPECT_FALSE(data.isTracked(2));
    EXPECT_FALSE(data.isKeyed(2));
    EXPECT_EQ(data.patternTransform_, shape);
}

TEST(Auto2DNodeTrackFeature, StoppedTracksAndTracksWithoutDataAreLeftAlone)
{
    auto clip = movingClip("stopped");
    auto step = makeStep(*clip, 1, 2);
    Tracks tracks = tracksAt(*clip, 1, {{80.0, 60.0}});
    tracks.owned[0]->trackFailed_ = true;
    tracks.owned.emplace_back(new UserTrack("Auto9", true));
    step->params.trackers_ = tracks.list();
    step->params.trackers_.push_back(nullptr);
    runSteps(step->params, 1);
    const UserTrackData& data = *tracks.owned[0]->getTrackData(clip->trackClipId());
    EXPECT_EQ(data.outPoint_, 1);
    EXPECT_FALSE(data.isTracked(2));
    EXPECT_TRUE(tracks.owned[1]->data_.empty());
}

TEST(Auto2DNodeTrackFeature, OneAndManyThreadsGiveTheSameTracks)
{
    auto clip = movingClip("threads");
    std::vector<Point2> many;
    for (int y = 20; y <= 100; y += 16)
        for (int x = 20; x <= 140; x += 16)
            many.push_back({x + 0.3, y + 0.6});
    std::vector<std::vector<Point2>> results;
    for (int threads : {1, 6}) {
        auto step = makeStep(*clip, 1, 2);
        Tracks tracks = tracksAt(*clip, 1, many);
        step->params.trackers_ = tracks.list();
        runSteps(step->params, threads);
        std::vector<Point2> out;
        for (const auto& t : tracks.owned) {
            const UserTrackData& data = *t->getTrackData(clip->trackClipId());
            out.push_back(data.isTracked(2) ? data.getPosition(2) : Point2(-1.0, -1.0));
        }
        results.push_back(out);
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t i = 0; i < results[0].size(); ++i) {
        EXPECT_EQ(results[0][i].x, results[1][i].x) << i;
        EXPECT_EQ(results[0][i].y, results[1][i].y) << i;
    }
}

TEST(Auto2DNodeTrackFeature, AFlowFieldLeadsTheSearch)
{
    auto clip = movingClip("flow");
    const std::vector<Point2> at1 = {{50.0, 50.0}, {100.0, 70.0}};

    // A field that holds the true motion everywhere.
    FlowFrame flow(W, H, true, false);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            flow.setForwardVector(x, y, float(motion.x), float(motion.y));
    FlowFrameField field(flow);
    {
        auto step = makeStep(*clip, 1, 2);
        step->params.flow_ = &field;
        Tracks tracks = tracksAt(*clip, 1, at1);
        step->params.trackers_ = tracks.list();
        runSteps(step->params, 2);
        for (size_t i = 0; i < at1.size(); ++i) {
            const UserTrackData& data = *tracks.owned[i]->getTrackData(clip->trackClipId());
            ASSERT_TRUE(data.isTracked(2)) << i;
            EXPECT_NEAR(data.getPosition(2).x, at1[i].x + motion.x, 0.15);
            EXPECT_NEAR(data.getPosition(2).y, at1[i].y + motion.y, 0.15);
        }
    }
    {
        // A field without vectors loses every track.
        FlowFrame empty(W, H, false, false);
        FlowFrameField none(empty);
        auto step = makeStep(*clip, 1, 2);
        step->params.flow_ = &none;
        Tracks tracks = tracksAt(*clip, 1, at1);
        step->params.trackers_ = tracks.list();
        runSteps(step->params, 2);
        for (const auto& t : tracks.owned) {
            EXPECT_TRUE(t->trackFailed_);
            EXPECT_EQ(t->getTrackData(clip->trackClipId())->outPoint_, 1);
        }
    }
}

namespace {

// A 100 x 80 clip and its mask at half size with the block 20..29 x 10..19
// set (image pixels 40..59 x 20..39).
struct MaskCase
{
    std::unique_ptr<RasterClip> clip = describedClip(100, 80, 0, 20);
    std::unique_ptr<Raster> mask;
    MaskCase()
    {
        mask.reset(createRaster("mask2", Pix::A8_, 0, 49, 0, 39, true));
        mask->fill(0.0f);
        mask->fill(1.0f, Extents(20, 29, 10, 19));
    }
};

} // namespace

TEST(Auto2DNodeCheckMaskOverlap, TracksWhosePointOrWindowCornerIsMaskedEndBeforeTheFrame)
{
    MaskCase c;
    struct Case {
        const char* what;
        Point2 at;
        bool ends;
    };
    // Windows are +-4 pixels.
    const Case cases[] = {
        {"centre masked", {50.0, 30.0}, true},
        // Corner (x0, y0) = (58, 38) lands on mask pixel (29, 19).
        {"only corner x0 y0 masked", {62.0, 42.0}, true},
        // One pixel further its corner lands on (30, 20), clear.
        {"corner just clear", {63.0, 42.0}, false},
        {"only corner x1 y1 masked", {36.0, 16.0}, true},
        {"clear of the mask", {80.0, 60.0}, false},
        // Its corners lie beyond the mask raster and are skipped.
        {"corners outside the raster", {2.0, 2.0}, false},
    };
    for (int direction : {1, -1}) {
        Tracks tracks;
        for (const Case& k : cases)
            tracks.owned.emplace_back(keyedTrack(k.what, *c.clip, 10, k.at, 4.0f, 9.0f));
        for (const auto& t : tracks.owned) {
            UserTrackData& data = *t->getTrackData(c.clip->trackClipId());
            data.setStartFrame(5);
            data.setEndFrame(15);
        }
        Auto2DNode::checkMaskOverlap(tracks.list(), c.clip.get(), 10, direction, *c.mask);
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(testing::Message() << cases[i].what << " direction " << direction);
            const UserTrack& t = *tracks.owned[i];
            const UserTrackData& data = *t.getTrackData(c.clip->trackClipId());
            EXPECT_EQ(t.trackFailed_, cases[i].ends);
            const bool forwardCut = cases[i].ends && direction > 0;
            const bool backwardCut = cases[i].ends && direction < 0;
            EXPECT_EQ(data.outPoint_, forwardCut ? 9 : 15);
            EXPECT_EQ(data.inPoint_, backwardCut ? 11 : 5);
        }
    }
}

TEST(Auto2DNodeCheckMaskOverlap, StoppedHiddenAndForeignTracksAreNotExamined)
{
    MaskCase c;
    Tracks tracks;
    tracks.owned.emplace_back(keyedTrack("stopped", *c.clip, 10, {50.0, 30.0}, 4.0f, 9.0f));
    tracks.owned[0]->trackFailed_ = true;
    tracks.owned.emplace_back(keyedTrack("hidden", *c.clip, 10, {50.0, 30.0}, 4.0f, 9.0f));
    tracks.owned[1]->getTrackData(c.clip->trackClipId())->hideFrames(10, 0);
    auto other = describedClip(100, 80, 0, 20);
    tracks.owned.emplace_back(keyedTrack("other clip", *other, 10, {50.0, 30.0}, 4.0f, 9.0f));

    Auto2DNode::checkMaskOverlap(tracks.list(), c.clip.get(), 10, 1, *c.mask);
    Auto2DNode::checkMaskOverlap(tracks.list(), nullptr, 10, 1, *c.mask);
    EXPECT_EQ(tracks.owned[0]->getTrackData(c.clip->trackClipId())->outPoint_, 10);
    EXPECT_FALSE(tracks.owned[1]->trackFailed_);
    EXPECT_FALSE(tracks.owned[2]->trackFailed_);
}

TEST(Auto2DNodeComputeOpticalFlow, WithoutAFlowHandlerTheStepGoesWithoutAField)
{
    Auto2DNode node("Auto2D1");
    std::unique_ptr<Raster> from(createRaster("from", Pix::RGBA8_, 0, 31, 0, 23, true));
    std::unique_ptr<Raster> to(from->clone(true));
    FlowFrame flow(32, 24, true, false);
    AssertionCapture checks;
    EXPECT_FALSE(node.computeOpticalFlow(*from, *to, flow));
    EXPECT_NE(checks.text().find("'handler'"), std::string::npos) << checks.text();
    EXPECT_EQ(flow.getForwardVector(5, 5), Point2(0.0, 0.0));
}
