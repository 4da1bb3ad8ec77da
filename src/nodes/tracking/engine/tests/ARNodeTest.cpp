#include "nodes/tracking/engine/ARNode.h"

#include "testsupport/AssertionCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

// A tree over points the test keeps, built as callers build it: the root's
// cell the points' box widened by 1.
struct Tree
{
    std::vector<ARPoint> points;
    std::unique_ptr<ARNode> root = std::make_unique<ARNode>();

    explicit Tree(std::vector<ARPoint> p)
        : points(std::move(p))
    {
        if (points.empty())
            return;
        double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
        for (const ARPoint& q : points) {
            root->addPoint(&q);
            x0 = std::min<double>(x0, q.x);
            x1 = std::max<double>(x1, q.x);
            y0 = std::min<double>(y0, q.y);
            y1 = std::max<double>(y1, q.y);
        }
        root->setCell(x0 - 1, y0 - 1, x1 + 1, y1 + 1);
        root->build();
    }
};

// Every point weighted one by one: the k-th distance from all distances
// sorted, then each point's moments times the square of its kernel weight.
// scale gets the sums of the magnitudes, for a rounding tolerance.
ARMoments bruteForce(const std::vector<ARPoint>& points, double x, double y, int k, double a, bool excludeSelf,
                     ARMoments* scale = nullptr,
                     const std::function<double(double)>& kernel = ARNode::kernelWeight)
{
    std::vector<double> distances;
    for (const ARPoint& p : points)
        distances.push_back(std::hypot(double(p.x) - x, double(p.y) - y));
    std::sort(distances.begin(), distances.end());
    const double d = size_t(k) <= distances.size() ? distances[size_t(k) - 1] : 1000000.0;
    const double c = 1.0 / (d * a * d);
    ARMoments sum;
    for (const ARPoint& p : points) {
        const double r2 = (double(p.x) - x) * (double(p.x) - x) + (double(p.y) - y) * (double(p.y) - y);
        const double v = r2 == 0.0 ? 0.0 : r2 * c;
        const double w = (excludeSelf && v < 1e-6) ? 0.0 : kernel(v);
        const ARMoments term = ARMoments::of(p) * w * w;
        sum += term;
        if (scale)
            for (size_t i = 0; i < 12; ++i)
                scale->m[i] += std::fabs(term.m[i]);
    }
    return sum;
}

void expectSums(const ARMoments& got, const ARMoments& expected, const ARMoments& scale, const std::string& what)
{
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-9 * scale[i] + 1e-300) << what << ", sum " << i;
}

ARPoint point(float x, float y, float mx, float my, float w = 1.0f)
{
    return ARPoint{x, y, mx, my, w};
}

std::vector<ARPoint> randomPoints(int n, unsigned seed, const std::string& shape)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> spread(0.0f, 0.02f);
    std::vector<ARPoint> points;
    for (int i = 0; i < n; ++i) {
        float x = unit(random), y = unit(random);
        if (shape == "clusters") {
            const int cluster = i % 4;
            x = 0.2f + 0.2f * float(cluster) + spread(random);
            y = 0.3f + 0.15f * float(cluster % 2) + spread(random);
        } else if (shape == "line") {
            x = 0.5f + spread(random) * 0.001f;
            y = float(i) / float(n);
        }
        // A smooth motion plus noise, so that the moments differ.
        points.push_back(point(x, y, x + 0.01f * y + spread(random), y - 0.02f * x + spread(random),
                               0.5f + unit(random)));
    }
    return points;
}

} // namespace

