// The frame solve: resection of one frame against solved trackers, its
// objective, the translation constraints, the priors and the extension of a
// solve frame by frame.

#include "geometry/Camera.h"
#include "geometry/EulerAngles.h"
#include "geometry/MatrixUtils.h"
#include "geometry/RigidTransform.h"
#include "nodes/camera/CameraRotation.h"
#include "nodes/solver/CameraSolveFrameData.h"
#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/StereoSolveSettings.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/QkvSolverLogEvent.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/ReferencePython.h"
#include "support/SyntheticScene.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kFocal = 1500.0;

// The node with its solver state open to the tests.
class TestNode : public CameraSolveNode
{
public:
    TestNode() : CameraSolveNode("Solve") {}
    using CameraSolveNode::cameras_;
    using CameraSolveNode::constInitialFocal_;
    using CameraSolveNode::initialFrameA_;
    using CameraSolveNode::initialFrameB_;
    using CameraSolveNode::lensModels_;
    using CameraSolveNode::trackers_;
};

struct Pose
{
    Vector3 position;
    Quaternion rotation;
};

Pose lookingAt(const Vector3& eye, const Vector3& target, double roll = 0.0)
{
    return {eye, lookAtQuaternion(eye, target, roll)};
}

Point2 project(const Pose& pose, double focal, const Vector3& x, const Camera& camera)
{
    Matrix3x4 p;
    cameraProjectionMatrix(p, pose.position, pose.rotation, focalToVariable(focal), camera.pixelAspect_,
                           camera.getImageCentre());
    const Vector3 h = mat34MulPoint(x, p);
    return Point2(h.x / h.z, h.y / h.z);
}

double rotationAngleDegrees(const Quaternion& a, const Quaternion& b)
{
    const Quaternion d = quatMul(quatInverse(a), b);
    return 2.0 * std::atan2(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), std::fabs(d.w)) * kRadiansToDegrees;
}

// A camera on a 1920 x 1080 picture and solved trackers scattered about the
// origin, each measured in the frames its poses give.
struct Scene
{
    explicit Scene(int trackerCount, uint32_t seed = 7)
    {
        camera.extents_ = IntRectangle(0, 1919, 0, 1079);
        camera.linkedId_ = UniqueId::createRandom();
        camera.setRange(0.0, 100.0);
        camera.setFocalType(Camera::CONSTANT);
        camera.setFocalStatus(Camera::KNOWN);
        camera.setFocalLength(0.0, float(kFocal), Camera::FOCAL_PIXELS, 4);
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int i = 0; i < trackerCount; ++i) {
            auto ut = std::make_unique<UserTrack>();
            ut->solved_ = true;
            ut->active_ = true;
            ut->solvedPos_ = Vector3(3.0 * u(random), 2.0 * u(random), 2.0 * u(random));
            UserTrackData data;
            data.clipId_ = camera.linkedId_;
            data.inPoint_ = 0;
            data.outPoint_ = 100;
            ut->addTrackData(data);
            trackers.push_back(std::move(ut));
        }
    }

    std::vector<UserTrack*> list() const
    {
        std::vector<UserTrack*> out;
        for (const auto& ut : trackers)
            out.push_back(ut.get());
        return out;
    }

    // Keys every tracker's measurement at the frame as the pose sees it,
    // with Gaussian noise of the given deviation.
    void measure(int frame, const Pose& pose, double focal, double noise = 0.0, uint32_t seed = 11)
    {
        std::mt19937 random(seed + uint32_t(frame));
        std::normal_distribution<double> g(0.0, 1.0);
        for (const auto& ut : trackers) {
            Point2 p = project(pose, focal, ut->solvedPos_, camera);
            if (noise > 0.0)
                p = p + Point2(noise * g(random), noise * g(random));
            ut->getTrackData(camera.linkedId_)->setKey(frame, UserTrackData::KEYED, p, 1.0f, Vector3());
        }
    }

    void key(int frame, const Pose& pose)
    {
        camera.setTranslation(frame, pose.position, 4, false);
        camera.setRotationQuaternion(frame, pose.rotation, 4, false);
    }

    Pose solved(int frame) const { return {camera.getTranslation(frame), camera.getRotationQuaternion(frame)}; }

    Camera camera;
    std::vector<std::unique_ptr<UserTrack>> trackers;
};

