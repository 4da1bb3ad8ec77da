#include "geometry/AffineFit.h"

#include "geometry/MatrixUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

Matrix3 affine(double a, double b, double tx, double c, double d, double ty)
{
    Matrix3 m = mat3Identity();
    m(0, 0) = a;
    m(0, 1) = b;
    m(0, 2) = tx;
    m(1, 0) = c;
    m(1, 1) = d;
    m(1, 2) = ty;
    return m;
}

void expectSameMap(const Matrix3& found, const Matrix3& truth, double tolerance)
{
    ASSERT_NE(found(2, 2), 0.0);
    const Matrix3 m = mat3Scale(found, 1.0 / found(2, 2));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], truth[i], tolerance) << "element " << i;
}

double frobenius(const Matrix3& m)
{
    double s = 0;
    for (double e : m.m)
        s += e * e;
    return std::sqrt(s);
}

TEST(AffineFitTest, FourPairsOfATranslation)
{
    const Point2 from[4] = {{0, 0}, {10, 0}, {0, 7}, {4, 9}};
    Point2 to[4];
    for (int i = 0; i < 4; ++i)
        to[i] = {from[i].x + 5, from[i].y - 3};
    const Matrix3 m = solveAffineMotion(4, from, to);
    EXPECT_NEAR(frobenius(m), 1.0, 1e-12);
    expectSameMap(m, affine(1, 0, 5, 0, 1, -3), 1e-9);
    for (int i = 0; i < 4; ++i) {
        const Point2 p = mat3ProjectPoint(from[i], m);
        EXPECT_NEAR(p.x, to[i].x, 1e-9);
        EXPECT_NEAR(p.y, to[i].y, 1e-9);
    }
}

TEST(AffineFitTest, RecoversAGeneralMapFromNoisyPairs)
{
    const Matrix3 truth = affine(1.1, -0.2, 30.5, 0.15, 0.9, -12.0);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> across(0.0, 1000.0);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::vector<Vector3> from, to;
    for (int i = 0; i < 200; ++i) {
        const Point2 p(across(random), across(random));
        const Point2 q = mat3ProjectPoint(p, truth);
        from.emplace_back(p.x, p.y, 1.0);
        to.emplace_back(q.x + noise(random), q.y + noise(random), 1.0);
    }
    expectSameMap(solveAffine(200, from.data(), to.data(), nullptr), truth, 2e-2);
    // Wild pairs the mask leaves out do not move the fit.
    std::vector<unsigned char> mask(200, 1);
    for (int i = 0; i < 200; i += 10) {
        to[size_t(i)] = Vector3(-5000.0, 9000.0, 1.0);
        mask[size_t(i)] = 0;
    }
    expectSameMap(solveAffine(200, from.data(), to.data(), mask.data()), truth, 2e-2);
}

TEST(AffineFitTest, UnmovedPairsGiveTheIdentityAtOnce)
{
    const Point2 points[5] = {{1, 2}, {3, 4}, {5, -1}, {0, 9}, {2, 2}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(solveAffineMotion(5, points, points), mat3Identity());
    EXPECT_EQ(solveAffineMotion(3, points, points + 1), mat3Identity());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(AffineFitTest, TooFewOrDegeneratePairsWarnAndGiveTheIdentity)
{
    const std::vector<Vector3> from = {{0, 0, 1}, {10, 0, 1}, {0, 7, 1}, {4, 9, 1}, {6, 1, 1}};
    const std::vector<Vector3> moved = {{1, 0, 1}, {11, 0, 1}, {1, 7, 1}, {5, 9, 1}, {7, 1, 1}};
    const unsigned char threeUsed[5] = {1, 0, 1, 0, 1};
    // All on one line: the map across it is free.
    const std::vector<Vector3> line = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {5, 5, 1}};
    const std::vector<Vector3> lineMoved = {{3, 1, 1}, {4, 2, 1}, {5, 3, 1}, {8, 6, 1}};
    struct Case
    {
        const char* name;
        int n;
        const Vector3* from;
        const Vector3* to;
        const unsigned char* mask;
        const char* warning;
    } cases[] = {
        {"mask of three", 5, from.data(), moved.data(), threeUsed, "Warning: can't solve affine with 3 points\n"},
        {"two pairs", 2, from.data(), moved.data(), nullptr, "Warning: can't solve affine with 2 points\n"},
        {"collinear", 4, line.data(), lineMoved.data(), nullptr, "Warning: "},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(solveAffine(c.n, c.from, c.to, c.mask), mat3Identity()) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind(c.warning, 0), 0u) << c.name << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name;
    }
}

} // namespace
