#include "nodes/solver/CameraSolveNode.h"

#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "nodes/solver/InitialSolveMTParams.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "support/SyntheticScene.h"
#include "utils/ApplicationRunMode.h"
#include "utils/QkvSolverLogEvent.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A working copy of a synthetic scene's node whose solve list is every
// tracker, with the initial search's record open to inspection.
class TestNode : public CameraSolveNode
{
public:
    explicit TestNode(const CameraSolveNode& other) : CameraSolveNode(other, false) { refineTrackers_ = trackers_; }
    using CameraSolveNode::activeConstraints_;
    using CameraSolveNode::initialSearchObserver_;
    using CameraSolveNode::initialSearchObserverContext_;
    using CameraSolveNode::initialSolveThreads_;

    // What the search was handed.
    struct Seen
    {
        bool called = false;
        std::vector<int> frames;
        int passes = 0;
        int slices = 0;
        int shared = 0;
        std::vector<double> inverse;
    } seen;

    void watch()
    {
        initialSearchObserverContext_ = &seen;
        initialSearchObserver_ = [](void* context, const InitialSolveMTParams& p) {
            Seen& s = *static_cast<Seen*>(context);
            s.called = true;
            s.frames.assign(p.frames_, p.frames_ + p.frameCount_);
            s.passes = p.passes_;
            s.slices = p.focalSlices_;
            s.shared = p.sharedCount_;
            s.inverse.assign(p.startInverseDepths_, p.startInverseDepths_ + p.trackerCount_);
        };
    }

    bool solve(int first, int second, int frames, bool stationary = false)
    {
        return solveInitialMotion(stationary, nullptr, nullptr, getCamera(0), getLensModel(0), first, second, frames,
                                  UniqueId());
    }
};

SyntheticScene::Options sceneOptions(SyntheticScene::Path path, int focalStatus)
{
    SyntheticScene::Options o;
    o.seed = 7;
    o.frames = 31;
    o.points = 60;
    o.path = path;
    o.focalStatus = focalStatus;
    return o;
}

double angleDegrees(const Quaternion& a, const Quaternion& b)
{
    const Quaternion d = quatMul(quatInverse(a), b);
    return 2.0 * std::acos(std::min(1.0, std::fabs(d.w))) / kDegreesToRadians;
}

