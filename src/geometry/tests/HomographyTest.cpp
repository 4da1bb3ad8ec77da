#include "geometry/Homography.h"

#include "geometry/MatrixUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

Matrix3 makeMatrix(std::initializer_list<double> values)
{
    Matrix3 m;
    int i = 0;
    for (double v : values)
        m[i++] = v;
    return m;
}

// A perspective view of a plane: a rotation, a shift and some keystone.
const Matrix3 kTruth = makeMatrix({0.9, -0.2, 35.0, 0.15, 1.1, -20.0, 1.2e-4, -0.8e-4, 1.0});

// Equal up to scale and sign.
void expectSameHomography(const Matrix3& a, const Matrix3& b, double tolerance)
{
    const Matrix3 na = mat3Normalised(a);
    Matrix3 nb = mat3Normalised(b);
    double dot = 0.0;
    for (int i = 0; i < 9; ++i)
        dot += na[i] * nb[i];
    if (dot < 0.0)
        nb = mat3Scale(nb, -1.0);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(na[i], nb[i], tolerance) << "element " << i;
}

double frobenius(const Matrix3& m)
{
    double s = 0.0;
    for (int i = 0; i < 9; ++i)
        s += m[i] * m[i];
    return std::sqrt(s);
}

struct PairSet
{
    std::vector<Vector3> from;
    std::vector<Vector3> to;
    std::vector<bool> outlier;
};

// A 10 x 10 grid over a 1000-pixel picture mapped through `h`; every fifth
// pair (when asked) is thrown far off in the second image.
PairSet gridPairs(const Matrix3& h, bool withOutliers, double noise = 0.0)
{
    PairSet set;
    std::mt19937 engine(1234);
    std::uniform_real_distribution<double> offset(60.0, 300.0);
    std::normal_distribution<double> jitter(0.0, noise > 0.0 ? noise : 1.0);
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 10; ++c) {
            const Point2 p(40.0 + 100.0 * c + 7.0 * r, 30.0 + 95.0 * r + 3.0 * c);
            Point2 q = mat3ProjectPoint(p, h);
            const bool out = withOutliers && ((r * 10 + c) % 5 == 2);
            if (out) {
                q.x += offset(engine) * ((c & 1) ? 1 : -1);
                q.y += offset(engine) * ((r & 1) ? -1 : 1);
            } else if (noise > 0.0) {
                q.x += jitter(engine);
                q.y += jitter(engine);
            }
            set.from.emplace_back(p.x, p.y, 1.0);
            set.to.emplace_back(q.x, q.y, 1.0);
            set.outlier.push_back(out);
        }
    }
    return set;
}

double transferError(const Matrix3& h, const Vector3& from, const Vector3& to)
{
    const Point2 p = mat3ProjectPoint(Point2(from.x, from.y), h);
    return std::hypot(p.x - to.x, p.y - to.y);
}

TEST(HomographyTest, FourExactPairsGiveTheHomographyScaledToUnitNorm)
{
    const Point2 from[4] = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
    Point2 to[4];
    for (int i = 0; i < 4; ++i)
        to[i] = mat3ProjectPoint(from[i], kTruth);
    Matrix3 out;
    const Matrix3 result = Homography::solve(out, 4, from, to, 1.25f);
    EXPECT_EQ(result, out);
    EXPECT_NEAR(frobenius(result), 1.0, 1e-12);
    expectSameHomography(result, kTruth, 1e-9);
}

TEST(HomographyTest, IdenticalSetsGiveTheIdentity)
{
    PairSet set = gridPairs(mat3Identity(), false);
    std::vector<Point2> p;
    for (const Vector3& v : set.from)
        p.emplace_back(v.x, v.y);
    Matrix3 out;
    EXPECT_EQ(Homography::solve(out, 4, p.data(), p.data(), 1.0f), mat3Identity());
    EXPECT_EQ(Homography::solve(out, 100, p.data(), p.data(), 1.0f), mat3Identity());
    EXPECT_EQ(Homography::solve(out, 100, p.data(), p.data(), -1.0f), mat3Identity());

    double score = -7.0, fraction = -7.0;
    EXPECT_EQ(Homography::solveRobust(out, 100, set.from.data(), set.from.data(), 2.0, &score, &fraction),
              mat3Identity());
    EXPECT_EQ(score, -7.0);
    EXPECT_EQ(fraction, -7.0);
}

TEST(HomographyTest, TooFewPairsWarnAndGiveTheIdentity)
{
    const PairSet set = gridPairs(kTruth, false);
    Matrix3 out = kTruth;
    double score = -7.0, fraction = -7.0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Homography::solveRobust(out, 3, set.from.data(), set.to.data(), 2.0, &score, &fraction),
              mat3Identity());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't solve homography for 3 points\n");
    EXPECT_EQ(out, mat3Identity());
    EXPECT_EQ(score, -7.0);
    EXPECT_EQ(fraction, -7.0);

    std::vector<unsigned char> mask(100, 0);
    mask[4] = mask[40] = mask[77] = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Homography::solveLinear(out, 100, set.from.data(), set.to.data(), mask.data()), mat3Identity());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: can't solve homography with 3 points\n");

    // The refinement keeps its start with fewer than four selected pairs.
    Matrix3 refined;
    EXPECT_EQ(Homography::refine(refined, 100, set.from.data(), set.to.data(), kTruth, mask.data()), kTruth);
    EXPECT_EQ(Homography::refine(refined, 0, set.from.data(), set.to.data(), kTruth, nullptr), kTruth);
}

