#pragma once

#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"

// Conversions between Euler angles in degrees (x, y, z: the turns about
// those axes) and quaternions, for the three rotation orders of the program:
// 0 applies z, then x, then y (the order of camera and transform rotations);
// 1, and any value other than 0 and 2, applies x, then y, then z; 2 applies
// y, then x, then z. All axes are fixed.

// A unit quaternion.
Quaternion quaternionFromEulerDegrees(const Vector3& angles, int order);
// Angles that reproduce the rotation; at gimbal lock the angle about the
// order's last axis is 0.
Vector3 quaternionToEulerDegrees(const Quaternion& q, int order);
