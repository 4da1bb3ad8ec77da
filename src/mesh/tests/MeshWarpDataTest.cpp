// The simplex run under the mesh warp: what it does with input it cannot
// use, and that it never hands back a point worse than its start.

#include "mesh/MeshWarpData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A bowl with its bottom at (3, -2), counting its evaluations.
struct Bowl
{
    int evaluations = 0;

    SubplexObjective objective()
    {
        return [this](const double* p) {
            ++evaluations;
            return (p[0] - 3.0) * (p[0] - 3.0) + 2.0 * (p[1] + 2.0) * (p[1] + 2.0);
        };
    }
};

TEST(MeshWarpData, SubplexFindsTheMinimumWithinItsEvaluations)
{
    Bowl bowl;
    double x[2] = {0.0, 0.0};
    const std::vector<double> steps = {1.0, 1.0};
    const double value = runSubplex(bowl.objective(), 2, x, 1e-6, 1000, steps);
    EXPECT_NEAR(x[0], 3.0, 1e-4);
    EXPECT_NEAR(x[1], -2.0, 1e-4);
    EXPECT_NEAR(value, 0.0, 1e-8);
    EXPECT_LE(bowl.evaluations, 1000);

    // Cut short, it stops at the limit, the start counted.
    for (int limit : {2, 7, 40}) {
        Bowl cut;
        double y[2] = {0.0, 0.0};
        runSubplex(cut.objective(), 2, y, 1e-6, limit, steps);
        EXPECT_LE(cut.evaluations, limit) << limit;
    }
}

TEST(MeshWarpData, SubplexWithInvalidInputLeavesTheStart)
{
    const struct {
        const char* what;
        double start0;
        double tolerance;
        int maxEvaluations;
        std::vector<double> steps;
    } cases[] = {
        {"a zero step", 0.5, 1e-4, 1000, {1.0, 0.0}},
        {"a step not finite", 0.5, 1e-4, 1000, {kNaN, 1.0}},
        {"fewer steps than parameters", 0.5, 1e-4, 1000, {1.0}},
        {"no evaluations", 0.5, 1e-4, 0, {1.0, 1.0}},
        {"a negative evaluation limit", 0.5, 1e-4, -5, {1.0, 1.0}},
        {"a tolerance not finite", 0.5, kNaN, 1000, {1.0, 1.0}},
        {"a start not finite", kInf, 1e-4, 1000, {1.0, 1.0}},
    };
    for (const auto& c : cases) {
        Bowl bowl;
        double x[2] = {c.start0, 1.0};
        const double value = runSubplex(bowl.objective(), 2, x, c.tolerance, c.maxEvaluations, c.steps);
        EXPECT_EQ(x[0], c.start0) << c.what;
        EXPECT_EQ(x[1], 1.0) << c.what;
        EXPECT_LE(bowl.evaluations, 1) << c.what;
        if (std::isfinite(c.start0)) {
            EXPECT_DOUBLE_EQ(value, (c.start0 - 3.0) * (c.start0 - 3.0) + 18.0) << c.what;
        }
    }
}

TEST(MeshWarpData, SubplexNeverMovesToAPointNoBetterThanItsStart)
{
    const std::vector<double> steps = {1.0, 1.0};
    // Nothing can be scored: the simplex wanders but finds nothing better.
    {
        double x[2] = {0.25, -0.5};
        const double value = runSubplex([](const double*) { return kNaN; }, 2, x, 1e-4, 200, steps);
        EXPECT_EQ(x[0], 0.25);
        EXPECT_EQ(x[1], -0.5);
        EXPECT_TRUE(std::isnan(value));
    }
    // The start is the lowest point and everything else scores the same
    // higher value.
    {
        double x[2] = {0.25, -0.5};
        const auto plateau = [](const double* p) { return p[0] == 0.25 && p[1] == -0.5 ? 1.0 : 2.0; };
        EXPECT_EQ(runSubplex(plateau, 2, x, 1e-4, 200, steps), 1.0);
        EXPECT_EQ(x[0], 0.25);
        EXPECT_EQ(x[1], -0.5);
    }
    // A start that cannot be scored is left for the first point that can.
    {
        double x[2] = {0.0, 0.0};
        const auto fenced = [](const double* p) {
            return p[0] < 0.5 ? kInf : (p[0] - 1.0) * (p[0] - 1.0) + p[1] * p[1];
        };
        EXPECT_LT(runSubplex(fenced, 2, x, 1e-6, 1000, steps), 1e-8);
        EXPECT_NEAR(x[0], 1.0, 1e-3);
    }
}

} // namespace
