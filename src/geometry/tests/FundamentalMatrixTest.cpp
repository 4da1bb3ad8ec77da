#include "geometry/FundamentalMatrix.h"

#include "FundamentalMatrixReference.h"
#include "geometry/FundamentalMatrixData.h"
#include "geometry/Homography.h"
#include "geometry/MatrixUtils.h"
#include "testsupport/AssertionCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace ref = FundamentalMatrixReference;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

Matrix3 matrixOf(const double (&values)[9])
{
    Matrix3 m;
    for (int i = 0; i < 9; ++i)
        m[i] = values[i];
    return m;
}

Matrix3x4 cameraOf(const double (&values)[12])
{
    Matrix3x4 m;
    for (int i = 0; i < 12; ++i)
        m[i] = values[i];
    return m;
}

// The largest element difference of two matrices taken as equal up to scale
// and sign.
double differenceUpToScale(const Matrix3& a, const Matrix3& b)
{
    const Matrix3 na = mat3Normalised(a);
    Matrix3 nb = mat3Normalised(b);
    double dot = 0.0;
    for (int i = 0; i < 9; ++i)
        dot += na[i] * nb[i];
    if (dot < 0.0)
        nb = mat3Scale(nb, -1.0);
    double worst = 0.0;
    for (int i = 0; i < 9; ++i)
        worst = std::max(worst, std::fabs(na[i] - nb[i]));
    return worst;
}

struct Pairs
{
    std::vector<Vector3> from;
    std::vector<Vector3> to;
    std::vector<bool> outlier;
    int size() const { return int(from.size()); }
};

template <size_t N>
Pairs pairsOf(const ref::Pair (&table)[N])
{
    Pairs p;
    for (const ref::Pair& r : table) {
        p.from.emplace_back(r.fromX, r.fromY, 1.0);
        p.to.emplace_back(r.toX, r.toY, 1.0);
        p.outlier.push_back(r.outlier);
    }
    return p;
}

std::vector<Point2> points2(const std::vector<Vector3>& v)
{
    std::vector<Point2> out;
    for (const Vector3& p : v)
        out.emplace_back(p.x, p.y);
    return out;
}

// Distance of b from the epipolar line F a, worked out here on its own.
double distanceInSecondView(const Matrix3& f, const Vector3& a, const Vector3& b)
{
    const double l0 = f(0, 0) * a.x + f(0, 1) * a.y + f(0, 2);
    const double l1 = f(1, 0) * a.x + f(1, 1) * a.y + f(1, 2);
    const double l2 = f(2, 0) * a.x + f(2, 1) * a.y + f(2, 2);
    return std::fabs(l0 * b.x + l1 * b.y + l2) / std::hypot(l0, l1);
}

double distanceInFirstView(const Matrix3& f, const Vector3& a, const Vector3& b)
{
    return distanceInSecondView(mat3Transpose(f), b, a);
}

// RMS of both epipolar distances over the pairs that are not planted
// outliers.
double rmsEpipolarError(const Matrix3& f, const Pairs& p)
{
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < p.size(); ++i) {
        if (p.outlier[size_t(i)])
            continue;
        const double a = distanceInSecondView(f, p.from[size_t(i)], p.to[size_t(i)]);
        const double b = distanceInFirstView(f, p.from[size_t(i)], p.to[size_t(i)]);
        sum += a * a + b * b;
        count += 2;
    }
    return std::sqrt(sum / count);
}

double frobenius(const Matrix3& m)
{
    double s = 0.0;
    for (int i = 0; i < 9; ++i)
        s += m[i] * m[i];
    return std::sqrt(s);
}

bool allFinite(const Matrix3& m)
{
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(m[i]))
            return false;
    return true;
}

struct RobustResult
{
    Matrix3 f;
    double gric = -7.0;
    double fraction = -7.0;
    std::string log;
};

RobustResult robust(const Pairs& p, double threshold = 2.0, int seed = -1, bool quick = false)
{
    RobustResult r;
    testing::internal::CaptureStderr();
    r.f = FundamentalMatrix::solveRobust(p.size(), p.from.data(), p.to.data(), threshold, r.gric, r.fraction,
                                         quick, seed);
    r.log = testing::internal::GetCapturedStderr();
    return r;
}