// The arguments of a frame solve with their usual values; tests change what
// they look at.
struct FrameCall
{
    bool robust = false;
    Camera* hint = nullptr;
    int frame = 10;
    Pose base;
    Pose reference;
    bool staged = false;
    double focal = kFocal;
    double focalHalfWidth = 0.0;
    int translationConstraint = 3;
    bool rotate = true;
    int translationLock = 0;
    int rotationLock = 0;
    bool focalLocked = false;
    bool constantInitialFocal = false;
    int firstInitial = 0;
    int secondInitial = 20;
    double translationSmoothing = 0.0;
    double rotationSmoothing = 0.0;
    double focalSmoothing = 0.0;
    const StereoSolveSettings* stereo = nullptr;

    double run(CameraSolveNode& node, Scene& scene)
    {
        return node.solveFrame(robust, hint, &scene.camera, frame, &base.position, &base.rotation,
                               &reference.position, &reference.rotation, staged, focal, focalHalfWidth,
                               scene.list(), translationConstraint, rotate, translationLock, rotationLock,
                               focalLocked, constantInitialFocal, firstInitial, secondInitial,
                               translationSmoothing, rotationSmoothing, focalSmoothing, stereo);
    }
};

const Pose kEarlier = lookingAt(Vector3(0.6, 1.4, 9.0), Vector3(0.0, 0.2, 0.0), 1.0);
const Pose kTruth = lookingAt(Vector3(0.9, 1.5, 8.8), Vector3(0.1, 0.25, 0.0), 2.5);

TEST(CameraSolveFrame, RecoversThePoseFromSolvedPointsAndAnEarlierFrame)
{
    TestNode node;
    Scene scene(40);
    scene.key(9, kEarlier);
    scene.measure(10, kTruth, kFocal);
    FrameCall call;
    call.base = scene.solved(9);
    call.reference = scene.solved(9);

    const double error = call.run(node, scene);
    ASSERT_GE(error, 0.0);
    EXPECT_LT(error, 1e-4);
    const Pose solved = scene.solved(10);
    EXPECT_LT(vec3Length(solved.position - kTruth.position), 1e-6);
    EXPECT_LT(rotationAngleDegrees(solved.rotation, kTruth.rotation), 1e-5);
    EXPECT_TRUE(scene.camera.isKeyFrame(10, Camera::TRANSLATION | Camera::ROTATION));
    EXPECT_EQ(scene.camera.getKeyFlags(10, Camera::TRANSLATION) & 4u, 4u);
}

// OpenCV's resection on the same points and measurements: cv2.solvePnP with
// its iterative (Levenberg-Marquardt) method minimises the same reprojection
// error, so both must find the same pose to within their stopping rules.
bool solvePnPReference(const Scene& scene, int frame, Pose& pose, std::string& why)
{
    const QString python = ReferencePython::find("numpy, cv2");
    if (python.isEmpty()) {
        why = "python3 with numpy and cv2 is needed (scripts/install-deps.sh)";
        return false;
    }
    std::ostringstream in;
    in.precision(17);
    const Point2 c = scene.camera.getImageCentre();
    in << kFocal << ' ' << kFocal * scene.camera.pixelAspect_ << ' ' << c.x << ' ' << c.y << '\n';
    for (const auto& ut : scene.trackers) {
        const Point2 p = ut->getTrackData(scene.camera.linkedId_)->getPosition(frame);
        in << ut->solvedPos_.x << ' ' << ut->solvedPos_.y << ' ' << ut->solvedPos_.z << ' ' << p.x << ' ' << p.y
           << '\n';
    }
    const char* script = R"(
import sys
import cv2
import numpy as np
rows = [list(map(float, l.split())) for l in sys.stdin if l.strip()]
fx, fy, cx, cy = rows[0]
data = np.array(rows[1:])
obj = np.ascontiguousarray(data[:, :3])
img = np.ascontiguousarray(data[:, 3:5])
K = np.array([[fx, 0, cx], [0, fy, cy], [0, 0, 1]])
ok, rvec, tvec = cv2.solvePnP(obj, img, K, None, flags=cv2.SOLVEPNP_ITERATIVE)
R, _ = cv2.Rodrigues(rvec)
centre = -R.T @ tvec.reshape(3)
print(int(ok), *centre, *R.T.reshape(9))
)";
    const ReferencePython::Result run =
        ReferencePython::run(python, {"-c", QString::fromUtf8(script)}, 60000, QByteArray::fromStdString(in.str()));
    if (!run.succeeded()) {
        why = "solvePnP reference failed: " + run.err;
        return false;
    }
    std::istringstream out(run.out);
    int ok = 0;
    Matrix3 r;
    out >> ok >> pose.position.x >> pose.position.y >> pose.position.z;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out >> r(i, j);
    if (!out || !ok) {
        why = "solvePnP reference gave no pose: " + run.out;
        return false;
    }
    pose.rotation = quatFromNearRotation(r);
    return true;
}