TEST(HomographyTest, LinearSolveUsesOnlyTheMaskedPairs)
{
    const PairSet set = gridPairs(kTruth, true);
    std::vector<unsigned char> mask(100);
    for (int i = 0; i < 100; ++i)
        mask[i] = set.outlier[i] ? 0 : 1;
    Matrix3 out;
    Homography::solveLinear(out, 100, set.from.data(), set.to.data(), mask.data());
    EXPECT_NEAR(frobenius(out), 1.0, 1e-12);
    for (int i = 0; i < 100; ++i) {
        if (!set.outlier[i]) {
            EXPECT_LT(transferError(out, set.from[i], set.to[i]), 1e-6) << i;
        }
    }
}

TEST(HomographyTest, RobustSolveRejectsGrossOutliers)
{
    const PairSet set = gridPairs(kTruth, true, 0.3);
    Matrix3 out;
    double score = 0.0, fraction = 0.0;
    Homography::solveRobust(out, 100, set.from.data(), set.to.data(), 2.0, &score, &fraction);
    EXPECT_NEAR(fraction, 0.8, 0.011);
    EXPECT_NEAR(frobenius(out), 1.0, 1e-12);
    for (int i = 0; i < 100; ++i) {
        if (!set.outlier[i]) {
            EXPECT_LT(transferError(out, set.from[i], set.to[i]), 2.0) << i;
        }
    }
    EXPECT_NEAR(score, Homography::gric(100, set.from.data(), set.to.data(), nullptr, out), 1e-12);
    // Twenty outliers at the cap of 4 dominate the score.
    EXPECT_GT(score, 80.0 + 200.0 * std::log10(4.0) + 8.0 * std::log10(400.0));

    // The same input gives the same answer, bit for bit.
    Matrix3 again;
    double score2 = 0.0, fraction2 = 0.0;
    Homography::solveRobust(again, 100, set.from.data(), set.to.data(), 2.0, &score2, &fraction2);
    EXPECT_EQ(again, out);
    EXPECT_EQ(score2, score);
    EXPECT_EQ(fraction2, fraction);
}

TEST(HomographyTest, SolveSamplesOnlyWithANonNegativeThreshold)
{
    const PairSet set = gridPairs(kTruth, true);
    std::vector<Point2> from, to;
    for (int i = 0; i < 100; ++i) {
        from.emplace_back(set.from[i].x, set.from[i].y);
        to.emplace_back(set.to[i].x, set.to[i].y);
    }
    Matrix3 robust, plain;
    Homography::solve(robust, 100, from.data(), to.data(), 1.0f);
    Homography::solve(plain, 100, from.data(), to.data(), -1.0f);
    double robustWorst = 0.0, plainWorst = 0.0;
    for (int i = 0; i < 100; ++i) {
        if (set.outlier[i])
            continue;
        robustWorst = std::max(robustWorst, transferError(robust, set.from[i], set.to[i]));
        plainWorst = std::max(plainWorst, transferError(plain, set.from[i], set.to[i]));
    }
    EXPECT_LT(robustWorst, 1e-3);
    EXPECT_GT(plainWorst, 5.0) << "a least-squares fit is pulled away by the outliers";
}

TEST(HomographyTest, GuidePairsAreInEverySample)
{
    // Two planes in one picture: 80 pairs follow the first homography, 20
    // the second. Unguided, the majority wins; with one pair of the
    // minority marked as a guide every sample holds it, so only the
    // minority's model can explain a whole sample.
    const Matrix3 other = makeMatrix({1.05, 0.1, -60.0, -0.05, 0.95, 45.0, -0.5e-4, 1e-4, 1.0});
    PairSet set = gridPairs(kTruth, false);
    for (int i = 0; i < 100; ++i) {
        if (i % 5 == 2) {
            const Point2 q = mat3ProjectPoint(Point2(set.from[i].x, set.from[i].y), other);
            set.to[i] = Vector3(q.x, q.y, 1.0);
        }
    }
    Matrix3 out;
    double score = 0.0, fraction = 0.0;
    Homography::solveRobust(out, 100, set.from.data(), set.to.data(), 1.0, &score, &fraction);
    EXPECT_NEAR(fraction, 0.8, 1e-9);
    expectSameHomography(out, kTruth, 1e-6);

    set.from[52].z = -1.0;
    Homography::solveRobust(out, 100, set.from.data(), set.to.data(), 1.0, &score, &fraction);
    EXPECT_NEAR(fraction, 0.2, 1e-9);
    expectSameHomography(out, other, 1e-6);

    // With more than three guides, three of them are drawn into each sample.
    set.from[52].z = 1.0;
    for (int i : {2, 27, 47, 72, 97})
        set.to[i].z = -1.0;
    Homography::solveRobust(out, 100, set.from.data(), set.to.data(), 1.0, &score, &fraction);
    EXPECT_NEAR(fraction, 0.2, 1e-9);
    expectSameHomography(out, other, 1e-6);
}

