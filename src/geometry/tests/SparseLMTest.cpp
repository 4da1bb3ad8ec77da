#include "geometry/MinimiseLM.h"
#include "geometry/SparseLM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A small bundle: camera 0 fixed at the origin, cameras 1.. with a rotation
// vector and a position each, one shared focal length (in thousands of
// pixels), points in blocks. Point p's block has pointVars[p] variables
// (its x, y, z in that order; the missing ones stay at their start). One
// prior row (no block) holds camera 1's x position at 1 to fix the scale.
struct Scene
{
    int cameras = 0;
    std::vector<int> pointVars;
    std::vector<double> fixedPoint;  // 3 per point: start values of the coordinates not solved
    std::vector<double> observed;    // 2 per (camera, point), camera major
    int calls = 0;
    int stopAt = -1;
    bool scalePrior = true; // without it the scale is free and J^T J singular

    int shared() const { return 6 * (cameras - 1) + 1; }
    int points() const { return int(pointVars.size()); }
    int variables() const
    {
        int n = shared();
        for (int v : pointVars)
            n += v;
        return n;
    }
    int residuals() const { return 2 * cameras * points() + 1; }
    std::vector<int> rowBlock() const
    {
        std::vector<int> rb;
        for (int c = 0; c < cameras; ++c)
            for (int p = 0; p < points(); ++p) {
                rb.push_back(p);
                rb.push_back(p);
            }
        rb.push_back(-1);
        return rb;
    }
};

void rotate(const double* w, const double* v, double* out)
{
    const double th = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (th < 1e-12) {
        out[0] = v[0] + w[1] * v[2] - w[2] * v[1];
        out[1] = v[1] + w[2] * v[0] - w[0] * v[2];
        out[2] = v[2] + w[0] * v[1] - w[1] * v[0];
        return;
    }
    const double k[3] = {w[0] / th, w[1] / th, w[2] / th};
    const double c = std::cos(th), s = std::sin(th);
    const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const double kxv[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] * c + kxv[i] * s + k[i] * kv * (1 - c);
}

void project(const Scene& s, const double* x, int c, const double* X, double* uv)
{
    double pc[3] = {X[0], X[1], X[2]};
    if (c > 0) {
        const double* cam = x + 6 * (c - 1);
        const double d[3] = {X[0] - cam[3], X[1] - cam[4], X[2] - cam[5]};
        const double w[3] = {-cam[0], -cam[1], -cam[2]};
        rotate(w, d, pc);
    }
    const double f = x[s.shared() - 1] * 1000.0;
    uv[0] = f * pc[0] / pc[2] + 960.0;
    uv[1] = f * pc[1] / pc[2] + 540.0;
}

void pointAt(const Scene& s, const double* x, int p, double* X)
{
    int idx = s.shared();
    for (int q = 0; q < p; ++q)
        idx += s.pointVars[size_t(q)];
    for (int k = 0; k < 3; ++k)
        X[k] = k < s.pointVars[size_t(p)] ? x[idx + k] : s.fixedPoint[size_t(3 * p + k)];
}

int sceneObjective(void* data, int* m, int* n, const double* x, double* r, int* flag)
{
    Scene& s = *static_cast<Scene*>(data);
    EXPECT_EQ(*m, s.residuals());
    EXPECT_EQ(*n, s.variables());
    ++s.calls;
    int fidx = 0;
    for (int c = 0; c < s.cameras; ++c)
        for (int p = 0; p < s.points(); ++p) {
            double X[3], uv[2];
            pointAt(s, x, p, X);
            project(s, x, c, X, uv);
            const double* o = s.observed.data() + 2 * (c * s.points() + p);
            r[fidx++] = uv[0] - o[0];
            r[fidx++] = uv[1] - o[1];
        }
    r[fidx++] = s.scalePrior ? 100.0 * (x[3] - 1.0) : 0.0;
    if (s.calls == s.stopAt)
        *flag = -1;
    return 1;
}