TEST(CameraSolveFrame, AgreesWithOpenCVSolvePnPOnNoisyMeasurements)
{
    TestNode node;
    Scene scene(120, 23);
    scene.key(9, kEarlier);
    scene.measure(10, kTruth, kFocal, 0.7);
    FrameCall call;
    call.base = scene.solved(9);
    call.reference = scene.solved(9);
    const double error = call.run(node, scene);
    ASSERT_GE(error, 0.0);
    EXPECT_GT(error, 0.3);
    EXPECT_LT(error, 1.5);

    Pose peer;
    std::string why;
    ASSERT_TRUE(solvePnPReference(scene, 10, peer, why)) << why;
    const Pose solved = scene.solved(10);
    // Both stop near the same least-squares pose; noise moves it from the
    // truth by far more than they differ.
    EXPECT_LT(vec3Length(solved.position - peer.position), 2e-4);
    EXPECT_LT(rotationAngleDegrees(solved.rotation, peer.rotation), 2e-4);
    EXPECT_LT(vec3Length(solved.position - kTruth.position), 0.05);
}

// Each translation constraint solves a truth that keeps to it, from a base
// pose that does not.
TEST(CameraSolveFrame, EachTranslationConstraintRecoversAPoseThatKeepsToIt)
{
    struct Case
    {
        const char* name;
        int constraint;
        int expectedVariables; // motion variables
    };
    const Case cases[] = {{"None", 0, 3}, {"Off-Centre", 1, 3}, {"Small", 2, 6},
                          {"Normal", 3, 6}, {"Linear", 4, 6}, {"Planar", 5, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestNode node;
        Scene scene(30, 5);
        const Pose reference = kEarlier;
        Pose truth = kTruth;
        Pose base = kEarlier;
        if (c.constraint == 0) {
            // A camera that only turns: the position stays the base's.
            truth.position = base.position;
        } else if (c.constraint == 1) {
            // A camera turning about a point 1.5 in front of it: keys at
            // other turns give the radius.
            const double radius = 1.5;
            const auto turned = [&](const Quaternion& q) {
                return Pose{offCentrePosition(reference.position, reference.rotation, q, radius), q};
            };
            scene.key(0, reference);
            for (int k = 1; k <= 4; ++k)
                scene.key(k, turned(quatMul(quaternionFromEulerDegrees(Vector3(2.0 * k, -3.0 * k, 0.0), 0),
                                            reference.rotation)));
            truth = turned(quatMul(quaternionFromEulerDegrees(Vector3(-4.0, 5.0, 1.0), 0), reference.rotation));
            base = Pose{scene.camera.getTranslation(4), scene.camera.getRotationQuaternion(4)};
        } else if (c.constraint == 2) {
            // Inside the 0.2 box about the reference.
            truth.position = reference.position +
                             mat3MulVec3(Vector3(0.12, -0.08, 0.15), mat3FromQuaternion(reference.rotation));
        }
        scene.measure(10, truth, kFocal);
        int tm = 0, rm = 0;
        EXPECT_EQ(CameraSolveNode::fetchMotionVariables(c.constraint, true, 0, 0, tm, rm), c.expectedVariables);

        FrameCall call;
        call.base = base;
        call.reference = reference;
        call.translationConstraint = c.constraint;
        const double error = call.run(node, scene);
        ASSERT_GE(error, 0.0);
        EXPECT_LT(error, 1e-3);
        const Pose solved = scene.solved(10);
        EXPECT_LT(vec3Length(solved.position - truth.position), 1e-5);
        EXPECT_LT(rotationAngleDegrees(solved.rotation, truth.rotation), 1e-4);
    }
}

TEST(CameraSolveFrame, ObjectiveIsZeroAtNoiseFreeTruthWithStereoAndPriors)
{
    // Primary and secondary observations made from the true poses, priors
    // placed at the truth: every residual vanishes there, and the counts
    // match the packing.
    Scene scene(12, 3);
    StereoSolveSettings stereo;
    stereo.stereoClipId_ = UniqueId::createRandom();
    stereo.verticalOffset_ = 0.01;
    stereo.depthOffset_ = -0.02;
    stereo.pitchOffset_ = 0.3;
    stereo.rollOffset_ = -0.2;
    stereo.convergenceVariable_ = true;
    stereo.convergenceState_ = 3;
    stereo.interocular_.setValue(0.0, FloatParam(0.065));
    stereo.convergence_.setValue(0.0, FloatParam(7.0));

    const double focal = 1320.0;
    const double convergence = 6.5;
    CameraSolveFrameData d(&stereo);
    d.frame_ = 10;
    d.numTrackers_ = int(scene.trackers.size());
    d.aspect_ = 1.0;
    d.principalPoint_ = scene.camera.getImageCentre();
    d.basePosition_ = kTruth.position;
    d.baseRotation_ = kTruth.rotation;
    d.translationConstraint_ = 3;
    d.stereo_ = true;
    d.solveFocal_ = true;
    d.solveConvergence_ = true;
    d.focalMin_ = 100.0;
    d.focalMax_ = 10000.0;
    d.translationPriorWeight_ = 0.3;
    d.priorPosition_ = kTruth.position;
    d.rotationPriorWeight_ = 2.0;
    d.priorRotation_ = kTruth.rotation;
    d.focalPriorWeight_ = 0.1;
    d.priorFocal_ = focal;
    d.convergencePriorWeight_ = 1.0;
    d.convergencePriorTarget_ = convergence;
    // The curves hold single-precision values: the truth is what they give.
    Matrix3x4 p2;
    stereoProjectionMatrix(p2, kTruth.position, kTruth.rotation, focalToVariable(focal),
                           Vector3(stereo.getInterocular(10.0, 3), 0.01, -0.02), Vector3(0.3, convergence, -0.2), 1.0,
                           d.principalPoint_);
    int observations = 0;
    for (const auto& ut : scene.trackers) {
        d.active_.push_back(1);
        d.weight_.push_back(0.5 + 0.1 * observations);
        d.hard_.push_back(observations % 2);
        d.points_.push_back(ut->solvedPos_);
        d.measured_.push_back(project(kTruth, focal, ut->solvedPos_, scene.camera));
        const Vector3 h = mat34MulPoint(ut->solvedPos_, p2);
        d.secondaryActive_.push_back(observations % 3 != 0);
        d.secondaryMeasured_.push_back(Point2(h.x / h.z, h.y / h.z));
        ++observations;
    }
    int secondary = 0;
    for (uint8_t a : d.secondaryActive_)
        secondary += a;
    int tm = 0, rm = 0;
    d.translationMask_ = 7;
    d.rotationMask_ = 7;
    int n = CameraSolveNode::fetchMotionVariables(3, true, 0, 0, tm, rm) + 2;
    int m = 2 * (observations + secondary) + 4;
    std::vector<double> x(n, 0.0);
    x[6] = focalToVariable(focal);
    x[7] = inverseDepth(convergence);
    std::vector<double> r(m, 1.0);
    for (bool robust : {false, true}) {
        d.robust_ = robust;
        AssertionCapture checks;
        int flag = 1;
        CameraSolveNode::frameObjectiveLM(&d, &m, &n, x.data(), r.data(), &flag);
        EXPECT_EQ(checks.reports(), 0) << checks.text();
        for (int i = 0; i < m; ++i)
            EXPECT_NEAR(r[i], 0.0, 1e-7) << "residual " << i;
    }
    // A residual count that does not match the packing is reported.
    int wrong = m + 1;
    std::vector<double> spare(wrong, 0.0);
    AssertionCapture checks;
    int flag = 1;
    CameraSolveNode::frameObjectiveLM(&d, &wrong, &n, x.data(), spare.data(), &flag);
    EXPECT_NE(checks.text().find("fidx == *m"), std::string::npos) << checks.text();
}

TEST(CameraSolveFrame, RobustSolveDownweightsOutliersOfSoftTrackersOnly)
{
    // One tracker in eight thrown 40 pixels off. The pseudo-Huber form
    // lets soft trackers' outliers pull far less; hard trackers always
    // take the plain residual.
    double offTruth[2][2]; // [hard][robust]
    for (int hard = 0; hard < 2; ++hard)
        for (int robust = 0; robust < 2; ++robust) {
            TestNode node;
            Scene scene(80, 31);
            scene.measure(10, kTruth, kFocal, 0.2);
            for (size_t i = 0; i < scene.trackers.size(); ++i) {
                UserTrack& ut = *scene.trackers[i];
                ut.hard_ = hard != 0;
                if (i % 8 == 0) {
                    UserTrackData& data = *ut.getTrackData(scene.camera.linkedId_);
                    data.setKey(10, UserTrackData::KEYED, data.getPosition(10) + Point2(40.0, -25.0), 1.0f,
                                Vector3());
                }
            }
            FrameCall call;
            call.robust = robust != 0;
            call.base = kEarlier;
            call.reference = kEarlier;
            ASSERT_GE(call.run(node, scene), 0.0);
            offTruth[hard][robust] = vec3Length(scene.solved(10).position - kTruth.position);
        }
    EXPECT_LT(offTruth[0][1], 0.5 * offTruth[0][0]);
    EXPECT_NEAR(offTruth[1][1], offTruth[1][0], 1e-6);
}

TEST(CameraSolveFrame, TooFewObservationsFailAndLeaveTheCameraUntouched)
{
    // Three trackers give six residuals for six variables; two fail.
    for (int count : {2, 3}) {
        SCOPED_TRACE(count);
        TestNode node;
        Scene scene(count, 17);
        scene.key(9, kEarlier);
        scene.measure(10, kTruth, kFocal);
        FrameCall call;
        call.base = scene.solved(9);
        call.reference = scene.solved(9);
        const double error = call.run(node, scene);
        if (count == 2) {
            EXPECT_EQ(error, -1.0);
            EXPECT_FALSE(scene.camera.isKeyFrame(10, Camera::TRANSLATION | Camera::ROTATION));
        } else {
            EXPECT_GE(error, 0.0);
            EXPECT_TRUE(scene.camera.isKeyFrame(10, Camera::TRANSLATION | Camera::ROTATION));
        }
    }
}

TEST(CameraSolveFrame, WithEveryVariableMaskedOffTheBasePoseIsKeyed)
{
    TestNode node;
    Scene scene(10);
    scene.measure(10, kTruth, kFocal);
    FrameCall call;
    call.base = kEarlier;
    call.reference = kEarlier;
    call.translationConstraint = 0;
    call.rotate = false;
    EXPECT_EQ(call.run(node, scene), 0.0);
    const Pose solved = scene.solved(10);
    EXPECT_LT(vec3Length(solved.position - kEarlier.position), 1e-12);
    EXPECT_LT(rotationAngleDegrees(solved.rotation, kEarlier.rotation), 1e-9);
}

TEST(CameraSolveFrame, LockRollSolvesPanAndTiltOnly)
{
    // The truth is the base turned by pan and tilt only, the form the
    // rotation takes without its third angle.
    TestNode node;
    Scene scene(25);
    const Pose base = kEarlier;
    const Quaternion rotation = combineRotations(Vector3(3.0, -4.0, 0.0), base.rotation, false);
    const Pose truth{base.position + Vector3(0.2, -0.1, 0.3), rotation};
    scene.measure(10, truth, kFocal);
    int tm = 0, rm = 0;
    EXPECT_EQ(CameraSolveNode::fetchMotionVariables(3, true, 0, 4, tm, rm), 5);
    EXPECT_EQ(rm, 3);
    FrameCall call;
    call.base = base;
    call.reference = base;
    call.rotationLock = 4;
    ASSERT_GE(call.run(node, scene), 0.0);
    const Pose solved = scene.solved(10);
    EXPECT_LT(vec3Length(solved.position - truth.position), 1e-5);
    EXPECT_LT(rotationAngleDegrees(solved.rotation, truth.rotation), 1e-4);
}

TEST(CameraSolveFrame, StagedSolveOfAVariableFocalAddsTheFocalInItsSecondRun)
{
    struct Case
    {
        const char* name;
        bool constantInitialFocal;
        int frame;
        bool focalSolved;
    };
    // Between the initial frames with a constant initial focal length the
    // focal stays the given one.
    const Case cases[] = {{"outside the initial frames", true, 30, true},
                          {"free focal", false, 10, true},
                          {"between constant initial frames", true, 10, false}};
    const double trueFocal = 1650.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestNode node;
        Scene scene(60, 29);
        scene.camera.setFocalType(Camera::VARIABLE);
        scene.camera.setFocalStatus(Camera::UNKNOWN);
        scene.measure(c.frame, kTruth, trueFocal);
        FrameCall call;
        call.frame = c.frame;
        call.base = kEarlier;
        call.reference = kEarlier;
        call.staged = true;
        call.constantInitialFocal = c.constantInitialFocal;
        const double error = call.run(node, scene);
        ASSERT_GE(error, 0.0);
        const double focal = scene.camera.getFocalLength(c.frame, Camera::FOCAL_PIXELS);
        if (c.focalSolved) {
            EXPECT_NEAR(focal, trueFocal, 0.05);
            EXPECT_LT(error, 1e-3);
            EXPECT_LT(vec3Length(scene.solved(c.frame).position - kTruth.position), 1e-4);
        } else {
            EXPECT_NEAR(focal, kFocal, 1e-3);
            EXPECT_GT(error, 0.1);
        }
    }
}

