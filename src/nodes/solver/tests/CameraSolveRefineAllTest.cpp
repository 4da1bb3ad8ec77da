// "Refine All" on synthetic solves: closer to the truth, camera 0 anchored,
// the lens re-estimated, locked keys kept, abort keeping what was refined.

#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/SolveMessageHandler.h"
#include "nodes/solver/SolveProgress.h"
#include "nodes/solver/SolveProgressFactory.h"
#include "nodes/solver/TrackerConstraint.h"
#include "nodes/solver/tests/support/SyntheticScene.h"

#include "geometry/BezierAnimParamType.h"
#include "geometry/Camera.h"
#include "geometry/FloatParam.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "tree/SceneObject.h"
#include "utils/ApplicationRunMode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPositionNoise = 0.08; // scene units (the camera is 18 away)
constexpr double kPointNoise = 0.08;
constexpr double kTurnNoise = 0.25;     // degrees

SyntheticScene::Options sceneOptions(unsigned seed = 7)
{
    SyntheticScene::Options o;
    o.seed = seed;
    o.frames = 20;
    o.points = 80;
    o.noise = 0.3;
    return o;
}

// A solve near the truth: every frame keyed, every seen tracker solved,
// then camera keys and points disturbed by fixed-seed noise.
void makeNoisySolve(SyntheticScene& scene, unsigned seed = 11)
{
    CameraSolveNode& node = scene.node();
    scene.keyTrueMotion(scene.firstFrame(), scene.lastFrame());
    scene.solveTrackersAtTruth();
    node.setInitialFrames(scene.firstFrame(), scene.lastFrame());

    std::mt19937 random(seed);
    std::normal_distribution<double> metre(0.0, kPositionNoise);
    std::normal_distribution<double> point(0.0, kPointNoise);
    std::normal_distribution<double> unit(0.0, 1.0);
    Camera* camera = node.getCamera(0);
    for (int f = scene.firstFrame(); f <= scene.lastFrame(); ++f) {
        camera->setTranslation(f, camera->getTranslation(f) + Vector3(metre(random), metre(random), metre(random)), 4,
                               false);
        const Vector3 axis = vec3Normalised(Vector3(unit(random), unit(random), unit(random)));
        camera->setRotationQuaternion(
            f, quatMul(quatFromAxisAngleDegrees(axis, kTurnNoise), camera->getRotationQuaternion(f)), 4, false);
    }
    for (UserTrack* t : node.getTrackers())
        if (t->solved_)
            t->solvedPos_ += Vector3(point(random), point(random), point(random));
}

// Points and camera positions against the truth after the best similarity.
double alignedError(SyntheticScene& scene, int input = 0)
{
    std::vector<Vector3> solved;
    std::vector<Vector3> truth;
    scene.solvedPointPairs(solved, truth);
    const Camera* camera = scene.node().getCamera(unsigned(input));
    const Camera& trueCamera = input == 0 ? scene.trueCamera() : scene.trueSecondCamera();
    for (int f = scene.firstFrame(); f <= scene.lastFrame(); ++f) {
        solved.push_back(camera->getTranslation(f));
        truth.push_back(trueCamera.getTranslation(f));
    }
    return SyntheticScene::alignedRmsError(solved, truth);
}

double rotationDifferenceDegrees(const Quaternion& a, const Quaternion& b)
{
    Vector3 axis;
    double angle = 0.0;
    quatToAxisAngleDegrees(quatMul(quatInverse(a), b), axis, angle);
    angle = std::fabs(angle);
    return angle > 180.0 ? 360.0 - angle : angle;
}

struct Pose
{
    Vector3 position;
    Quaternion rotation;
};

Pose firstPose(const Camera& camera)
{
    return {camera.getTranslation(camera.getInPoint()), camera.getRotationQuaternion(camera.getInPoint())};
}

