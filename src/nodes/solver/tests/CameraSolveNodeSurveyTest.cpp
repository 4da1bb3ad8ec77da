// Survey resection and the pose search against a synthetic scene whose
// camera is known; OpenCV's solvePnP on the same observations as the peer.

#include "nodes/solver/CameraSolveNode.h"

#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "geometry/RigidTransform.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "testsupport/ReferencePython.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

namespace {

constexpr int kFrame = 3;
constexpr double kFocal = 1500.0;

struct Scene
{
    std::unique_ptr<Camera> truth;
    std::vector<std::unique_ptr<UserTrack>> owned;
    std::vector<UserTrack*> trackers;
    std::vector<Vector3> points;
    std::vector<Point2> observed;
};

std::unique_ptr<Camera> makeCamera()
{
    auto cam = std::make_unique<Camera>();
    cam->initFromFootage(IntRectangle{0, 1919, 0, 1079}, 24.0, 1.0, 0, 10);
    cam->linkedId_ = UniqueId::createRandom();
    return cam;
}

// Points in a box seen by a camera at (2, 3, 12) looking at the box, with
// measurement noise of the given size (pixels).
Scene makeScene(int count, double noise, unsigned seed = 7)
{
    Scene s;
    s.truth = makeCamera();
    s.truth->setFocalLength(kFrame, float(kFocal), Camera::FOCAL_PIXELS, 2);
    s.truth->setTranslation(kFrame, Vector3(2.0, 3.0, 12.0), 2, false);
    s.truth->lookAt(kFrame, Vector3(0.2, -0.1, 0.3), 5.0, 2, false);
    const Matrix3x4 P = s.truth->getProjectionMatrix(kFrame);

    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> box(-3.0, 3.0);
    std::normal_distribution<double> gauss(0.0, noise > 0.0 ? noise : 1.0);
    for (int i = 0; i < count; ++i) {
        const Vector3 X(box(rng), box(rng), box(rng));
        const Vector3 h = mat34MulPoint(X, P);
        Point2 p(h.x / h.z, h.y / h.z);
        if (noise > 0.0)
            p = p + Point2(gauss(rng), gauss(rng));
        auto ut = std::make_unique<UserTrack>("t" + std::to_string(i), false);
        ut->solved_ = true;
        ut->survey_ = true;
        ut->solvedPos_ = X;
        UserTrackData data;
        data.clipId_ = s.truth->linkedId_;
        data.inPoint_ = 0;
        data.outPoint_ = 10;
        data.setKey(kFrame, UserTrackData::KEYED, p, 1.0f, Vector3());
        ut->addTrackData(data);
        s.trackers.push_back(ut.get());
        s.owned.push_back(std::move(ut));
        s.points.push_back(X);
        s.observed.push_back(p);
    }
    return s;
}

// A camera of the same clip and film back with an unsolved pose.
std::unique_ptr<Camera> freshCamera(const Scene& s, int focalStatus)
{
    std::unique_ptr<Camera> cam(s.truth->clone());
    cam->setTranslation(kFrame, Vector3(0.0, 0.0, 0.0), 2, false);
    cam->setRotationQuaternion(kFrame, Quaternion(), 2, false);
    cam->setFocalStatus(focalStatus);
    if (focalStatus != Camera::KNOWN)
        cam->setFocalLength(kFrame, 800.0f, Camera::FOCAL_PIXELS, 2);
    return cam;
}

double angleBetween(const Quaternion& a, const Quaternion& b)
{
    const double d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0 * std::acos(std::min(1.0, d)) * kRadiansToDegrees;
}

// Camera centre and world-to-camera rotation from cv2.solvePnP (iterative).
bool solvePnPPeer(const Scene& s, Vector3& centre, Quaternion& rotation)
{
    const QString python = ReferencePython::find("numpy, cv2");
    EXPECT_FALSE(python.isEmpty()) << "python3 with numpy and OpenCV is needed (scripts/install-deps.sh)";
    if (python.isEmpty())
        return false;
    std::ostringstream in;
    in.precision(17);
    const Point2 c = s.truth->getImageCentre();
    in << kFocal << ' ' << c.x << ' ' << c.y << '\n';
    for (size_t i = 0; i < s.points.size(); ++i)
        in << s.points[i].x << ' ' << s.points[i].y << ' ' << s.points[i].z << ' ' << s.observed[i].x << ' '
           << s.observed[i].y << '\n';
    const char* code = R"(
import sys, numpy as np, cv2
rows = [list(map(float, l.split())) for l in sys.stdin if l.strip()]
f, cx, cy = rows[0]
a = np.array(rows[1:])
K = np.array([[f, 0, cx], [0, f, cy], [0, 0, 1]])
X = np.ascontiguousarray(a[:, :3])
x = np.ascontiguousarray(a[:, 3:5])
ok, rv, tv = cv2.solvePnP(X, x, K, None, flags=cv2.SOLVEPNP_ITERATIVE)
R, _ = cv2.Rodrigues(rv)
C = -R.T @ tv.reshape(3)
print(int(ok), *C, *R.T.reshape(9))
)";
    const ReferencePython::Result r = ReferencePython::run(python, QStringList{"-c", QString::fromUtf8(code)}, 60000,
                                                           QByteArray::fromStdString(in.str()));
    EXPECT_TRUE(r.succeeded()) << r.err;
    std::istringstream out(r.out);
    int ok = 0;
    out >> ok >> centre.x >> centre.y >> centre.z;
    Matrix3 m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out >> m(i, j);
    rotation = quatFromMatrix3(m);
    return ok == 1 && bool(out);
}

} // namespace