// With no tolerance the tree's sums equal the point-by-point sums, for
// spread, clustered and nearly collinear sets, queries inside and outside
// the points and at the points themselves (with and without the point).
TEST(ARNode, SumsEqualBruteForce)
{
    struct Row
    {
        int n;
        const char* shape;
        int k;
        double a;
    };
    const Row rows[] = {{2, "uniform", 1, 0.5},    {7, "uniform", 3, 0.5},   {100, "uniform", 8, 0.5},
                        {1000, "uniform", 10, 0.5}, {400, "clusters", 8, 2.0}, {300, "line", 8, 0.5},
                        {50, "uniform", 80, 0.5}};
    unsigned seed = 1;
    for (const Row& row : rows) {
        Tree tree(randomPoints(row.n, seed++, row.shape));
        std::mt19937 random(seed++);
        std::uniform_real_distribution<double> around(-0.3, 1.3);
        std::vector<std::pair<double, double>> queries;
        for (int i = 0; i < 25; ++i)
            queries.emplace_back(around(random), around(random));
        for (int i = 0; i < 10; ++i) {
            const ARPoint& p = tree.points[random() % tree.points.size()];
            queries.emplace_back(p.x, p.y);
        }
        for (const auto& [x, y] : queries)
            for (bool exclude : {false, true}) {
                ARMoments scale;
                const ARMoments expected = bruteForce(tree.points, x, y, row.k, row.a, exclude, &scale);
                const std::string what = std::string(row.shape) + " n=" + std::to_string(row.n) + " at (" +
                                         std::to_string(x) + ", " + std::to_string(y) + ")" +
                                         (exclude ? " without self" : "");
                expectSums(tree.root->weightedMoments(x, y, 0.0, row.k, row.a, exclude), expected, scale, what);
            }
    }
}

// A node whose box the query passes beside (not beyond a corner) holds
// points much nearer than any of its corners. Judging the kernel's range by
// the corners alone took such a node whole at weight 0 and lost the nearest
// points of a long line.
TEST(ARNode, QueryBesideALongNodeKeepsItsNearPoints)
{
    std::vector<ARPoint> points;
    for (int i = 0; i < 100; ++i)
        points.push_back(point(0.0f, float(i), 0.5f, float(i) + 0.25f));
    Tree tree(points);
    for (double tolerance : {0.0, 0.01}) {
        ARMoments scale;
        const ARMoments expected = bruteForce(points, -0.5, 50.0, 8, 0.5, false, &scale);
        const ARMoments got = tree.root->weightedMoments(-0.5, 50.0, tolerance, 8, 0.5, false);
        ASSERT_GT(expected[0], 0.5);
        EXPECT_NEAR(got[0], expected[0], expected[0] * 2 * tolerance + 1e-9) << "tolerance " << tolerance;
        EXPECT_NEAR(got[6], expected[6], expected[6] * 2 * tolerance + 1e-9) << "tolerance " << tolerance;
    }
}

// A tolerance lets subtrees be taken whole once the weight gathered so far
// dwarfs the kernel's range over them; a small one keeps the positive sums
// within a few tolerances. (Larger ones err by far more than the tolerance:
// the test is against the weight, while the sums use its square.)
TEST(ARNode, SmallToleranceKeepsSumsClose)
{
    Tree tree(randomPoints(3000, 77, "uniform"));
    std::mt19937 random(78);
    std::uniform_real_distribution<double> around(0.0, 1.0);
    for (double tolerance : {1e-7, 1e-6}) {
        double worst = 0.0;
        for (int i = 0; i < 50; ++i) {
            const double x = around(random), y = around(random);
            // k large enough that the kernel spans many nodes.
            const ARMoments expected = bruteForce(tree.points, x, y, 200, 0.5, false);
            const ARMoments got = tree.root->weightedMoments(x, y, tolerance, 200, 0.5, false);
            for (int m : {0, 3, 5})
                worst = std::max(worst, std::fabs(got[m] - expected[m]) / expected[m]);
        }
        EXPECT_LE(worst, 10.0 * tolerance) << "tolerance " << tolerance;
        EXPECT_GT(worst, 0.0) << "nothing was taken whole";
    }
}