// Pairs of the reference scene seen through another pair of cameras, made
// here so that a test can plant a second motion.
Pairs scenePairs(const Matrix3x4& a, const Matrix3x4& b, int count, unsigned seed)
{
    Pairs p;
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> x(-5.0, 5.0), y(-3.0, 3.0), z(6.0, 14.0);
    while (p.size() < count) {
        const Vector3 point(x(engine), y(engine), z(engine));
        const Vector3 ha = mat34MulPoint(point, a);
        const Vector3 hb = mat34MulPoint(point, b);
        const Vector3 pa(ha.x / ha.z, ha.y / ha.z, 1.0);
        const Vector3 pb(hb.x / hb.z, hb.y / hb.z, 1.0);
        if (pa.x < 0 || pa.x >= 1920 || pa.y < 0 || pa.y >= 1080 || pb.x < 0 || pb.x >= 1920 || pb.y < 0 ||
            pb.y >= 1080)
            continue;
        p.from.push_back(pa);
        p.to.push_back(pb);
        p.outlier.push_back(false);
    }
    return p;
}

// A camera of the reference intrinsics turned by `yaw` degrees and moved by t.
Matrix3x4 movedCamera(double yaw, const Vector3& t)
{
    const Matrix3 k = matrixOf({1200.0, 0.0, 960.0, 0.0, 1200.0, 540.0, 0.0, 0.0, 1.0});
    Matrix3x4 rt = mat34FromMat3(mat3FromEulerDegrees(Vector3(0.0, yaw, 0.0)));
    rt(0, 3) = t.x;
    rt(1, 3) = t.y;
    rt(2, 3) = t.z;
    return mat34PremulMat3(k, rt);
}

TEST(FundamentalMatrixTest, EightPointSolveAgreesWithOpenCV)
{
    const Matrix3 truth = matrixOf(ref::kTrueF);

    // Exact pairs: both solves give the true F, OpenCV within the rounding of
    // its single-precision copy of the points.
    const Pairs exact = pairsOf(ref::kExact);
    const Matrix3 fExact = FundamentalMatrix::solve(points2(exact.from), points2(exact.to));
    EXPECT_NEAR(frobenius(fExact), 1.0, 1e-12);
    EXPECT_LT(differenceUpToScale(fExact, truth), 1e-9);
    EXPECT_LT(differenceUpToScale(fExact, matrixOf(ref::kExactOpenCV)), 1e-5);
    EXPECT_NEAR(mat3Determinant(fExact), 0.0, 1e-15);

    // Noisy pairs: the two normalisations differ a little (RMS against mean
    // distance), so the results are close and fit equally well.
    const Pairs noisy = pairsOf(ref::kNoisy);
    const Matrix3 fNoisy = FundamentalMatrix::solve(points2(noisy.from), points2(noisy.to));
    const Matrix3 cvNoisy = matrixOf(ref::kNoisyOpenCV);
    EXPECT_LT(differenceUpToScale(fNoisy, cvNoisy), 2e-4);
    EXPECT_LT(rmsEpipolarError(fNoisy, noisy), 1.02 * rmsEpipolarError(cvNoisy, noisy));
    EXPECT_LT(rmsEpipolarError(fNoisy, noisy), 0.8);
}

