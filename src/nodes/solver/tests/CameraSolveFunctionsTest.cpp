#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/CameraSolvePose.h"

#include "geometry/Camera.h"
#include "geometry/EulerAngles.h"
#include "geometry/MatrixUtils.h"
#include "geometry/types/Matrix3.h"
#include "nodes/tracking/engine/UserTrack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Point2 project(const Matrix3x4& p, const Vector3& x)
{
    const double w = 1.0 / (p(2, 0) * x.x + p(2, 1) * x.y + p(2, 2) * x.z + p(2, 3));
    return {(p(0, 0) * x.x + p(0, 1) * x.y + p(0, 2) * x.z + p(0, 3)) * w,
            (p(1, 0) * x.x + p(1, 1) * x.y + p(1, 2) * x.z + p(1, 3)) * w};
}

} // namespace

TEST(CameraSolveFunctions, VariableMaps)
{
    EXPECT_DOUBLE_EQ(focalFromVariable(-1.2, -1, -1), 1200.0);
    EXPECT_DOUBLE_EQ(focalFromVariable(-1.2, 1300, 2000), 1300.0);
    EXPECT_DOUBLE_EQ(focalFromVariable(2.5, 1300, 2000), 2000.0);
    // Inverted bounds do not clamp.
    EXPECT_DOUBLE_EQ(focalFromVariable(2.5, 3000, 2000), 2500.0);
    EXPECT_DOUBLE_EQ(depthFromVariable(0.0, -1, -1), 10000.0);
    EXPECT_DOUBLE_EQ(depthFromVariable(1e9, -1, -1), 1e-4);
    EXPECT_DOUBLE_EQ(depthFromVariable(0.5, 10.0, 1.0), 9.0);
    EXPECT_DOUBLE_EQ(inverseDepth(4.0), 0.25);
    EXPECT_DOUBLE_EQ(inverseDepth(inverseDepth(4.0)), 4.0);
    EXPECT_DOUBLE_EQ(boundedToVariable(5.0, 0.0, 10.0), 0.0);
    for (double v : {0.5, 3.0, 9.25})
        EXPECT_NEAR(boundedFromVariable(boundedToVariable(v, 0.0, 10.0), 0.0, 10.0), v, 1e-9);
    // Values outside stay inside, 1e-6 from the edge.
    EXPECT_NEAR(boundedFromVariable(boundedToVariable(12.0, 0.0, 10.0), 0.0, 10.0), 10.0 - 1e-6, 1e-9);
    EXPECT_TRUE(std::isfinite(boundedToVariable(1.0, 2.0, 2.0)));
    EXPECT_DOUBLE_EQ(rangeFromVariable(0.25, 2.0, 6.0), 4.0);
    EXPECT_DOUBLE_EQ(rangeFromVariable(0.01, 2.0, 6.0), 6.0);
    EXPECT_DOUBLE_EQ(rangeFromVariable(0.01, -1.0, 6.0), 100.0);
    const double weights[] = {0.0, 0.0, 0.1, 0.5, 1.0, 0.0};
    for (int level = -1; level <= 4; ++level)
        EXPECT_DOUBLE_EQ(smoothingWeight(level), weights[level + 1]) << level;
}

TEST(CameraSolveFunctions, TrackerDistancePrior)
{
    UserTrack t;
    double centre = 0, half = 0;
    EXPECT_FALSE(getTrackerDistance(t, centre, half));
    EXPECT_EQ(centre, -1.0);
    t.distance_ = 5.0;
    t.distanceUncertainty_ = 0.5;
    EXPECT_TRUE(getTrackerDistance(t, centre, half));
    EXPECT_EQ(centre, 5.0);
    EXPECT_EQ(half, 0.5);
}

TEST(CameraSolveFunctions, ImageResidual)
{
    double r[2];
    imageResidual(Point2(10, 20), Point2(11, 18), r, false);
    EXPECT_DOUBLE_EQ(r[0], 1.0);
    EXPECT_DOUBLE_EQ(r[1], -2.0);
    imageResidual(Point2(10, 20), Point2(11, 19), r, true);
    EXPECT_NEAR(r[0], std::sqrt(2.0 * (std::sqrt(2.0) - 1.0)), 1e-15);
    EXPECT_NEAR(r[0], 0.91, 0.005);
    EXPECT_DOUBLE_EQ(r[0], r[1]);
    imageResidual(Point2(0, 0), Point2(0, 0), r, true);
    EXPECT_EQ(r[0], 0.0);
}

