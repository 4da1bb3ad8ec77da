#include "nodes/tracking/NeighbourOffsetScore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

const double angle35 = 35.0 * std::numbers::pi / 180.0;

} // namespace

TEST(NeighbourOffsetScore, ScoresByDirectionAndLength)
{
    const Point2 c(100.0, 50.0);
    const double w = 0.02;
    struct Case {
        const char* what;
        Point2 predicted;
        Point2 measured;
        double expected;
    };
    const Case cases[] = {
        // Within the distance tolerance nothing else counts.
        {"near, opposite", {100.5, 50.0}, {99.6, 50.0}, 1.0},
        {"same motion", {110.0, 50.0}, {110.0, 50.0}, 1.0},
        // Same direction, 4 pixels shorter: only the length term falls.
        {"shorter", {110.0, 50.0}, {106.0, 50.0}, 0.99 * std::exp(-16.0 * w) + 0.01},
        // 90 degrees off, same length: beyond 1.1 x 35 degrees.
        {"sideways", {110.0, 50.0}, {100.0, 60.0}, 0.01},
        // Barely moved while the neighbours moved.
        {"still", {110.0, 50.0}, {100.0005, 50.0}, 0.0},
        {"no predicted motion", {100.0004, 50.0}, {110.0, 50.0}, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_NEAR(neighbourOffsetScore(c, k.predicted, k.measured, angle35, w, 1.0), k.expected, 1e-12);
    }

    // 30 degrees off lies inside the smooth step (0.9 x 35 = 31.5): full
    // score for the direction; 38 degrees lies inside the step, partly.
    const double r = 10.0;
    auto at = [&](double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        return Point2(c.x + r * std::cos(a), c.y + r * std::sin(a));
    };
    EXPECT_NEAR(neighbourOffsetScore(c, at(0.0), at(30.0), angle35, w, 1.0), 1.0, 1e-12);
    const double partly = neighbourOffsetScore(c, at(0.0), at(35.0), angle35, w, 1.0);
    EXPECT_GT(partly, 0.02);
    EXPECT_LT(partly, 0.99);
}

TEST(NeighbourOffsetScore, ParallelMotionsWhoseCosineRoundsAboveOneStillScore)
{
    // The unit vectors of these two parallel motions give a dot product of
    // 1 + 2^-52 in doubles; the score must be that of any other pair of
    // parallel motions of the same lengths.
    const Point2 c(87.87178982088466, 3.791653059858058);
    const Point2 p(94.02275190256422, 12.692266716664168);
    const Point2 m(90.83848488422568, 8.084543545234324);
    const double w = 0.05;
    const double score = neighbourOffsetScore(c, p, m, angle35, w, 1.0);
    ASSERT_TRUE(std::isfinite(score));
    const double h = std::hypot(p.x - c.x, p.y - c.y);
    const double l = std::hypot(m.x - c.x, m.y - c.y);
    EXPECT_NEAR(score, neighbourOffsetScore({0.0, 0.0}, {h, 0.0}, {l, 0.0}, angle35, w, 1.0), 1e-9);
}
