#include "nodes/tracking/Auto2DNode.h"

#include "clips/FileRasterClip.h"
#include "fileio/MetadataMap.h"
#include "fileio/RasterFileIO.h"
#include "fileio/RasterFileIOManager.h"
#include "nodes/tracking/AutoTrackEditorLink.h"
#include "nodes/tracking/StereoAuto2DNode.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/FileTestFolder.h"
#include "testsupport/ReferencePython.h"
#include "tree/BackgroundProgressReceiver.h"
#include "utils/MacroMode.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

static auto* const folder = FileTestFolder::install();

namespace {

constexpr int W = 160;
constexpr int H = 120;

// Frames first..last of a texture moving by (dx, dy) whole pixels per frame
// (x0 shifts the window on the texture: a second eye with that disparity),
// made with numpy and written as TIFF files by our own writer.
std::unique_ptr<FileRasterClip> sequence(const std::string& name, int first, int last, int dx, int dy, int x0 = 0,
                                         int width = W, int height = H)
{
    const std::string dir = folder->freshFolder(name);
    const char* data = std::getenv("KV_TEST_DATA_DIR");
    const std::string script = std::string(data ? data : ".") + "/texture_frames.py";
    QStringList args {QString::fromStdString(script), QString::fromStdString(dir), "frame_"};
    for (int v : {width, height, first, last, dx, dy, x0})
        args << QString::number(v);
    const QString python = ReferencePython::find("numpy");
    EXPECT_FALSE(python.isEmpty()) << "python3 with numpy is needed (scripts/install-deps.sh)";
    const ReferencePython::Result made = ReferencePython::run(python, args, 120000);
    EXPECT_TRUE(made.succeeded()) << made.err;

    RasterFileIO* shared = RasterFileIOManager::instance()->findFormat("tif");
    EXPECT_NE(shared, nullptr);
    std::unique_ptr<RasterFileIO> tiff(shared->clone());
    for (int f = first; f <= last; ++f) {
        const SequenceFileName raw(dir, "frame_", "rgb", f, 4);
        std::ifstream in(raw.getPath(), std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.size(), size_t(width) * height * 3);
        std::unique_ptr<Raster> image(
            createRaster("frame", tiff->getWritePixelType(Pix::RGB8_), 0, width - 1, 0, height - 1, true));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = bytes.data() + (size_t(y) * width + x) * 3;
                image->setRGB(x, y, p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
            }
        EXPECT_TRUE(tiff->writeRaster(SequenceFileName(dir, "frame_", "tif", f, 4), *image, 0, width - 1, 0,
                                      height - 1, MetadataMap()));
        std::filesystem::remove(raw.getPath());
    }
    auto clip = std::make_unique<FileRasterClip>(SequenceFileName(dir, "frame_", "tif", first, 4), first, last);
    EXPECT_TRUE(clip->readFormat());
    return clip;
}

// A node with small, quick settings on the clip: no consistency check, no
// thinning, no back-tracking unless a test asks for them.
template <class Node = Auto2DNode>
std::unique_ptr<Node> nodeOn(RasterClip& clip)
{
    auto node = std::make_unique<Node>("auto");
    node->setNodeRasterClip(0, &clip);
    node->window_ = 9;
    node->search_[0] = node->search_[1] = 8;
    node->stereo_[0] = 12;
    node->stereo_[1] = 3;
    node->candidate_ = 30;
    node->target_ = 30;
    node->consistency_ = 0;
    node->back_ = false;
    node->minLength_ = 2;
    return node;
}

const UserTrackData* dataOn(const UserTrack* track, const RasterClip& clip)
{
    return track->getTrackData(clip.trackClipId());
}

// Every track's key at each frame it spans lies where the motion puts its
// first key, within tolerance; answers how many tracks were checked.
int expectFollowsMotion(const Auto2DNode& node, const RasterClip& clip, double dx, double dy, double tolerance)
{
    int checked = 0;
    for (const UserTrack* track : node.getTrackers()) {
        const UserTrackData* data = dataOn(track, clip);
        if (!data)
            continue;
        ++checked;
        const Point2 start = data->getPosition(data->inPoint_);
        for (int f = data->inPoint_ + 1; f <= data->outPoint_; ++f) {
            const Point2 at = data->getPosition(f);
            EXPECT_NEAR(at.x - start.x, (f - data->inPoint_) * dx, tolerance) << track->getName() << " at " << f;
            EXPECT_NEAR(at.y - start.y, (f - data->inPoint_) * dy, tolerance) << track->getName() << " at " << f;
        }
    }
    return checked;
}

int coverage(const Auto2DNode& node, const RasterClip& clip, int frame)
{
    int n = 0;
    for (const UserTrack* track : node.getTrackers())
        if (const UserTrackData* data = dataOn(track, clip))
            n += data->inPoint_ <= frame && frame <= data->outPoint_;
    return n;
}

// Records what the run asks of its editor; asks to stop after a number of
// frame steps when told to.
class FakeEditor : public AutoTrackEditorLink
{
public:
    int currentFrame() const override { return current; }
    bool stopRequested() const override { return stopAfter >= 0 && int(frames.size()) > stopAfter; }
    void clearStopRequest() override { ++clears; }
    void addPreviewPoint(float x, float y, float otherX, float otherY) override
    {
        points.push_back({x, y, otherX, otherY});
    }
    void gotoFrame(int frame) override { frames.push_back(frame); }
    void processEvents(int maxMilliseconds) override { eventWaits.push_back(maxMilliseconds); }
    void reportNoTrackers() override { ++noTrackerBoxes; }