TEST(CameraSolveFrame, HintPriorsPullTowardsTheHint)
{
    // With noisy measurements, a hint at the truth and strong priors keep
    // the solved pose closer to the truth than the measurements alone do.
    Camera hint;
    hint.setRange(0.0, 100.0);
    hint.setTranslation(0, kEarlier.position + Vector3(-2.0, 0.0, 0.0), 4, false);
    hint.setTranslation(10, kTruth.position, 4, false);
    hint.setRotationQuaternion(10, kTruth.rotation, 4, false);
    hint.setTranslation(20, kTruth.position + Vector3(2.0, 0.5, 0.0), 4, false);

    double offTruth[2];
    for (int withPrior = 0; withPrior < 2; ++withPrior) {
        TestNode node;
        Scene scene(20, 41);
        scene.measure(10, kTruth, kFocal, 3.0);
        FrameCall call;
        call.base = kEarlier;
        call.reference = kEarlier;
        call.hint = &hint;
        call.translationSmoothing = withPrior ? 3.0 : 0.0;
        call.rotationSmoothing = withPrior ? 3.0 : 0.0;
        ASSERT_GE(call.run(node, scene), 0.0);
        offTruth[withPrior] = vec3Length(scene.solved(10).position - kTruth.position);
        if (withPrior) {
            // The prior's pose became the base.
            EXPECT_LT(vec3Length(call.base.position - kTruth.position), 1e-9);
        }
    }
    EXPECT_LT(offTruth[1], 0.5 * offTruth[0]);
}