std::vector<Vector3> solvedPositions(const CameraSolveNode& node)
{
    std::vector<Vector3> out;
    for (const UserTrack* t : node.getTrackers())
        out.push_back(t->solvedPos_);
    return out;
}

double largestMove(const std::vector<Vector3>& a, const std::vector<Vector3>& b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        d = std::max(d, vec3Length(a[i] - b[i]));
    return d;
}

// A progress that records what it was told and asks to stop at a step.
class FakeProgress : public SolveProgress
{
public:
    explicit FakeProgress(int cancelAt = -1) : cancelAt_(cancelAt) {}
    void setProgress(int step, int total, bool) override
    {
        steps.push_back(step);
        totals.push_back(total);
    }
    bool wasCancelled() const override { return cancelAt_ >= 0 && !steps.empty() && steps.back() >= cancelAt_; }

    std::vector<int> steps;
    std::vector<int> totals;

private:
    int cancelAt_;
};

class FakeFactory : public SolveProgressFactory
{
public:
    // What the created progress saw, kept after the refine deleted it.
    struct Record
    {
        std::string label, cancelText, objectName;
        int steps = 0;
        std::vector<int> progressSteps;
        bool deleted = false;
    };
    class Made : public SolveProgress
    {
    public:
        explicit Made(Record& r) : record_(r) {}
        ~Made() override { record_.deleted = true; }
        void setProgress(int step, int, bool) override { record_.progressSteps.push_back(step); }
        bool wasCancelled() const override { return false; }

    private:
        Record& record_;
    };

    SolveProgress* create(const std::string& label, const std::string& cancelText, int steps,
                          const std::string& objectName) override
    {
        records.push_back(std::make_unique<Record>());
        Record& r = *records.back();
        r.label = label;
        r.cancelText = cancelText;
        r.steps = steps;
        r.objectName = objectName;
        return new Made(r);
    }

    std::vector<std::unique_ptr<Record>> records;
};

class FakeMessages : public SolveMessageHandler
{
public:
    void warning(const std::string&, const std::string& text) override { warnings.push_back(text); }
    int question(const std::string&, const std::string&, const std::string&, const std::string&) override { return 0; }
    std::vector<std::string> warnings;
};

// An interactive run with a graphical interface, with the fakes installed,
// everything put back afterwards.
class InteractiveRun
{
public:
    InteractiveRun() : mode_(applicationRunMode()), gui_(applicationHasGui())
    {
        setApplicationRunMode(RUN_INTERACTIVE);
        setApplicationHasGui(true);
        SolveMessageHandler::install(&messages);
        SolveProgressFactory::install(&factory);
    }
    ~InteractiveRun()
    {
        SolveProgressFactory::install(nullptr);
        SolveMessageHandler::install(nullptr);
        setApplicationHasGui(gui_);
        setApplicationRunMode(mode_);
    }
    FakeMessages messages;
    FakeFactory factory;

private:
    int mode_;
    bool gui_;
};

} // namespace

TEST(RefineAll, NoisySolveComesCloserToTheTruthWithCameraZeroAnchored)
{
    SyntheticScene scene(sceneOptions());
    makeNoisySolve(scene);
    CameraSolveNode& node = scene.node();
    const double before = alignedError(scene);
    const Pose start = firstPose(*node.getCamera(0));

    node.refineAll(nullptr, false, false, -1, false);

    const double after = alignedError(scene);
    EXPECT_LT(after, 0.5 * before) << "before " << before << " after " << after;
    const Pose end = firstPose(*node.getCamera(0));
    EXPECT_LT(vec3Length(end.position - start.position), 1e-6);
    EXPECT_LT(rotationDifferenceDegrees(end.rotation, start.rotation), 1e-5);
}