TEST(FundamentalMatrixTest, RobustSolveFindsThePlantedOutliers)
{
    const Pairs p = pairsOf(ref::kOutliers);
    const int n = p.size();
    const RobustResult r = robust(p);
    EXPECT_EQ(r.log, "");
    EXPECT_NEAR(frobenius(r.f), 1.0, 1e-12);

    // In pixels, every planted outlier is out and nearly every good pair in.
    std::vector<unsigned char> mask(static_cast<size_t>(n));
    FundamentalMatrix::classifyInliers(n, p.from.data(), p.to.data(), r.f, mask.data(), 4.0, 4.0);
    int goodIn = 0, plantedIn = 0, agreeWithOpenCV = 0;
    for (int i = 0; i < n; ++i) {
        if (p.outlier[size_t(i)])
            plantedIn += mask[size_t(i)];
        else
            goodIn += mask[size_t(i)];
        agreeWithOpenCV += mask[size_t(i)] == ref::kOutliersOpenCVMask[i];
    }
    EXPECT_EQ(plantedIn, 0);
    EXPECT_GE(goodIn, 235); // of 240, noise 0.5 pixel, threshold 2 pixels
    EXPECT_NEAR(r.fraction, 0.8, 0.02);
    EXPECT_GE(agreeWithOpenCV, n * 9 / 10);

    // The refined estimate fits the good pairs at least as well as OpenCV's
    // and lies near the truth.
    const Matrix3 cv = matrixOf(ref::kOutliersOpenCV);
    EXPECT_LT(rmsEpipolarError(r.f, p), rmsEpipolarError(cv, p));
    EXPECT_LT(rmsEpipolarError(r.f, p), rmsEpipolarError(matrixOf(ref::kTrueF), p));
    EXPECT_NEAR(r.gric, FundamentalMatrix::gric(n, p.from.data(), p.to.data(), r.f), 1e-12);
}

TEST(FundamentalMatrixTest, ExactPairsGiveEveryPairInAndTheBareCriterion)
{
    const Pairs p = pairsOf(ref::kExact);
    const int n = p.size();
    const RobustResult r = robust(p);
    EXPECT_EQ(r.fraction, 1.0);
    EXPECT_LT(differenceUpToScale(r.f, matrixOf(ref::kTrueF)), 1e-8);
    // Every pair on its line: only the model's penalty terms remain.
    EXPECT_NEAR(r.gric, 7.0 * std::log10(4.0 * n) + 3.0 * n * std::log10(4.0), 1e-9);
}

TEST(FundamentalMatrixTest, TooFewPairsFailWithTheirMessages)
{
    const Pairs p = pairsOf(ref::kExact);
    const RobustResult r = robust(Pairs{{p.from.begin(), p.from.begin() + 7}, {p.to.begin(), p.to.begin() + 7}, {}});
    EXPECT_EQ(r.f, mat3Identity());
    EXPECT_EQ(r.log, "Can't solve fundamental matrix for 7 points\n");
    EXPECT_EQ(r.gric, kInfinity);
    EXPECT_EQ(r.fraction, 0.0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(FundamentalMatrix::solveLinear(7, p.from.data(), p.to.data(), nullptr), mat3Identity());
    std::vector<unsigned char> mask(size_t(p.size()), 0);
    for (int i = 0; i < 7; ++i)
        mask[size_t(3 * i)] = 1;
    EXPECT_EQ(FundamentalMatrix::solveLinear(p.size(), p.from.data(), p.to.data(), mask.data()), mat3Identity());
    EXPECT_EQ(FundamentalMatrix::solve(std::vector<Point2>(7), std::vector<Point2>(7)), mat3Identity());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: cannot solve for base fmatrix estimate\n"
                                                      "Warning: cannot solve for base fmatrix estimate\n"
                                                      "Warning: cannot solve for base fmatrix estimate\n");

    // The refinement keeps its start below eight pairs.
    const Matrix3 start = matrixOf(ref::kTrueF);
    EXPECT_EQ(FundamentalMatrix::refine(p.size(), p.from.data(), p.to.data(), start, mask.data()), start);
}