TEST(CameraSolveFrame, AHintPathThatNeverMovesGivesNoTranslationPrior)
{
    // A hint keyed at one position only has a path box of zero diagonal;
    // its prior weight would be infinite and the residuals not finite. The
    // solve then goes on without that prior and finds the pose.
    TestNode node;
    Scene scene(30);
    scene.key(9, kEarlier);
    scene.measure(10, kTruth, kFocal);
    Camera hint(scene.camera);
    hint.setTranslation(0, kEarlier.position, 4, false);
    hint.setRotationQuaternion(0, kEarlier.rotation, 4, false);
    FrameCall call;
    call.base = scene.solved(9);
    call.reference = scene.solved(9);
    call.hint = &hint;
    call.translationSmoothing = 1.0;
    const double error = call.run(node, scene);
    ASSERT_GE(error, 0.0);
    EXPECT_TRUE(std::isfinite(error));
    EXPECT_LT(error, 1e-3);
    EXPECT_LT(vec3Length(scene.solved(10).position - kTruth.position), 1e-5);
}

} // namespace

namespace {

// A node whose camera 0 follows a smooth path over frames 0..10, solved
// (keyed) at some of them, with its solved trackers measured everywhere.
struct ExtendScene
{
    static Pose truth(int frame)
    {
        const Vector3 eye(-0.8 + 0.15 * frame, 1.4 + 0.02 * frame, 9.0 - 0.05 * frame);
        return lookingAt(eye, Vector3(0.05 * frame, 0.2, 0.0), 0.3 * frame);
    }

