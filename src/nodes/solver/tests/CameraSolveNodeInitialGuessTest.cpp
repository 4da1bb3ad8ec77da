#include "nodes/solver/CameraSolveNode.h"

#include "InitialSceneFixture.h"
#include "InitialSearchRecord.h"
#include "geometry/MatrixUtils.h"
#include "testsupport/ReferencePython.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

double rotationAngleDegrees(const Quaternion& a, const Quaternion& b)
{
    const Quaternion d = quatMul(quatInverse(a), b);
    const double w = std::min(1.0, std::abs(d.w));
    return 2.0 * std::acos(w) * kRadiansToDegrees;
}

double directionAngleDegrees(const Vector3& a, const Vector3& b)
{
    const double c = vec3Dot(vec3Normalised(a), vec3Normalised(b));
    return std::acos(std::clamp(c, -1.0, 1.0)) * kRadiansToDegrees;
}

std::string number(double v)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), v);
    return std::string(buffer, result.ptr);
}

void addNoise(InitialScene& s, double sigma, unsigned seed)
{
    if (sigma <= 0.0)
        return;
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (Point2& p : s.measured)
    {
        p.x += noise(random);
        p.y += noise(random);
    }
    for (int i = 0; i < s.trackerCount(); ++i)
        s.first[size_t(i)] = s.measured[size_t(i) * size_t(s.frameCount())];
}

} // namespace

// Without distance priors the two-view guess is the true motion scaled so
// that the median triangulated distance is 10; with priors it is the true
// motion itself.
TEST(InitialGuess, TwoViewScalesByPriorsOrMedianDepth)
{
    // Ten pairs are the fewest that take the two-view estimate.
    for (const int pairs : {10, 30})
    {
        InitialScene s = makeInitialScene(2, pairs, 1400.0, 11);
        InitialSearchRecord record;
        record.fill(s, s.focal);

        Vector3 t;
        Quaternion q;
        ASSERT_TRUE(CameraSolveNode::guestimateCameraMotion(&record.params, s.inverseDepth.data(), t, q, false));
        EXPECT_LT(rotationAngleDegrees(q, s.rotations[1]), 1e-4);
        std::vector<double> distances;
        for (const Vector3& X : s.points)
            distances.push_back(vec3Length(X));
        std::sort(distances.begin(), distances.end());
        const double median = distances[distances.size() / 2];
        const Vector3 expected = vec3Scale(s.positions[1], 10.0 / median);
        EXPECT_LT(vec3Length(vec3Sub(t, expected)), 1e-4 * vec3Length(expected)) << pairs << " pairs";

        for (int i = 0; i < s.trackerCount(); ++i)
        {
            s.centre[size_t(i)] = 1.0 / s.inverseDepth[size_t(i)];
            s.half[size_t(i)] = 1.0;
        }
        ASSERT_TRUE(CameraSolveNode::guestimateCameraMotion(&record.params, s.inverseDepth.data(), t, q, false));
        EXPECT_LT(vec3Length(vec3Sub(t, s.positions[1])), 1e-4 * vec3Length(s.positions[1])) << pairs << " pairs";
    }
}