TEST(FundamentalMatrixTest, DegenerateInputFailsClearlyAndNeverGivesNaN)
{
    const Pairs base = pairsOf(ref::kNoisy);
    struct Case
    {
        const char* name;
        void (*spoil)(Pairs&);
        const char* robustText; // the robust solve's line, after "Can't solve fundamental matrix: "
        const char* linearText; // the eight-point solve's line, after "Warning: cannot solve for base
                                // fmatrix estimate"; null where the case needs weights
    };
    const Case cases[] = {
        {"first view coincident", [](Pairs& p) { for (Vector3& v : p.from) v = Vector3(812.25, 377.5, 1.0); },
         "the points of one view coincide\n", ": the points of one view coincide\n"},
        {"second view coincident", [](Pairs& p) { for (Vector3& v : p.to) v = Vector3(0.1, 0.1, 1.0); },
         "the points of one view coincide\n", ": the points of one view coincide\n"},
        {"first view on a line",
         [](Pairs& p) { for (Vector3& v : p.from) v.y = 0.25 * v.x + 100.0; },
         "the points of one view lie on a line\n", ": the points of one view lie on a line\n"},
        {"second view on a line", [](Pairs& p) { for (Vector3& v : p.to) v.x = 640.0; },
         "the points of one view lie on a line\n", ": the points of one view lie on a line\n"},
        {"no parallax", [](Pairs& p) { p.to = p.from; }, "the pairs do not determine it\n",
         ": the pairs do not determine it\n"},
        {"not a number", [](Pairs& p) { p.to[17].y = std::nan(""); }, "a point is not finite\n",
         ": a point is not finite\n"},
        {"infinite point", [](Pairs& p) { p.from[3].x = kInfinity; }, "a point is not finite\n",
         ": a point is not finite\n"},
        {"infinite weight", [](Pairs& p) { p.from[5].z = -kInfinity; }, "a weight is not finite\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pairs p = base;
        c.spoil(p);
        const RobustResult r = robust(p);
        EXPECT_EQ(r.f, mat3Identity());
        EXPECT_EQ(r.gric, kInfinity);
        EXPECT_EQ(r.fraction, 0.0);
        EXPECT_EQ(r.log, std::string("Can't solve fundamental matrix: ") + c.robustText);
        if (!c.linearText)
            continue;
        testing::internal::CaptureStderr();
        const Matrix3 f = FundamentalMatrix::solve(points2(p.from), points2(p.to));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("Warning: cannot solve for base fmatrix estimate") + c.linearText);
        EXPECT_EQ(f, mat3Identity());
    }

    // A threshold that admits nothing, or no number at all.
    for (double threshold : {0.0, -2.0, std::nan(""), kInfinity}) {
        const RobustResult r = robust(base, threshold);
        EXPECT_EQ(r.f, mat3Identity()) << threshold;
        EXPECT_EQ(r.log, "Can't solve fundamental matrix: the threshold must be a positive number of pixels\n");
    }

    // Eight collinear pairs chosen by a mask leave the linear solve open.
    Pairs line = base;
    for (Vector3& v : line.from)
        v.y = 3.0 * v.x - 20.0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(FundamentalMatrix::solveLinear(line.size(), line.from.data(), line.to.data(), nullptr),
              mat3Identity());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: cannot solve for base fmatrix estimate: the pairs do not determine it\n");
}

TEST(FundamentalMatrixTest, UnequalListsAreRefused)
{
    const Pairs p = pairsOf(ref::kExact);
    std::vector<Point2> from = points2(p.from);
    std::vector<Point2> to = points2(p.to);
    to.resize(20);
    AssertionCapture capture;
    testing::internal::CaptureStderr();
    EXPECT_EQ(FundamentalMatrix::solve(from, to), mat3Identity());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: cannot solve for base fmatrix estimate: the point lists differ in length\n");
    EXPECT_EQ(capture.reports(), 1);
    EXPECT_NE(capture.text().find("from.size() == to.size()"), std::string::npos);
}