    int current = 1;
    int stopAfter = -1;
    int clears = 0;
    int noTrackerBoxes = 0;
    std::vector<std::vector<float>> points;
    std::vector<int> frames;
    std::vector<int> eventWaits;
};

// Names, ranges, flags and positions of every track, exactly.
std::string snapshot(const Auto2DNode& node, const RasterClip& clip)
{
    std::string text;
    for (const UserTrack* track : node.getTrackers()) {
        text += track->getName();
        if (const UserTrackData* data = dataOn(track, clip)) {
            text += " " + std::to_string(data->inPoint_) + ".." + std::to_string(data->outPoint_);
            for (int f = data->inPoint_; f <= data->outPoint_; ++f) {
                const Point2 p = data->getPosition(f);
                char line[96];
                std::snprintf(line, sizeof line, " %d:%a,%a,%d", f, p.x, p.y,
                              data->isKeyed(f) ? 2 : data->isTracked(f) ? 4 : 0);
                text += line;
            }
        }
        text += "\n";
    }
    return text;
}

} // namespace

TEST(Auto2DNodeRun, ForwardAndBackwardPassesFollowTheMotion)
{
    auto clip = sequence("both", 1, 8, 2, 1);
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back ? "with back-tracking" : "forwards only");
        auto node = nodeOn(*clip);
        node->back_ = back;
        node->runInBackground(nullptr, nullptr);
        ASSERT_GE(node->getTrackers().size(), 10u);
        EXPECT_GE(expectFollowsMotion(*node, *clip, 2.0, 1.0, 0.15), 10);
        bool throughout = false;
        for (const UserTrack* track : node->getTrackers()) {
            const UserTrackData* data = dataOn(track, *clip);
            EXPECT_TRUE(data->isKeyed(data->inPoint_) || data->isTracked(data->inPoint_));
            EXPECT_GE(data->outPoint_ - data->inPoint_ + 1, node->minLength_);
            throughout = throughout || (data->inPoint_ == 1 && data->outPoint_ == 8);
            EXPECT_EQ(track->getName().substr(0, 4), "Auto");
        }
        EXPECT_TRUE(throughout);
    }
}

TEST(Auto2DNodeRun, BackTrackingExtendsTracksMadeLaterTowardsTheStart)
{
    // Texture enters at the left: features found there later were already
    // in the picture a frame or two before.
    auto clip = sequence("entering", 1, 8, 4, 0);
    auto forwards = nodeOn(*clip);
    forwards->runInBackground(nullptr, nullptr);
    auto both = nodeOn(*clip);
    both->back_ = true;
    both->runInBackground(nullptr, nullptr);

    int extended = 0;
    for (const UserTrack* track : forwards->getTrackers()) {
        const UserTrack* twin = both->findTracker(track->getName());
        ASSERT_NE(twin, nullptr) << track->getName();
        const UserTrackData* a = dataOn(track, *clip);
        const UserTrackData* b = dataOn(twin, *clip);
        EXPECT_LE(b->inPoint_, a->inPoint_);
        EXPECT_EQ(b->outPoint_, a->outPoint_);
        extended += b->inPoint_ < a->inPoint_;
    }
    EXPECT_GT(extended, 0);
    EXPECT_GE(expectFollowsMotion(*both, *clip, 4.0, 0.0, 0.15), 10);
}

