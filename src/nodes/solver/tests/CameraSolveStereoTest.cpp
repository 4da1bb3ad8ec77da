// The stereo rig fit: interocular and convergence distances and the offsets
// of a linked pair recovered from a synthetic rig, its objectives, start
// values and refusals, and a frame solve of a stereo pair.

#include "geometry/Camera.h"
#include "geometry/EulerAngles.h"
#include "geometry/MatrixUtils.h"
#include "geometry/RigidTransform.h"
#include "nodes/camera/CameraRotation.h"
#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/CameraStereoData.h"
#include "nodes/solver/CameraStereoDistanceData.h"
#include "nodes/solver/StereoSolveSettings.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "testsupport/AssertionCapture.h"
#include "support/SyntheticScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double kFocal = 1500.0;

class TestNode : public CameraSolveNode
{
public:
    TestNode() : CameraSolveNode("Stereo") {}
    using CameraSolveNode::convergenceState_;
    using CameraSolveNode::convergenceVariable_;
    using CameraSolveNode::depthOffsetState_;
    using CameraSolveNode::interocularState_;
    using CameraSolveNode::interocularVariable_;
    using CameraSolveNode::pitchOffsetState_;
    using CameraSolveNode::refineTrackers_;
    using CameraSolveNode::rollOffsetState_;
    using CameraSolveNode::verticalOffsetState_;
};

// The true rig at a frame: interocular, convergence (metres), vertical and
// depth offsets (metres), pitch and roll (degrees).
struct Rig
{
    std::function<double(int)> interocular = [](int) { return 0.065; };
    std::function<double(int)> convergence = [](int) { return 8.0; };
    double vertical = 0.0;
    double depth = 0.0;
    double pitch = 0.0;
    double roll = 0.0;
};

// A primary camera keyed on a short path, solved trackers about the origin
// and their observations in the second clip as the true rig sees them.
struct StereoScene
{
    StereoScene(const Rig& rig, int trackerCount = 40, int frames = 6, double noise = 0.0, int step = 2)
    {
        std::mt19937 noiseRandom(5);
        std::normal_distribution<double> g(0.0, 1.0);
        camera.extents_ = IntRectangle(0, 1919, 0, 1079);
        camera.linkedId_ = UniqueId::createRandom();
        camera.setRange(0.0, 100.0);
        camera.setFocalLength(0.0, float(kFocal), Camera::FOCAL_PIXELS, 4);
        for (int k = 0; k < frames; ++k) {
            const int frame = step * k;
            const Vector3 eye(-1.0 + 0.4 * k, 1.5 + 0.05 * k, 9.0 - 0.1 * k);
            camera.setTranslation(frame, eye, 4, false);
            camera.setRotationQuaternion(frame, lookAtQuaternion(eye, Vector3(0.0, 0.3, 0.0), 0.5 * k), 4, false);
        }
        std::mt19937 random(99);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int i = 0; i < trackerCount; ++i) {
            auto ut = std::make_unique<UserTrack>();
            ut->solved_ = true;
            ut->active_ = true;
            ut->solvedPos_ = Vector3(3.0 * u(random), 2.0 * u(random), 3.0 * u(random));
            UserTrackData data;
            data.clipId_ = secondClip;
            data.inPoint_ = 0;
            data.outPoint_ = 100;
            for (int k = 0; k < frames; ++k) {
                const int frame = step * k;
                Matrix3x4 p2;
                stereoProjectionMatrix(p2, camera.getTranslation(frame), camera.getRotationQuaternion(frame),
                                       focalToVariable(kFocal),
                                       Vector3(rig.interocular(frame), rig.vertical, rig.depth),
                                       Vector3(rig.pitch, rig.convergence(frame), rig.roll), 1.0,
                                       camera.getImageCentre());
                const Vector3 h = mat34MulPoint(ut->solvedPos_, p2);
                const Point2 error = noise > 0.0 ? Point2(noise * g(noiseRandom), noise * g(noiseRandom)) : Point2();
                data.setKey(frame, UserTrackData::KEYED, Point2(h.x / h.z, h.y / h.z) + error, 1.0f, Vector3());
            }
            ut->addTrackData(data);
            trackers.push_back(std::move(ut));
        }
    }

    void attach(TestNode& node) const
    {
        node.refineTrackers_.clear();
        for (const auto& ut : trackers)
            node.refineTrackers_.push_back(ut.get());
    }

    Camera camera;
    UniqueId secondClip = UniqueId::createRandom();
    std::vector<std::unique_ptr<UserTrack>> trackers;
};

