#include "nodes/solver/CameraSolveNode.h"

#include "clips/RasterClip.h"
#include "geometry/Camera.h"
#include "geometry/EulerAngles.h"
#include "geometry/types/Matrix3.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "nodes/solver/SolveMessageHandler.h"
#include "nodes/solver/TrackerConstraint.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "support/SyntheticStereoNode.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileTestFolder.h"
#include "tree/SceneObject.h"
#include "tree/SceneObjectGroup.h"
#include "utils/KvAssert.h"
#include "utils/ApplicationRunMode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

static auto* const folder = FileTestFolder::install();

namespace {

// A clip of 1920x1080 frames first..last.
struct TestClip
{
    TestClip(int first, int last)
    {
        std::unique_ptr<Raster> description(createRaster("format", Pix::RGBA8_, 0, 1919, 0, 1079, false));
        clip.setRasterTemplate(*description);
        clip.setFrameRange(first, last);
    }
    RasterClip clip;
};

Camera* keyedCamera(const UniqueId& clipId, int first, int last)
{
    auto* c = new Camera();
    c->extents_ = IntRectangle(0, 1919, 0, 1079);
    c->linkedId_ = clipId;
    for (int f = first; f <= last; ++f) {
        c->setTranslation(f, Vector3(0.1 * f, 0.0, 5.0), 4, false);
        c->setRotation(f, Vector3(0.0, 2.0 * f, 0.0), 4, false);
        c->setFocalLength(f, 1500.0f, Camera::FOCAL_PIXELS, 4);
    }
    return c;
}

// A stereo node over two clips of frames 0..5, its first camera keyed.
struct KeyedStereoPair
{
    KeyedStereoPair()
    {
        node.setNodeRasterClip(0, &left.clip);
        node.setNodeRasterClip(1, &right.clip);
        node.resizeCameras();
        node.setCamera(0, keyedCamera(left.clip.getId(), 0, 5));
    }
    SyntheticStereoNode node{"s"};
    TestClip left{0, 5};
    TestClip right{0, 5};
};

class RecordingHandler : public SolveMessageHandler
{
public:
    void warning(const std::string& caption, const std::string& text) override { lines.push_back(caption + "|" + text); }
    int question(const std::string&, const std::string&, const std::string&, const std::string&) override { return 0; }
    std::vector<std::string> lines;
};

} // namespace

TEST(CameraSolveNode, NewNodeDefaults)
{
    CameraSolveNode node("Solver 1");
    EXPECT_EQ(node.nodeType(), "CameraSolve");
    EXPECT_EQ(node.displayName(), "Camera Solver");
    EXPECT_EQ(node.getNumInputs(), 1);
    EXPECT_EQ(node.getNumOutputs(), 1);
    EXPECT_TRUE(node.canAddInputs());
    EXPECT_EQ(node.getNumCameras(), 0);
    EXPECT_FALSE(node.getDataFileName().getPath().empty());
    EXPECT_NEAR(node.getInterocular(0, 1), 6.5, 1e-5);
    EXPECT_NEAR(node.getConvergence(0, 3), 10.0, 1e-5);
    EXPECT_EQ(node.getStereoSolve(), 0);
    EXPECT_EQ(node.getInterocularUnitsName(), "Centimeters");
    EXPECT_TRUE(node.getAutoInitialFrames());
    EXPECT_EQ(node.getInitialFrameA(), -1);
    EXPECT_EQ(node.getFrameStepFrames(), 1);
    EXPECT_FALSE(node.isAbortRequested());
    // Two nodes get two data files.
    CameraSolveNode other("Solver 2");
    EXPECT_NE(other.getDataFileName().getPath(), node.getDataFileName().getPath());
}

TEST(CameraSolveNode, DistanceUnits)
{
    EXPECT_NEAR(CameraSolveNode::convertDistanceUnits(6.5, 1, 3), 0.065, 1e-15);
    EXPECT_NEAR(CameraSolveNode::convertDistanceUnits(1, 2, 0), 25.4, 1e-12);
    EXPECT_EQ(CameraSolveNode::convertDistanceUnits(3.7, 2, 2), 3.7);
    EXPECT_EQ(CameraSolveNode::convertDistanceUnits(3.7, 9, 1), 3.7);
    EXPECT_NEAR(CameraSolveNode::convertDistanceUnits(1.0, 3, 2), 39.3700787, 1e-6);
    CameraSolveNode node("n");
    EXPECT_NEAR(node.setVerticalOffset(2.0, 1), 0.02, 1e-15);
    EXPECT_NEAR(node.getVerticalOffset(0), 20.0, 1e-12);
    // A constant interocular keeps one key; a variable one keys each frame.
    node.setInterocular(10, 7.0, 1);
    EXPECT_NEAR(node.getInterocular(0, 1), 7.0, 1e-5);
}