TEST(Auto2DNodeRun, SkippedFramesGetNoKeyAndTracksCarryOverThem)
{
    auto clip = sequence("skip", 1, 7, 2, 1);
    auto node = nodeOn(*clip);
    node->addSkipFrame(1); // the range starts at 2
    node->addSkipFrame(4);
    node->addSkipFrame(7); // and ends at 6
    node->runInBackground(nullptr, nullptr);
    ASSERT_FALSE(node->getTrackers().empty());
    int across = 0;
    for (const UserTrack* track : node->getTrackers()) {
        const UserTrackData* data = dataOn(track, *clip);
        EXPECT_GE(data->inPoint_, 2);
        EXPECT_LE(data->outPoint_, 6);
        EXPECT_FALSE(data->isKeyed(4) || data->isTracked(4)) << track->getName();
        if (data->inPoint_ < 4 && data->outPoint_ > 4) {
            ++across;
            const Point2 a = data->getPosition(3);
            const Point2 b = data->getPosition(5);
            EXPECT_NEAR(b.x - a.x, 4.0, 0.15);
            EXPECT_NEAR(b.y - a.y, 2.0, 0.15);
        }
    }
    EXPECT_GT(across, 0);
}

TEST(Auto2DNodeRun, ProxyTracksAtReducedSizeAndKeysImageCoordinates)
{
    auto clip = sequence("proxy", 1, 5, 4, 2);
    auto node = nodeOn(*clip);
    node->proxy_ = 1;
    node->runInBackground(nullptr, nullptr);
    ASSERT_FALSE(node->getTrackers().empty());
    EXPECT_GE(expectFollowsMotion(*node, *clip, 4.0, 2.0, 0.5), 5);
    for (const UserTrack* track : node->getTrackers()) {
        const Point2 p = dataOn(track, *clip)->getPosition(dataOn(track, *clip)->inPoint_);
        EXPECT_TRUE(p.x > 0 && p.x < W && p.y > 0 && p.y < H);
    }
}

TEST(Auto2DNodeRun, TracksStayInsideTheRegionOfInterest)
{
    auto clip = sequence("roi", 1, 5, 1, 1);
    auto node = nodeOn(*clip);
    node->roi_ = IntRectangle(40, 119, 30, 89);
    node->runInBackground(nullptr, nullptr);
    ASSERT_FALSE(node->getTrackers().empty());
    for (const UserTrack* track : node->getTrackers()) {
        const UserTrackData* data = dataOn(track, *clip);
        for (int f = data->inPoint_; f <= data->outPoint_; ++f) {
            const Point2 p = data->getPosition(f);
            EXPECT_TRUE(p.x >= 40 && p.x <= 119 && p.y >= 30 && p.y <= 89) << track->getName() << " at " << f;
        }
    }
}

TEST(Auto2DNodeRun, StereoTracksKeepTheDisparityInTheSecondEye)
{
    auto left = sequence("left", 1, 5, 2, 1);
    auto right = sequence("right", 1, 5, 2, 1, 6); // features 6 pixels further left
    auto node = nodeOn<StereoAuto2DNode>(*left);
    node->setNodeRasterClip(1, right.get());
    node->runInBackground(nullptr, nullptr);
    ASSERT_GE(node->getTrackers().size(), 5u);
    for (const UserTrack* track : node->getTrackers()) {
        const UserTrackData* a = dataOn(track, *left);
        const UserTrackData* b = dataOn(track, *right);
        ASSERT_NE(b, nullptr) << track->getName();
        EXPECT_EQ(a->inPoint_, b->inPoint_);
        EXPECT_EQ(a->outPoint_, b->outPoint_);
        for (int f = a->inPoint_; f <= a->outPoint_; ++f) {
            EXPECT_NEAR(b->getPosition(f).x - a->getPosition(f).x, -6.0, 0.15) << track->getName() << " at " << f;
            EXPECT_NEAR(b->getPosition(f).y - a->getPosition(f).y, 0.0, 0.15) << track->getName() << " at " << f;
        }
    }
}