// A surveyed tracker fixes the frame of reference itself: nothing moves the
// solve back onto camera 0's first pose.
TEST(RefineAll, ASurveyedTrackerLeavesTheSolveWhereTheRefineTookIt)
{
    SyntheticScene scene(sceneOptions());
    makeNoisySolve(scene);
    CameraSolveNode& node = scene.node();
    UserTrack* surveyed = node.getTrackers()[0];
    ASSERT_TRUE(surveyed->solved_);
    surveyed->survey_ = true;
    surveyed->surveyPos_ = scene.points()[0];
    surveyed->surveyUncertainty_ = 0.01;
    const Pose start = firstPose(*node.getCamera(0));

    node.refineAll(nullptr, false, false, -1, false);

    const Pose end = firstPose(*node.getCamera(0));
    EXPECT_GT(vec3Length(end.position - start.position), 1e-4);
}

TEST(RefineAll, SameResultOnOneAndSixteenThreads)
{
    std::vector<std::vector<Vector3>> points;
    std::vector<std::vector<Vector3>> path;
    for (const char* threads : {"1", "16"}) {
        setenv("MULTI_THREADER_NUM_THREADS", threads, 1);
        SyntheticScene scene(sceneOptions(3));
        makeNoisySolve(scene, 5);
        scene.node().refineAll(nullptr, false, false, -1, false);
        points.push_back(solvedPositions(scene.node()));
        std::vector<Vector3> p;
        for (int f = scene.firstFrame(); f <= scene.lastFrame(); ++f)
            p.push_back(scene.node().getCamera(0)->getTranslation(f));
        path.push_back(p);
    }
    unsetenv("MULTI_THREADER_NUM_THREADS");
    EXPECT_EQ(largestMove(points[0], points[1]), 0.0);
    EXPECT_EQ(largestMove(path[0], path[1]), 0.0);
}

// The trackers are measured through a barrel lens; the node's automatic
// lens model starts without distortion and "Refine Camera" finds it. The
// camera keeps its true positions (translation constraint None) and the
// trackers are not refined, so the passes before the lens step cannot take
// the distortion up in the poses and points, as a free dolly would.
TEST(RefineAll, ReEstimatesAKnownLowOrderDistortion)
{
    SyntheticScene::Options o = sceneOptions(5);
    o.noise = 0.0;
    SyntheticScene scene(o);
    CameraSolveNode& node = scene.node();
    scene.keyTrueMotion(scene.firstFrame(), scene.lastFrame());
    scene.solveTrackersAtTruth();
    node.setInitialFrames(scene.firstFrame(), scene.lastFrame());
    Camera* camera = node.getCamera(0);
    const IntRectangle window = camera->extents_;

    constexpr float kTrueLowOrder = 0.05f;
    LensModel truth;
    truth.initialiseForCamera(*camera);
    const double focalMM = camera->getFocalLength(scene.firstFrame(), Camera::FOCAL_MM);
    truth.setLowOrder(focalMM, kTrueLowOrder);

    // Upstream: the distorted measurements.
    SceneObject upstream;
    for (UserTrack* t : node.getTrackers()) {
        UserTrackData* data = t->getTrackData(scene.clip().getId());
        if (!data)
            continue;
        for (int f = data->inPoint_; f <= data->outPoint_; ++f) {
            const Point2 p = truth.transformPoint(f, focalMM, window, window, data->getPosition(f));
            data->setKey(f, UserTrackData::TRACKED, p, 1.0f, Vector3());
        }
        upstream.addTracker(new UserTrack(*t));
    }
    node.setInputSceneObject(0, &upstream);
    node.createAutoLensModel(0);
    LensModel* lens = node.getLensModel(0);
    ASSERT_TRUE(lens);
    ASSERT_TRUE(lens->estimate_);
    EXPECT_FLOAT_EQ(lens->getLowOrder(focalMM), 0.0f);

    camera->translationConstraint_ = 0;
    node.refineAll(nullptr, false, false, 0, false);

    EXPECT_NEAR(lens->getLowOrder(focalMM), kTrueLowOrder, 0.1 * kTrueLowOrder);
    // The working paths are the undistorted measurements again: near the
    // pinhole projections of the true points.
    double worst = 0.0;
    const Camera& trueCamera = scene.trueCamera();
    for (size_t i = 0; i < node.getTrackers().size(); ++i) {
        const UserTrackData* data = node.getTrackers()[i]->getTrackData(scene.clip().getId());
        if (!data)
            continue;
        for (int f = data->inPoint_; f <= data->outPoint_; ++f) {
            // The undistorted window may differ in size; compare about the
            // image centres.
            const Point2 p = data->getPosition(f);
            const Point2 c = camera->getImageCentre();
            const Point2 q = scene.project(scene.points()[i], f);
            const Point2 c0 = trueCamera.getImageCentre();
            worst = std::max(worst, std::hypot((p.x - c.x) - (q.x - c0.x), (p.y - c.y) - (q.y - c0.y)));
        }
    }
    EXPECT_LT(worst, 3.0);
    node.setInputSceneObject(0, nullptr);
}