TEST(CameraSolveFunctions, ProjectionMatchesTheCameraModelAndRaysInvertIt)
{
    Camera camera;
    camera.extents_ = IntRectangle(0, 1919, 0, 1079);
    camera.pixelAspect_ = 1.0;
    const Vector3 position(1.0, 2.0, 3.0);
    const Quaternion q = quaternionFromEulerDegrees(Vector3(-10.0, 25.0, 3.0), 0);
    camera.setTranslation(0.0, position, 4, false);
    camera.setRotationQuaternion(0.0, q, 4, false);
    camera.setFocalLength(0.0, 1500.0f, Camera::FOCAL_PIXELS, 4);

    Matrix3x4 p;
    const Point2 principal = camera.getImageCentre();
    cameraProjectionMatrix(p, position, q, focalToVariable(1500.0), 1.0, principal);
    const Matrix3x4 reference = camera.getProjectionMatrix(0.0);
    // In front: the camera looks along its +z axis.
    const Vector3 point = position + mat3MulVec3(Vector3(0.5, -0.3, 10.0), mat3FromQuaternion(q));
    const Point2 a = project(p, point), b = project(reference, point);
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);

    // The point at its own distance along its ray is the point.
    Vector3 back;
    const double distance = vec3Length(point - position);
    imagePointAtDistance(back, a, position, q, focalToVariable(1500.0), distance, 1.0, principal);
    EXPECT_NEAR(vec3Length(back - point), 0.0, 1e-8);
    imagePointAtInverseDepth(back, a, position, q, focalToVariable(1500.0), inverseDepth(distance), -1, -1, 1.0,
                             principal);
    EXPECT_NEAR(vec3Length(back - point), 0.0, 1e-8);
    const Matrix3x4 inverse = mat34Inverse(p);
    pointOnImageRay(back, position, a, inverse, inverseDepth(distance), -1, -1);
    EXPECT_NEAR(vec3Length(back - point), 0.0, 1e-8);
    EXPECT_NEAR(vec3Length(offsetRayPoint(inverse, position, a, Point2(), distance) - point), 0.0, 1e-8);
    // An offset moves the ray to the offset image point.
    const Point2 moved = project(p, offsetRayPoint(inverse, position, a, Point2(3.0, -2.0), distance));
    EXPECT_NEAR(moved.x, a.x + 3.0, 1e-6);
    EXPECT_NEAR(moved.y, a.y - 2.0, 1e-6);
}

TEST(CameraSolveFunctions, StereoProjectionIsTheProjectionOfTheStereoPose)
{
    const Vector3 position(0.5, 1.5, 4.0);
    const Quaternion q = quaternionFromEulerDegrees(Vector3(5.0, -30.0, 2.0), 0);
    const Point2 principal(959.5, 539.5);
    struct Case {
        Vector3 offsets;
        Vector3 angles;
    };
    for (const Case& c : {Case{{0.065, 0.0, 0.0}, {0.0, -1.0, 0.0}}, Case{{0.065, 0.01, -0.02}, {1.5, 4.0, -0.5}},
                          Case{{0.1, 0.0, 0.0}, {0.0, 0.0, 0.0}}}) {
        Matrix3x4 stereo, direct;
        stereoProjectionMatrix(stereo, position, q, 1.7, c.offsets, c.angles, 1.0, principal);
        Vector3 p2;
        Quaternion q2;
        stereoPose(position, q, c.offsets, c.angles, p2, q2);
        cameraProjectionMatrix(direct, p2, q2, 1.7, 1.0, principal);
        for (const Vector3& x : {Vector3(0, 0, -5), Vector3(2, -1, -12), Vector3(-3, 2, 1)}) {
            const Point2 a = project(stereo, x), b = project(direct, x);
            EXPECT_NEAR(a.x, b.x, 1e-6);
            EXPECT_NEAR(a.y, b.y, 1e-6);
        }
        // The camera model keys the same pose.
        Camera camera;
        camera.setStereoPose(0.0, position, q, c.offsets, c.angles);
        EXPECT_NEAR(vec3Length(camera.getTranslation(0.0) - p2), 0.0, 1e-9);
    }
}