// The two-view guess agrees with OpenCV's essential-matrix pose on the same
// correspondences and intrinsics, up to the scale of the translation.
TEST(InitialGuess, AgreesWithOpenCvRecoverPose)
{
    const QString python = ReferencePython::find("numpy, cv2");
    if (python.isEmpty())
        GTEST_SKIP() << "no Python with numpy and cv2";
    const char* script = R"(
import sys, numpy as np, cv2
rows = [list(map(float, l.split())) for l in sys.stdin if l.strip()]
k = np.array(rows[0]).reshape(3, 3)
pairs = np.array(rows[1:])
p1 = pairs[:, 0:2].copy()
p2 = pairs[:, 2:4].copy()
e, mask = cv2.findEssentialMat(p1, p2, k, method=cv2.RANSAC, prob=0.999, threshold=1.0)
n, r, t, mask = cv2.recoverPose(e[0:3], p1, p2, k)
print(n, ' '.join(repr(v) for v in r.ravel()), ' '.join(repr(v) for v in t.ravel()))
)";
    struct Case
    {
        Vector3 step, turn;
        double noise;
    } cases[] = {
        {{0.6, 0.1, 0.05}, {1.0, -3.0, 0.5}, 0.0},
        {{-0.4, 0.3, 0.5}, {-2.0, 4.0, 1.0}, 0.0},
        {{0.8, -0.2, -0.3}, {3.0, 2.0, -4.0}, 0.5},
    };
    unsigned seed = 20;
    for (const Case& c : cases)
    {
        InitialScene s = makeInitialScene(2, 40, 1500.0, seed, c.step, c.turn);
        addNoise(s, c.noise, seed++);
        InitialSearchRecord record;
        record.fill(s, s.focal);
        Vector3 t;
        Quaternion q;
        ASSERT_TRUE(CameraSolveNode::guestimateCameraMotion(&record.params, s.inverseDepth.data(), t, q, false));
        // Our guess as the second camera's world-to-camera [R | t'].
        const Matrix3 r = mat3Transpose(mat3FromQuaternion(q));
        const Vector3 tPrime = vec3Scale(mat3MulVec3(t, r), -1.0);

        const Matrix3 k = s.camera->getIntrinsicMatrixForFocalLength(s.focal);
        std::string input;
        for (int i = 0; i < 9; ++i)
            input += number(k[i]) + " ";
        input += "\n";
        for (int i = 0; i < s.trackerCount(); ++i)
        {
            const Point2& a = s.measured[size_t(i) * 2];
            const Point2& b = s.measured[size_t(i) * 2 + 1];
            input += number(a.x) + " " + number(a.y) + " " + number(b.x) + " " + number(b.y) + "\n";
        }
        const ReferencePython::Result result =
            ReferencePython::run(python, {"-c", script}, 60000, QByteArray::fromStdString(input));
        ASSERT_TRUE(result.succeeded()) << result.err;
        std::istringstream in(result.out);
        in.imbue(std::locale::classic());
        int count = 0;
        Matrix3 theirR;
        Vector3 theirT;
        in >> count;
        for (int i = 0; i < 9; ++i)
            in >> theirR[i];
        in >> theirT.x >> theirT.y >> theirT.z;
        ASSERT_FALSE(in.fail()) << result.out;

        const Quaternion ours = quatFromMatrix3(r);
        const Quaternion theirs = quatFromMatrix3(theirR);
        // Noise-free both are exact; with noise the two estimators (ours
        // robust F refined, OpenCV's five-point sampling) differ by about
        // what either differs from the truth.
        const Vector3 trueTPrime = vec3Scale(mat3MulVec3(s.positions[1], r), -1.0);
        const double rotationTolerance = c.noise > 0.0 ? 0.2 : 1e-3;
        const double directionTolerance = c.noise > 0.0 ? 3.0 : 1e-2;
        EXPECT_LT(rotationAngleDegrees(ours, theirs), rotationTolerance) << "case " << seed;
        EXPECT_LT(directionAngleDegrees(tPrime, theirT), directionTolerance) << "case " << seed;
        EXPECT_LT(directionAngleDegrees(tPrime, trueTPrime), directionTolerance) << "case " << seed;
        EXPECT_LT(directionAngleDegrees(theirT, trueTPrime), directionTolerance) << "case " << seed;
    }
}

// Nine pairs or fewer use the restarted search; from the true depths it
// finds the true rotation and the direction of travel.
TEST(InitialGuess, FewPairsUseRestartedSearch)
{
    const InitialScene s = makeInitialScene(2, 9, 1400.0, 31);
    InitialSearchRecord record;
    record.fill(s, s.focal);
    Vector3 t;
    Quaternion q;
    ASSERT_TRUE(CameraSolveNode::guestimateCameraMotion(&record.params, s.inverseDepth.data(), t, q, false));
    EXPECT_LT(rotationAngleDegrees(q, s.rotations[1]), 0.5);
    EXPECT_LT(directionAngleDegrees(t, s.positions[1]), 2.0);

    // Equal input gives an equal guess: the generators are seeded per call.
    Vector3 t2;
    Quaternion q2;
    ASSERT_TRUE(CameraSolveNode::guestimateCameraMotion(&record.params, s.inverseDepth.data(), t2, q2, false));
    EXPECT_EQ(t, t2);
    EXPECT_EQ(q, q2);
}

// In stereo mode a single pose stage runs from the given depths; with the
// true depths that is the true pose, scale included.
TEST(InitialGuess, StereoRunsOnePoseStage)
{
    const InitialScene s = makeInitialScene(2, 14, 1400.0, 41);
    InitialSearchRecord record;
    record.fill(s, s.focal);
    Vector3 t;
    Quaternion q;
    ASSERT_TRUE(CameraSolveNode::guestimateCameraMotion(&record.params, s.inverseDepth.data(), t, q, true));
    EXPECT_LT(rotationAngleDegrees(q, s.rotations[1]), 1e-3);
    EXPECT_LT(vec3Length(vec3Sub(t, s.positions[1])), 1e-4);
}

// No usable pair of initial frames, or fewer than four shared pairs: no
// guess, and the outputs are the neutral pose.
TEST(InitialGuess, RefusesWithoutPairs)
{
    InitialScene s = makeInitialScene(3, 12, 1400.0, 51);
    struct Case
    {
        int first, second, measured;
    } cases[] = {{0, 0, 12}, {-1, 2, 12}, {0, -1, 12}, {0, 2, 3}};
    for (const Case& c : cases)
    {
        std::vector<unsigned char> valid = s.valid;
        for (int i = c.measured; i < s.trackerCount(); ++i)
            valid[size_t(i) * 3 + 2] = 0;
        InitialSearchRecord record;
        record.fill(s, s.focal);
        record.params.valid_ = valid.data();
        record.params.firstFrameIdx_ = c.first;
        record.params.secondFrameIdx_ = c.second;
        Vector3 t(5.0, 5.0, 5.0);
        Quaternion q(0.5, 0.5, 0.5, 0.5);
        EXPECT_FALSE(CameraSolveNode::guestimateCameraMotion(&record.params, s.inverseDepth.data(), t, q, false));
        EXPECT_EQ(t, Vector3(1.0, 0.0, 0.0));
        EXPECT_EQ(q, Quaternion());
    }
}