TEST(CameraSolveNode, DefaultCameraComesFromTheClip)
{
    CameraSolveNode node("n");
    EXPECT_EQ(node.getCamera(0), nullptr);
    TestClip clip(5, 40);
    node.setNodeRasterClip(0, &clip.clip);
    node.resizeCameras();
    ASSERT_EQ(node.getNumCameras(), 1);
    const Camera* camera = node.getCamera(0);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->name_, "Camera01");
    EXPECT_EQ(camera->linkedId_, clip.clip.getId());
    EXPECT_EQ(camera->extents_.xmax, 1919);
    const Vector3 p = camera->getTranslation(5);
    EXPECT_NEAR(vec3Length(p - Vector3(6, 2, 8)), 0.0, 1e-9);
    // It looks at (0, 1.5, 0): that point lies on its optical axis.
    const Vector3 toTarget = vec3Normalised(Vector3(0, 1.5, 0) - p);
    const Vector3 forward = camera->getRayDirection(5, camera->getImageCentre(), true);
    EXPECT_NEAR(vec3Dot(toTarget, forward), 1.0, 1e-6);
    EXPECT_NEAR(camera->getHorizontalFOV(5, Camera::DEGREES), 45.0, 1e-3);
    EXPECT_FALSE(camera->helper_);
    EXPECT_EQ(node.getLensModel(0), nullptr);
    EXPECT_EQ(node.getCamera(5), nullptr);
    EXPECT_EQ(node.getLensModel(5), nullptr);
    EXPECT_EQ(node.getROI(0).x1, 1919);
}

TEST(CameraSolveNode, CamerasFollowTheInputs)
{
    CameraSolveNode node("n");
    ASSERT_TRUE(node.addInputs(1));
    TestClip a(0, 30), single(7, 7);
    node.setNodeRasterClip(0, &a.clip);
    node.setNodeRasterClip(1, &single.clip);
    node.resizeCameras();
    ASSERT_EQ(node.getNumCameras(), 2);
    ASSERT_NE(node.getCamera(1), nullptr);
    EXPECT_TRUE(node.getCamera(1)->helper_); // a single-frame second input
    EXPECT_EQ(node.getCamera(1)->name_, "Camera02");

    // An upstream camera is cloned instead.
    SceneObject scene;
    Camera upstream;
    upstream.name_ = "upstream";
    upstream.focalStatus_ = Camera::KNOWN;
    scene.addView(a.clip.getId(), upstream.clone());
    node.setInputSceneObject(0, &scene);
    node.setCamera(0, nullptr);
    node.resizeCameras();
    ASSERT_NE(node.getCamera(0), nullptr);
    EXPECT_EQ(node.getCamera(0)->focalStatus_, Camera::KNOWN);
    EXPECT_EQ(node.getCamera(0)->name_, "Camera01");

    // A camera whose input lost its clip goes, with its lens model.
    node.setLensModel(1, new LensModel());
    EXPECT_TRUE(node.providesNodeRasterClip(1));
    node.setNodeRasterClip(1, nullptr);
    node.resizeCameras();
    EXPECT_EQ(node.getCamera(1), nullptr);
    EXPECT_EQ(node.getLensModel(1), nullptr);
    EXPECT_FALSE(node.hasLensModel());
}

TEST(CameraSolveNode, OutOfRangeIndicesReportAndStoreNothing)
{
    AssertionCapture capture;
    CameraSolveNode node("n");
    Camera* camera = new Camera();
    node.setCamera(3, camera);
    node.setLensModel(3, nullptr);
    EXPECT_EQ(node.getNumCameras(), 0);
    EXPECT_NE(capture.text().find("idx < cameras_.size()"), std::string::npos);
    EXPECT_NE(capture.text().find("idx < lensModels_.size()"), std::string::npos);
    delete camera; // refused: still the caller's
}