    explicit ExtendScene(const std::vector<int>& keyed)
    {
        Scene scene(30, 13);
        for (int f = 0; f <= 10; ++f)
            scene.measure(f, truth(f), kFocal);
        Camera* camera = new Camera(scene.camera);
        camera->setRange(0.0, 10.0);
        for (int f : keyed) {
            camera->setTranslation(f, truth(f).position, 4, false);
            camera->setRotationQuaternion(f, truth(f).rotation, 4, false);
        }
        node.cameras_.push_back(camera);
        node.lensModels_.push_back(nullptr);
        for (auto& ut : scene.trackers)
            node.trackers_.push_back(ut.release());
    }

    bool solvedAtTruth(int frame) const
    {
        const Camera* camera = node.getCamera(0);
        if (!camera->isKeyFrame(frame, Camera::TRANSLATION | Camera::ROTATION))
            return false;
        return vec3Length(camera->getTranslation(frame) - truth(frame).position) < 1e-5 &&
               rotationAngleDegrees(camera->getRotationQuaternion(frame), truth(frame).rotation) < 1e-4;
    }

    TestNode node;
};

TEST(CameraSolveFrameExtend, ForwardPassesOverASkipFrame)
{
    ExtendScene s({3, 4, 5});
    s.node.addSkipFrame(0, 6);
    EXPECT_EQ(s.node.extend(4, 1, 0, nullptr), 7);
    EXPECT_TRUE(s.solvedAtTruth(7));
    EXPECT_FALSE(s.node.getCamera(0)->isKeyFrame(6, Camera::TRANSLATION | Camera::ROTATION));
}

TEST(CameraSolveFrameExtend, PlacesTheTrackersTheNewFrameSees)
{
    // An unsolved tracker measured from frame 5 on has two solved frames
    // once frame 6 is solved and is placed; one measured from frame 8 on is
    // left for later.
    ExtendScene s({3, 4, 5});
    const Vector3 point(0.4, -0.3, 0.8);
    const UniqueId clip = s.node.getCamera(0)->linkedId_;
    UserTrack* seen = nullptr;
    UserTrack* later = nullptr;
    for (int from : {5, 8}) {
        auto* ut = new UserTrack();
        UserTrackData data;
        data.clipId_ = clip;
        data.inPoint_ = from;
        data.outPoint_ = 10;
        for (int f = from; f <= 10; ++f)
            data.setKey(f, UserTrackData::KEYED, project(ExtendScene::truth(f), kFocal, point, *s.node.getCamera(0)),
                        1.0f, Vector3());
        ut->addTrackData(data);
        s.node.trackers_.push_back(ut);
        (from == 5 ? seen : later) = ut;
    }
    ASSERT_EQ(s.node.extend(5, 1, 0, nullptr), 6);
    ASSERT_TRUE(seen->solved_);
    EXPECT_LT(vec3Length(seen->solvedPos_ - point), 1e-4);
    EXPECT_FALSE(later->solved_);
}

TEST(CameraSolveFrameExtend, BackwardSolvesTheFrameBeforeTheFirstKey)
{
    ExtendScene s({3, 4, 5});
    EXPECT_EQ(s.node.extend(5, -1, 0, nullptr), 2);
    EXPECT_TRUE(s.solvedAtTruth(2));
    // Nothing lies before the range's first frame.
    ExtendScene first({0, 1});
    EXPECT_EQ(first.node.extend(0, -1, 0, nullptr), -1);
}

TEST(CameraSolveFrameExtend, BothWaysSolvesEveryFrameButTheSkipped)
{
    ExtendScene s({4, 5});
    s.node.addSkipFrame(0, 8);
    EXPECT_EQ(s.node.extend(4, 0, 0, nullptr), -1);
    for (int f = 0; f <= 10; ++f) {
        SCOPED_TRACE(f);
        if (f == 8)
            EXPECT_FALSE(s.node.getCamera(0)->isKeyFrame(f, Camera::TRANSLATION | Camera::ROTATION));
        else
            EXPECT_TRUE(s.solvedAtTruth(f));
    }
}

TEST(CameraSolveFrameExtend, TheSolveRangeBoundsTheExtension)
{
    ExtendScene s({4, 5});
    s.node.setSolveRange(3, 6);
    EXPECT_EQ(s.node.extend(4, 0, 0, nullptr), -1);
    for (int f = 0; f <= 10; ++f)
        EXPECT_EQ(s.node.getCamera(0)->isKeyFrame(f, Camera::TRANSLATION | Camera::ROTATION), f >= 3 && f <= 6)
            << "frame " << f;
}

TEST(CameraSolveFrameExtend, WithoutACameraNothingIsSolved)
{
    TestNode node;
    EXPECT_EQ(node.extend(4, 1, 0, nullptr), -1);
}


// Keeps the solver-log lines posted to it.
class LogReceiver : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QkvSolverLogEvent::kType) {
            lines.push_back(static_cast<QkvSolverLogEvent*>(e)->text());
            return true;
        }
        return QObject::event(e);
    }
    QStringList lines;
};