TEST(FundamentalMatrixTest, InlierScoreAndCriterionOnKnownDistances)
{
    // A sideways move: epipolar lines are the rows, and both distances of a
    // pair are its vertical offset.
    const Matrix3 f = matrixOf({0, 0, 0, 0, 0, -1, 0, 1, 0});
    struct Row
    {
        double offset, weight;
        unsigned char flag;
        double score; // twice the pair's share: both weighted squares, or both thresholds
    };
    const Row rows[] = {
        {0.0, 1.0, 1, 0.0},     {0.5, 1.0, 1, 0.5},     {-1.5, 1.0, 1, 4.5}, {2.0, 1.0, 0, 8.0},
        {3.0, 1.0, 0, 8.0},     {1.5, 2.0, 1, 8.0},     {0.5, 2.0, 1, 2.0},  {-1.9, 0.5, 1, 1.805},
    };
    std::vector<Vector3> from, to;
    double expectedScore = 0.0, expectedGric = 0.0;
    for (const Row& r : rows) {
        from.emplace_back(100.0 + 37.0 * from.size(), 50.0, r.weight);
        to.emplace_back(300.0 - 11.0 * to.size(), 50.0 - r.offset, r.weight);
        expectedScore += r.score;
        expectedGric += std::min(r.offset * r.offset / 0.390625, 2.0);
    }
    const int n = int(from.size());
    std::vector<unsigned char> mask(static_cast<size_t>(n), 7);
    EXPECT_NEAR(FundamentalMatrix::classifyInliers(n, from.data(), to.data(), f, mask.data(), 4.0, 4.0),
                0.5 * expectedScore, 1e-12);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(mask[size_t(i)], rows[i].flag) << i;
    EXPECT_NEAR(FundamentalMatrix::gric(n, from.data(), to.data(), f),
                expectedGric + 7.0 * std::log10(4.0 * n) + 3.0 * n * std::log10(4.0), 1e-12);

    // A matrix without lines makes every pair an outlier and stays finite.
    const Matrix3 zero;
    EXPECT_EQ(FundamentalMatrix::classifyInliers(n, from.data(), to.data(), zero, mask.data(), 4.0, 4.0), 4.0 * n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(mask[size_t(i)], 0);
    EXPECT_NEAR(FundamentalMatrix::gric(n, from.data(), to.data(), zero),
                2.0 * n + 7.0 * std::log10(4.0 * n) + 3.0 * n * std::log10(4.0), 1e-12);
    EXPECT_EQ(FundamentalMatrix::gric(0, from.data(), to.data(), f), kInfinity);
}

TEST(FundamentalMatrixTest, SevenParameterFormRoundTripsForEveryPivot)
{
    for (int rowShift = 0; rowShift < 3; ++rowShift) {
        for (int colShift = 0; colShift < 3; ++colShift) {
            for (int kind = 1; kind <= 4; ++kind) {
                SCOPED_TRACE(testing::Message() << rowShift << ' ' << colShift << ' ' << kind);
                // Block values below the pivot's 1 and epipole ratios below 1
                // make this the form that the decomposition must choose.
                const double p[7] = {0.3 - 0.1 * kind, -0.55, 0.7, 0.45 * (rowShift - 1), -0.6 + 0.2 * colShift,
                                     -0.35, 0.8 - 0.3 * kind / 4.0};
                const Matrix3 f = mat3Scale(FundamentalMatrix::composeF(p, rowShift, colShift, kind), -3.7);
                EXPECT_NEAR(mat3Determinant(f), 0.0, 1e-12);

                double q[7];
                int rs = -1, cs = -1, k = -1;
                ASSERT_TRUE(FundamentalMatrix::decomposeF(f, q, rs, cs, k));
                EXPECT_EQ(rs, rowShift);
                EXPECT_EQ(cs, colShift);
                EXPECT_EQ(k, kind);
                for (int i = 0; i < 7; ++i)
                    EXPECT_NEAR(q[i], p[i], 1e-12) << i;
                EXPECT_LT(differenceUpToScale(FundamentalMatrix::composeF(q, rs, cs, k), f), 1e-14);
            }
        }
    }

    // Below rank 2 there is no such form.
    double q[7];
    int rs, cs, k;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FundamentalMatrix::decomposeF(matrixOf({1, 2, 3, 2, 4, 6, -1, -2, -3}), q, rs, cs, k));
    EXPECT_FALSE(FundamentalMatrix::decomposeF(matrixOf({1, 0, 0, 0, std::nan(""), 0, 0, 0, 0}), q, rs, cs, k));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("needs a matrix of rank 2"), std::string::npos);
    EXPECT_NE(log.find("needs a finite matrix"), std::string::npos);
}