TEST(CameraSolveNode, ConstraintsTakeTheLowestFreeNumber)
{
    CameraSolveNode node("n");
    std::vector<UniqueId> ids;
    for (int i = 0; i < 3; ++i) {
        auto* c = new TrackerConstraint();
        ids.push_back(c->getId());
        node.addConstraint(c);
    }
    EXPECT_EQ(node.getConstraints()[0]->name_, "Constraint0001");
    EXPECT_EQ(node.getConstraints()[2]->name_, "Constraint0003");
    node.deleteConstraint(ids[1]);
    EXPECT_EQ(node.findConstraint(ids[1]), nullptr);
    auto* next = new TrackerConstraint();
    node.addConstraint(next);
    EXPECT_EQ(next->name_, "Constraint0002");
    EXPECT_EQ(node.findConstraint(next->getId()), next);
    node.deleteConstraint(UniqueId::createRandom()); // nothing
    EXPECT_EQ(node.getConstraints().size(), 3u);
    node.deleteConstraints();
    EXPECT_TRUE(node.getConstraints().empty());
}

TEST(CameraSolveNode, SkipFramesAndTrackerCounts)
{
    CameraSolveNode node("n");
    node.addSkipFrame(0, 5);
    node.addSkipFrame(0, 5);
    node.addSkipFrame(1, 5);
    EXPECT_EQ(node.getSkipFrames().size(), 2u);
    EXPECT_TRUE(node.isSkipFrame(1, 5));
    node.removeSkipFrame(0, 5);
    EXPECT_FALSE(node.isSkipFrame(0, 5));
    node.removeSkipFrame(0, 5);
    EXPECT_EQ(node.getSkipFrames().size(), 1u);

    for (int i = 0; i < 4; ++i) {
        auto* t = new UserTrack();
        t->solved_ = i < 3;
        t->selected_ = i % 2 == 0;
        node.getTrackers().push_back(t);
    }
    EXPECT_EQ(node.getNumSolvedTrackers(false), 3);
    EXPECT_EQ(node.getNumSolvedTrackers(true), 2);
    EXPECT_EQ(node.getNumSelectedTrackers(false), 2);
    EXPECT_EQ(node.getNumSelectedTrackers(true), 2);
    const UniqueId id = node.getTrackers()[2]->getId();
    EXPECT_EQ(node.findTracker(id), node.getTrackers()[2]);
    EXPECT_EQ(CameraSolveNode::indexOfId(id, node.getTrackers()), 2);
    EXPECT_EQ(CameraSolveNode::indexOfId(UniqueId::createRandom(), node.getTrackers()), -1);
}

TEST(CameraSolveNode, CopiesAreDeepAndSettingsOnlyCopiesCarryNoData)
{
    CameraSolveNode node("n");
    TestClip clip(0, 10);
    node.setNodeRasterClip(0, &clip.clip);
    node.resizeCameras();
    node.setLensModel(0, new LensModel());
    node.getTrackers().push_back(new UserTrack());
    node.addConstraint(new TrackerConstraint());
    node.addSkipFrame(0, 3);
    node.setHintCamera(new Camera());
    node.setSolveRange(2, 9);
    node.setTrackerDistance(1.0, 4.0);

    CameraSolveNode full(node, false);
    EXPECT_EQ(full.getDataFileName().getPath(), node.getDataFileName().getPath());
    ASSERT_NE(full.getCamera(0), nullptr);
    EXPECT_NE(full.getCamera(0), node.getCamera(0));
    EXPECT_NE(full.getLensModel(0), nullptr);
    ASSERT_EQ(full.getTrackers().size(), 1u);
    EXPECT_NE(full.getTrackers()[0], node.getTrackers()[0]);
    EXPECT_EQ(full.getTrackers()[0]->getId(), node.getTrackers()[0]->getId());
    EXPECT_EQ(full.getConstraints().size(), 1u);
    EXPECT_TRUE(full.isSkipFrame(0, 3));
    EXPECT_NE(full.getHintCamera(), nullptr);
    EXPECT_EQ(full.getEndFrame(), 9);

    std::unique_ptr<TrackingTreeNode> light(node.clone(true));
    auto* settings = dynamic_cast<CameraSolveNode*>(light.get());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getNumCameras(), 0);
    EXPECT_TRUE(settings->getTrackers().empty());
    EXPECT_TRUE(settings->getConstraints().empty());
    EXPECT_TRUE(settings->getSkipFrames().empty());
    EXPECT_EQ(settings->getHintCamera(), nullptr);
    EXPECT_EQ(settings->getStartFrame(), 2);
    EXPECT_EQ(settings->getMaxTrackerDistance(), 4.0);

    CameraSolveNode target("t");
    target.getTrackers().push_back(new UserTrack());
    target.copyFrom(node);
    EXPECT_EQ(target.getName(), "n");
    EXPECT_EQ(target.getTrackers().size(), 1u);
    EXPECT_EQ(target.getTrackers()[0]->getId(), node.getTrackers()[0]->getId());
    EXPECT_EQ(target.getNumCameras(), 1);
}