TEST(Auto2DNodeRun, FeaturesLeavingTheFrameAreReplenished)
{
    auto clip = sequence("leaving", 1, 8, 8, 0);
    auto node = nodeOn(*clip);
    node->runInBackground(nullptr, nullptr);
    int later = 0;
    for (const UserTrack* track : node->getTrackers())
        later += dataOn(track, *clip)->inPoint_ > 1;
    EXPECT_GT(later, 0);
    // What leaves at the right is made up for at the left.
    for (int f = 2; f <= 7; ++f)
        EXPECT_GE(coverage(*node, *clip, f), node->candidate_ * 90 / 100 - 5) << "frame " << f;
}

TEST(Auto2DNodeRun, ThinningKeepsTheTargetPerFrameWhereTracksAllowIt)
{
    auto clip = sequence("thin", 1, 6, 2, 1);
    auto all = nodeOn(*clip);
    all->runInBackground(nullptr, nullptr);
    auto thinned = nodeOn(*clip);
    thinned->target_ = 8;
    thinned->runInBackground(nullptr, nullptr);
    EXPECT_LT(thinned->getTrackers().size(), all->getTrackers().size());
    for (int f = 1; f <= 6; ++f)
        EXPECT_GE(coverage(*thinned, *clip, f), std::min(8, coverage(*all, *clip, f))) << "frame " << f;
    // Every kept track is one the full run made too.
    for (const UserTrack* track : thinned->getTrackers())
        EXPECT_NE(all->findTracker(track->getName()), nullptr);
}

TEST(Auto2DNodeRun, TracksShorterThanTheMinimumLengthAreDeleted)
{
    auto clip = sequence("short", 1, 6, 8, 0);
    for (const int minimum : {2, 4, 7}) {
        SCOPED_TRACE(minimum);
        auto node = nodeOn(*clip);
        node->minLength_ = minimum;
        node->runInBackground(nullptr, nullptr);
        for (const UserTrack* track : node->getTrackers()) {
            const UserTrackData* data = dataOn(track, *clip);
            EXPECT_GE(data->outPoint_ - data->inPoint_ + 1, minimum) << track->getName();
        }
        if (minimum == 7)
            EXPECT_TRUE(node->getTrackers().empty());
        else
            EXPECT_FALSE(node->getTrackers().empty());
    }
}

TEST(Auto2DNodeRun, AnEditorStopEndsTheRunAfterTheStepAndKeepsThePostProcessing)
{
    auto clip = sequence("stop", 1, 8, 2, 1);
    auto node = nodeOn(*clip);
    node->back_ = true;
    node->minLength_ = 3;
    FakeEditor editor;
    editor.stopAfter = 3; // the first frame, then three steps
    node->autoTrack(nullptr, &editor, false);
    EXPECT_EQ(editor.clears, 1);
    EXPECT_EQ(editor.frames, (std::vector<int> {1, 2, 3, 4}));
    EXPECT_EQ(editor.eventWaits, (std::vector<int> {100, 100, 100, 100}));
    ASSERT_FALSE(node->getTrackers().empty());
    for (const UserTrack* track : node->getTrackers()) {
        const UserTrackData* data = dataOn(track, *clip);
        EXPECT_LE(data->outPoint_, 4);
        EXPECT_GE(data->outPoint_ - data->inPoint_ + 1, 3);
    }
}

namespace {

// Cancels its node when the run reports a given progress.
class CancellingReceiver : public BackgroundProgressReceiver
{
public:
    explicit CancellingReceiver(Auto2DNode& node)
        : node_(node)
    {
    }
    void backgroundProgress(const TrackingTreeNode*, int percentage) override
    {
        seen.push_back(percentage);
        if (percentage >= 40 && !node_.cancelRequested())
            node_.cancelInBackground();
    }
    std::vector<int> seen;

private:
    Auto2DNode& node_;
};

} // namespace