// The solve range with locked keys: the locked keys keep their values
// exactly, the stretch between two consecutive locked keys is not
// re-solved, trackers seen only outside the range stay put, and with locks
// no anchoring moves the solve.
TEST(RefineAll, RestrictedToTheRangeKeepsLockedKeysAndLeavesOutsideTrackers)
{
    SyntheticScene::Options o = sceneOptions(9);
    o.lifetime = 6;
    o.points = 120;
    SyntheticScene scene(o);
    makeNoisySolve(scene);
    CameraSolveNode& node = scene.node();
    Camera* camera = node.getCamera(0);
    node.setSolveRange(6, 19);

    // Locked keys at 8 and 13 with nothing keyed between them, and a lone
    // locked key at 16.
    for (int f = 9; f <= 12; ++f)
        camera->removeKey(f, Camera::TRANSLATION | Camera::ROTATION);
    for (int f : {8, 13, 16}) {
        camera->setTranslation(f, camera->getTranslation(f), 8, false);
        camera->setRotation(f, camera->getRotation(f), 8, false);
    }
    std::unique_ptr<Camera> before(camera->clone());
    const std::vector<Vector3> pointsBefore = solvedPositions(node);

    node.refineAll(nullptr, false, false, -1, true);

    for (int f : {8, 13, 16}) {
        EXPECT_TRUE(camera->getTranslationLockFlag(f, 0)) << f;
        EXPECT_EQ(vec3Length(camera->getTranslation(f) - before->getTranslation(f)), 0.0) << f;
        EXPECT_EQ(vec3Length(camera->getRotation(f) - before->getRotation(f)), 0.0) << f;
    }
    for (double f = 8.25; f < 13.0; f += 0.5)
        EXPECT_LT(vec3Length(camera->getTranslation(f) - before->getTranslation(f)), 1e-9) << f;
    // Frames inside the range and away from the locks were refined.
    EXPECT_GT(vec3Length(camera->getTranslation(18) - before->getTranslation(18)), 1e-5);

    int outside = 0;
    int insideMoved = 0;
    const std::vector<Vector3> pointsAfter = solvedPositions(node);
    for (size_t i = 0; i < node.getTrackers().size(); ++i) {
        const UserTrack* t = node.getTrackers()[i];
        const UserTrackData* data = t->getTrackData(scene.clip().getId());
        if (!t->solved_ || !data)
            continue;
        if (data->outPoint_ < 6) {
            ++outside;
            EXPECT_EQ(vec3Length(pointsAfter[i] - pointsBefore[i]), 0.0) << t->getName();
        } else if (vec3Length(pointsAfter[i] - pointsBefore[i]) > 1e-6) {
            ++insideMoved;
        }
    }
    EXPECT_GT(outside, 0);
    EXPECT_GT(insideMoved, 0);
}