// The fast exponential is within a few percent of exp(-v), so the sums are
// Gaussian-weighted sums to within twice that.
TEST(ARNode, KernelFollowsTheGaussian)
{
    for (double v = 0.0; v <= 50.0; v += 0.01) {
        const double e = std::exp(-v);
        EXPECT_NEAR(ARNode::kernelWeight(v), e, 0.062 * e) << v;
    }
    EXPECT_EQ(ARNode::kernelWeight(50.000001), 0.0);
    EXPECT_EQ(ARNode::kernelWeight(std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(ARNode::kernelWeight(std::nan("")), 0.0);

    Tree tree(randomPoints(500, 5, "uniform"));
    for (const auto& [x, y] : {std::pair{0.5, 0.5}, std::pair{0.1, 0.9}, std::pair{1.2, -0.1}}) {
        const ARMoments gauss =
            bruteForce(tree.points, x, y, 8, 0.5, false, nullptr, [](double v) { return v > 50.0 ? 0.0 : std::exp(-v); });
        const ARMoments got = tree.root->weightedMoments(x, y, 0.0, 8, 0.5, false);
        for (int m : {0, 3, 5})
            EXPECT_NEAR(got[m], gauss[m], 0.13 * gauss[m]) << x << "," << y << " sum " << m;
    }
}

// Points that coincide, or whose single-precision midpoint is the larger of
// them, cannot be told apart by a midpoint split; splitting them again and
// again never ended. They now share one leaf.
TEST(ARNode, InseparablePointsShareALeaf)
{
    const float x = 0.3f, next = std::nextafter(0.3f, 1.0f);
    std::vector<ARPoint> same(50, point(x, 0.7f, x + 0.01f, 0.69f, 2.0f));
    std::vector<ARPoint> mixed = randomPoints(30, 9, "uniform");
    for (int i = 0; i < 20; ++i)
        mixed.push_back(point(0.25f, 0.25f, 0.26f + 0.001f * float(i), 0.25f, 1.0f));
    mixed.push_back(point(x, 0.9f, x, 0.9f));
    mixed.push_back(point(next, 0.9f, next + 0.5f, 0.9f));
    mixed.push_back(point(0.8f, 0.1f, 0.8f, 0.1f));
    mixed.push_back(point(0.8f, std::nextafter(0.1f, 1.0f), 0.8f, 0.2f));

    Tree all(same);
    EXPECT_TRUE(all.root->isLeaf());
    EXPECT_EQ(all.root->count(), 50);
    EXPECT_EQ(all.root->points().size(), 50u);
    EXPECT_DOUBLE_EQ(all.root->moments()[0], 100.0);

    Tree tree(mixed);
    EXPECT_EQ(tree.root->count(), int(mixed.size()));
    // Every leaf holds one point or points no split can separate.
    std::function<void(const ARNode*)> walk = [&](const ARNode* node) {
        if (!node->isLeaf()) {
            walk(node->left());
            walk(node->right());
            return;
        }
        ASSERT_GE(node->points().size(), 1u);
        EXPECT_EQ(node->count(), int(node->points().size()));
        for (const ARPoint* p : node->points()) {
            EXPECT_LE(std::fabs(p->x - node->points()[0]->x), 1e-7f);
            EXPECT_LE(std::fabs(p->y - node->points()[0]->y), 1e-7f);
        }
    };
    walk(tree.root.get());

    for (const Tree* t : {&all, &tree})
        for (const auto& [qx, qy] : {std::pair{0.3, 0.7}, std::pair{0.25, 0.25}, std::pair{0.5, 0.5},
                                     std::pair{double(x), 0.9}})
            for (int k : {1, 8, 25})
                for (bool exclude : {false, true}) {
                    ARMoments scale;
                    const ARMoments expected = bruteForce(t->points, qx, qy, k, 0.5, exclude, &scale);
                    expectSums(t->root->weightedMoments(qx, qy, 0.0, k, 0.5, exclude), expected, scale,
                               "k=" + std::to_string(k) + (exclude ? " without self" : ""));
                }
}

TEST(ARNode, SinglePointIsALeafWithAFlatKernel)
{
    Tree tree({point(2.0f, 3.0f, 2.5f, 2.0f, 4.0f)});
    EXPECT_TRUE(tree.root->isLeaf());
    EXPECT_EQ(tree.root->count(), 1);
    NearestDistances nearest(2);
    tree.root->findNearestNeighboursDistance(0.0, 0.0, nearest);
    EXPECT_EQ(nearest.kth(), NearestDistances::FAR);
    const ARMoments got = tree.root->weightedMoments(0.0, 0.0, 0.0, 2, 0.5, false);
    const double w = ARNode::kernelWeight(13.0 / (0.5 * 1e12));
    for (int i = 0; i < 12; ++i)
        EXPECT_DOUBLE_EQ(got[i], ARMoments::of(tree.points[0])[i] * w * w) << i;
    // (m6: w dx = 4 * 0.5; m9: w dy = 4 * -1.)
    EXPECT_DOUBLE_EQ(ARMoments::of(tree.points[0])[6], 2.0);
    EXPECT_DOUBLE_EQ(ARMoments::of(tree.points[0])[9], -4.0);
}

TEST(ARNode, PointOnTheSplitLineGoesLeft)
{
    Tree tree({point(0.0f, 0.0f, 0, 0), point(2.0f, 0.5f, 0, 0), point(1.0f, 0.0f, 0, 0)});
    ASSERT_FALSE(tree.root->isLeaf());
    EXPECT_EQ(tree.root->left()->count(), 2);
    EXPECT_EQ(tree.root->right()->count(), 1);
    EXPECT_EQ(tree.root->left()->cellX1(), 1.0);
    EXPECT_EQ(tree.root->right()->cellX0(), 1.0);
}

// Excluding the query's own point leaves the sums of its neighbours, while
// the kernel width still counts the point (distance 0) among the k nearest.
TEST(ARNode, ExcludedSelfStillSetsTheWidth)
{
    std::vector<ARPoint> points = {point(0, 0, 1, 0), point(1, 0, 1, 0), point(0, 2, 0, 2), point(3, 0, 3, 1)};
    Tree tree(points);
    const ARMoments got = tree.root->weightedMoments(0.0, 0.0, 0.0, 2, 0.5, true);
    // k = 2: the point itself and (1, 0) at 1, so c = 1 / 0.5.
    ARMoments expected;
    for (size_t i = 1; i < points.size(); ++i) {
        const double r2 = points[i].x * points[i].x + points[i].y * points[i].y;
        const double w = ARNode::kernelWeight(r2 * 2.0);
        expected += ARMoments::of(points[i]) * w * w;
    }
    for (int i = 0; i < 12; ++i)
        EXPECT_DOUBLE_EQ(got[i], expected[i]) << i;
}

// Points beyond sqrt(50 a) k-th distances add nothing, however heavy.
TEST(ARNode, FarPointsContributeNothing)
{
    std::vector<ARPoint> cluster = randomPoints(40, 12, "uniform");
    std::vector<ARPoint> withFar = cluster;
    withFar.push_back(point(40.0f, 40.0f, 45.0f, 30.0f, 1e6f));
    Tree near(cluster), far(withFar);
    for (double tolerance : {0.0, 0.01}) {
        const ARMoments a = near.root->weightedMoments(0.5, 0.5, tolerance, 8, 0.5, false);
        const ARMoments b = far.root->weightedMoments(0.5, 0.5, tolerance, 8, 0.5, false);
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-12 * (std::fabs(a[i]) + 1)) << i;
    }
}

TEST(ARNode, NearestDistancesKeepsTheKSmallest)
{
    NearestDistances list(3);
    EXPECT_EQ(list.kth(), NearestDistances::FAR);
    list.insert(5.0);
    list.insert(1.0);
    EXPECT_EQ(list.kth(), NearestDistances::FAR);
    list.insert(3.0);
    EXPECT_EQ(list.distances(), (std::vector<double>{1.0, 3.0, 5.0}));
    list.insert(2.0);
    list.insert(10.0);
    list.insert(std::nan(""));
    EXPECT_EQ(list.distances(), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(list.kth(), 3.0);
    NearestDistances none(0);
    EXPECT_EQ(none.capacity(), 1u);
}

// Misuse is reported and gives zero sums rather than garbage.
TEST(ARNode, EmptyTreeAndBadWidthGiveZeroSums)
{
    {
        AssertionCapture capture;
        ARNode empty;
        empty.build();
        const ARMoments got = empty.weightedMoments(0.0, 0.0, 0.0, 8, 0.5, false);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(got[i], 0.0);
        EXPECT_NE(capture.text().find("'match'"), std::string::npos);
    }
    Tree tree(randomPoints(20, 3, "uniform"));
    for (double a : {0.0, -1.0, std::nan("")}) {
        AssertionCapture capture;
        const ARMoments got = tree.root->weightedMoments(0.5, 0.5, 0.0, 8, a, false);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(got[i], 0.0);
        EXPECT_EQ(capture.reports(), 1);
    }
}
