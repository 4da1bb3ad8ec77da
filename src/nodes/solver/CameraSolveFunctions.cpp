#include "nodes/solver/CameraSolveFunctions.h"

#include "geometry/Camera.h"
#include "geometry/EulerAngles.h"
#include "geometry/MatrixUtils.h"
#include "geometry/types/Matrix3.h"
#include "geometry/types/Matrix4.h"
#include "geometry/BezierParam.h"
#include "nodes/solver/CameraSolvePose.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

double clampInverse(double x)
{
    return std::clamp(std::fabs(x), 1e-4, 1e4);
}

// K [R^T | -R^T C] with the focal length already in pixels.
Matrix3x4 projectionFromPose(const Vector3& position, const Matrix3& r, double f, double aspect,
                             const Point2& principal)
{
    // World to camera: Rt = R^T, t = -R^T C.
    Matrix3x4 w;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            w(i, j) = r(j, i);
        w(i, 3) = -(r(0, i) * position.x + r(1, i) * position.y + r(2, i) * position.z);
    }
    Matrix3x4 p;
    for (int j = 0; j < 4; ++j) {
        p(0, j) = f * w(0, j) + principal.x * w(2, j);
        p(1, j) = f * aspect * w(1, j) + principal.y * w(2, j);
        p(2, j) = w(2, j);
    }
    return p;
}

Matrix4 translationMatrix(const Vector3& t)
{
    Matrix4 m = mat4Identity();
    m(0, 3) = t.x;
    m(1, 3) = t.y;
    m(2, 3) = t.z;
    return m;
}

Matrix4 rotationMatrix4(const Quaternion& q)
{
    const Matrix3 r = mat3FromQuaternion(q);
    Matrix4 m = mat4Identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = r(i, j);
    return m;
}

double convergenceAngle(double interocular, double convergence)
{
    return convergence >= 0.0 ? std::atan2(interocular * 0.5, convergence) * DEGREES_PER_RADIAN : 0.0;
}

} // namespace

double focalFromVariable(double x, double minFocal, double maxFocal)
{
    double f = std::fabs(x) * 1000.0;
    if (minFocal > 0.0 && minFocal <= maxFocal)
        f = std::clamp(f, minFocal, maxFocal);
    return f;
}

double boundedFromVariable(double x, double lo, double hi)
{
    return (hi - lo) / (1.0 + std::exp(-x)) + lo;
}

double boundedToVariable(double v, double lo, double hi)
{
    // An empty or inverted interval leaves nothing to map: the midpoint.
    if (!(hi - lo > 2e-6))
        return 0.0;
    v = std::clamp(v, lo + 1e-6, hi - 1e-6);
    const double e = std::log((hi - lo) / (v - lo) - 1.0);
    return std::fabs(e) < 1e-4 ? 0.0 : -e;
}

double depthFromVariable(double x, double centre, double half)
{
    double d = 1.0 / clampInverse(x);
    if (centre > 0.0 && half >= 0.0)
        d = std::clamp(d, centre - half, centre + half);
    return d;
}

double inverseDepth(double x)
{
    return 1.0 / clampInverse(x);
}

double rangeFromVariable(double x, double minDistance, double maxDistance)
{
    if (minDistance > 0.0 && maxDistance > 0.0) {
        const double centre = (minDistance + maxDistance) / 2.0;
        return depthFromVariable(x, centre, std::fabs(maxDistance - centre));
    }
    return depthFromVariable(x, -1.0, -1.0);
}

double smoothingWeight(int level)
{
    switch (level) {
    case 1:
        return 0.1;
    case 2:
        return 0.5;
    case 3:
        return 1.0;
    default:
        return 0.0;
    }
}

void solveFocalBounds(const Camera& camera, double& lo, double& hi)
{
    if (camera.getFocalStatus() == Camera::INITIALIZED) {
        lo = camera.getMinFocalLength(Camera::FOCAL_PIXELS);
        hi = camera.getMaxFocalLength(Camera::FOCAL_PIXELS);
    } else {
        lo = camera.getDefaultMinFocalLength(Camera::FOCAL_PIXELS);
        hi = camera.getDefaultMaxFocalLength(Camera::FOCAL_PIXELS);
    }
}

bool getTrackerDistance(const UserTrack& tracker, double& centre, double& half)
{
    if (tracker.distance_ > 0.0) {
        centre = tracker.distance_;
        half = tracker.distanceUncertainty_;
        return true;
    }
    centre = half = -1.0;
    return false;
}

void imageResidual(double projectedX, double projectedY, double measuredX, double measuredY, double* residuals,
                   bool robust)
{
    const double dx = measuredX - projectedX;
    const double dy = measuredY - projectedY;
    if (robust) {
        residuals[0] = std::sqrt(2.0 * (std::sqrt(dx * dx + 1.0) - 1.0));
        residuals[1] = std::sqrt(2.0 * (std::sqrt(dy * dy + 1.0) - 1.0));
    } else {
        residuals[0] = dx;
        residuals[1] = dy;
    }
}

void imageResidual(const Point2& projected, const Point2& measured, double* residuals, bool robust)
{
    imageResidual(projected.x, projected.y, measured.x, measured.y, residuals, robust);
}

void cameraProjectionMatrix(Matrix3x4& out, const Vector3& position, const Quaternion& rotation,
                            double focalVariable, double aspect, const Point2& principal)
{
    out = projectionFromPose(position, mat3FromQuaternion(rotation), focalFromVariable(focalVariable, -1.0, -1.0),
                             aspect, principal);
}

