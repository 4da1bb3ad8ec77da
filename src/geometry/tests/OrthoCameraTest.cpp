#include "geometry/OrthoCamera.h"

#include "geometry/MatrixUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

Point2 project(const Matrix3x4& P, const Vector3& X)
{
    const double u = P(0, 0) * X.x + P(0, 1) * X.y + P(0, 2) * X.z + P(0, 3);
    const double v = P(1, 0) * X.x + P(1, 1) * X.y + P(1, 2) * X.z + P(1, 3);
    const double w = P(2, 0) * X.x + P(2, 1) * X.y + P(2, 2) * X.z + P(2, 3);
    return Point2(u / w, v / w);
}

} // namespace

TEST(OrthoCamera, ProjectionAndWindowToPlane)
{
    const OrthoCamera fresh;
    EXPECT_EQ(fresh.name_, "OrthoCamera01");
    const Point2 origin = project(fresh.getProjectionMatrix(), Vector3());
    EXPECT_DOUBLE_EQ(origin.x, 0.5);
    EXPECT_DOUBLE_EQ(origin.y, 0.5);

    OrthoCamera c;
    c.width_ = 200;
    c.height_ = 100;
    c.scale_ = 0.5;
    const Point2 p = project(c.getProjectionMatrix(), Vector3(10, 5, 3));
    EXPECT_DOUBLE_EQ(p.x, 120.0);
    EXPECT_DOUBLE_EQ(p.y, 60.0);
    const Point2 plane = c.windowToPlane(Point2(120, 60));
    EXPECT_DOUBLE_EQ(plane.x, 10.0);
    EXPECT_DOUBLE_EQ(plane.y, 5.0);

    // A turned, moved camera against the formula (R^T (X - c)) / s + (w/2, h/2),
    // and windowToPlane giving back the camera-axis x and y.
    c.position_ = Vector3(1, -2, 4);
    c.rotation_ = quatFromAxisAngleDegrees(Vector3(0.3, 1, 0.2), 35.0);
    const Matrix3 rt = mat3Transpose(c.getRotationMatrix());
    const Vector3 X(7, 3, -5);
    const Vector3 local = mat3MulVec3(X - c.position_, rt);
    const Point2 q = project(c.getProjectionMatrix(), X);
    EXPECT_NEAR(q.x, local.x / 0.5 + 100.0, 1e-9);
    EXPECT_NEAR(q.y, local.y / 0.5 + 50.0, 1e-9);
    const Point2 back = c.windowToPlane(q);
    const Vector3 rx = mat3MulVec3(X, rt);
    EXPECT_NEAR(back.x, rx.x, 1e-9);
    EXPECT_NEAR(back.y, rx.y, 1e-9);

    std::unique_ptr<OrthoCamera> copy(c.clone());
    EXPECT_EQ(copy->position_, c.position_);
    EXPECT_EQ(copy->scale_, 0.5);
}

TEST(OrthoCamera, AxesLookAtAndGLMatrices)
{
    OrthoCamera c;
    c.position_ = Vector3(0, 0, -10);
    c.lookAt(Vector3(0, 0, 0), 0.0);
    EXPECT_NEAR(c.getZAxis().z, 1.0, 1e-12);
    EXPECT_NEAR(vec3Dot(c.getXAxis(), c.getYAxis()), 0.0, 1e-12);

    double proj[16], mv[16];
    c.width_ = 4;
    c.height_ = 2;
    c.getGLMatrices(1.0f, 3.0f, proj, mv);
    EXPECT_DOUBLE_EQ(proj[10], 1.0);
    EXPECT_DOUBLE_EQ(proj[14], -2.0);
    EXPECT_DOUBLE_EQ(proj[0], 0.5);
    EXPECT_DOUBLE_EQ(proj[5], 1.0);
    // The model-view takes the camera's position to the origin.
    const double x = mv[0] * 0 + mv[4] * 0 + mv[8] * -10 + mv[12];
    const double z = mv[2] * 0 + mv[6] * 0 + mv[10] * -10 + mv[14];
    EXPECT_NEAR(x, 0.0, 1e-12);
    EXPECT_NEAR(z, 0.0, 1e-12);
}

TEST(OrthoCamera, Trackball)
{
    const Vector3 circle = trackballCircle(IntRectangle(0, 99, 0, 99));
    EXPECT_DOUBLE_EQ(circle.x, 49.5);
    EXPECT_DOUBLE_EQ(circle.y, 49.5);
    EXPECT_NEAR(circle.z, 70.71067811865476, 1e-12);
    EXPECT_EQ(vec3FromPoint2(Point2(1, 2), 3), Vector3(1, 2, 3));

    const Quaternion identity;
    EXPECT_EQ(trackballRotation(circle, Point2(10, 20), Point2(10, 20)), identity);
    EXPECT_EQ(trackballRotation(circle, Point2(10, 20), Point2(500, 20)), identity);
    EXPECT_EQ(trackballRotation(Vector3(49.5, 49.5, 0.0), Point2(49.5, 49.5), Point2(50, 50)), identity);

    // Centre to rim: a half turn about an axis in the view plane.
    const Quaternion half = trackballRotation(circle, Point2(49.5, 49.5), Point2(49.5 + circle.z, 49.5));
    EXPECT_NEAR(half.w, 0.0, 1e-12);
    EXPECT_NEAR(half.z, 0.0, 1e-12);
    EXPECT_NEAR(std::hypot(half.x, half.y), 1.0, 1e-12);

    // A small drag, against the cone-shaped ball written out here.
    const Point2 from(60, 45), to(64, 52);
    auto ball = [&](const Point2& p) {
        Vector3 a((circle.x - p.x) / circle.z, (circle.y - p.y) / circle.z, 0);
        a.z = std::sqrt(1.0 - std::sqrt(a.x * a.x + a.y * a.y));
        return a;
    };
    const Vector3 a = ball(from), b = ball(to);
    const Vector3 axis = vec3Cross(a, b);
    const double w = vec3Dot(a, b);
    const double n = std::sqrt(vec3Dot(axis, axis) + w * w);
    const Quaternion q = trackballRotation(circle, from, to);
    EXPECT_NEAR(q.x, axis.x / n, 1e-12);
    EXPECT_NEAR(q.y, axis.y / n, 1e-12);
    EXPECT_NEAR(q.z, axis.z / n, 1e-12);
    EXPECT_NEAR(q.w, w / n, 1e-12);
}