TEST(CameraSolveFunctions, PositionsFromTranslationVariables)
{
    const Vector3 base(1.0, 2.0, 3.0);
    const Quaternion r = quaternionFromEulerDegrees(Vector3(0.0, 90.0, 0.0), 0);
    // Offsets are in the base camera's axes.
    const Vector3 moved = projectPointWithPose(Vector3(1.0, 0.0, 0.0), base, r);
    const Matrix3 m = mat3FromQuaternion(r);
    EXPECT_NEAR(vec3Length(moved - (base + Vector3(m(0, 0), m(1, 0), m(2, 0)))), 0.0, 1e-12);
    // Turning about a point r in front keeps that point fixed.
    const Quaternion turned = quatMul(quaternionFromEulerDegrees(Vector3(0.0, 20.0, 0.0), 0), r);
    const Vector3 c = offCentrePosition(base, r, turned, 2.0);
    const auto z = [](const Quaternion& q) {
        const Matrix3 mm = mat3FromQuaternion(q);
        return Vector3(mm(0, 2), mm(1, 2), mm(2, 2));
    };
    EXPECT_NEAR(vec3Length((base - z(r) * 2.0) - (c - z(turned) * 2.0)), 0.0, 1e-12);
    EXPECT_NEAR(vec3Length(offCentrePosition(base, r, r, 5.0) - base), 0.0, 1e-12);
    // Small motion stays within the limit whatever the variables.
    Vector3 small;
    const double huge[3] = {1e6, -1e6, 0.0};
    smallMotionPosition(small, base, Quaternion(), huge, 0.5);
    EXPECT_NEAR(small.x, 1.5, 1e-12);
    EXPECT_NEAR(small.y, 1.5, 1e-12);
    EXPECT_NEAR(small.z, 3.0, 1e-12);
    // A zero rotation vector keeps the base; a full turn too.
    const Quaternion same = applyRotationVector(Vector3(0.0, 2.0 * M_PI, 0.0), r);
    EXPECT_NEAR(std::fabs(same.x * r.x + same.y * r.y + same.z * r.z + same.w * r.w), 1.0, 1e-9);
}

TEST(CameraSolveFunctions, MotionVariablePacking)
{
    struct Case {
        int constraint;
        bool rotate;
        int tLock, rLock;
        int count, tMask, rMask;
    };
    const Case cases[] = {
        {1, true, 0, 0, 3, 0, 7},  // off-centre: rotation only
        {3, true, 0, 4, 5, 7, 3},  // normal with roll locked
        {0, true, 0, 0, 3, 0, 7},  // none
        {2, false, 0, 0, 3, 7, 0}, // small, no rotation
        {5, true, 7, 7, 0, 0, 0},  // everything locked
        {4, false, 2, 7, 2, 5, 0}, // locks of absent rotation do nothing
        {9, true, 0, 0, 3, 0, 7},  // unknown constraint: no translation
    };
    for (const Case& c : cases) {
        int tMask = -1, rMask = -1;
        EXPECT_EQ(CameraSolveNode::fetchMotionVariables(c.constraint, c.rotate, c.tLock, c.rLock, tMask, rMask),
                  c.count)
            << c.constraint;
        EXPECT_EQ(tMask, c.tMask) << c.constraint;
        EXPECT_EQ(rMask, c.rMask) << c.constraint;
    }
}

TEST(CameraSolveFunctions, OffRadiusTakesTheSideWithMoreCrossings)
{
    // Rays passing the reference's axis at known distances in front and
    // behind.
    const Quaternion r0;
    const Vector3 p0(0, 0, 0);
    const Vector3 axis(0, 0, 1); // z of the identity rotation
    std::vector<Vector3> positions{p0};
    std::vector<Quaternion> rotations{r0};
    // A camera off to the side looking across the axis at distance d, aimed
    // a little above it so that the rays are skew.
    auto crossing = [&](double d) {
        const Vector3 target = axis * d;
        const Vector3 from = target + Vector3(3.0, 0.0, 0.0);
        const Quaternion q = quatFromTwoVectors(axis, vec3Normalised(target + Vector3(0.0, 0.01, 0.0) - from));
        positions.push_back(from);
        rotations.push_back(q);
    };
    crossing(2.0);
    crossing(4.0);
    crossing(-10.0);
    crossing(-20.0);
    EXPECT_NEAR(CameraSolveNode::calcOffRadius(positions, rotations), 3.0, 1e-3);
    crossing(-30.0);
    EXPECT_NEAR(CameraSolveNode::calcOffRadius(positions, rotations), 20.0, 1e-3);
    EXPECT_EQ(CameraSolveNode::calcOffRadius({}, {}), 0.0);
    // Parallel rays never count.
    EXPECT_EQ(CameraSolveNode::calcOffRadius({p0, Vector3(1, 0, 0)}, {r0, r0}), 0.0);
}