// Cancelling during the first structure pass stops the passes, but the
// locked keys come back and the solve is anchored.
TEST(RefineAll, CancelInTheFirstPassStillRestoresLocksAndAnchors)
{
    for (bool restrict : {false, true}) {
        SCOPED_TRACE(restrict);
        SyntheticScene scene(sceneOptions());
        makeNoisySolve(scene);
        CameraSolveNode& node = scene.node();
        Camera* camera = node.getCamera(0);
        camera->setTranslation(10, camera->getTranslation(10), 8, false);
        std::unique_ptr<Camera> before(camera->clone());
        const Pose start = firstPose(*camera);
        const std::vector<Vector3> pointsBefore = solvedPositions(node);

        FakeProgress progress(1);
        node.refineAll(&progress, false, false, -1, restrict);

        // Refined once (structure pass 0), then stopped.
        ASSERT_EQ(progress.steps.size(), 2u);
        EXPECT_EQ(progress.steps[0], 0);
        EXPECT_EQ(progress.totals[0], 2 * 20 + 1);
        EXPECT_GT(largestMove(pointsBefore, solvedPositions(node)), 1e-4);
        // No camera pass ran.
        for (int f = scene.firstFrame(); f <= scene.lastFrame(); ++f)
            EXPECT_LT(vec3Length(camera->getTranslation(f) - before->getTranslation(f)), 1e-9) << f;
        // Without the range the anchoring applies a transform within rounding
        // of the identity.
        EXPECT_LE(vec3Length(camera->getTranslation(10) - before->getTranslation(10)), restrict ? 0.0 : 1e-9);
        EXPECT_TRUE(camera->getTranslationLockFlag(10, 0));
        const Pose end = firstPose(*camera);
        EXPECT_LT(vec3Length(end.position - start.position), 1e-9);
    }
}

// A cancel later on keeps every pass that ran; the remaining passes do not
// run.
TEST(RefineAll, AbortKeepsWhatWasRefined)
{
    SyntheticScene full(sceneOptions());
    makeNoisySolve(full);
    const double start = alignedError(full);

    SyntheticScene scene(sceneOptions());
    makeNoisySolve(scene);
    FakeProgress progress(10);
    scene.node().refineAll(&progress, false, false, -1, false);
    EXPECT_EQ(progress.steps.back(), 10);
    const double partial = alignedError(scene);
    EXPECT_LT(partial, start);

    FakeProgress never;
    full.node().refineAll(&never, false, false, -1, false);
    // Structure passes 0..20 and camera-pass steps 0..20.
    EXPECT_EQ(never.steps.back(), 2 * 21);
    EXPECT_NE(alignedError(full), partial);
}

// "Refine Camera" on input 1: two camera passes over camera 1 alone; no
// tracker and not camera 0 moves.
TEST(RefineAll, RefineCameraMovesOnlyThatCamera)
{
    SyntheticScene::Options o = sceneOptions(13);
    o.stereo = true;
    SyntheticScene scene(o);
    CameraSolveNode& node = scene.node();
    node.setStereoSolve(0); // two independent cameras
    makeNoisySolve(scene);
    scene.solveTrackersAtTruth();
    Camera* second = node.getCamera(1);
    ASSERT_TRUE(second);
    const Camera& trueSecond = scene.trueSecondCamera();
    std::mt19937 random(3);
    std::normal_distribution<double> metre(0.0, kPositionNoise);
    double startError = 0.0;
    for (int f = scene.firstFrame(); f <= scene.lastFrame(); ++f) {
        const Vector3 p = trueSecond.getTranslation(f) + Vector3(metre(random), metre(random), metre(random));
        second->setTranslation(f, p, 4, false);
        second->setRotationQuaternion(f, trueSecond.getRotationQuaternion(f), 4, false);
        startError += vec3Length(p - trueSecond.getTranslation(f));
    }
    std::unique_ptr<Camera> firstBefore(node.getCamera(0)->clone());
    const std::vector<Vector3> pointsBefore = solvedPositions(node);

    FakeProgress progress;
    node.refineAll(&progress, false, false, 1, false);

    EXPECT_EQ(progress.totals.front(), 2 + 1);
    EXPECT_EQ(progress.steps.back(), 3); // one step after each of the three rounds
    EXPECT_LT(largestMove(pointsBefore, solvedPositions(node)), 1e-9);
    double moved = 0.0;
    double endError = 0.0;
    for (int f = scene.firstFrame(); f <= scene.lastFrame(); ++f) {
        moved = std::max(moved, vec3Length(node.getCamera(0)->getTranslation(f) - firstBefore->getTranslation(f)));
        endError += vec3Length(second->getTranslation(f) - trueSecond.getTranslation(f));
    }
    EXPECT_LT(moved, 1e-9);
    EXPECT_LT(endError, 0.5 * startError);
}