void setStates(TestNode& node, int interocular, int convergence, int offsets)
{
    node.interocularState_ = interocular;
    node.convergenceState_ = convergence;
    node.verticalOffsetState_ = offsets;
    node.depthOffsetState_ = offsets;
    node.pitchOffsetState_ = offsets;
    node.rollOffsetState_ = offsets;
}

TEST(CameraSolveStereo, RecoversTheInterocularAndConvergenceOfASyntheticRig)
{
    struct Case
    {
        const char* name;
        int convergenceState;
        int offsetState;
        Rig rig;
    };
    Rig offsetRig;
    offsetRig.interocular = [](int) { return 0.058; };
    offsetRig.convergence = [](int) { return 6.0; };
    offsetRig.vertical = 0.004;
    offsetRig.depth = -0.01;
    offsetRig.pitch = 0.15;
    offsetRig.roll = -0.2;
    const Case cases[] = {{"unknown interocular and convergence", 3, 0, Rig()},
                          {"initialised convergence", 2, 0, Rig()},
                          {"every offset unknown too", 3, 1, offsetRig}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestNode node;
        StereoScene scene(c.rig);
        scene.attach(node);
        setStates(node, 1, c.convergenceState, c.offsetState);
        ASSERT_TRUE(node.solveStereoMotion(&scene.camera, scene.secondClip));
        EXPECT_NEAR(node.getInterocular(0.0, 3), c.rig.interocular(0), 1e-5);
        EXPECT_NEAR(node.getConvergence(0.0, 3), c.rig.convergence(0), 2e-3);
        EXPECT_NEAR(node.getVerticalOffset(3), c.rig.vertical, 1e-5);
        EXPECT_NEAR(node.getDepthOffset(3), c.rig.depth, 1e-3);
        EXPECT_NEAR(node.getPitchOffset(), c.rig.pitch, 1e-4);
        EXPECT_NEAR(node.getRollOffset(), c.rig.roll, 1e-4);
    }
}

TEST(CameraSolveStereo, NoisyMeasurementsStillGiveTheRig)
{
    // Half a pixel of noise on 60 trackers over 8 frames.
    TestNode node;
    StereoScene scene(Rig(), 60, 8, 0.5);
    scene.attach(node);
    setStates(node, 1, 3, 0);
    ASSERT_TRUE(node.solveStereoMotion(&scene.camera, scene.secondClip));
    const double interocular = node.getInterocular(0.0, 3);
    const double convergence = node.getConvergence(0.0, 3);
    EXPECT_NEAR(interocular, 0.065, 0.065 * 0.005);
    EXPECT_NEAR(convergence, 8.0, 8.0 * 0.01);
}

TEST(CameraSolveStereo, ObjectiveIsZeroAtTheTrueRig)
{
    Rig rig;
    rig.vertical = 0.003;
    rig.pitch = 0.1;
    TestNode node;
    StereoScene scene(rig, 10, 3);
    scene.attach(node);
    setStates(node, 1, 3, 1);
    CameraStereoData d;
    d.trackers_ = &node.refineTrackers_;
    for (int frame : {0, 2, 4}) {
        d.frames_.push_back(frame);
        d.positions_.push_back(scene.camera.getTranslation(frame));
        d.rotations_.push_back(scene.camera.getRotationQuaternion(frame));
        d.focals_.push_back(focalToVariable(kFocal));
        for (const auto& ut : scene.trackers) {
            d.observations_.push_back(ut->getTrackData(scene.secondClip)->getPosition(frame));
            d.observed_.push_back(1);
        }
    }
    d.numFrames_ = 3;
    node.fillStereoRig(d);
    d.principalPoint_ = scene.camera.getImageCentre();
    std::vector<double> x = {rig.vertical, 0.0, rig.pitch, 0.0, inverseDepth(0.065), inverseDepth(8.0)};
    int n = int(x.size());
    int m = 2 * 3 * 10;
    std::vector<double> r(m, 1.0);
    AssertionCapture checks;
    int flag = 1;
    CameraSolveNode::stereoObjectiveLM(&d, &m, &n, x.data(), r.data(), &flag);
    EXPECT_EQ(checks.reports(), 0) << checks.text();
    for (double v : r)
        EXPECT_NEAR(v, 0.0, 1e-7);
}

