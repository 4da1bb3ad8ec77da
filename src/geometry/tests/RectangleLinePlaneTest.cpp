#include "geometry/types/FloatRectangle.h"
#include "geometry/Line2.h"
#include "geometry/MatrixUtils.h"
#include "geometry/Plane.h"
#include "geometry/Ray3.h"
#include "geometry/RandomGenerator.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

void expectNear(const Vector3& a, const Vector3& b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(FloatRectangleTest, BuildNormaliseExtendAndCentre)
{
    FloatRectangle r(Point2(3, 7), Point2(1, 2));
    EXPECT_EQ(r, FloatRectangle(3, 1, 7, 2));
    r.normalise();
    EXPECT_EQ(r, FloatRectangle(1, 3, 2, 7));
    r.extend(2, 5);
    EXPECT_EQ(r, FloatRectangle(1, 3, 2, 7));
    r.extend(-1, 9);
    EXPECT_EQ(r, FloatRectangle(-1, 3, 2, 9));
    FloatRectangle c(2, 4, 0, 2);
    c.centreOn(0, 0);
    EXPECT_EQ(c, FloatRectangle(-1, 1, -1, 1));
    c.translate(1, 2);
    EXPECT_EQ(c, FloatRectangle(0, 2, 1, 3));
    EXPECT_EQ(FloatRectangle(IntRectangle(-2, 5, 3, 9)), FloatRectangle(-2, 5, 3, 9));

    FloatRectangle unset;
    EXPECT_FALSE(unset.isSet());
    EXPECT_EQ(unset, FloatRectangle::unsetRectangle);
    EXPECT_EQ(unset.xmin, 1.1754944e-38f);
    unset.ymax = 0;
    EXPECT_TRUE(unset.isSet());
    c.clear();
    EXPECT_FALSE(c.isSet());
}

TEST(Line2Test, ClosestPointsAndSides)
{
    const Line2 seg(0, 0, 10, 0);
    EXPECT_EQ(seg.closestPoint({-5, 3}, false), Point2(0, 0));
    EXPECT_EQ(seg.closestPoint({5, 3}, false), Point2(5, 0));
    EXPECT_EQ(seg.closestPoint({15, 3}, false), Point2(10, 0));
    EXPECT_EQ(seg.closestPoint({-5, 3}, true), Point2(-5, 0));
    EXPECT_FLOAT_EQ(seg.distanceTo({-3, 4}, false), 5);
    EXPECT_FLOAT_EQ(seg.distanceTo({-3, 4}, true), 4);
    EXPECT_EQ(Line2(2, 3, 2, 3).closestPoint({9, 9}, true), Point2(2, 3));
    EXPECT_GT(seg.sideOf({5, -1}), 0);
    EXPECT_TRUE(seg.isOnNegativeSide({5, 1}));
    EXPECT_TRUE(seg.isOnPositiveSide({5, -1}));
    EXPECT_EQ(Line2(1, 1, 1, 1).sideOf({4, 4}), 0);
    double a, b, c;
    Line2(1, 1, 4, 5).normalForm(a, b, c);
    EXPECT_NEAR(a * a + b * b, 1, 1e-12);
    EXPECT_NEAR(a * 1 + b * 1 + c, 0, 1e-12);
    EXPECT_NEAR(a * 4 + b * 5 + c, 0, 1e-12);
    EXPECT_EQ(Line2(), Line2::unsetLine);
    EXPECT_FALSE(Line2().isSet());
}

TEST(Line2Test, Intersections)
{
    struct Case
    {
        Line2 a, b;
        bool infinite;
        bool meets;
        bool writesPoint;
        Point2 point;
    };
    const Case cases[] = {
        {{0, 0, 2, 0}, {1, -1, 1, 1}, false, true, true, {1, 0}},
        {{0, 0, 2, 0}, {3, -1, 3, 1}, false, false, false, {}},
        {{0, 0, 2, 0}, {3, -1, 3, 1}, true, true, true, {3, 0}},
        {{0, 0, 2, 0}, {1, 0, 3, 0}, false, true, false, {}},  // collinear, overlapping
        {{0, 0, 1, 0}, {2, 0, 3, 0}, false, false, false, {}}, // collinear, apart
        {{0, 0, 1, 0}, {1, 0, 3, 0}, false, true, false, {}},  // collinear, touching
        {{0, 0, 0, 2}, {0, 1, 0, 3}, false, true, false, {}},  // collinear along y
        {{0, 0, 2, 0}, {0, 1, 2, 1}, false, false, false, {}}, // parallel segments
        {{0, 0, 2, 0}, {0, 1, 2, 1}, true, false, false, {}},  // parallel lines
        {{0, 0, 2, 0}, {1, 0, 3, 0}, true, false, false, {}},  // collinear infinite lines
    };
    for (const Case& c : cases) {
        Point2 p(-99, -99);
        EXPECT_EQ(c.a.intersect(c.b, p, c.infinite), c.meets);
        if (c.writesPoint)
            EXPECT_EQ(p, c.point);
        else
            EXPECT_EQ(p, Point2(-99, -99));
    }
    EXPECT_TRUE(Line2(0, 0, 2, 2).intersects(Line2(0, 2, 2, 0)));
    // A shared endpoint crosses without a margin and not with one.
    const Line2 s1(0, 0, 1, 0), s2(1, 0, 1, 1);
    EXPECT_TRUE(Line2::segmentsCross(s1, s2, 0.0));
    EXPECT_FALSE(Line2::segmentsCross(s1, s2, 0.01));
    EXPECT_TRUE(Line2::segmentsCross(Line2(0, 0, 2, 2), Line2(0, 2, 2, 0), 0.01));
    EXPECT_FALSE(Line2::segmentsCross(s1, Line2(0, 1, 1, 1), 0.0));
}

TEST(Line2Test, Fits)
{
    Line2 line;
    EXPECT_TRUE(line.fitToPoints({{0, 0}, {1, 1}, {2, 2}}));
    EXPECT_EQ(line, Line2(0, 0, 2, 2));
    EXPECT_TRUE(line.fitToPoints({{3, 0}, {3, 2}, {3, 5}, {3, 1}}));
    EXPECT_EQ(line, Line2(3, 0, 3, 5));
    EXPECT_TRUE(line.fitToPoints({{5, 6}, {1, 2}}));
    EXPECT_EQ(line, Line2(5, 6, 1, 2));
    // A noisy shallow line: least squares against the closed form.
    EXPECT_TRUE(line.fitToPoints({{0, 1}, {1, 1.4}, {2, 2.1}, {3, 2.4}, {4, 3.1}}));
    EXPECT_NEAR(line.y0, 0.96, 1e-5);
    EXPECT_NEAR(line.y1, 0.96 + 4 * 0.52, 1e-5);
    const Line2 before = line;
    EXPECT_FALSE(line.fitToPoints({{1, 1}}));
    EXPECT_FALSE(line.fitToPoints({{1, 1}, {1, 1}, {1, 1}}));
    EXPECT_EQ(line, before);
    EXPECT_EQ(Line2(std::vector<Point2>{{1, 1}}), Line2::unsetLine);
}

TEST(PlaneTest, ConstructionAndDistance)
{
    const Plane p(Vector3(0, 0, 5), Vector3(0, 0, 2));
    EXPECT_EQ(p, Plane(0, 0, 1, -5));
    EXPECT_DOUBLE_EQ(p.distance({1, 2, 8}), 3);
    EXPECT_DOUBLE_EQ(p.distance({1, 2, 1}), -4);
    // Unnormalised planes divide by the normal's length.
    EXPECT_DOUBLE_EQ(Plane(0, 3, 4, 10).distance({0, 0, 0}), 2);
    EXPECT_EQ(Plane().distance({0, 0, 0}), DBL_MAX);
    EXPECT_EQ(Plane(0, 0, 0, 1).distance({0, 0, 0}), DBL_MAX);
    EXPECT_FALSE(Plane().isSet());
    // The plane through the X axis containing Y is z = 0.
    const Plane through = Plane::planeThroughRay({0, 1, 0}, {1, 0, 0}, Ray3({0, 0, 0}, {1, 0, 0}));
    EXPECT_EQ(through, Plane(0, 0, -1, 0));
}

TEST(Ray3Test, InvalidRayAndQueries)
{
    const double tiny = 2.2250738585072014e-308;
    EXPECT_EQ(Ray3(), Ray3::invalidRay);
    EXPECT_EQ(Ray3(Vector3(tiny, tiny, tiny), Vector3(tiny, tiny, tiny)), Ray3::invalidRay);
    EXPECT_EQ(Ray3::invalidRay.direction, Vector3(0, 0, 0));
    EXPECT_EQ(Ray3::invalidRay.origin, Vector3(tiny, tiny, tiny));
    EXPECT_FALSE(Ray3().isValid());

    const Ray3 r({1, 0, 0}, {0, 0, 2});
    EXPECT_EQ(r.direction, Vector3(0, 0, 1));
    EXPECT_DOUBLE_EQ(r.distanceTo({4, 4, 7}), 5);
    EXPECT_EQ(r.closestPoint({4, 4, 7}), Vector3(1, 0, 7));
    EXPECT_EQ(Ray3::invalidRay.closestPoint({4, 4, 7}), Vector3(4, 4, 7));
}

TEST(Ray3Test, PlaneIntersections)
{
    const Plane ground(Vector3(0, 0, 0), Vector3(0, 0, 1));
    expectNear(Ray3({0, 0, 1}, {0, 0, -1}).intersect(ground), {0, 0, 0}, 0);
    expectNear(Ray3({2, 3, 4}, {1, 1, -2}).intersect(ground), {4, 5, 0}, 1e-12);
    // Parallel, and lying in the plane: (0, 0, 0), never NaN.
    expectNear(Ray3({5, 5, 1}, {1, 0, 0}).intersect(ground), {0, 0, 0}, 0);
    expectNear(Ray3({5, 5, 0}, {1, 0, 0}).intersect(ground), {0, 0, 0}, 0);
}

TEST(Ray3Test, ClosestApproach)
{
    Vector3 point;
    const Ray3 a({1, 2, 3}, {1, 0, 0});
    EXPECT_EQ(a.closestApproach(Ray3({0, 5, 5}, {-2, 0, 0}), point), 0);
    EXPECT_EQ(point, Vector3(1, 2, 3));
    EXPECT_EQ(Ray3({0, 0, 0}, {1, 0, 0}).closestApproach(Ray3({0, 0, 1}, {0, 1, 0}), point), 2);
    expectNear(point, {0, 0, 0}, 1e-15);
    EXPECT_EQ(Ray3({0, 0, 0}, {1, 0, 0}).closestApproach(Ray3({3, -1, 0}, {0, 1, 0}), point), 1);
    expectNear(point, {3, 0, 0}, 1e-15);
    EXPECT_EQ(Ray3({-2, 0, 0}, {1, 0, 0}).closestApproach(Ray3({3, -1, 7}, {0, 1, 0}), point), 2);
    expectNear(point, {3, 0, 0}, 1e-12);
}

TEST(Ray3Test, Fits)
{
    const std::vector<Vector3> zAxis = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2.5}, {0, 0, -3}, {0, 0, 4}};
    for (bool robust : {false, true}) {
        Ray3 r;
        ASSERT_TRUE(r.fitToPoints(zAxis, robust));
        EXPECT_NEAR(std::fabs(r.direction.z), 1, 1e-12);
        EXPECT_NEAR(r.distanceTo({0, 0, 17}), 0, 1e-12);
        Ray3 single;
        EXPECT_FALSE(single.fitToPoints({{1, 2, 3}}, robust));
        EXPECT_EQ(single, Ray3::invalidRay);
        EXPECT_FALSE(Ray3(std::vector<Vector3>{}, robust).isValid());
    }
    // Least squares through noisy points along (1, 2, 2)/3 from (1, 1, 1).
    RandomGenerator g(5);
    const Vector3 dir{1.0 / 3, 2.0 / 3, 2.0 / 3}, base{1, 1, 1};
    std::vector<Vector3> noisy;
    for (int i = 0; i < 50; ++i) {
        const Vector3 p = vec3Add(base, vec3Scale(dir, i * 0.5 - 12));
        noisy.push_back(vec3Add(p, {0.01 * g.gaussian(), 0.01 * g.gaussian(), 0.01 * g.gaussian()}));
    }
    const Ray3 ls(noisy, false);
    EXPECT_NEAR(std::fabs(vec3Dot(ls.direction, dir)), 1, 1e-5);
    EXPECT_LT(ls.distanceTo(base), 0.01);
    // Robust: a third of the points are far outliers; the fit keeps the line.
    std::vector<Vector3> mixed = noisy;
    for (size_t i = 0; i < mixed.size(); i += 3)
        mixed[i] = vec3Add(mixed[i], {5 * g.gaussian(), 5 * g.gaussian(), 5 * g.gaussian()});
    const Ray3 robust(mixed, true);
    ASSERT_TRUE(robust.isValid());
    EXPECT_NEAR(std::fabs(vec3Dot(robust.direction, dir)), 1, 1e-3);
    EXPECT_LT(robust.distanceTo(base), 0.05);
    // Equal input, equal result.
    EXPECT_EQ(Ray3(mixed, true), robust);
    // Points that all coincide give no robust line.
    Ray3 none;
    EXPECT_FALSE(none.fitToPoints({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, true));
    EXPECT_EQ(none, Ray3::invalidRay);
}

} // namespace