// A linked pair: camera 1 is rebuilt from camera 0 through the refined rig,
// within the solve range or not.
TEST(RefineAll, LinkedStereoPairRebuildsTheSecondCamera)
{
    for (bool restrict : {false, true}) {
        SCOPED_TRACE(restrict);
        SyntheticScene::Options o = sceneOptions(17);
        o.stereo = true;
        SyntheticScene scene(o);
        CameraSolveNode& node = scene.node();
        ASSERT_TRUE(node.isStereo());
        makeNoisySolve(scene);
        node.setInterocularState(1);
        node.setInterocular(0, 0.4, 3);
        const Camera* oldSecond = node.getCamera(1);
        const double before = alignedError(scene);

        node.refineAll(nullptr, false, false, -1, restrict);

        const Camera* second = node.getCamera(1);
        ASSERT_TRUE(second);
        EXPECT_NE(second, oldSecond);
        EXPECT_TRUE(second->stereo_);
        EXPECT_LT(alignedError(scene), before);
        EXPECT_NEAR(node.getInterocular(0, 3), o.interocular, 0.05);
        // Camera 1 sits on the rig of camera 0 at every frame.
        for (int f = scene.firstFrame(); f <= scene.lastFrame(); ++f) {
            const Vector3 offset = second->getTranslation(f) - node.getCamera(0)->getTranslation(f);
            EXPECT_NEAR(vec3Length(offset), node.getInterocular(f, 3), 1e-6) << f;
        }
    }
}