// Truth, noisy observations and a perturbed start.
Scene makeScene(int cameras, const std::vector<int>& pointVars, double noise, double perturb, unsigned seed,
                std::vector<double>& start)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> g(0.0, 1.0);
    Scene s;
    s.cameras = cameras;
    s.pointVars = pointVars;
    std::vector<double> truth(size_t(s.variables()));
    for (int c = 1; c < cameras; ++c) {
        double* cam = truth.data() + 6 * (c - 1);
        cam[0] = 0.02 * u(rng);
        cam[1] = 0.05 * u(rng);
        cam[2] = 0.02 * u(rng);
        cam[3] = c == 1 ? 1.0 : 0.8 * c + 0.1 * u(rng);
        cam[4] = 0.2 * u(rng);
        cam[5] = 0.3 * u(rng);
    }
    truth[size_t(s.shared() - 1)] = 1.2;
    int idx = s.shared();
    for (int p = 0; p < s.points(); ++p) {
        const double X[3] = {3.0 * u(rng) + 1.5, 2.0 * u(rng), 10.0 + 3.0 * u(rng)};
        for (int k = 0; k < 3; ++k) {
            s.fixedPoint.push_back(X[k]);
            if (k < pointVars[size_t(p)])
                truth[size_t(idx + k)] = X[k];
        }
        idx += pointVars[size_t(p)];
    }
    for (int c = 0; c < cameras; ++c)
        for (int p = 0; p < s.points(); ++p) {
            double X[3], uv[2];
            pointAt(s, truth.data(), p, X);
            project(s, truth.data(), c, X, uv);
            s.observed.push_back(uv[0] + noise * g(rng));
            s.observed.push_back(uv[1] + noise * g(rng));
        }
    start = truth;
    for (int j = 0; j < s.shared() - 1; ++j)
        start[size_t(j)] += perturb * (j % 6 < 3 ? 0.01 : 0.1) * u(rng);
    start[size_t(s.shared() - 1)] *= 1.0 + 0.05 * perturb;
    for (size_t j = size_t(s.shared()); j < start.size(); ++j)
        start[j] += perturb * 0.3 * u(rng);
    return s;
}

double cost(Scene s, const std::vector<double>& x)
{
    std::vector<double> r(size_t(s.residuals()));
    int m = s.residuals(), n = s.variables(), flag = 1;
    sceneObjective(&s, &m, &n, x.data(), r.data(), &flag);
    double c = 0.0;
    for (double e : r)
        c += e * e;
    return c;
}

std::vector<int> blockSizes(const Scene& s) { return s.pointVars; }

struct Case
{
    const char* name;
    int cameras;
    std::vector<int> pointVars;
    double noise;
    double perturb;
};

// The sparse driver ends where lmdif ends: same cost to 1e-6 relative and
// the same point to the stopping tolerance, from the same start, with far
// fewer objective calls.
TEST(SparseLMTest, EndsWhereMinimiseLMEnds)
{
    const std::vector<Case> cases = {
        {"three cameras, full points", 3, std::vector<int>(15, 3), 0.5, 1.0},
        {"four cameras, mixed blocks", 4, {3, 2, 0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 0.3, 1.0},
        {"noise free", 3, std::vector<int>(12, 3), 0.0, 0.5},
        {"large start error", 5, std::vector<int>(18, 3), 1.0, 3.0},
    };
    unsigned seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> start;
        Scene s = makeScene(c.cameras, c.pointVars, c.noise, c.perturb, seed++, start);
        const int m = s.residuals(), n = s.variables();

        Scene denseScene = s;
        std::vector<double> dense = start;
        ASSERT_TRUE(minimiseLM(sceneObjective, &denseScene, m, n, dense.data(), 1e-8));

        Scene sparseScene = s;
        std::vector<double> sparse = start;
        SparseLM lm(s.shared(), blockSizes(s), s.rowBlock());
        ASSERT_TRUE(lm.minimise(sceneObjective, &sparseScene, m, n, sparse.data(), 1e-8));
        EXPECT_GE(lm.info(), 1);
        EXPECT_EQ(lm.evaluations(), sparseScene.calls);

        const double cd = cost(s, dense), cs = cost(s, sparse);
        EXPECT_LT(cost(s, dense), cost(s, start));
        EXPECT_NEAR(cs, cd, 1e-6 * std::max(cd, 1e-6)) << "dense " << cd << " sparse " << cs;
        double dx = 0.0, xn = 0.0;
        for (int j = 0; j < n; ++j) {
            dx = std::max(dx, std::fabs(dense[size_t(j)] - sparse[size_t(j)]));
            xn = std::max(xn, std::fabs(dense[size_t(j)]));
        }
        EXPECT_LE(dx, 1e-5 * xn);
        EXPECT_LT(sparseScene.calls * 2, denseScene.calls);
    }
}