TEST(CameraSolveNodeSurveyTest, RefineSurveyMatchesSolvePnP)
{
    const Scene s = makeScene(40, 0.5);
    auto cam = freshCamera(s, Camera::KNOWN);
    // Start a little off the truth, as a survey frame next to a solved one.
    Vector3 position = s.truth->getTranslation(kFrame) + Vector3(0.4, -0.3, 0.5);
    Quaternion rotation = quatMul(quatFromAxisAngleDegrees(vec3Normalised(Vector3(0.3, 1.0, 0.2)), 3.0),
                                  s.truth->getRotationQuaternion(kFrame));
    const double error = CameraSolveNode::refineSurvey(false, cam.get(), nullptr, kFrame, position, rotation, 3, true,
                                                       kFocal, -1.0, -1.0, -1.0, false, false, s.trackers, true);
    ASSERT_GE(error, 0.0);

    Vector3 peerCentre;
    Quaternion peerRotation;
    ASSERT_TRUE(solvePnPPeer(s, peerCentre, peerRotation));
    const Vector3 ours = cam->getTranslation(kFrame);
    EXPECT_EQ(ours, position);
    EXPECT_LT(vec3Length(ours - peerCentre), 2e-3);
    EXPECT_LT(angleBetween(cam->getRotationQuaternion(kFrame), peerRotation), 0.01);
    EXPECT_LT(vec3Length(ours - s.truth->getTranslation(kFrame)), 0.05);
    EXPECT_NEAR(cam->getFocalLength(kFrame, Camera::FOCAL_PIXELS), kFocal, 1e-3);
}