TEST(FundamentalMatrixTest, RankTwoProjection)
{
    // A full-rank matrix loses exactly its smallest singular direction: the
    // difference is orthogonal to the result.
    const Matrix3 m = matrixOf({2.0, -1.0, 0.5, 0.3, 1.7, -0.2, 0.9, 0.4, 1.1});
    const Matrix3 r = FundamentalMatrix::enforceRank2(m);
    EXPECT_NEAR(mat3Determinant(r), 0.0, 1e-14);
    double dot = 0.0;
    for (int i = 0; i < 9; ++i)
        dot += r[i] * (m[i] - r[i]);
    EXPECT_NEAR(dot, 0.0, 1e-13);
    // A rank-2 matrix stays as it is.
    const Matrix3 truth = matrixOf(ref::kTrueF);
    EXPECT_LT(differenceUpToScale(FundamentalMatrix::enforceRank2(truth), truth), 1e-15);

    const Matrix3 bad = matrixOf({1, 0, 0, 0, kInfinity, 0, 0, 0, 1});
    testing::internal::CaptureStderr();
    const Matrix3 same = FundamentalMatrix::enforceRank2(bad);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "svd failed in FundamentalMatrix::enforceRank2()\n");
    EXPECT_EQ(same, bad);
}

TEST(FundamentalMatrixTest, FromCamerasGivesTheTrueMatrixOrRefuses)
{
    const Matrix3x4 a = cameraOf(ref::kFromCamera);
    const Matrix3x4 b = cameraOf(ref::kToCamera);
    Matrix3 f;
    ASSERT_TRUE(FundamentalMatrix::fromCameras(a, b, f));
    EXPECT_NEAR(frobenius(f), 1.0, 1e-12);
    EXPECT_LT(differenceUpToScale(f, matrixOf(ref::kTrueF)), 1e-12);
    // Swapping the views transposes F.
    Matrix3 back;
    ASSERT_TRUE(FundamentalMatrix::fromCameras(b, a, back));
    EXPECT_LT(differenceUpToScale(back, mat3Transpose(f)), 1e-12);

    // Two cameras at one place (a pure turn) have no epipolar geometry, and a
    // camera of rank 2 no centre.
    const Matrix3x4 turned = movedCamera(20.0, Vector3(0, 0, 0));
    Matrix3x4 flat = b;
    for (int c = 0; c < 4; ++c)
        flat(2, c) = 2.0 * flat(0, c) - flat(1, c);
    const Matrix3x4 nan = cameraOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, std::nan("")});
    for (const auto& [from, to] : {std::pair{a, turned}, std::pair{turned, a}, std::pair{a, flat},
                                   std::pair{nan, b}}) {
        f = matrixOf(ref::kTrueF);
        EXPECT_FALSE(FundamentalMatrix::fromCameras(from, to, f));
        EXPECT_EQ(f, mat3Identity());
    }
}

TEST(FundamentalMatrixTest, RefinementLowersTheErrorAndReadsOnlyTheMask)
{
    const Pairs p = pairsOf(ref::kOutliers);
    const int n = p.size();
    std::vector<unsigned char> mask(static_cast<size_t>(n));
    Pairs inliers;
    for (int i = 0; i < n; ++i) {
        mask[size_t(i)] = p.outlier[size_t(i)] ? 0 : 1;
        if (!p.outlier[size_t(i)]) {
            inliers.from.push_back(p.from[size_t(i)]);
            inliers.to.push_back(p.to[size_t(i)]);
            inliers.outlier.push_back(false);
        }
    }
    // Start from OpenCV's estimate, which the outliers pulled a little.
    const Matrix3 start = matrixOf(ref::kOutliersOpenCV);
    const Matrix3 refined = FundamentalMatrix::refine(n, p.from.data(), p.to.data(), start, mask.data());
    EXPECT_NEAR(frobenius(refined), 1.0, 1e-12);
    EXPECT_NEAR(mat3Determinant(refined), 0.0, 1e-12);
    EXPECT_LT(rmsEpipolarError(refined, p), rmsEpipolarError(start, p));
    EXPECT_LT(rmsEpipolarError(refined, p), 1.01 * rmsEpipolarError(matrixOf(ref::kTrueF), p));

    // Masked-out pairs are not read: the same fit on the inliers alone.
    const Matrix3 alone =
        FundamentalMatrix::refine(inliers.size(), inliers.from.data(), inliers.to.data(), start, nullptr);
    EXPECT_EQ(alone, refined);
}

