#include "geometry/EssentialMatrix.h"

#include "geometry/FundamentalMatrix.h"
#include "geometry/MatrixUtils.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/ReferencePython.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

Matrix3 intrinsics(double f, double aspect, double cx, double cy)
{
    Matrix3 k;
    k(0, 0) = f;
    k(0, 2) = cx;
    k(1, 1) = f * aspect;
    k(1, 2) = cy;
    k(2, 2) = 1.0;
    return k;
}

Matrix3x4 pose(const Matrix3& r, const Vector3& t)
{
    Matrix3x4 p = mat34FromMat3(r);
    p(0, 3) = t.x;
    p(1, 3) = t.y;
    p(2, 3) = t.z;
    return p;
}

Point2 project(const Matrix3x4& p, const Vector3& x)
{
    const Vector3 h = mat34MulPoint(x, p);
    return {h.x / h.z, h.y / h.z};
}

// Two views of random points in front of both cameras.
struct Scene
{
    Matrix3 k1, k2, r;
    Vector3 t; // unit length
    Matrix3x4 p1, p2;
    Matrix3 f;
    std::vector<Point2> from, to;
    std::vector<Vector3> points;
};

Scene makeScene(const Matrix3& r, const Vector3& t, int n, unsigned seed)
{
    Scene s;
    s.k1 = intrinsics(1000.0, 1.0, 960.0, 540.0);
    s.k2 = intrinsics(1150.0, 1.05, 940.0, 550.0);
    s.r = r;
    s.t = vec3Normalised(t);
    s.p1 = mat34FromMat3(s.k1);
    s.p2 = mat34PremulMat3(s.k2, pose(r, s.t));
    EXPECT_TRUE(FundamentalMatrix::fromCameras(s.p1, s.p2, s.f));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> across(-3.0, 3.0), depth(6.0, 14.0);
    while (int(s.from.size()) < n) {
        const Vector3 x(across(random), across(random) * 0.6, depth(random));
        if (!isPointInFront(x, s.p2, 0.5))
            continue;
        s.points.push_back(x);
        s.from.push_back(project(s.p1, x));
        s.to.push_back(project(s.p2, x));
    }
    return s;
}

// [R | t] of a camera matrix K [R | t].
Matrix3x4 extrinsics(const Matrix3& k, const Matrix3x4& p)
{
    return mat34PremulMat3(mat3Inverse(k), p);
}

void expectNear(const Matrix3x4& a, const Matrix3x4& b, double tolerance)
{
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

std::string number(double v)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer), v).ptr;
    return std::string(buffer, end);
}

TEST(EssentialMatrixTest, SidewaysMotionPutsEveryPairInFront)
{
    const Scene s = makeScene(mat3Identity(), Vector3(-1.0, 0.0, 0.0), 40, 1);
    Matrix3x4 p1, p2;
    int inFront = -1;
    ASSERT_TRUE(EssentialMatrix::solve(s.f, s.k1, s.k2, s.from, s.to, p1, p2, inFront));
    EXPECT_EQ(inFront, 40);
    EXPECT_EQ(p1, mat34FromMat3(s.k1));
    expectNear(extrinsics(s.k2, p2), pose(mat3Identity(), {-1.0, 0.0, 0.0}), 1e-8);
}

TEST(EssentialMatrixTest, RecoversAGeneralMotionAtAnyScaleOfF)
{
    const Matrix3 r = mat3FromEulerDegrees({4.0, -12.0, 7.0});
    const Scene s = makeScene(r, Vector3(-0.8, 0.15, 0.3), 60, 2);
    for (double scale : {1.0, 1e-7, 3e5, -2.0}) {
        Matrix3x4 p1, p2;
        int inFront = -1;
        ASSERT_TRUE(EssentialMatrix::solve(mat3Scale(s.f, scale), s.k1, s.k2, s.from, s.to, p1, p2, inFront))
            << scale;
        EXPECT_EQ(inFront, 60);
        expectNear(extrinsics(s.k2, p2), pose(r, s.t), 1e-7);
    }
}

TEST(EssentialMatrixTest, NoPairInFrontFailsWithTheIdentity)
{
    const Scene s = makeScene(mat3Identity(), Vector3(-1.0, 0.0, 0.0), 10, 3);
    Matrix3x4 p1 = pose(mat3Identity(), {7, 7, 7}), p2 = p1;
    const Matrix3x4 untouched = p1;
    int inFront = -1;
    EXPECT_FALSE(EssentialMatrix::solve(s.f, s.k1, s.k2, {}, {}, p1, p2, inFront));
    EXPECT_EQ(inFront, 0);
    EXPECT_EQ(p2, mat34Identity());
    EXPECT_EQ(p1, untouched);
}