TEST(CameraSolveNode, StereoModeZeroTurnsTheDerivedCameraBackIntoAPlainOne)
{
    KeyedStereoPair pair;
    auto& [node, left, right] = pair;
    ASSERT_TRUE(node.isStereo());
    node.rebuildStereoCamera();
    Camera* derived = node.getCamera(1);
    ASSERT_NE(derived, nullptr);
    EXPECT_TRUE(derived->stereo_);
    EXPECT_EQ(derived->linkedId_, right.clip.getId());
    EXPECT_NE(derived->getId(), node.getCamera(0)->getId());
    derived->name_ = "Camera01 copy";
    node.setStereoSolve(0);
    EXPECT_FALSE(node.getCamera(1)->stereo_);
    EXPECT_EQ(node.getCamera(1)->name_, "Camera02");
    // No linked rig: nothing to derive.
    EXPECT_EQ(node.buildStereoCamera(*node.getCamera(0)), nullptr);
}

TEST(CameraSolveNode, StereoCameraFollowsTheRigExceptOnSkipFrames)
{
    KeyedStereoPair pair;
    auto& [node, left, right] = pair;
    node.addSkipFrame(1, 3);
    std::unique_ptr<Camera> stereo(node.buildStereoCamera(*node.getCamera(0)));
    ASSERT_NE(stereo, nullptr);
    const Camera& primary = *node.getCamera(0);
    for (int f : {0, 2, 5}) {
        Vector3 p;
        Quaternion q;
        stereoPose(primary.getTranslation(f), primary.getRotationQuaternion(f), Vector3(0.065, 0, 0),
                   Vector3(0, 10.0, 0), p, q);
        EXPECT_NEAR(vec3Length(stereo->getTranslation(f) - p), 0.0, 1e-6) << f;
    }
    // Frame 3 is a skip frame: the clone keeps the primary's pose there.
    EXPECT_NEAR(vec3Length(stereo->getTranslation(3) - primary.getTranslation(3)), 0.0, 1e-9);
}

TEST(CameraSolveNode, OutputCarriesTheCameraAndDropsInactiveTrackers)
{
    CameraSolveNode node("n");
    TestClip clip(0, 10);
    node.setNodeRasterClip(0, &clip.clip);
    node.resizeCameras();
    node.getCamera(0)->name_ = "solved";

    SceneObject input;
    for (int i = 0; i < 3; ++i)
        input.addTracker(new UserTrack());
    node.setInputSceneObject(0, &input);
    for (const UserTrack* t : input.getTrackers())
        node.getTrackers().push_back(t->clone());
    node.getTrackers()[0]->solved_ = true;
    node.getTrackers()[0]->solvedPos_ = Vector3(1, 2, 3);
    node.getTrackers()[1]->active_ = false;
    // Different order on the node: found by id.
    std::swap(node.getTrackers()[0], node.getTrackers()[2]);
    delete node.getTrackers().back();
    node.getTrackers().pop_back();
    node.getTrackers().insert(node.getTrackers().begin(), input.getTrackers()[0]->clone());
    node.getTrackers()[0]->solved_ = true;
    node.getTrackers()[0]->solvedPos_ = Vector3(1, 2, 3);

    std::unique_ptr<SceneObject> out(node.modifySceneObject(0));
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out->getCamera(0), nullptr);
    EXPECT_EQ(out->getCamera(0)->name_, "solved");
    ASSERT_EQ(out->getTrackers().size(), 2u);
    const UserTrack* solved = out->findTracker(input.getTrackers()[0]->getId());
    ASSERT_NE(solved, nullptr);
    EXPECT_TRUE(solved->solved_);
    EXPECT_EQ(solved->solvedPos_, Vector3(1, 2, 3));
    EXPECT_EQ(out->findTracker(input.getTrackers()[1]->getId()), nullptr);
    EXPECT_EQ(node.modifySceneObject(1), nullptr);
}

