#include "geometry/MatrixUtils.h"
#include "geometry/Plane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectNear(const Vector3& a, const Vector3& b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(PlaneThroughPointsTest, PassesThroughItsThreePointsWithAUnitNormal)
{
    const Vector3 a(1.0, 2.0, -0.5), b(3.0, 2.5, 0.5), c(-1.0, 4.0, 2.0);
    const Plane p = Plane::fromPoints(a, b, c);
    EXPECT_NEAR(std::sqrt(double(p.a) * p.a + double(p.b) * p.b + double(p.c) * p.c), 1.0, 1e-6);
    for (const Vector3& v : {a, b, c})
        EXPECT_NEAR(p.distance(v), 0.0, 1e-5);
    // The normal follows (b - a) x (c - a).
    const Vector3 n = vec3Normalised(vec3Cross(vec3Sub(b, a), vec3Sub(c, a)));
    EXPECT_NEAR(p.a, n.x, 1e-6);
    EXPECT_NEAR(p.b, n.y, 1e-6);
    EXPECT_NEAR(p.c, n.z, 1e-6);
}

TEST(PlaneThroughPointsTest, RaysMeetThePlaneAheadAndBehind)
{
    const Plane ground = Plane::fromPoints(Vector3(0, 1, 0), Vector3(0, 1, 1), Vector3(1, 1, 0));
    struct Case
    {
        Vector3 origin, direction;
        bool meets;
        Vector3 point;
    };
    const Case cases[] = {
        {Vector3(2, 5, 3), Vector3(0, -1, 0), true, Vector3(2, 1, 3)},
        {Vector3(2, 5, 3), Vector3(0, 2, 0), true, Vector3(2, 1, 3)}, // behind the origin
        {Vector3(0, 0, 0), Vector3(1, -1, 0), true, Vector3(-1, 1, 0)},
        {Vector3(0, 0, 0), Vector3(1, 0, 1), false, Vector3()}, // parallel
    };
    for (const Case& c : cases) {
        Vector3 point(9, 9, 9);
        EXPECT_EQ(ground.intersectRay(c.origin, c.direction, point), c.meets);
        if (c.meets)
            expectNear(point, c.point, 1e-6);
    }
    Vector3 untouched(9, 9, 9);
    EXPECT_FALSE(Plane::unsetPlane.intersectRay(Vector3(), Vector3(0, 1, 0), untouched));
    EXPECT_EQ(untouched, Vector3(9, 9, 9));
}

TEST(PlaneThroughPointsTest, PointNearestTheOrigin)
{
    const Plane p = Plane::fromPoints(Vector3(3, 0, 0), Vector3(0, 3, 0), Vector3(0, 0, 3));
    const Vector3 q = p.pointNearestOrigin();
    expectNear(q, Vector3(1, 1, 1), 1e-5);
    EXPECT_NEAR(p.distance(q), 0.0, 1e-5);

    // Not normalised: still on the plane.
    const Plane raw(0.0f, 2.0f, 0.0f, -4.0f);
    expectNear(raw.pointNearestOrigin(), Vector3(0, 2, 0), 1e-6);

    EXPECT_EQ(Plane::unsetPlane.pointNearestOrigin(), Vector3());
    // Collinear points leave no normal: no meeting, no nearest point.
    const Plane flat = Plane::fromPoints(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2));
    Vector3 point;
    EXPECT_FALSE(flat.intersectRay(Vector3(1, 0, 0), Vector3(0, 1, 0), point));
    EXPECT_EQ(flat.pointNearestOrigin(), Vector3());
}

} // namespace