TEST(EssentialMatrixTest, TiedCandidatesGoToTheEarlierOne)
{
    // Every pair is in front of both cameras for exactly one of the four
    // candidates: points in front of both true cameras count for the true
    // one, points behind the second for another. Equal numbers of each tie
    // the two, and the earlier in decompose's order must win.
    const Matrix3 k = intrinsics(1000.0, 1.0, 960.0, 540.0);
    const Matrix3x4 p1 = mat34FromMat3(k);
    const Matrix3x4 p2 = mat34PremulMat3(k, pose(mat3FromEulerDegrees({0, 60, 0}), vec3Normalised({-1, 0, 0.3})));
    Matrix3 f;
    ASSERT_TRUE(FundamentalMatrix::fromCameras(p1, p2, f));
    std::mt19937 random(4);
    std::uniform_real_distribution<double> across(-10.0, 10.0), depth(1.0, 10.0);
    std::vector<Vector3> from, to;
    int inFrontOfBoth = 0, behindSecond = 0;
    while (inFrontOfBoth + behindSecond < 20) {
        const Vector3 x(across(random), across(random) * 0.3, depth(random));
        const double d2 = mat34MulPoint(x, p2).z;
        int& tally = d2 > 0.5 ? inFrontOfBoth : behindSecond;
        if (std::fabs(d2) < 0.5 || tally == 10)
            continue;
        ++tally;
        const Point2 a = project(p1, x), b = project(p2, x);
        from.emplace_back(a.x, a.y, 1.0);
        to.emplace_back(b.x, b.y, 1.0);
    }

    const Matrix3 e = mat3Normalised(mat3Mul(mat3Transpose(k), mat3Mul(f, k)));
    Matrix3x4 candidates[4];
    ASSERT_TRUE(EssentialMatrix::decompose(k, e, candidates));
    std::vector<int> winners;
    for (int c = 0; c < 4; ++c) {
        int count = 0;
        for (size_t i = 0; i < from.size(); ++i) {
            Vector3 x;
            if (triangulateTwoView(p1, {from[i].x, from[i].y}, 1.0, candidates[c], {to[i].x, to[i].y}, 1.0, x)
                && isPointInFront(x, p1, 0) && isPointInFront(x, candidates[c], 0))
                ++count;
        }
        if (count == 10)
            winners.push_back(c);
    }
    ASSERT_EQ(winners.size(), 2u);
    Matrix3x4 chosen;
    int inFront = 0;
    ASSERT_TRUE(EssentialMatrix::chooseCandidate(k, k, mat3Scale(e, 40.0), 20, from.data(), to.data(), chosen,
                                                 inFront));
    EXPECT_EQ(inFront, 10);
    expectNear(chosen, candidates[winners[0]], 1e-9);
}

TEST(EssentialMatrixTest, RotationFromEInvertsTheProduct)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> angle(-60.0, 60.0), component(-1.0, 1.0);
    for (int trial = 0; trial < 20; ++trial) {
        const Matrix3 r = mat3FromEulerDegrees({angle(random), angle(random), angle(random)});
        const Vector3 t = vec3Normalised({component(random), component(random), component(random)});
        const Matrix3 tx = mat3CrossMatrix(t);
        Matrix3 found;
        ASSERT_TRUE(EssentialMatrix::rotationFromE(mat3Mul(tx, r), tx, found));
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(found[i], r[i], 1e-9) << "trial " << trial << " element " << i;
    }
}

TEST(EssentialMatrixTest, QuaternionMatricesMultiplyPureQuaternions)
{
    // (0, a) q and q (0, b) by the Hamilton product, scalar first.
    const Vector3 a(0.3, -1.2, 2.0), b(-0.7, 0.4, 1.1);
    const double q[4] = {0.5, -0.25, 1.5, 0.75};
    auto hamilton = [](const double x[4], const double y[4], double out[4]) {
        out[0] = x[0] * y[0] - x[1] * y[1] - x[2] * y[2] - x[3] * y[3];
        out[1] = x[0] * y[1] + x[1] * y[0] + x[2] * y[3] - x[3] * y[2];
        out[2] = x[0] * y[2] - x[1] * y[3] + x[2] * y[0] + x[3] * y[1];
        out[3] = x[0] * y[3] + x[1] * y[2] - x[2] * y[1] + x[3] * y[0];
    };
    const double pa[4] = {0, a.x, a.y, a.z}, pb[4] = {0, b.x, b.y, b.z};
    double left[4], right[4];
    hamilton(pa, q, left);
    hamilton(q, pb, right);
    const Matrix4 l = quatLeftMatrix(a), r = quatRightMatrix(b);
    for (int i = 0; i < 4; ++i) {
        double li = 0, ri = 0;
        for (int j = 0; j < 4; ++j) {
            li += l(i, j) * q[j];
            ri += r(i, j) * q[j];
        }
        EXPECT_NEAR(li, left[i], 1e-12);
        EXPECT_NEAR(ri, right[i], 1e-12);
    }
}