TEST(FundamentalMatrixTest, ObjectiveNeverWritesPastItsResiduals)
{
    const Pairs p = pairsOf(ref::kExact);
    FundamentalMatrixData data;
    data.from = p.from.data();
    data.to = p.to.data();
    data.n = p.size();
    double params[7];
    ASSERT_TRUE(FundamentalMatrix::decomposeF(matrixOf(ref::kTrueF), params, data.rowShift, data.colShift,
                                              data.kind));
    std::vector<double> residuals(2 * size_t(p.size()) + 4, 99.0);
    int m = 2 * p.size(), seven = 7, flag = 1;
    AssertionCapture capture;
    FundamentalMatrixObjective(&data, &m, &seven, params, residuals.data(), &flag);
    EXPECT_EQ(capture.reports(), 0);
    EXPECT_EQ(flag, 0);
    for (int i = 0; i < m; ++i)
        EXPECT_LT(std::fabs(residuals[size_t(i)]), 1e-6) << i;

    // A count that does not match the pairs is reported, and the array is
    // not overrun.
    m = 10;
    std::fill(residuals.begin(), residuals.end(), 99.0);
    FundamentalMatrixObjective(&data, &m, &seven, params, residuals.data(), &flag);
    EXPECT_EQ(capture.reports(), 1);
    EXPECT_NE(capture.text().find("index == *m"), std::string::npos);
    EXPECT_EQ(residuals[10], 99.0);

    // A parameter set whose lines lose their direction gives finite penalties.
    const double zero[7] = {0, 0, 0, 0, 0, 0, 0};
    m = 2 * p.size();
    FundamentalMatrixObjective(&data, &m, &seven, zero, residuals.data(), &flag);
    for (int i = 0; i < m; ++i)
        EXPECT_TRUE(std::isfinite(residuals[size_t(i)])) << i;
}

TEST(FundamentalMatrixTest, SeedsAndConcurrentCallsAreReproducible)
{
    const Pairs p = pairsOf(ref::kOutliers);
    const RobustResult first = robust(p, 2.0, -1);
    for (int seed : {-1, 30861, 30861 + 65536}) {
        const RobustResult again = robust(p, 2.0, seed);
        EXPECT_EQ(again.f, first.f) << seed;
        EXPECT_EQ(again.gric, first.gric) << seed;
        EXPECT_EQ(again.fraction, first.fraction) << seed;
    }
    // Another seed draws other samples but finds the same structure.
    const RobustResult other = robust(p, 2.0, 4242);
    EXPECT_LT(differenceUpToScale(other.f, first.f), 1e-3);
    EXPECT_NEAR(other.fraction, first.fraction, 0.01);
    const RobustResult quick = robust(p, 2.0, -1, true);
    EXPECT_NEAR(quick.fraction, first.fraction, 0.01);

    // The solver shares nothing between calls: eight at once give the
    // serial answer bit for bit.
    std::vector<Matrix3> results(8);
    std::vector<double> grics(8), fractions(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            results[i] = FundamentalMatrix::solveRobust(p.size(), p.from.data(), p.to.data(), 2.0, grics[i],
                                                        fractions[i], false, -1);
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], first.f) << i;
        EXPECT_EQ(grics[i], first.gric) << i;
        EXPECT_EQ(fractions[i], first.fraction) << i;
    }
}