TEST(HomographyTest, InliersAndTruncatedCost)
{
    const Vector3 from[3] = {{0, 0, 1}, {10, 0, 1}, {0, 10, 2}};
    // Pair 0 exact, pair 1 off by 1 pixel, pair 2 off by 1 pixel with a
    // from-weight of 2 (its error in the second image counts 4 times).
    const Vector3 to[3] = {{0, 0, 1}, {11, 0, 1}, {0, 11, 1}};
    unsigned char mask[3] = {9, 9, 9};
    const double cost = Homography::computeInliers(3, from, to, mat3Identity(), mask, 2.0, 2.0);
    EXPECT_EQ(mask[0], 1);
    EXPECT_EQ(mask[1], 1);
    EXPECT_EQ(mask[2], 1) << "the mask uses the unweighted errors";
    // Pair 0: 0; pair 1: 1 + 1; pair 2: weighted e2 = 4 is not below 2, so
    // it adds both thresholds.
    EXPECT_DOUBLE_EQ(cost, 0.5 * (0.0 + 2.0 + 4.0));
}

TEST(HomographyTest, GricCountsCappedErrors)
{
    const PairSet set = gridPairs(kTruth, false);
    const double base = 2.0 * 100 * std::log10(4.0) + 8.0 * std::log10(400.0);
    EXPECT_NEAR(Homography::gric(100, set.from.data(), set.to.data(), nullptr, kTruth), base, 1e-9);

    std::vector<Vector3> to = set.to;
    to[17].x += 10.0;
    EXPECT_NEAR(Homography::gric(100, set.from.data(), to.data(), nullptr, kTruth), base + 4.0, 1e-9);
    to[18].x += 0.625;
    EXPECT_NEAR(Homography::gric(100, set.from.data(), to.data(), nullptr, kTruth), base + 5.0, 1e-9);
}

TEST(HomographyTest, RefinementRecoversAPerturbedEstimate)
{
    // Refinement runs on normalised points (about unit spread); bring the
    // picture there: S maps pixels into [-1, 1].
    const Matrix3 s = makeMatrix({1.0 / 500, 0, -1, 0, 1.0 / 500, -1, 0, 0, 1});
    const Matrix3 truth = mat3Mul(s, mat3Mul(kTruth, mat3Inverse(s)));
    PairSet set = gridPairs(truth, false);
    for (Vector3& p : set.from) {
        const Point2 q = mat3ProjectPoint(Point2(p.x, p.y), s);
        p = Vector3(q.x, q.y, 1.0);
    }
    for (int i = 0; i < 100; ++i) {
        const Point2 q = mat3ProjectPoint(Point2(set.from[i].x, set.from[i].y), truth);
        set.to[i] = Vector3(q.x, q.y, 1.0);
    }
    Matrix3 start = truth;
    start[2] += 0.05;
    start[4] *= 1.02;
    start[6] += 0.01;
    double before = 0.0;
    for (int i = 0; i < 100; ++i)
        before = std::max(before, transferError(start, set.from[i], set.to[i]));
    Matrix3 refined;
    Homography::refine(refined, 100, set.from.data(), set.to.data(), start, nullptr);
    double after = 0.0;
    for (int i = 0; i < 100; ++i)
        after = std::max(after, transferError(refined, set.from[i], set.to[i]));
    EXPECT_GT(before, 0.01);
    EXPECT_LT(after, before / 200.0);

    // A mask selects the pairs the fit sees: wreck the others.
    std::vector<unsigned char> mask(100, 1);
    for (int i = 0; i < 100; i += 3) {
        mask[i] = 0;
        set.to[i].x += 5.0;
    }
    Homography::refine(refined, 100, set.from.data(), set.to.data(), start, mask.data());
    for (int i = 1; i < 100; i += 3)
        EXPECT_LT(transferError(refined, set.from[i], set.to[i]), before / 200.0) << i;
}

TEST(HomographyTest, PointsWithoutSpreadGiveAFiniteResult)
{
    const Point2 from[5] = {{3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}};
    const Point2 to[5] = {{1, 2}, {5, 2}, {5, 6}, {1, 6}, {3, 4}};
    for (float threshold : {-1.0f, 1.0f}) {
        Matrix3 out;
        testing::internal::CaptureStderr();
        Homography::solve(out, 5, from, to, threshold);
        testing::internal::GetCapturedStderr();
        for (int i = 0; i < 9; ++i)
            EXPECT_TRUE(std::isfinite(out[i])) << threshold << " " << i;
    }
}

} // namespace