TEST(CameraSolveFrameExtend, PostsOneSolverLogLinePerSolvedFrame)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ExtendScene s({4, 5});
    LogReceiver log;
    EXPECT_EQ(s.node.extend(5, 1, 0, &log), 6);
    EXPECT_EQ(s.node.extend(5, 1, 0, &log), 7);
    QCoreApplication::sendPostedEvents(&log);
    ASSERT_EQ(log.lines.size(), 2);
    const Camera& camera = *s.node.getCamera(0);
    const QString expected = QString("Solved frame 6: FOV: %1 x %2 (focal= %3 %4) Error= ")
                                 .arg(camera.getHorizontalFOV(6, Camera::DEGREES), 0, 'f', 2)
                                 .arg(camera.getVerticalFOV(6, Camera::DEGREES), 0, 'f', 2)
                                 .arg(camera.getFocalLength(6, camera.focalUnits_), 0, 'f', 2)
                                 .arg(QString::fromStdString(focalLengthUnitsName(camera.focalUnits_)));
    EXPECT_TRUE(log.lines[0].startsWith(expected)) << log.lines[0].toStdString();
    EXPECT_TRUE(log.lines[1].startsWith("Solved frame 7: ")) << log.lines[1].toStdString();
    EXPECT_TRUE(log.lines[1].contains(") Error= ")) << log.lines[1].toStdString();
}