TEST(CameraSolveStereo, StartValuesFollowTheStates)
{
    struct Case
    {
        const char* name;
        int interocularState;
        int convergenceState;
        double interocular;
        double convergence;
    };
    // Stored interocular 0.07 and convergence 12; windows 0.02..0.1 and
    // 3..15 metres.
    const Case cases[] = {
        {"interocular unknown, convergence known", 1, 1, 0.06, 12.0},
        {"interocular unknown, convergence initialised", 1, 2, 0.045, 9.0},
        {"interocular unknown, convergence unknown", 1, 3, 0.05, 10.0},
        {"interocular unknown, parallel", 1, 0, 0.05, 10.0},
        {"interocular known, parallel", 0, 0, 0.07, 14.0},
        {"interocular initialised, convergence unknown", 2, 3, 0.06, 12.0},
        {"both known", 0, 1, 0.07, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestNode node;
        node.setInterocular(0.0, 0.07, 3);
        node.setConvergence(0.0, 12.0, 3);
        setStates(node, c.interocularState, c.convergenceState, 1);
        node.setVerticalOffset(0.5, 3);
        double io, cv, v, dp, p, r;
        node.getStereoRigValues(0.0, io, cv, v, dp, p, r, true);
        EXPECT_NEAR(io, c.interocular, 1e-6);
        EXPECT_NEAR(cv, c.convergence, 1e-5);
        EXPECT_EQ(v, 0.0); // unknown offsets start at 0
        node.getStereoRigValues(0.0, io, cv, v, dp, p, r, false);
        EXPECT_NEAR(io, 0.07, 1e-6);
        EXPECT_NEAR(cv, 12.0, 1e-5);
        EXPECT_EQ(v, 0.5);
    }
}

TEST(CameraSolveStereo, KnownRigsAndUnusableShotsAreRefused)
{
    TestNode node;
    StereoScene scene{Rig()};
    scene.attach(node);
    node.setInterocular(0.0, 0.05, 3);
    node.setConvergence(0.0, 11.0, 3);

    // Every state known: true at once, nothing changes.
    setStates(node, 0, 1, 0);
    EXPECT_TRUE(node.solveStereoMotion(&scene.camera, scene.secondClip));
    EXPECT_TRUE(node.refineStereoMotion(&scene.camera, scene.secondClip));
    EXPECT_NEAR(node.getInterocular(0.0, 3), 0.05, 1e-7);
    EXPECT_NEAR(node.getConvergence(0.0, 3), 11.0, 1e-6);

    // No key frame sees three trackers in the second clip.
    setStates(node, 1, 3, 0);
    node.refineTrackers_.resize(2);
    EXPECT_FALSE(node.solveStereoMotion(&scene.camera, scene.secondClip));
    EXPECT_FALSE(node.refineStereoMotion(&scene.camera, scene.secondClip));
    EXPECT_NEAR(node.getInterocular(0.0, 3), 0.05, 1e-7);

    // No camera, no second clip, no key frames.
    scene.attach(node);
    EXPECT_FALSE(node.solveStereoMotion(nullptr, scene.secondClip));
    EXPECT_FALSE(node.solveStereoMotion(&scene.camera, UniqueId()));
    Camera empty;
    EXPECT_FALSE(node.solveStereoMotion(&empty, scene.secondClip));
    EXPECT_FALSE(node.refineStereoMotion(&empty, scene.secondClip));
    EXPECT_NEAR(node.getInterocular(0.0, 3), 0.05, 1e-7);
}

TEST(CameraSolveStereo, RefineFitsAnAnimatedConvergenceFrameByFrame)
{
    // The shared vertical offset is fitted with the convergence held at its
    // keys, then the convergence of every used frame with the rest held,
    // in alternating passes.
    Rig rig;
    rig.convergence = [](int frame) { return 6.0 + 0.25 * frame; };
    rig.vertical = 0.006;
    TestNode node;
    StereoScene scene(rig, 40, 6);
    scene.attach(node);
    setStates(node, 0, 3, 0);
    node.verticalOffsetState_ = 1;
    node.convergenceVariable_ = true;
    node.setInterocular(0.0, 0.065, 3);
    node.setConvergence(0.0, 10.0, 3);
    ASSERT_TRUE(node.refineStereoMotion(&scene.camera, scene.secondClip));
    EXPECT_NEAR(node.getVerticalOffset(3), rig.vertical, 1e-5);
    for (int frame = 0; frame <= 10; frame += 2)
        EXPECT_NEAR(node.getConvergence(frame, 3), rig.convergence(frame), 1e-3) << "frame " << frame;
}

TEST(CameraSolveStereo, FrameSolveOfAStereoPairKeysItsConvergence)
{
    // The primary pose of one frame solved from both clips together, the
    // animated convergence a variable whose prior sits at the truth.
    Rig rig;
    rig.convergence = [](int) { return 7.5; };
    TestNode node;
    StereoScene scene(rig, 30, 6);
    setStates(node, 0, 3, 0);
    node.convergenceVariable_ = true;
    node.setInterocular(0.0, 0.065, 3);
    node.setConvergence(0.0, 7.5, 3);
    const StereoSolveSettings settings = node.getStereoSolveSettings(scene.secondClip);
    ASSERT_TRUE(settings.isStereo());
    EXPECT_NEAR(settings.getSmoothedConvergence(4.0, 3), 7.5, 1e-5);

    // Primary observations at frame 4 from the keyed pose, which is then
    // removed and solved again from a nearby base.
    const Vector3 truthPosition = scene.camera.getTranslation(4);
    const Quaternion truthRotation = scene.camera.getRotationQuaternion(4);
    std::vector<UserTrack*> list;
    for (const auto& ut : scene.trackers) {
        UserTrackData data;
        data.clipId_ = scene.camera.linkedId_;
        data.inPoint_ = 0;
        data.outPoint_ = 100;
        Matrix3x4 p;
        cameraProjectionMatrix(p, truthPosition, truthRotation, focalToVariable(kFocal), 1.0,
                               scene.camera.getImageCentre());
        const Vector3 h = mat34MulPoint(ut->solvedPos_, p);
        data.setKey(4, UserTrackData::KEYED, Point2(h.x / h.z, h.y / h.z), 1.0f, Vector3());
        ut->addTrackData(data);
        list.push_back(ut.get());
    }
    scene.camera.setFocalStatus(Camera::KNOWN);
    scene.camera.removeKey(4, Camera::TRANSLATION | Camera::ROTATION);
    Vector3 base = truthPosition + Vector3(0.1, -0.05, 0.2);
    Quaternion baseRotation = truthRotation;
    Vector3 reference = base;
    Quaternion referenceRotation = truthRotation;
    const double error =
        node.solveFrame(false, nullptr, &scene.camera, 4, &base, &baseRotation, &reference, &referenceRotation, false,
                        kFocal, 0.0, list, 3, true, 0, 0, false, false, 0, 10, 0.0, 0.0, 0.0, &settings);
    ASSERT_GE(error, 0.0);
    EXPECT_LT(error, 1e-3);
    EXPECT_LT(vec3Length(scene.camera.getTranslation(4) - truthPosition), 1e-5);
    EXPECT_NEAR(node.getConvergence(4.0, 3), 7.5, 1e-3);
}


TEST(CameraSolveStereo, DistanceObjectiveIsZeroAtTheTrueDistancesOfAFrame)
{
    Rig rig;
    rig.interocular = [](int) { return 0.07; };
    rig.convergence = [](int) { return 9.0; };
    TestNode node;
    StereoScene scene(rig, 8, 3);
    scene.attach(node);
    struct Case
    {
        const char* name;
        bool interocularVariable;
        bool convergenceVariable;
        int variables;
    };
    const Case cases[] = {{"both animated", true, true, 2},
                          {"convergence animated", false, true, 1},
                          {"neither", false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraStereoDistanceData d;
        d.interocular_ = 0.07;
        d.interocularState_ = 1;
        d.interocularVariable_ = c.interocularVariable;
        d.convergence_ = 9.0;
        d.convergenceState_ = 3;
        d.convergenceVariable_ = c.convergenceVariable;
        d.trackers_ = &node.refineTrackers_;
        d.frame_ = 2;
        d.position_ = scene.camera.getTranslation(2);
        d.rotation_ = scene.camera.getRotationQuaternion(2);
        d.focal_ = focalToVariable(kFocal);
        for (const auto& ut : scene.trackers) {
            d.observations_.push_back(ut->getTrackData(scene.secondClip)->getPosition(2));
            d.observed_.push_back(1);
        }
        d.principalPoint_ = scene.camera.getImageCentre();
        std::vector<double> x;
        if (c.interocularVariable)
            x.push_back(inverseDepth(0.07));
        if (c.convergenceVariable)
            x.push_back(inverseDepth(9.0));
        int n = int(x.size());
        EXPECT_EQ(n, c.variables);
        int m = 16;
        std::vector<double> r(m, 1.0);
        AssertionCapture checks;
        int flag = 1;
        CameraSolveNode::stereoDistanceObjectiveLM(&d, &m, &n, x.data(), r.data(), &flag);
        EXPECT_EQ(checks.reports(), 0) << checks.text();
        for (double v : r)
            EXPECT_NEAR(v, 0.0, 1e-7);
    }
}

TEST(CameraSolveStereo, SolveSettingsAreACopyOfTheNodesRig)
{
    TestNode node;
    EXPECT_FALSE(node.getStereoSolveSettings(UniqueId()).isStereo());
    node.setInterocular(0.0, 0.06, 3);
    node.setConvergence(0.0, 9.0, 3);
    node.setVerticalOffset(0.01, 3);
    node.setPitchOffset(0.4);
    const UniqueId clip = UniqueId::createRandom();
    const StereoSolveSettings s = node.getStereoSolveSettings(clip);
    ASSERT_TRUE(s.isStereo());
    EXPECT_EQ(s.stereoClipId_, clip);
    EXPECT_EQ(s.node_, &node);
    EXPECT_NEAR(s.verticalOffset_, 0.01, 1e-12);
    EXPECT_NEAR(s.pitchOffset_, 0.4, 1e-12);
    EXPECT_NEAR(s.getInterocular(3.0, 1), 6.0, 1e-5); // centimetres
    // Keys the solve writes into the node later do not reach the copy.
    node.setConvergence(0.0, 4.0, 3);
    EXPECT_NEAR(s.getConvergence(0.0, 3), 9.0, 1e-5);
}


// A stereo node with its two cameras open to the test.
class StereoNode : public TestNode
{
public:
    bool isStereoNode() const override { return true; }
    using CameraSolveNode::cameras_;
    using CameraSolveNode::lensModels_;
    using CameraSolveNode::stereoSolve_;
    using CameraSolveNode::trackers_;
};

TEST(CameraSolveStereo, TheRebuiltSecondCameraSeesWhatTheFitSaw)
{
    // The fitted rig, keyed into a second camera the way the node derives
    // it, projects the trackers onto their second-clip measurements.
    Rig rig;
    rig.interocular = [](int) { return 0.062; };
    rig.convergence = [](int) { return 7.0; };
    rig.vertical = -0.003;
    rig.pitch = 0.2;
    StereoNode node;
    StereoScene scene(rig);
    scene.attach(node);
    setStates(node, 1, 3, 1);
    ASSERT_TRUE(node.solveStereoMotion(&scene.camera, scene.secondClip));

    auto* second = new Camera(scene.camera);
    second->linkedId_ = scene.secondClip;
    node.cameras_ = {new Camera(scene.camera), second};
    node.lensModels_ = {nullptr, nullptr};
    node.stereoSolve_ = 1;
    ASSERT_TRUE(node.isStereo());
    std::unique_ptr<Camera> rebuilt(node.buildStereoCamera(scene.camera));
    ASSERT_TRUE(rebuilt);
    double worst = 0.0;
    for (int frame = 0; frame <= 10; frame += 2) {
        const Matrix3x4 p = rebuilt->getProjectionMatrix(frame);
        for (const auto& ut : scene.trackers) {
            const Vector3 h = mat34MulPoint(ut->solvedPos_, p);
            const Point2 measured = ut->getTrackData(scene.secondClip)->getPosition(frame);
            worst = std::max(worst, std::hypot(h.x / h.z - measured.x, h.y / h.z - measured.y));
        }
    }
    EXPECT_LT(worst, 1e-3);
}


TEST(CameraSolveStereo, ExtendingALinkedPairUsesBothClipsAndKeysTheSecondCamera)
{
    // Keys at frames 0..4 of six; frame 5 is solved from both clips and the
    // derived second camera follows it.
    Rig rig;
    StereoScene scene(rig, 30, 6, 0.0, 1);
    StereoNode node;
    setStates(node, 0, 1, 0);
    node.setInterocular(0.0, 0.065, 3);
    node.setConvergence(0.0, 8.0, 3);
    const Vector3 truthPosition = scene.camera.getTranslation(5);
    const Quaternion truthRotation = scene.camera.getRotationQuaternion(5);
    auto* primary = new Camera(scene.camera);
    primary->setRange(0.0, 5.0);
    primary->removeKey(5, Camera::TRANSLATION | Camera::ROTATION);
    auto* second = new Camera(*primary);
    second->linkedId_ = scene.secondClip;
    second->stereo_ = true;
    node.cameras_ = {primary, second};
    node.lensModels_ = {nullptr, nullptr};
    node.stereoSolve_ = 1;
    Matrix3x4 p;
    cameraProjectionMatrix(p, truthPosition, truthRotation, focalToVariable(kFocal), 1.0, primary->getImageCentre());
    for (auto& ut : scene.trackers) {
        UserTrackData data;
        data.clipId_ = primary->linkedId_;
        data.inPoint_ = 0;
        data.outPoint_ = 100;
        const Vector3 h = mat34MulPoint(ut->solvedPos_, p);
        data.setKey(5, UserTrackData::KEYED, Point2(h.x / h.z, h.y / h.z), 1.0f, Vector3());
        ut->addTrackData(data);
        node.trackers_.push_back(ut.release());
    }
    ASSERT_EQ(node.extend(4, 1, 1, nullptr), 5); // the input of a linked pair is always 0
    EXPECT_LT(vec3Length(primary->getTranslation(5) - truthPosition), 1e-5);
    ASSERT_TRUE(second->isKeyFrame(5, Camera::TRANSLATION | Camera::ROTATION));
    Vector3 expected;
    Quaternion expectedRotation;
    stereoPose(primary->getTranslation(5), primary->getRotationQuaternion(5),
               Vector3(node.getInterocular(5, 3), 0.0, 0.0), Vector3(0.0, 8.0, 0.0), expected, expectedRotation);
    EXPECT_LT(vec3Length(second->getTranslation(5) - expected), 1e-6);
}


// The solve list of a node built elsewhere.
struct SolveList : CameraSolveNode
{
    static std::vector<UserTrack*>& of(CameraSolveNode& node) { return node.*(&SolveList::refineTrackers_); }
};

TEST(CameraSolveStereo, RecoversTheRigOfTheSyntheticStereoShot)
{
    // The shared synthetic stereo shot: its second camera keyed on the rig
    // by the camera's own stereo pose, noisy tracks in both clips.
    SyntheticScene::Options options;
    options.stereo = true;
    options.interocular = 0.5;
    options.convergence = 25.0;
    options.noise = 0.2;
    options.seed = 3;
    SyntheticScene scene(options);
    scene.keyTrueMotion(scene.firstFrame(), scene.lastFrame());
    scene.solveTrackersAtTruth();
    CameraSolveNode& node = scene.node();
    node.setInterocularState(1);
    node.setConvergenceState(3);
    node.setInterocular(0.0, 0.065, 3);
    node.setConvergence(0.0, 10.0, 3);
    for (UserTrack* ut : node.getTrackers())
        if (ut->solved_)
            SolveList::of(node).push_back(ut);
    ASSERT_TRUE(node.solveStereoMotion(node.getCamera(0), scene.secondClip().getId()));
    EXPECT_NEAR(node.getInterocular(0.0, 3), 0.5, 0.5 * 0.002);
    EXPECT_NEAR(node.getConvergence(0.0, 3), 25.0, 25.0 * 0.005);
}

} // namespace
