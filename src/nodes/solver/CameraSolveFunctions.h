#pragma once

#include "geometry/BezierAnimParamType.h"
#include "geometry/FloatParam.h"
#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "nodes/camera/CameraRotation.h"

#include <vector>

class Camera;
class UserTrack;

// The variable maps and pure helpers every solver objective shares. Pure
// functions of their arguments: safe on any thread.
//
// Units: focal lengths in pixels (variable = focal / 1000), distances as
// inverse distances clamped to [1e-4, 1e4], bounded values through a
// logistic map.

// abs(x) * 1000 pixels, clamped to [min, max] when 0 < min <= max.
double focalFromVariable(double x, double minFocal, double maxFocal);
// (hi - lo) / (1 + e^-x) + lo.
double boundedFromVariable(double x, double lo, double hi);
// The inverse of boundedFromVariable, v first clamped 1e-6 inside the
// interval; 0 near the midpoint (|e| < 1e-4).
double boundedToVariable(double v, double lo, double hi);
// 1 / clamp(abs(x), 1e-4, 1e4), clamped to [centre - half, centre + half]
// when centre > 0 and half >= 0.
double depthFromVariable(double x, double centre, double half);
// 1 / clamp(abs(x), 1e-4, 1e4): distance to variable and back.
double inverseDepth(double x);
// depthFromVariable with the window's centre and half-width when both
// bounds are positive, unbounded otherwise.
double rangeFromVariable(double x, double minDistance, double maxDistance);
// Weight of a smoothing level: 1 -> 0.1, 2 -> 0.5, 3 -> 1, else 0.
double smoothingWeight(int level);

// The focal range (pixels) a solve searches for a camera whose focal length
// it solves: the camera's own bounds once its focal status is INITIALIZED,
// the defaults for its picture otherwise.
void solveFocalBounds(const Camera& camera, double& lo, double& hi);

// The tracker's distance prior (dist, unc) when dist > 0; else false with
// centre and half -1.
bool getTrackerDistance(const UserTrack& tracker, double& centre, double& half);

// Writes the residual pair measured - projected into residuals[0..1]. The
// robust form is the pseudo-Huber cost with a one-pixel scale:
// sqrt(2 (sqrt(d^2 + 1) - 1)) per component (sign dropped).
void imageResidual(const Point2& projected, const Point2& measured, double* residuals, bool robust);
void imageResidual(double projectedX, double projectedY, double measuredX, double measuredY, double* residuals,
                   bool robust);

// K [R^T | -R^T C], K = [[f, 0, cx], [0, f aspect, cy], [0, 0, 1]] with
// f = focalFromVariable(focalVariable, -1, -1).
void cameraProjectionMatrix(Matrix3x4& out, const Vector3& position, const Quaternion& rotation,
                            double focalVariable, double aspect, const Point2& principal);
// The projection of the secondary camera of a stereo pair from the primary
// pose. offsets = (interocular, vertical, depth) in metres, angles =
// (pitch degrees, convergence distance in metres, roll degrees); a negative
// convergence is parallel.
void stereoProjectionMatrix(Matrix3x4& out, const Vector3& position, const Quaternion& rotation,
                            double focalVariable, const Vector3& offsets, const Vector3& angles, double aspect,
                            const Point2& principal);
// The pose of the secondary camera (as Camera::setStereoPose keys it).
void stereoPose(const Vector3& position, const Quaternion& rotation, const Vector3& offsets, const Vector3& angles,
                Vector3& outPosition, Quaternion& outRotation);

// reference position + R(reference) (boundedFromVariable(offsets[i], -limit,
// limit) for each axis): a translation held inside a box.
void smallMotionPosition(Vector3& out, const Vector3& referencePosition, const Quaternion& referenceRotation,
                         const double* offsets, double limit);

// Steps a frame's pose by its motion unknowns, read from x at idx (idx is
// advanced past them): a rotation vector (three values) or pan and tilt
// (two, in degrees) before the old rotation when rotate; then, when
// translate, three values that either hold the position inside a box of
// half-side limit around the reference pose (translation == 2) or move it
// in the old pose's own axes.
void stepPoseByUnknowns(const double* x, int& idx, bool rotate, bool threeAngles, bool translate, int translation,
                        double limit, const Vector3& referencePosition, const Quaternion& referenceRotation,
                        Vector3& position, Quaternion& rotation);

// The point at a distance along the viewing ray of an image point.
void imagePointAtDistance(Vector3& out, const Point2& image, const Vector3& position, const Quaternion& rotation,
                          double focalVariable, double distance, double aspect, const Point2& principal);
// The same with an inverse-distance variable and its prior window.
void imagePointAtInverseDepth(Vector3& out, const Point2& image, const Vector3& position,
                              const Quaternion& rotation, double focalVariable, double inverseDepthVariable,
                              double centre, double half, double aspect, const Point2& principal);
// The point on the ray from centre through the image point (taken to world
// by imageToWorld) at depthFromVariable(inverseDepthVariable, centre, half).
void pointOnImageRay(Vector3& out, const Vector3& cameraCentre, const Point2& image,
                     const Matrix3x4& imageToWorld, double inverseDepthVariable, double distanceCentre,
                     double distanceHalf);
// centre + depth * normalised(inverse (x + dx, y + dy, 1) - centre).
Vector3 offsetRayPoint(const Matrix3x4& inverseProjection, const Vector3& cameraCentre, const Point2& image,
                       const Point2& offset, double depth);

// The parameter's value at the frame.
float getParamValue(const BezierAnimParamType<FloatParam>& param, double frame);