namespace {

// Counts the solve-state copies the output makes through the node's hook.
class CountingNode : public CameraSolveNode
{
public:
    using CameraSolveNode::CameraSolveNode;
    void copyTrackerSolveState(const UserTrack& from, UserTrack& to) override
    {
        CameraSolveNode::copyTrackerSolveState(from, to);
        ++copies;
    }
    int copies = 0;
};

} // namespace

// The output trackers take the working copies' solve state through the
// node's own hook and, behind a lens model, the working copies' whole data
// of each clip: the undistorted path with its range.
TEST(CameraSolveNode, OutputTrackersTakeTheWorkingCopiesThroughTheHook)
{
    CountingNode node("n");
    TestClip clip(0, 10);
    node.setNodeRasterClip(0, &clip.clip);
    node.resizeCameras();
    node.setLensModel(0, new LensModel());

    SceneObject input;
    auto* upstream = new UserTrack();
    UserTrackData data;
    data.clipId_ = clip.clip.trackClipId();
    data.inPoint_ = 0;
    data.outPoint_ = 10;
    for (int f = 0; f <= 10; ++f)
        data.setKey(f, UserTrackData::KEYED, Point2(10.0 * f, 20.0), 1.0f, Vector3());
    upstream->addTrackData(data);
    input.addTracker(upstream);
    node.setInputSceneObject(0, &input);

    UserTrack* copy = upstream->clone();
    copy->solved_ = true;
    UserTrackData* undistorted = copy->getTrackData(clip.clip.trackClipId());
    ASSERT_NE(undistorted, nullptr);
    undistorted->outPoint_ = 6;
    undistorted->setKey(3, UserTrackData::KEYED, Point2(50.0, 60.0), 1.0f, Vector3());
    node.getTrackers().push_back(copy);

    std::unique_ptr<SceneObject> out(node.modifySceneObject(0));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(node.copies, 1);
    ASSERT_EQ(out->getTrackers().size(), 1u);
    EXPECT_TRUE(out->getTrackers()[0]->solved_);
    const UserTrackData* result = out->getTrackers()[0]->getTrackData(clip.clip.trackClipId());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->outPoint_, 6);
    EXPECT_EQ(result->getPosition(3), Point2(50.0, 60.0));
}

TEST(CameraSolveNode, ConvergedRigGivesLookAtDistancesAtTheConvergencePoint)
{
    KeyedStereoPair pair;
    auto& [node, left, right] = pair;
    node.rebuildStereoCamera();
    SceneObject input;
    node.setInputSceneObject(0, &input);
    node.setInputSceneObject(1, &input);
    node.setConvergence(0, 4.0, 3);

    node.setConvergenceState(0);
    std::unique_ptr<SceneObject> parallel(node.modifySceneObject(1));
    ASSERT_NE(parallel->getCamera(0), nullptr);
    EXPECT_EQ(parallel->getCamera(0)->getLookatDistance(2), node.getCamera(1)->getLookatDistance(2));

    node.setConvergenceState(1);
    std::unique_ptr<SceneObject> converged(node.modifySceneObject(0));
    for (int f = 0; f <= 5; ++f)
        EXPECT_NEAR(converged->getCamera(0)->getLookatDistance(f), 4.0, 1e-6) << f;
}

TEST(CameraSolveNode, SolverNumbers)
{
    CameraSolveNode node("n");
    double centre = 0, half = 0;
    EXPECT_FALSE(node.getTrackerDistanceRange(centre, half));
    EXPECT_EQ(centre, -1.0);
    node.setTrackerDistance(2.0, 6.0);
    EXPECT_TRUE(node.getTrackerDistanceRange(centre, half));
    EXPECT_EQ(centre, 4.0);
    EXPECT_EQ(half, 2.0);
    node.setTrackerDistance(-1.0, 6.0);
    EXPECT_TRUE(node.getTrackerDistanceRange(centre, half));
    EXPECT_EQ(centre, 3.0);
    EXPECT_EQ(half, 3.0);
    node.setTrackerDistance(7.0, 6.0); // inverted: only the maximum counts
    EXPECT_TRUE(node.getTrackerDistanceRange(centre, half));
    EXPECT_EQ(centre, 3.0);
}