TEST(Auto2DNodeRun, ABackgroundCancelEndsTheRunAfterTheStep)
{
    auto clip = sequence("cancel", 1, 6, 2, 1);
    auto node = nodeOn(*clip);
    node->back_ = true;
    node->cancelInBackground(); // an old request does not stop a new run
    CancellingReceiver receiver(*node);
    node->runInBackground(&receiver, nullptr);
    // 10% per step of two passes over five steps; the step that reports
    // 40% is the last.
    EXPECT_EQ(receiver.seen, (std::vector<int> {10, 20, 30, 40}));
    ASSERT_FALSE(node->getTrackers().empty());
    for (const UserTrack* track : node->getTrackers())
        EXPECT_LE(dataOn(track, *clip)->outPoint_, 5);
}

TEST(Auto2DNodeRun, APreviewListsFeaturesAndChangesNoTrack)
{
    auto clip = sequence("preview", 1, 4, 2, 1);
    auto node = nodeOn(*clip);
    node->addTracker(node->createTracker(5, 1, 1, 1));
    node->initTrackerData(node->getTrackers()[0], clip.get(), 2, 3, 80.0, 60.0);
    node->addSkipFrame(4);
    const std::string before = snapshot(*node, *clip);

    FakeEditor editor;
    editor.current = 2;
    node->autoTrack(nullptr, &editor, true);
    EXPECT_EQ(snapshot(*node, *clip), before);
    EXPECT_EQ(editor.points.size(), size_t(node->candidate_ - 1));
    EXPECT_TRUE(editor.frames.empty());
    for (const auto& p : editor.points) {
        EXPECT_TRUE(p[0] > 0 && p[0] < W && p[1] > 0 && p[1] < H);
        EXPECT_EQ(p[2], 0.0f);
        EXPECT_EQ(p[3], 0.0f);
        EXPECT_FALSE(std::abs(p[0] - 80.0f) < 4.5f && std::abs(p[1] - 60.0f) < 4.5f) << "on the existing track";
    }

    // At a skipped frame, or outside the clip, a preview shows nothing.
    for (const int frame : {4, 9}) {
        FakeEditor elsewhere;
        elsewhere.current = frame;
        node->autoTrack(nullptr, &elsewhere, true);
        EXPECT_TRUE(elsewhere.points.empty()) << frame;
        EXPECT_EQ(snapshot(*node, *clip), before);
    }
}

TEST(Auto2DNodeRun, NewTracksAreNumberedAfterTheLargestAutoNumber)
{
    auto clip = sequence("numbers", 1, 4, 2, 1);
    auto node = nodeOn(*clip);
    node->candidate_ = node->target_ = 5;
    node->minLength_ = 1;
    node->addTracker(node->createTracker(41, 1, 1, 1));
    node->initTrackerData(node->getTrackers()[0], clip.get(), 1, 1, 80.0, 60.0);
    node->runInBackground(nullptr, nullptr);
    std::set<std::string> names;
    for (const UserTrack* track : node->getTrackers())
        names.insert(track->getName());
    EXPECT_TRUE(names.count("Auto000041"));
    EXPECT_TRUE(names.count("Auto000042"));
    EXPECT_FALSE(names.count("Auto000001"));
}

TEST(Auto2DNodeRun, AMissingFrameEndsTheRunCleanlyWhereItIs)
{
    auto clip = sequence("gap", 1, 8, 2, 1);
    std::filesystem::remove(clip->getFrameFileName(5).getPath());
    auto node = nodeOn(*clip);
    node->back_ = true;
    node->minLength_ = 3;
    FakeEditor editor;
    node->autoTrack(nullptr, &editor, false);
    EXPECT_NE(folder->logText().find("frame 5 could not be read"), std::string::npos) << folder->logText();
    EXPECT_EQ(editor.frames, (std::vector<int> {1, 2, 3, 4}));
    ASSERT_FALSE(node->getTrackers().empty());
    for (const UserTrack* track : node->getTrackers()) {
        const UserTrackData* data = dataOn(track, *clip);
        EXPECT_LE(data->outPoint_, 4);
        EXPECT_GE(data->outPoint_ - data->inPoint_ + 1, 3);
    }
    EXPECT_GE(expectFollowsMotion(*node, *clip, 2.0, 1.0, 0.15), 5);

    // A first frame that cannot be read makes nothing.
    auto late = nodeOn(*clip);
    late->startFrame_ = 5;
    late->runInBackground(nullptr, nullptr);
    EXPECT_TRUE(late->getTrackers().empty());
}