TEST(CameraSolveNodeSurveyTest, VariablesFollowTheConstraints)
{
    const Scene s = makeScene(12, 0.0);
    const Vector3 truePosition = s.truth->getTranslation(kFrame);
    const Quaternion trueRotation = s.truth->getRotationQuaternion(kFrame);
    const Quaternion turned = quatMul(quatFromAxisAngleDegrees(Vector3(0.0, 1.0, 0.0), 2.0), trueRotation);
    struct Case
    {
        const char* name;
        int translationConstraint;
        bool rotate;
        Vector3 startPosition;
        Quaternion startRotation;
        bool positionMoves;
    };
    const Case cases[] = {
        {"angles only (None)", 0, true, truePosition, turned, false},
        {"angles only (Off-Centre)", 1, true, truePosition, turned, false},
        {"position and angles (Normal)", 3, true, truePosition + Vector3(0.3, 0.2, -0.4), turned, true},
        {"position only", 3, false, truePosition + Vector3(0.3, 0.2, -0.4), trueRotation, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cam = freshCamera(s, Camera::KNOWN);
        Vector3 position = c.startPosition;
        Quaternion rotation = c.startRotation;
        const double error = CameraSolveNode::refineSurvey(false, cam.get(), nullptr, kFrame, position, rotation,
                                                           c.translationConstraint, c.rotate, kFocal, -1.0, -1.0,
                                                           -1.0, false, false, s.trackers, false);
        ASSERT_GE(error, 0.0);
        EXPECT_LT(error, 1e-3);
        if (!c.positionMoves) {
            EXPECT_LT(vec3Length(position - c.startPosition), 1e-12);
        }
        EXPECT_LT(vec3Length(position - truePosition), 1e-4);
        EXPECT_LT(angleBetween(rotation, trueRotation), 1e-4);
    }
}

TEST(CameraSolveNodeSurveyTest, TooFewTrackersGiveFailureAndChangeNothing)
{
    const Scene s = makeScene(2, 0.0);
    auto cam = freshCamera(s, Camera::KNOWN);
    Vector3 position(1.0, 2.0, 3.0);
    Quaternion rotation;
    EXPECT_EQ(CameraSolveNode::refineSurvey(false, cam.get(), nullptr, kFrame, position, rotation, 3, true, kFocal,
                                            -1.0, -1.0, -1.0, false, false, s.trackers, false),
              -1.0);
    EXPECT_EQ(position, Vector3(1.0, 2.0, 3.0));
    EXPECT_EQ(cam->getTranslation(kFrame), Vector3(0.0, 0.0, 0.0));

    const Scene three = makeScene(3, 0.0);
    auto cam3 = freshCamera(three, Camera::KNOWN);
    EXPECT_EQ(CameraSolveNode::surveySearch(cam3.get(), nullptr, kFrame, nullptr, kFocal, three.trackers, false), -1.0);
    EXPECT_EQ(cam3->getTranslation(kFrame), Vector3(0.0, 0.0, 0.0));
}

// A failed fit must not leave the lens without its keys or with a trial term,
// nor the camera keyed by the first of the two stages.
TEST(CameraSolveNodeSurveyTest, FailedLensFitLeavesLensAndKeys)
{
    const Scene s = makeScene(20, 0.0);
    auto cam = freshCamera(s, Camera::KNOWN);
    LensModel lens;
    lens.estimate_ = true;
    lens.setLowOrder(0.0, 0.05f);
    // A damaged distortion range: the first stage (pose only) succeeds, the
    // second cannot evaluate a finite term.
    lens.maxLow_ = std::numeric_limits<float>::quiet_NaN();
    const float lowBefore = lens.getLowOrder(0.0);
    const int keysBefore = int(lens.lowOrder_.numKeys(0));

    Vector3 position = s.truth->getTranslation(kFrame) + Vector3(0.2, 0.1, 0.1);
    Quaternion rotation = s.truth->getRotationQuaternion(kFrame);
    const Vector3 startPosition = position;
    EXPECT_EQ(CameraSolveNode::refineSurvey(false, cam.get(), &lens, kFrame, position, rotation, 3, true, kFocal,
                                            -1.0, -1.0, -1.0, false, true, s.trackers, false),
              -1.0);
    EXPECT_EQ(lens.getLowOrder(0.0), lowBefore);
    EXPECT_EQ(int(lens.lowOrder_.numKeys(0)), keysBefore);
    EXPECT_EQ(position, startPosition);
    EXPECT_EQ(cam->getTranslation(kFrame), Vector3(0.0, 0.0, 0.0));
}

TEST(CameraSolveNodeSurveyTest, LensWithoutAutomaticDistortionKeepsItsKeys)
{
    const Scene s = makeScene(20, 0.0);
    auto cam = freshCamera(s, Camera::KNOWN);
    LensModel lens;
    lens.estimate_ = false;
    lens.setLowOrder(0.0, 0.0f);
    const int keysBefore = int(lens.lowOrder_.numKeys(0));
    Vector3 position = s.truth->getTranslation(kFrame) + Vector3(0.2, 0.1, 0.1);
    Quaternion rotation = s.truth->getRotationQuaternion(kFrame);
    EXPECT_GE(CameraSolveNode::refineSurvey(false, cam.get(), &lens, kFrame, position, rotation, 3, true, kFocal,
                                            -1.0, -1.0, -1.0, false, true, s.trackers, false),
              0.0);
    EXPECT_EQ(int(lens.lowOrder_.numKeys(0)), keysBefore);
    EXPECT_LT(vec3Length(position - s.truth->getTranslation(kFrame)), 1e-4);
}

TEST(CameraSolveNodeSurveyTest, SearchFindsThePoseWithoutAGuess)
{
    const Scene s = makeScene(30, 0.3);
    struct Case
    {
        int focalStatus;
        double focalTolerance;
    };
    for (const Case c : {Case{Camera::KNOWN, 1e-3}, Case{Camera::UNKNOWN, 15.0}}) {
        SCOPED_TRACE(c.focalStatus);
        auto cam = freshCamera(s, c.focalStatus);
        const double error =
            CameraSolveNode::surveySearch(cam.get(), nullptr, kFrame, nullptr, kFocal, s.trackers, false);
        ASSERT_GE(error, 0.0);
        EXPECT_LT(error, 1.0);
        EXPECT_LT(vec3Length(cam->getTranslation(kFrame) - s.truth->getTranslation(kFrame)), 0.1);
        EXPECT_LT(angleBetween(cam->getRotationQuaternion(kFrame), s.truth->getRotationQuaternion(kFrame)), 0.2);
        EXPECT_NEAR(cam->getFocalLength(kFrame, Camera::FOCAL_PIXELS), kFocal, c.focalTolerance);
    }
}

TEST(CameraSolveNodeSurveyTest, SearchIsTheSameOnOneAndSixteenThreads)
{
    const Scene s = makeScene(25, 0.8, 11);
    Vector3 positions[2];
    Quaternion rotations[2];
    float focals[2];
    double errors[2];
    const char* counts[2] = {"1", "16"};
    for (int k = 0; k < 2; ++k) {
        setenv("MULTI_THREADER_NUM_THREADS", counts[k], 1);
        auto cam = freshCamera(s, Camera::UNKNOWN);
        errors[k] = CameraSolveNode::surveySearch(cam.get(), nullptr, kFrame, nullptr, kFocal, s.trackers, false);
        positions[k] = cam->getTranslation(kFrame);
        rotations[k] = cam->getRotationQuaternion(kFrame);
        focals[k] = cam->getFocalLength(kFrame, Camera::FOCAL_PIXELS);
    }
    unsetenv("MULTI_THREADER_NUM_THREADS");
    ASSERT_GE(errors[0], 0.0);
    EXPECT_EQ(errors[0], errors[1]);
    EXPECT_EQ(positions[0], positions[1]);
    EXPECT_EQ(rotations[0], rotations[1]);
    EXPECT_EQ(focals[0], focals[1]);
}

TEST(CameraSolveNodeSurveyTest, HintCameraTriesOneStartPerFocalStep)
{
    const Scene s = makeScene(20, 0.0);
    auto cam = freshCamera(s, Camera::KNOWN);
    std::unique_ptr<Camera> hint(s.truth->clone());
    hint->setTranslation(kFrame, s.truth->getTranslation(kFrame) + Vector3(0.3, 0.0, 0.2), 2, false);
    const double error =
        CameraSolveNode::surveySearch(cam.get(), nullptr, kFrame, hint.get(), kFocal, s.trackers, false);
    ASSERT_GE(error, 0.0);
    EXPECT_LT(vec3Length(cam->getTranslation(kFrame) - s.truth->getTranslation(kFrame)), 1e-3);
    EXPECT_EQ(cam->getFocalLength(kFrame, Camera::FOCAL_PIXELS), float(kFocal));
}

TEST(CameraSolveNodeSurveyTest, RefineSurveyRecoversTheLowOrderTerm)
{
    Scene s = makeScene(40, 0.0);
    LensModel truthLens;
    truthLens.setLowOrder(0.0, 0.08f);
    const double focalMm = s.truth->convertFocalLength(kFocal, Camera::FOCAL_PIXELS, Camera::FOCAL_MM);
    // The trackers see the scene through the lens.
    for (size_t i = 0; i < s.trackers.size(); ++i) {
        const Point2 distorted =
            truthLens.transformPoint(kFrame, focalMm, s.truth->extents_, s.truth->extents_, s.observed[i]);
        s.trackers[i]->getTrackData(s.truth->linkedId_)->setKey(kFrame, UserTrackData::KEYED, distorted, 1.0f,
                                                                 Vector3());
    }
    auto cam = freshCamera(s, Camera::KNOWN);
    LensModel lens;
    lens.estimate_ = true;
    Vector3 position = s.truth->getTranslation(kFrame) + Vector3(0.2, -0.1, 0.3);
    Quaternion rotation = s.truth->getRotationQuaternion(kFrame);
    const double error = CameraSolveNode::refineSurvey(false, cam.get(), &lens, kFrame, position, rotation, 3, true,
                                                       kFocal, -1.0, -1.0, -1.0, false, true, s.trackers, false);
    ASSERT_GE(error, 0.0);
    EXPECT_LT(error, 0.05);
    EXPECT_NEAR(lens.getLowOrder(0.0), 0.08, 1e-3);
    EXPECT_LT(vec3Length(position - s.truth->getTranslation(kFrame)), 1e-3);
}

TEST(CameraSolveNodeSurveyTest, SearchWithALensEndsWithTheLensFit)
{
    Scene s = makeScene(40, 0.0, 21);
    LensModel truthLens;
    truthLens.setLowOrder(0.0, -0.06f);
    const double focalMm = s.truth->convertFocalLength(kFocal, Camera::FOCAL_PIXELS, Camera::FOCAL_MM);
    for (size_t i = 0; i < s.trackers.size(); ++i) {
        const Point2 distorted =
            truthLens.transformPoint(kFrame, focalMm, s.truth->extents_, s.truth->extents_, s.observed[i]);
        s.trackers[i]->getTrackData(s.truth->linkedId_)->setKey(kFrame, UserTrackData::KEYED, distorted, 1.0f,
                                                                 Vector3());
    }
    auto cam = freshCamera(s, Camera::KNOWN);
    LensModel lens;
    lens.estimate_ = true;
    const double error = CameraSolveNode::surveySearch(cam.get(), &lens, kFrame, nullptr, kFocal, s.trackers, false);
    ASSERT_GE(error, 0.0);
    EXPECT_NEAR(lens.getLowOrder(0.0), -0.06, 1e-3);
    EXPECT_LT(vec3Length(cam->getTranslation(kFrame) - s.truth->getTranslation(kFrame)), 1e-2);
}