TEST(RefineAll, ReportsWhatItCannotRefine)
{
    InteractiveRun run;
    struct Case
    {
        const char* name;
        bool camera;
        bool solvedTrackers;
        bool ownProgress;
        const char* message; // null: nothing reported
    };
    const Case cases[] = {
        {"no camera", false, true, true, "No camera available."},
        {"no camera, not own progress", false, true, false, "No camera available."},
        {"no solved tracker", true, false, true, "Can't find any solved trackers."},
        {"no solved tracker, not own progress", true, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run.messages.warnings.clear();
        SyntheticScene scene(sceneOptions());
        CameraSolveNode& node = scene.node();
        if (c.solvedTrackers)
            makeNoisySolve(scene);
        else
            scene.keyTrueMotion(scene.firstFrame(), scene.lastFrame());
        if (!c.camera)
            node.setCamera(0, nullptr);
        const std::vector<Vector3> pointsBefore = solvedPositions(node);
        node.refineAll(nullptr, false, c.ownProgress, -1, false);
        if (c.message) {
            ASSERT_EQ(run.messages.warnings.size(), 1u);
            EXPECT_EQ(run.messages.warnings[0], c.message);
        } else {
            EXPECT_TRUE(run.messages.warnings.empty());
        }
        EXPECT_EQ(largestMove(pointsBefore, solvedPositions(node)), 0.0);
        EXPECT_TRUE(run.factory.records.empty());
    }
}

// Its own progress: only for an interactive refine of the whole solve that
// was given none; deleted again at the end.
TEST(RefineAll, OwnProgressIsMadeOnlyForAnInteractiveWholeRefine)
{
    struct Case
    {
        const char* name;
        int mode;
        int cameraIndex;
        bool made;
    };
    const Case cases[] = {
        {"interactive, every camera", RUN_INTERACTIVE, -1, true},
        {"interactive, one camera", RUN_INTERACTIVE, 0, false},
        {"command line", RUN_COMMAND_LINE, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InteractiveRun run;
        setApplicationRunMode(c.mode);
        SyntheticScene::Options o = sceneOptions();
        o.frames = 8;
        o.points = 40;
        SyntheticScene scene(o);
        makeNoisySolve(scene);
        scene.node().refineAll(nullptr, false, true, c.cameraIndex, false);
        ASSERT_EQ(run.factory.records.size(), c.made ? 1u : 0u);
        if (!c.made)
            continue;
        const FakeFactory::Record& r = *run.factory.records[0];
        EXPECT_EQ(r.label, scene.node().getName());
        EXPECT_EQ(r.cancelText, "Abort");
        EXPECT_EQ(r.steps, 100);
        EXPECT_EQ(r.objectName, "progress");
        EXPECT_TRUE(r.deleted);
        ASSERT_FALSE(r.progressSteps.empty());
        EXPECT_EQ(r.progressSteps.back(), 2 * 21);
    }
}

TEST(RefineAll, LockedKeyOperationsOnOneChannel)
{
    // Copy: keys at 0 (locked), 4, 6 (locked), 9 (locked); the camera keyed
    // at every frame 0..10.
    BezierAnimParamType<FloatParam> copy;
    BezierAnimParamType<FloatParam> camera;
    const int copyFrames[] = {0, 4, 6, 9};
    const bool locked[] = {true, false, true, true};
    for (int i = 0; i < 4; ++i)
        copy.curve(0).setKey(copyFrames[i], 10.0 + copyFrames[i], locked[i] ? 8 : 4, 0);
    copy.curve(0).calculateAllHandles();
    for (int f = 0; f <= 10; ++f)
        camera.curve(0).setKey(f, 100.0 + f, 4, 0);

    EXPECT_TRUE(CameraSolveNode::hasLockedKeys(copy));
    EXPECT_FALSE(CameraSolveNode::hasLockedKeys(camera));

    CameraSolveNode::dropLockedSpans(copy, camera);
    std::vector<int> left;
    for (int i = 0; i < camera.curve(0).size(); ++i)
        left.push_back(int(camera.curve(0).anchor(i).x));
    // 0 alone; 6 to 9 with everything between.
    EXPECT_EQ(left, (std::vector<int>{1, 2, 3, 4, 5, 10}));

    CameraSolveNode::restoreLockedKeys(copy, camera);
    std::vector<int> frames;
    for (int i = 0; i < camera.curve(0).size(); ++i) {
        frames.push_back(int(camera.curve(0).anchor(i).x));
        const int f = frames.back();
        const bool isCopyLocked = f == 0 || f == 6 || f == 9;
        EXPECT_EQ(camera.curve(0).anchor(i).y, isCopyLocked ? 10.0 + f : 100.0 + f) << f;
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 9, 10}));
    // Between the two restored locks the camera follows the copy's curve.
    for (double x = 6.0; x <= 9.0; x += 0.25)
        EXPECT_NEAR(camera.curve(0).valueAt(x), copy.curve(0).valueAt(x), 1e-9) << x;

    // A locked camera key the copy lacks goes.
    camera.curve(0).setKey(2, 5.0, 8, 0);
    CameraSolveNode::restoreLockedKeys(copy, camera);
    EXPECT_FALSE(camera.curve(0).isKey(2.0, 1e-6));
}