// A whole shot grown from two solved frames by extension: every camera path
// of the synthetic scene under the translation constraint that fits it,
// with the trackers' points known and noisy measurements.
TEST(CameraSolveFrameExtend, GrowsEachSyntheticPathFromTwoFrames)
{
    struct Case
    {
        const char* name;
        SyntheticScene::Path path;
        int constraint;
    };
    const Case cases[] = {{"rotation only, None", SyntheticScene::ROTATION_ONLY, 0},
                          {"rotation only, Small", SyntheticScene::ROTATION_ONLY, 2},
                          {"tripod head, Off-Centre", SyntheticScene::OFF_CENTRE, 1},
                          {"arc, Normal", SyntheticScene::SMOOTH, 3},
                          {"dolly, Linear", SyntheticScene::LINEAR, 4},
                          {"curve at one height, Planar", SyntheticScene::PLANAR, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticScene::Options options;
        options.path = c.path;
        options.noise = 0.3;
        options.seed = 5;
        SyntheticScene scene(options);
        CameraSolveNode& node = scene.node();
        scene.solveTrackersAtTruth();
        scene.keyTrueMotion(14, 15);
        Camera* camera = node.getCamera(0);
        camera->translationConstraint_ = c.constraint;
        node.setInitialFrames(14, 15);
        EXPECT_EQ(node.extend(14, 0, 0, nullptr), -1);

        double position = 0.0, angle = 0.0;
        for (int f = scene.firstFrame(); f <= scene.lastFrame(); ++f) {
            ASSERT_TRUE(camera->isKeyFrame(f, Camera::TRANSLATION | Camera::ROTATION)) << "frame " << f;
            position = std::max(position, vec3Length(camera->getTranslation(f) - scene.truePosition(f)));
            angle = std::max(angle, rotationAngleDegrees(camera->getRotationQuaternion(f), scene.trueRotation(f)));
        }
        // 0.3 pixels of noise on 150 points 18 units away moves a free pose
        // by about 0.007 units and 0.02 degrees.
        EXPECT_LT(position, 0.025);
        EXPECT_LT(angle, 0.06);
    }
}

} // namespace