TEST(EssentialMatrixTest, TriangulationIgnoresTheSignOfWeights)
{
    const Scene s = makeScene(mat3FromEulerDegrees({2, -6, 1}), Vector3(-1, 0.1, 0.1), 8, 6);
    for (size_t i = 0; i < s.points.size(); ++i) {
        Vector3 plus, minus;
        ASSERT_TRUE(triangulateTwoView(s.p1, s.from[i], 1.0, s.p2, s.to[i], 1.0, plus));
        ASSERT_TRUE(triangulateTwoView(s.p1, s.from[i], -1.0, s.p2, s.to[i], -1.0, minus));
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(plus[c], s.points[i][c], 1e-8);
            EXPECT_NEAR(minus[c], plus[c], 1e-10);
        }
    }
}

TEST(EssentialMatrixTest, MismatchedListsAreReported)
{
    const Scene s = makeScene(mat3Identity(), Vector3(-1.0, 0.0, 0.0), 10, 7);
    std::vector<Point2> shorter(s.to.begin(), s.to.end() - 1);
    AssertionCapture capture;
    Matrix3x4 p1, p2;
    int inFront = 0;
    EXPECT_TRUE(EssentialMatrix::solve(s.f, s.k1, s.k2, s.from, shorter, p1, p2, inFront));
    EXPECT_EQ(inFront, 9);
    EXPECT_NE(capture.text().find("from.size() == to.size()"), std::string::npos);
}

// OpenCV's recoverPose on the same essential matrix and pairs (in normalised
// coordinates, as it takes one camera matrix) must choose the same pose.
TEST(EssentialMatrixTest, AgreesWithOpenCVRecoverPose)
{
    const QString python = ReferencePython::find("numpy, cv2");
    if (python.isEmpty())
        GTEST_SKIP() << "no Python with numpy and cv2";
    const char* script = R"(
import sys, numpy as np, cv2
rows = [list(map(float, l.split())) for l in sys.stdin if l.strip()]
e = np.array(rows[0]).reshape(3, 3)
pairs = np.array(rows[1:])
n, r, t, mask = cv2.recoverPose(e, pairs[:, 0:2].copy(), pairs[:, 2:4].copy(), np.eye(3))
print(n, ' '.join(repr(v) for v in r.ravel()), ' '.join(repr(v) for v in t.ravel()))
)";
    struct Motion
    {
        Vector3 angles;
        Vector3 t;
    } motions[] = {{{3, -10, 5}, {-1, 0.2, 0.1}}, {{-8, 4, 2}, {0.3, -1, 0.4}}, {{1, 2, -15}, {0.2, 0.1, -1}}};
    unsigned seed = 10;
    for (const Motion& m : motions) {
        const Scene s = makeScene(mat3FromEulerDegrees(m.angles), m.t, 50, seed++);
        Matrix3x4 p1, p2;
        int inFront = 0;
        ASSERT_TRUE(EssentialMatrix::solve(s.f, s.k1, s.k2, s.from, s.to, p1, p2, inFront));
        const Matrix3x4 ours = extrinsics(s.k2, p2);

        const Matrix3 e = mat3Mul(mat3Transpose(s.k2), mat3Mul(s.f, s.k1));
        std::string input;
        for (int i = 0; i < 9; ++i)
            input += number(e[i]) + " ";
        input += "\n";
        const Matrix3 k1Inverse = mat3Inverse(s.k1), k2Inverse = mat3Inverse(s.k2);
        for (size_t i = 0; i < s.from.size(); ++i) {
            const Point2 a = mat3ProjectPoint(s.from[i], k1Inverse), b = mat3ProjectPoint(s.to[i], k2Inverse);
            input += number(a.x) + " " + number(a.y) + " " + number(b.x) + " " + number(b.y) + "\n";
        }
        const ReferencePython::Result result =
            ReferencePython::run(python, {"-c", script}, 60000, QByteArray::fromStdString(input));
        ASSERT_TRUE(result.succeeded()) << result.err;
        std::istringstream in(result.out);
        in.imbue(std::locale::classic());
        int theirCount = 0;
        double r[9], t[3];
        in >> theirCount;
        for (double& v : r)
            in >> v;
        for (double& v : t)
            in >> v;
        ASSERT_FALSE(in.fail()) << result.out;
        EXPECT_EQ(inFront, theirCount);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(ours(i, j), r[3 * i + j], 1e-6);
            EXPECT_NEAR(ours(i, 3), t[i], 1e-6);
        }
    }
}

} // namespace