void stereoProjectionMatrix(Matrix3x4& out, const Vector3& position, const Quaternion& rotation,
                            double focalVariable, const Vector3& offsets, const Vector3& angles, double aspect,
                            const Point2& principal)
{
    const double interocular = offsets.x;
    const double theta = convergenceAngle(interocular, angles.y);
    const Matrix4 ra = rotationMatrix4(quaternionFromEulerDegrees(Vector3(angles.x, -theta, angles.z), 0));
    const Matrix4 rb = rotationMatrix4(quaternionFromEulerDegrees(Vector3(0.0, -theta, 0.0), 0));
    const Matrix4 m = mat4Mul(mat4Mul(translationMatrix(Vector3(0.0, offsets.y, offsets.z)), rb),
                              mat4Mul(translationMatrix(Vector3(interocular, 0.0, 0.0)), ra));
    // The primary's world-to-camera transform.
    const Matrix3 r = mat3FromQuaternion(rotation);
    Matrix4 w = mat4Identity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            w(i, j) = r(j, i);
        w(i, 3) = -(r(0, i) * position.x + r(1, i) * position.y + r(2, i) * position.z);
    }
    const Matrix4 v = mat4Mul(mat4Inverse(m), w);
    const double f = focalFromVariable(focalVariable, -1.0, -1.0);
    for (int j = 0; j < 4; ++j) {
        out(0, j) = f * v(0, j) + principal.x * v(2, j);
        out(1, j) = f * aspect * v(1, j) + principal.y * v(2, j);
        out(2, j) = v(2, j);
    }
}

void stereoPose(const Vector3& position, const Quaternion& rotation, const Vector3& offsets, const Vector3& angles,
                Vector3& outPosition, Quaternion& outRotation)
{
    const double theta = convergenceAngle(offsets.x, angles.y);
    const Quaternion ra = quaternionFromEulerDegrees(Vector3(angles.x, -theta, angles.z), 0);
    const Quaternion rb = quaternionFromEulerDegrees(Vector3(0.0, -theta, 0.0), 0);
    const Vector3 local =
        mat3MulVec3(Vector3(offsets.x, 0.0, 0.0), mat3FromQuaternion(rb)) + Vector3(0.0, offsets.y, offsets.z);
    outPosition = position + mat3MulVec3(local, mat3FromQuaternion(rotation));
    outRotation = quatMul(rotation, quatMul(rb, ra));
}

void smallMotionPosition(Vector3& out, const Vector3& referencePosition, const Quaternion& referenceRotation,
                         const double* offsets, double limit)
{
    const Vector3 t(boundedFromVariable(offsets[0], -limit, limit), boundedFromVariable(offsets[1], -limit, limit),
                    boundedFromVariable(offsets[2], -limit, limit));
    out = referencePosition + mat3MulVec3(t, mat3FromQuaternion(referenceRotation));
}

void stepPoseByUnknowns(const double* x, int& idx, bool rotate, bool threeAngles, bool translate, int translation,
                        double limit, const Vector3& referencePosition, const Quaternion& referenceRotation,
                        Vector3& position, Quaternion& rotation)
{
    // The translation is taken in the axes of the pose before the step.
    const Vector3 oldPosition = position;
    const Quaternion oldRotation = rotation;
    if (rotate) {
        if (threeAngles) {
            rotation = applyRotationVector(Vector3(x[idx], x[idx + 1], x[idx + 2]), oldRotation);
            idx += 3;
        } else {
            rotation = combineRotations(Vector3(x[idx], x[idx + 1], 0.0), oldRotation, false);
            idx += 2;
        }
    }
    if (translate) {
        if (translation == 2)
            smallMotionPosition(position, referencePosition, referenceRotation, x + idx, limit);
        else
            position = projectPointWithPose(Vector3(x[idx], x[idx + 1], x[idx + 2]), oldPosition, oldRotation);
        idx += 3;
    }
}

void imagePointAtDistance(Vector3& out, const Point2& image, const Vector3& position, const Quaternion& rotation,
                          double focalVariable, double distance, double aspect, const Point2& principal)
{
    Matrix3x4 p;
    cameraProjectionMatrix(p, position, rotation, focalVariable, aspect, principal);
    const Vector3 q = mat34MulPoint(Vector3(image.x, image.y, 1.0), mat34Inverse(p));
    out = position + vec3Normalised(q - position) * distance;
}

void imagePointAtInverseDepth(Vector3& out, const Point2& image, const Vector3& position,
                              const Quaternion& rotation, double focalVariable, double inverseDepthVariable,
                              double centre, double half, double aspect, const Point2& principal)
{
    imagePointAtDistance(out, image, position, rotation, focalVariable,
                         depthFromVariable(inverseDepthVariable, centre, half), aspect, principal);
}

void pointOnImageRay(Vector3& out, const Vector3& cameraCentre, const Point2& image,
                     const Matrix3x4& imageToWorld, double inverseDepthVariable, double distanceCentre,
                     double distanceHalf)
{
    const Vector3 q = mat34MulPoint(Vector3(image.x, image.y, 1.0), imageToWorld);
    out = cameraCentre +
          vec3Normalised(q - cameraCentre) * depthFromVariable(inverseDepthVariable, distanceCentre, distanceHalf);
}

Vector3 offsetRayPoint(const Matrix3x4& inverseProjection, const Vector3& cameraCentre, const Point2& image,
                       const Point2& offset, double depth)
{
    const Vector3 p = mat34MulPoint(Vector3(image.x + offset.x, image.y + offset.y, 1.0), inverseProjection);
    return cameraCentre + vec3Normalised(p - cameraCentre) * depth;
}

float getParamValue(const BezierAnimParamType<FloatParam>& param, double frame)
{
    float value = 0.0f;
    param.evaluate(frame).getValue(value, false);
    return value;
}