TEST(FundamentalMatrixTest, GuidePairsDecideWhichMotionIsFound)
{
    // Sixty pairs of the reference motion and forty of another; the larger
    // set wins unless guides from the smaller one sit in every sample.
    const Matrix3x4 a = cameraOf(ref::kFromCamera);
    Pairs p = scenePairs(a, cameraOf(ref::kToCamera), 60, 11);
    const Pairs second = scenePairs(a, movedCamera(12.0, Vector3(0.8, -0.6, 0.2)), 40, 12);
    p.from.insert(p.from.end(), second.from.begin(), second.from.end());
    p.to.insert(p.to.end(), second.to.begin(), second.to.end());
    p.outlier.insert(p.outlier.end(), 40, false);
    auto inliersPerMotion = [](const RobustResult& r, const Pairs& pairs) {
        std::vector<unsigned char> mask(pairs.from.size());
        FundamentalMatrix::classifyInliers(pairs.size(), pairs.from.data(), pairs.to.data(), r.f, mask.data(), 4.0,
                                           4.0);
        int first = 0, other = 0;
        for (size_t i = 0; i < mask.size(); ++i)
            (i < 60 ? first : other) += mask[i];
        return std::pair{first, other};
    };

    // A pair of one motion may happen to lie near the other's lines.
    const RobustResult plain = robust(p);
    const auto [firstIn, secondIn] = inliersPerMotion(plain, p);
    EXPECT_EQ(firstIn, 60);
    EXPECT_LE(secondIn, 2);
    EXPECT_NEAR(plain.fraction, 0.6 + secondIn / 100.0, 1e-12);

    for (int guides : {10, 3}) {
        SCOPED_TRACE(guides);
        Pairs guided = p;
        for (int i = 0; i < guides; ++i)
            guided.from[size_t(60 + 4 * i)].z = -1.0;
        const RobustResult r = robust(guided);
        const auto [first, second] = inliersPerMotion(r, p);
        EXPECT_LE(first, 2);
        EXPECT_EQ(second, 40);
        EXPECT_NEAR(r.fraction, 0.4 + first / 100.0, 1e-12);
    }
}

TEST(FundamentalMatrixTest, FewBucketsFallBackToAllPairs)
{
    // Two tight clusters in opposite corners fill two cells of the grid; the
    // small one runs out after three draws and the search draws from all.
    const Matrix3x4 a = cameraOf(ref::kFromCamera);
    const Matrix3x4 b = cameraOf(ref::kToCamera);
    Pairs p;
    std::mt19937 engine(5);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2), depth(7.0, 13.0);
    for (int i = 0; i < 33; ++i) {
        const bool small = i < 3;
        const double z = depth(engine);
        const Vector3 point((small ? -3.0 : 3.0) * z / 10.0 + jitter(engine) * z / 10.0,
                            (small ? -1.5 : 1.5) * z / 10.0 + jitter(engine) * z / 10.0, z);
        const Vector3 ha = mat34MulPoint(point, a), hb = mat34MulPoint(point, b);
        p.from.emplace_back(ha.x / ha.z, ha.y / ha.z, 1.0);
        p.to.emplace_back(hb.x / hb.z, hb.y / hb.z, 1.0);
        p.outlier.push_back(false);
    }
    const RobustResult r = robust(p);
    EXPECT_EQ(r.log, "");
    EXPECT_EQ(r.fraction, 1.0);
    EXPECT_LT(rmsEpipolarError(r.f, p), 1e-6);
}

TEST(FundamentalMatrixTest, CriterionPrefersTheModelThatFits)
{
    // The automatic tracker's choice: a scene in depth is better told by F,
    // a plane by a homography.
    for (const auto& [name, pairs, fundamentalWins] :
         {std::tuple{"scene", pairsOf(ref::kNoisy), true}, std::tuple{"plane", pairsOf(ref::kPlane), false}}) {
        SCOPED_TRACE(name);
        const RobustResult f = robust(pairs);
        Matrix3 h;
        double hGric = 0.0, hFraction = 0.0;
        Homography::solveRobust(h, pairs.size(), pairs.from.data(), pairs.to.data(), 2.0, &hGric, &hFraction);
        EXPECT_TRUE(allFinite(f.f));
        EXPECT_EQ(f.gric < hGric, fundamentalWins) << f.gric << " against " << hGric;
    }
}

} // namespace
