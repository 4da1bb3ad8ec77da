#pragma once

#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"

// Pose helpers the solver objectives share with the camera-solve editor.

// The position of a camera turning about a point r in front of (r > 0) the
// reference camera: reference position - r z(reference rotation) + r z(q),
// z() the normalised third column of the rotation matrix.
Vector3 offCentrePosition(const Vector3& referencePosition, const Quaternion& referenceRotation,
                          const Quaternion& q, double radius);

// base position + R(base rotation) t: an offset given in the base camera's
// own axes, taken to world space. No projection takes place.
Vector3 projectPointWithPose(const Vector3& offset, const Vector3& basePosition, const Quaternion& baseRotation);

// The rotation of the rotation vector v (radians; its angle wrapped into
// [0, pi]) applied before the base rotation.
Quaternion applyRotationVector(const Vector3& v, const Quaternion& baseRotation);