// Collects the solver-log lines posted to it.
class LogReceiver : public QObject
{
public:
    std::vector<std::string> lines;
    bool event(QEvent* e) override
    {
        if (e->type() == QkvSolverLogEvent::kType) {
            lines.push_back(static_cast<QkvSolverLogEvent*>(e)->text().toStdString());
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

// The initial solution agrees with the truth after a similarity alignment:
// points, the camera at its key frames and the focal length, for a focal
// length that is known, initialised and unknown and for each translation
// constraint that moves the camera. A known focal length leaves only the
// motion, found exactly; otherwise the focal length comes from alternating
// camera and structure fits within the best slice, an estimate that the
// bundle adjustment refines afterwards, hence the wider bounds.
TEST(InitialMotionSolve, RecoversTruthAfterAlignment)
{
    struct Case
    {
        SyntheticScene::Path path;
        int translation;
        int focalStatus;
        double focalShare; // of the true focal length
        double points;     // aligned RMS, scene units (the points span 12)
        double position;   // scene units (the camera is 18 from the points)
        double degrees;
    } cases[] = {
        {SyntheticScene::SMOOTH, 3, Camera::KNOWN, 1e-6, 1e-6, 1e-6, 1e-5},
        {SyntheticScene::LINEAR, 4, Camera::KNOWN, 1e-6, 1e-6, 1e-6, 1e-5},
        {SyntheticScene::PLANAR, 5, Camera::KNOWN, 1e-6, 1e-6, 1e-6, 1e-5},
        {SyntheticScene::SMOOTH, 3, Camera::INITIALIZED, 0.03, 0.05, 0.6, 0.4},
        {SyntheticScene::SMOOTH, 3, Camera::UNKNOWN, 0.25, 0.7, 6.0, 5.0},
        {SyntheticScene::PLANAR, 5, Camera::UNKNOWN, 0.25, 0.7, 6.0, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "translation " << c.translation << ", focal status " << c.focalStatus);
        SyntheticScene scene(sceneOptions(c.path, c.focalStatus));
        TestNode node(scene.node());
        Camera* camera = node.getCamera(0);
        camera->translationConstraint_ = c.translation;
        if (c.focalStatus == Camera::INITIALIZED) {
            camera->setMinFocalLength(1000.0f, Camera::FOCAL_PIXELS);
            camera->setMaxFocalLength(2200.0f, Camera::FOCAL_PIXELS);
        }
        ASSERT_TRUE(node.solve(0, 30, 3));

        std::vector<Vector3> solved, truth;
        for (size_t i = 0; i < node.getTrackers().size(); ++i)
            if (node.getTrackers()[i]->solved_) {
                solved.push_back(node.getTrackers()[i]->solvedPos_);
                truth.push_back(scene.points()[i]);
            }
        ASSERT_GE(solved.size(), 20u);
        double scale = 0.0;
        Quaternion rotation;
        Vector3 translation;
        EXPECT_LT(SyntheticScene::alignedRmsError(solved, truth, scale, rotation, translation), c.points);
        EXPECT_NEAR(camera->getFocalLength(0, Camera::FOCAL_PIXELS), scene.focalPixels(),
                    c.focalShare * scene.focalPixels());

        const Matrix3 r = mat3FromQuaternion(rotation);
        for (int frame : {0, 15, 30}) {
            ASSERT_TRUE(camera->isKeyFrame(frame, Camera::TRANSLATION)) << "frame " << frame;
            const Vector3 p = vec3Add(vec3Scale(mat3MulVec3(camera->getTranslation(frame), r), scale), translation);
            EXPECT_LT(vec3Length(vec3Sub(p, scene.truePosition(frame))), c.position) << "frame " << frame;
            const Quaternion q = quatMul(rotation, camera->getRotationQuaternion(frame));
            EXPECT_LT(angleDegrees(q, scene.trueRotation(frame)), c.degrees) << "frame " << frame;
        }
    }
}

// A camera that only turns (translation "None") has no depths to find: the
// turns between its key frames and the focal length agree with the truth,
// and the camera stays where it started.
TEST(InitialMotionSolve, TurningCameraRecoversItsTurns)
{
    struct Case
    {
        int focalStatus;
        double focalShare;
        double degrees;
    } cases[] = {{Camera::KNOWN, 1e-6, 1e-4}, {Camera::UNKNOWN, 0.12, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "focal status " << c.focalStatus);
        SyntheticScene scene(sceneOptions(SyntheticScene::ROTATION_ONLY, c.focalStatus));
        TestNode node(scene.node());
        Camera* camera = node.getCamera(0);
        camera->translationConstraint_ = 0;
        node.watch();
        ASSERT_TRUE(node.solve(0, 30, 3));
        EXPECT_EQ(node.seen.passes, 1);
        EXPECT_NEAR(camera->getFocalLength(0, Camera::FOCAL_PIXELS), scene.focalPixels(),
                    c.focalShare * scene.focalPixels());
        const Quaternion solved0 = camera->getRotationQuaternion(0);
        const Quaternion true0 = scene.trueRotation(0);
        for (int frame : {15, 30}) {
            EXPECT_EQ(camera->getTranslation(frame), camera->getTranslation(0));
            const Quaternion solvedTurn = quatMul(quatInverse(solved0), camera->getRotationQuaternion(frame));
            const Quaternion trueTurn = quatMul(quatInverse(true0), scene.trueRotation(frame));
            EXPECT_LT(angleDegrees(solvedTurn, trueTurn), c.degrees) << "frame " << frame;
        }
    }
}

// A linked stereo pair on a known rig: the second eye's tracks fix the
// scale, so the solution matches the truth with a scale of one, and the
// known interocular is left as it was.
TEST(InitialMotionSolve, StereoPairOnAKnownRigGivesTheTrueScale)
{
    SyntheticScene::Options o = sceneOptions(SyntheticScene::SMOOTH, Camera::KNOWN);
    o.stereo = true;
    SyntheticScene scene(o);
    TestNode node(scene.node());
    node.getCamera(0)->translationConstraint_ = 3;
    ASSERT_TRUE(node.solveInitialMotion(false, nullptr, nullptr, node.getCamera(0), nullptr, 0, 30, 3,
                                        scene.secondClip().trackClipId()));
    std::vector<Vector3> solved, truth;
    for (size_t i = 0; i < node.getTrackers().size(); ++i)
        if (node.getTrackers()[i]->solved_) {
            solved.push_back(node.getTrackers()[i]->solvedPos_);
            truth.push_back(scene.points()[i]);
        }
    ASSERT_GE(solved.size(), 20u);
    double scale = 0.0;
    Quaternion rotation;
    Vector3 translation;
    EXPECT_LT(SyntheticScene::alignedRmsError(solved, truth, scale, rotation, translation), 1e-3);
    EXPECT_NEAR(scale, 1.0, 5e-3);
    EXPECT_DOUBLE_EQ(node.getInterocular(0.0, 3), o.interocular);
}

// With a hint camera on the true path the search starts from the hint's
// poses, focal length and solved depths in one slice and one pass, and
// stays on the truth in the hint's own frame.
TEST(InitialMotionSolve, HintCameraGivesTheStartAndTheFrame)
{
    SyntheticScene scene(sceneOptions(SyntheticScene::SMOOTH, Camera::UNKNOWN));
    TestNode node(scene.node());
    node.setHintCamera(scene.trueCamera().clone());
    node.setUseHint(true);
    node.watch();
    ASSERT_TRUE(node.solve(0, 30, 3));
    EXPECT_EQ(node.seen.slices, 1);
    EXPECT_EQ(node.seen.passes, 1);
    const Camera* camera = node.getCamera(0);
    EXPECT_NEAR(camera->getFocalLength(0, Camera::FOCAL_PIXELS), scene.focalPixels(), 1e-3 * scene.focalPixels());
    for (int frame : {0, 15, 30}) {
        EXPECT_LT(vec3Length(vec3Sub(camera->getTranslation(frame), scene.truePosition(frame))), 1e-3);
        EXPECT_LT(angleDegrees(camera->getRotationQuaternion(frame), scene.trueRotation(frame)), 1e-3);
    }
    for (size_t i = 0; i < node.getTrackers().size(); ++i)
        if (node.getTrackers()[i]->solved_) {
            EXPECT_LT(vec3Length(vec3Sub(node.getTrackers()[i]->solvedPos_, scene.points()[i])), 1e-3) << i;
        }
}

// The search gives the same solution on one thread and on sixteen.
TEST(InitialMotionSolve, SameResultOnAnyThreadCount)
{
    SyntheticScene::Options o = sceneOptions(SyntheticScene::SMOOTH, Camera::UNKNOWN);
    o.noise = 0.5;
    SyntheticScene scene(o);
    std::vector<Vector3> points[2];
    std::vector<Vector3> positions[2];
    double focal[2] = {0.0, 0.0};
    const int threads[2] = {1, 16};
    for (int run = 0; run < 2; ++run) {
        TestNode node(scene.node());
        node.initialSolveThreads_ = threads[run];
        ASSERT_TRUE(node.solve(0, 30, 3));
        for (UserTrack* t : node.getTrackers())
            points[run].push_back(t->solved_ ? t->solvedPos_ : Vector3(-1e9, 0.0, 0.0));
        for (int frame : {0, 15, 30})
            positions[run].push_back(node.getCamera(0)->getTranslation(frame));
        focal[run] = node.getCamera(0)->getFocalLength(0, Camera::FOCAL_PIXELS);
    }
    EXPECT_EQ(points[0], points[1]);
    EXPECT_EQ(positions[0], positions[1]);
    EXPECT_EQ(focal[0], focal[1]);
}

// Which frames the search is handed, how many passes it makes, and what
// the call answers, from the frames and trackers it is given.
TEST(InitialMotionSolve, FramesPassesAndRefusals)
{
    struct Case
    {
        const char* name;
        bool stationary;
        int skipFrame;  // of input 0, -1 none
        bool helper;    // a helper camera on a second input, seen at frame 25
        bool expectSolve;
        std::vector<int> expectFrames; // empty: the search is not run
        int expectPasses;
    } cases[] = {
        {"stationary without a helper", true, -1, false, false, {}, 0},
        {"three evenly spread frames", false, -1, false, true, {10, 20, 30}, 2},
        {"a skip frame gives way to the farthest free frame", false, 20, false, true, {10, 30, 19}, 2},
        {"a helper lowers the frame count and the passes", false, -1, true, true, {10, 30, 25}, 1},
    };
    SyntheticScene::Options o = sceneOptions(SyntheticScene::SMOOTH, Camera::KNOWN);
    o.frames = 41;
    SyntheticScene scene(o);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestNode node(scene.node());
        if (c.skipFrame >= 0)
            node.addSkipFrame(0, c.skipFrame);
        if (c.helper) {
            node.addInputs(1);
            node.resizeCameras();
            Camera* helper = node.getCamera(0)->clone();
            helper->createNewId();
            helper->helper_ = true;
            helper->setRange(25.0, 25.0);
            node.setCamera(1, helper);
        }
        node.watch();
        EXPECT_EQ(node.solve(10, 30, 3, c.stationary), c.expectSolve);
        EXPECT_EQ(node.seen.called, !c.expectFrames.empty());
        EXPECT_EQ(node.seen.frames, c.expectFrames);
        if (node.seen.called) {
            EXPECT_EQ(node.seen.passes, c.expectPasses);
            EXPECT_EQ(node.seen.slices, 1);
        }
    }
}

// Shared trackers against the camera's unknowns (two equations each). The
// main frames 10, 17, 23 and 30 each link at least four trackers to both
// initial frames, but tracks lost at 17 or at 23 leave fewer shared by all.
TEST(InitialMotionSolve, SharedTrackersAgainstTheUnknowns)
{
    struct Case
    {
        const char* name;
        int translation;
        bool lockRoll;
        int focalStatus;
        int shared;        // trackers seen in every main frame
        const char* message; // empty: the search runs
    } cases[] = {
        {"Normal, three angles, unknown focal: seven unknowns", 3, false, Camera::UNKNOWN, 3,
         "(Only got 3 trackers and need 4)"},
        {"None, lock roll, known focal: two unknowns", 0, true, Camera::KNOWN, 1, ""},
        {"None, three angles, known focal: three unknowns", 0, false, Camera::KNOWN, 1,
         "(Only got 1 trackers and need 2)"},
    };
    SyntheticScene::Options o = sceneOptions(SyntheticScene::SMOOTH, Camera::KNOWN);
    o.frames = 41;
    SyntheticScene scene(o);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestNode node(scene.node());
        Camera* camera = node.getCamera(0);
        camera->translationConstraint_ = c.translation;
        camera->lockRoll_ = c.lockRoll;
        camera->setFocalStatus(c.focalStatus);
        // The first `shared` trackers seen throughout stay so; three more are
        // lost at 23 and three at 17; the rest are switched off.
        std::vector<UserTrack*> chosen;
        for (UserTrack* t : node.getTrackers()) {
            const UserTrackData* d = t->getTrackData(camera->linkedId_);
            const bool throughout =
                d && d->isValidFrame(10) && d->isValidFrame(17) && d->isValidFrame(23) && d->isValidFrame(30);
            t->active_ = throughout && chosen.size() < size_t(c.shared + 6);
            if (t->active_)
                chosen.push_back(t);
        }
        ASSERT_EQ(chosen.size(), size_t(c.shared + 6));
        for (int k = 0; k < 6; ++k)
            chosen[size_t(c.shared + k)]->getTrackData(camera->linkedId_)->hideFrames(k < 3 ? 23 : 17, 0);
        node.watch();

        setApplicationRunMode(RUN_INTERACTIVE);
        testing::internal::CaptureStdout();
        const bool solved = node.solve(10, 30, 4);
        const std::string out = testing::internal::GetCapturedStdout();
        if (*c.message) {
            EXPECT_FALSE(solved);
            EXPECT_NE(out.find(std::string("Failed to find enough trackers between initial frames.\n") + c.message),
                      std::string::npos)
                << out;
            EXPECT_FALSE(node.seen.called);
            for (UserTrack* t : node.getTrackers())
                EXPECT_FALSE(t->solved_);
        } else {
            EXPECT_EQ(out.find("Failed to find enough trackers"), std::string::npos) << out;
            ASSERT_TRUE(node.seen.called);
            EXPECT_EQ(node.seen.frames, (std::vector<int>{10, 17, 23, 30}));
            EXPECT_EQ(node.seen.shared, c.shared);
        }
    }
}

// A tracker's own distance prior holds its start depth in [4, 6] whatever
// the node's window says and the other trackers' guesses; the guesses take
// the mean of the known depths.
TEST(InitialMotionSolve, DistancePriorClampsTheStartDepth)
{
    SyntheticScene scene(sceneOptions(SyntheticScene::SMOOTH, Camera::KNOWN));
    TestNode node(scene.node());
    node.setTrackerDistance(20.0, 30.0);
    UserTrack* t0 = node.getTrackers()[0];
    ASSERT_TRUE(t0->getTrackData(node.getCamera(0)->linkedId_)->isValidFrame(0));
    t0->distance_ = 5.0;
    t0->distanceUncertainty_ = 1.0;
    node.watch();
    node.solve(0, 30, 3);
    ASSERT_TRUE(node.seen.called);
    const double depth0 = 1.0 / node.seen.inverse[0];
    EXPECT_GE(depth0, 4.0);
    EXPECT_LE(depth0, 6.0);
    for (size_t i = 1; i < node.seen.inverse.size(); ++i)
        EXPECT_DOUBLE_EQ(node.seen.inverse[i], node.seen.inverse[0]) << "tracker " << i;
}

// No camera: reported, false; the shared-tracker count goes to the log.
TEST(InitialMotionSolve, NoCameraAndLogLine)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    SyntheticScene scene(sceneOptions(SyntheticScene::SMOOTH, Camera::KNOWN));
    TestNode node(scene.node());
    setApplicationRunMode(RUN_INTERACTIVE);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(node.solveInitialMotion(false, nullptr, nullptr, nullptr, nullptr, 0, 30, 3, UniqueId()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("No camera available."), std::string::npos);

    LogReceiver log;
    ASSERT_TRUE(node.solveInitialMotion(false, nullptr, &log, node.getCamera(0), nullptr, 0, 30, 3, UniqueId()));
    QCoreApplication::sendPostedEvents(&log);
    int shared = 0;
    for (UserTrack* t : node.getTrackers())
        shared += t->solved_ ? 1 : 0;
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.front(), "Found " + std::to_string(shared) + " shared trackers.");
}