// An unknown constant focal length is let free in the middle third of the
// passes and made constant again; the refine ends with one focal length,
// nearer the truth.
TEST(RefineAll, UnknownConstantFocalLengthStaysConstantAndComesCloser)
{
    SyntheticScene::Options o = sceneOptions(21);
    o.focalStatus = Camera::UNKNOWN;
    SyntheticScene scene(o);
    makeNoisySolve(scene);
    Camera* camera = scene.node().getCamera(0);
    camera->setFocalLength(scene.firstFrame(), 1400.0f, Camera::FOCAL_PIXELS, 4);

    scene.node().refineAll(nullptr, false, false, -1, false);

    EXPECT_EQ(camera->getFocalType(), Camera::CONSTANT);
    EXPECT_TRUE(camera->hasConstantFocalLength());
    EXPECT_LT(std::fabs(camera->getFocalLength(scene.firstFrame(), Camera::FOCAL_PIXELS) - scene.focalPixels()),
              100.0)
        << camera->getFocalLength(scene.firstFrame(), Camera::FOCAL_PIXELS);
}

// A camera on a straight dolly (translation constraint Linear) ends with
// every key position on one line.
TEST(RefineAll, LinearCameraEndsOnALine)
{
    SyntheticScene::Options o = sceneOptions(23);
    o.path = SyntheticScene::LINEAR;
    SyntheticScene scene(o);
    makeNoisySolve(scene);
    Camera* camera = scene.node().getCamera(0);
    camera->translationConstraint_ = 4;

    scene.node().refineAll(nullptr, false, false, -1, false);

    const Vector3 a = camera->getTranslation(scene.firstFrame());
    const Vector3 direction = vec3Normalised(camera->getTranslation(scene.lastFrame()) - a);
    for (int f = scene.firstFrame(); f <= scene.lastFrame(); ++f) {
        const Vector3 d = camera->getTranslation(f) - a;
        EXPECT_LT(vec3Length(d - direction * vec3Dot(d, direction)), 1e-6) << f;
    }
}

// Within the solve range a further camera that was never solved stays
// without keys: re-keying its default pose would make up a path.
TEST(RefineAll, RestrictedRefineLeavesAnUnsolvedCameraWithoutKeys)
{
    SyntheticScene::Options o = sceneOptions(25);
    o.stereo = true;
    SyntheticScene scene(o);
    CameraSolveNode& node = scene.node();
    node.setStereoSolve(0);
    makeNoisySolve(scene);
    Camera* second = node.getCamera(1);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->transform_.translateParam().numKeys(0), 0);

    node.refineAll(nullptr, false, false, -1, true);

    EXPECT_EQ(second->transform_.translateParam().numKeys(0), 0);
    EXPECT_EQ(second->transform_.rotateParam().numKeys(0), 0);
}

// An active constraint adds a constraint pass (and a progress step) after
// every structure pass; its trackers end on its plane.
TEST(RefineAll, ActiveConstraintIsRefinedWithTheSolve)
{
    SyntheticScene scene(sceneOptions(27));
    makeNoisySolve(scene);
    CameraSolveNode& node = scene.node();
    auto* plane = new TrackerConstraint();
    plane->type_ = TrackerConstraint::PLANE;
    std::vector<const UserTrack*> members;
    for (const UserTrack* t : node.getTrackers())
        if (t->solved_ && members.size() < 6) {
            plane->addTracker(t->getId());
            members.push_back(t);
        }
    ASSERT_EQ(members.size(), 6u);
    node.addConstraint(plane);

    FakeProgress progress;
    node.refineAll(&progress, false, false, -1, false);

    EXPECT_EQ(progress.totals.front(), 2 * 20 + 21 + 1);
    EXPECT_EQ(progress.steps.back(), 3 * 21);
    const Vector3 a = members[0]->solvedPos_;
    const Vector3 normal =
        vec3Normalised(vec3Cross(members[1]->solvedPos_ - a, members[2]->solvedPos_ - a));
    for (size_t i = 3; i < members.size(); ++i)
        EXPECT_LT(std::fabs(vec3Dot(members[i]->solvedPos_ - a, normal)), 1e-6) << i;
}