TEST(CameraSolveNode, ReportGoesWhereTheRunModeSays)
{
    CameraSolveNode node("Solver");
    RecordingHandler handler;
    SolveMessageHandler::install(&handler);
    setApplicationHasGui(true);
    setApplicationRunMode(RUN_INTERACTIVE);
    node.report("Too few trackers", true);
    ASSERT_EQ(handler.lines.size(), 1u);
    EXPECT_EQ(handler.lines[0], "Solver|Too few trackers");
    testing::internal::CaptureStdout();
    node.report("Frame 3 solved", false);
    setApplicationRunMode(RUN_SCRIPT);
    node.report("quiet", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Solver: Frame 3 solved\n");
    EXPECT_EQ(handler.lines.size(), 1u);
    setApplicationRunMode(RUN_COMMAND_LINE);
    node.report("batch\nline", true);
    EXPECT_EQ(handler.lines.size(), 1u);
    const std::string log = folder->logText();
    EXPECT_NE(log.find("Solver: batch line"), std::string::npos);
    EXPECT_NE(log.find("INFO: batch"), std::string::npos);
    SolveMessageHandler::install(nullptr);
    setApplicationRunMode(RUN_INTERACTIVE);
    setApplicationHasGui(false);
}

TEST(CameraSolveNode, BackgroundCancelRaisesTheAbortFlag)
{
    CameraSolveNode node("n");
    TestClip clip(0, 3);
    node.setNodeRasterClip(0, &clip.clip);
    node.runInBackground(nullptr); // no driver here: nothing runs
    EXPECT_FALSE(node.isAbortRequested());
    node.cancelInBackground();
    EXPECT_TRUE(node.isAbortRequested());
    EXPECT_TRUE(node.isBackgroundCancelled());
}

TEST(CameraSolveNode, OutputTakesTheLensAndStillsTheTrackerGroup)
{
    CameraSolveNode node("n");
    TestClip clip(0, 10);
    node.setNodeRasterClip(0, &clip.clip);
    node.resizeCameras();
    auto* lens = new LensModel();
    lens->setSqueeze(2.0);
    node.setLensModel(0, lens);
    const UniqueId group = UniqueId::createRandom();
    node.setTrackerGroup(group);
    SceneObject input;
    input.setGroup("Object", group)->getTransform().setTranslation(3.0, Vector3(1, 2, 3), 4, false);
    node.setInputSceneObject(0, &input);
    std::unique_ptr<SceneObject> out(node.modifySceneObject(0));
    ASSERT_NE(out->getLensModel(0), nullptr);
    EXPECT_NE(out->getLensModel(0), lens);
    ASSERT_NE(out->findGroup(group), nullptr);
    EXPECT_TRUE(out->findGroup(group)->getTransform().isIdentity());
    // The input keeps its moving group.
    EXPECT_FALSE(input.findGroup(group)->getTransform().isIdentity());
}

namespace {

// Exposes the solve list, which the solve driver fills.
class SolveListNode : public CameraSolveNode
{
public:
    using CameraSolveNode::CameraSolveNode;
    void useAllTrackers() { refineTrackers_ = trackers_; }
};

Camera* clipCamera(const UniqueId& clipId)
{
    auto* c = new Camera();
    c->linkedId_ = clipId;
    return c;
}

UserTrack* trackOver(const UniqueId& clipId, int in, int out)
{
    auto* t = new UserTrack();
    UserTrackData data;
    data.clipId_ = clipId;
    data.inPoint_ = in;
    data.outPoint_ = out;
    for (int f = in; f <= out; ++f)
        data.setKey(f, UserTrackData::TRACKED, Point2(f, f), 1.0f, Vector3());
    t->addTrackData(data);
    return t;
}

} // namespace

TEST(CameraSolveNode, InitialTrackerCountIsHalfTheMeanHeldBetweenSixAndTwenty)
{
    const UniqueId clip = UniqueId::createRandom();
    std::unique_ptr<Camera> camera(clipCamera(clip));
    struct Case {
        int trackers;  // each over frames 0..9
        int lateOnes;  // further trackers over frames 5..9 only
        int expected;
    };
    // Means: 30 -> 15; 50 -> 25 -> 20; 10 -> 5 -> 6; 20 + 10 * 5 / 10 = 25 -> 12.
    for (const Case& c : {Case{30, 0, 15}, Case{50, 0, 20}, Case{10, 0, 6}, Case{20, 10, 12}, Case{0, 0, 6}}) {
        SolveListNode node("n");
        for (int i = 0; i < c.trackers; ++i)
            node.getTrackers().push_back(trackOver(clip, 0, 9));
        for (int i = 0; i < c.lateOnes; ++i)
            node.getTrackers().push_back(trackOver(clip, 5, 9));
        node.getTrackers().push_back(trackOver(UniqueId::createRandom(), 0, 9)); // another clip
        node.useAllTrackers();
        EXPECT_EQ(node.getInitialTrackerCount(*camera, 0, 9), c.expected) << c.trackers << " " << c.lateOnes;
    }
    SolveListNode node("n");
    EXPECT_EQ(node.getInitialTrackerCount(*camera, 9, 0), 6); // empty range
}

TEST(CameraSolveNode, OffRadiusOfACameraUsesItsOtherKeys)
{
    // A camera turning about a pivot one unit behind its lens.
    Camera camera;
    const Vector3 pivot(2.0, 0.0, 5.0);
    for (int f = 0; f < 6; ++f) {
        const Quaternion q = quaternionFromEulerDegrees(Vector3(2.0 * f, 6.0 * f - 15.0, 0.0), 0);
        const Matrix3 r = mat3FromQuaternion(q);
        camera.setTranslation(f, pivot + Vector3(r(0, 2), r(1, 2), r(2, 2)), 4, false);
        camera.setRotationQuaternion(f, q, 4, false);
    }
    EXPECT_NEAR(CameraSolveNode::getOffRadius(camera, 3), 1.0, 1e-6);
    EXPECT_NEAR(CameraSolveNode::getOffRadius(camera, 0), 1.0, 1e-6);
    Camera still;
    still.setTranslation(0, Vector3(), 4, false);
    EXPECT_EQ(CameraSolveNode::getOffRadius(still, 0), 0.0);
}

TEST(CameraSolveNode, UpdateStereoCameraRekeysOnlyADerivedCamera)
{
    KeyedStereoPair pair;
    auto& [node, left, right] = pair;
    node.rebuildStereoCamera();
    node.getCamera(0)->setTranslation(4, Vector3(9, 9, 9), 4, false);
    node.updateStereoCamera(4);
    Vector3 p;
    Quaternion q;
    stereoPose(Vector3(9, 9, 9), node.getCamera(0)->getRotationQuaternion(4), Vector3(0.065, 0, 0),
               Vector3(0, 10.0, 0), p, q);
    EXPECT_NEAR(vec3Length(node.getCamera(1)->getTranslation(4) - p), 0.0, 1e-6);
    // A plain second camera is left alone.
    node.getCamera(1)->stereo_ = false;
    node.getCamera(0)->setTranslation(4, Vector3(0, 0, 0), 4, false);
    node.updateStereoCamera(4);
    EXPECT_NEAR(vec3Length(node.getCamera(1)->getTranslation(4) - p), 0.0, 1e-6);
}

namespace {

struct LineData : public CameraSolveData
{
    std::vector<double> xs, ys;
    bool sawRobust = false;
};

// y = a x + b.
int lineObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int*)
{
    auto* d = static_cast<LineData*>(data);
    d->sawRobust = d->robust_;
    int fidx = 0;
    for (size_t i = 0; i < d->xs.size(); ++i)
        residuals[fidx++] = d->ys[i] - (x[0] * d->xs[i] + x[1]);
    KV_ASSERT(fidx == *m);
    KV_ASSERT(*n == 2);
    return 1;
}

} // namespace

TEST(CameraSolveNode, SolveLMSetsTheRobustFlagAndRefusesTooFewResiduals)
{
    LineData data;
    data.xs = {0, 1, 2, 3};
    data.ys = {1, 3, 5, 7};
    double x[2] = {0.0, 0.0};
    EXPECT_TRUE(CameraSolveNode::solveLM(true, &lineObjectiveLM, &data, 4, 2, x, 1e-6));
    EXPECT_TRUE(data.robust_);
    EXPECT_TRUE(data.sawRobust);
    EXPECT_NEAR(x[0], 2.0, 1e-6);
    EXPECT_NEAR(x[1], 1.0, 1e-6);
    double y[2] = {0.0, 0.0};
    EXPECT_TRUE(CameraSolveNode::solveLM(false, &lineObjectiveLM, &data, 4, 2, y, 1e-6));
    EXPECT_FALSE(data.robust_);
    double z[5] = {};
    EXPECT_FALSE(CameraSolveNode::solveLM(false, &lineObjectiveLM, &data, 4, 5, z, 1e-6));
}