TEST(Auto2DNodeRun, TracksAreTheSameOnOneAndManyThreads)
{
    auto clip = sequence("threads", 1, 6, 3, 1);
    std::string results[2];
    for (int i = 0; i < 2; ++i) {
        setenv("MULTI_THREADER_NUM_THREADS", i == 0 ? "1" : "7", 1);
        auto node = nodeOn(*clip);
        node->consistency_ = 3;
        node->back_ = true;
        node->target_ = 12;
        node->runInBackground(nullptr, nullptr);
        results[i] = snapshot(*node, *clip);
    }
    unsetenv("MULTI_THREADER_NUM_THREADS");
    EXPECT_FALSE(results[0].empty());
    EXPECT_EQ(results[0], results[1]);
}

TEST(Auto2DNodeRun, NoFeatureAnywhereIsReportedOncePerPass)
{
    // A flat picture has no corner.
    auto clip = sequence("flat", 1, 3, 0, 0, 0, 16, 16);
    struct Case
    {
        int mode;
        bool back;
        int boxes;
    };
    for (const Case c : {Case {0, false, 1}, Case {0, true, 2}, Case {2, false, 0}}) {
        SCOPED_TRACE(c.mode);
        auto node = nodeOn(*clip);
        node->window_ = 15; // nothing fits inside the border
        node->back_ = c.back;
        setMacroMode(c.mode);
        FakeEditor editor;
        node->autoTrack(nullptr, &editor, false);
        setMacroMode(0);
        EXPECT_EQ(editor.noTrackerBoxes, c.boxes);
        EXPECT_TRUE(node->getTrackers().empty());
    }
    EXPECT_NE(folder->logText().find("INFO: Failed to find any trackers"), std::string::npos);
}

TEST(Auto2DNodeRun, OpticalFlowModeRunsWithoutAFlowEngine)
{
    auto clip = sequence("flow", 1, 4, 2, 1);
    auto node = nodeOn(*clip);
    node->mode_ = 2;
    node->runInBackground(nullptr, nullptr);
    EXPECT_FALSE(node->getTrackers().empty());
    EXPECT_GE(expectFollowsMotion(*node, *clip, 2.0, 1.0, 0.15), 5);
    EXPECT_NE(folder->logText().find("optical flow is not available"), std::string::npos);
}

TEST(Auto2DNodeRun, BadSettingsOrTooShortARangeChangeNothing)
{
    auto clip = sequence("bad", 1, 3, 2, 1);
    struct Case
    {
        const char* what;
        void (*apply)(Auto2DNode&);
    };
    const Case cases[] = {
        {"no candidates", [](Auto2DNode& n) { n.candidate_ = 0; }},
        {"no target", [](Auto2DNode& n) { n.target_ = 0; }},
        {"no window", [](Auto2DNode& n) { n.window_ = -1; }},
        {"negative search", [](Auto2DNode& n) { n.search_[1] = -1; }},
        {"one frame", [](Auto2DNode& n) { n.startFrame_ = n.endFrame_ = 2; }},
        {"skips leave one frame", [](Auto2DNode& n) {
             n.addSkipFrame(1);
             n.addSkipFrame(3);
         }},
        {"no input", [](Auto2DNode& n) { n.setNodeRasterClip(0, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto node = nodeOn(*clip);
        c.apply(*node);
        node->runInBackground(nullptr, nullptr);
        EXPECT_TRUE(node->getTrackers().empty());
    }
}

TEST(Auto2DNodeRun, ABatchRunReportsItsProgressAsLogLines)
{
    auto clip = sequence("batch", 1, 3, 2, 1);
    auto node = nodeOn(*clip);
    node->back_ = true;
    setMacroMode(2);
    FakeEditor editor;
    node->autoTrack(nullptr, &editor, false);
    setMacroMode(0);
    EXPECT_FALSE(node->getTrackers().empty());
    // Two passes of two steps each: a quarter per step.
    const std::string log = folder->logText();
    size_t at = 0;
    for (const char* line : {"INFO: Completed 25%", "INFO: Completed 50%", "INFO: Completed 75%",
                             "INFO: Completed 100%"}) {
        at = log.find(line, at);
        EXPECT_NE(at, std::string::npos) << line;
    }
}