// lmdif's own entries: with every variable shared the grouped differences
// are lmdif's column by column and the result matches on a plain problem.
TEST(SparseLMTest, AllSharedMatchesMinimiseLM)
{
    std::vector<double> start;
    Scene s = makeScene(3, std::vector<int>(6, 3), 0.5, 1.0, 3, start);
    const int m = s.residuals(), n = s.variables();
    std::vector<double> dense = start, sparse = start;
    Scene a = s, b = s;
    ASSERT_TRUE(minimiseLM(sceneObjective, &a, m, n, dense.data(), 1e-8));
    SparseLM lm(n, {}, std::vector<int>(size_t(m), -1));
    ASSERT_TRUE(lm.minimise(sceneObjective, &b, m, n, sparse.data(), 1e-8));
    EXPECT_NEAR(cost(s, sparse), cost(s, dense), 1e-6 * cost(s, dense));
    // Same number of evaluations as lmdif: the same steps were taken.
    EXPECT_EQ(a.calls, b.calls);
}

TEST(SparseLMTest, RefusesWhatDoesNotFit)
{
    std::vector<double> start;
    Scene s = makeScene(3, std::vector<int>(6, 3), 0.5, 1.0, 5, start);
    const int m = s.residuals(), n = s.variables();
    struct Bad
    {
        const char* name;
        int shared;
        std::vector<int> blocks;
        std::vector<int> rows;
        int m;
    };
    const std::vector<Bad> bad = {
        {"variables do not add up", s.shared(), std::vector<int>(5, 3), s.rowBlock(), m},
        {"row list too short", s.shared(), blockSizes(s), std::vector<int>(size_t(m - 1), -1), m},
        {"row names a missing block", s.shared(), blockSizes(s), std::vector<int>(size_t(m), 6), m},
        {"fewer residuals than variables", s.shared(), blockSizes(s), std::vector<int>(size_t(n - 1), -1), n - 1},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        Scene t = s;
        std::vector<double> x = start;
        SparseLM lm(b.shared, b.blocks, b.rows);
        EXPECT_FALSE(lm.minimise(sceneObjective, &t, b.m, n, x.data(), 1e-8));
        EXPECT_EQ(t.calls, 0);
        EXPECT_EQ(x, start);
    }
}

// A stop asked through the flag ends the run with the last accepted point.
TEST(SparseLMTest, StopFlagKeepsLastAcceptedPoint)
{
    std::vector<double> start;
    Scene s = makeScene(3, std::vector<int>(8, 3), 0.5, 1.0, 9, start);
    s.stopAt = 40;
    std::vector<double> x = start;
    SparseLM lm(s.shared(), blockSizes(s), s.rowBlock());
    ASSERT_TRUE(lm.minimise(sceneObjective, &s, s.residuals(), s.variables(), x.data(), 1e-8));
    EXPECT_EQ(lm.info(), -1);
    EXPECT_EQ(s.calls, 40);
    EXPECT_LE(cost(s, x), cost(s, start));
}

// With a free scale J^T J is singular up to rounding: the Gauss-Newton
// steps run away along the scale, and the damped steps of both drivers
// still reach the same cost.
TEST(SparseLMTest, SingularProblemReachesTheSameCost)
{
    std::vector<double> start;
    Scene s = makeScene(3, std::vector<int>(10, 3), 0.5, 1.0, 21, start);
    s.scalePrior = false;
    const int m = s.residuals(), n = s.variables();
    Scene a = s, b = s;
    std::vector<double> dense = start, sparse = start;
    ASSERT_TRUE(minimiseLM(sceneObjective, &a, m, n, dense.data(), 1e-8));
    SparseLM lm(s.shared(), blockSizes(s), s.rowBlock());
    ASSERT_TRUE(lm.minimise(sceneObjective, &b, m, n, sparse.data(), 1e-8));
    const double cd = cost(s, dense), cs = cost(s, sparse);
    EXPECT_LT(cs, 0.01 * cost(s, start));
    EXPECT_NEAR(cs, cd, 1e-3 * cd) << "dense " << cd << " sparse " << cs;
}

} // namespace
