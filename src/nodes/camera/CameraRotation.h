#pragma once

#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"

// Conversions the camera-manipulation nodes share with the camera solver.

// The rotation of the Euler angles (x, y, z, degrees, rotation order 0)
// applied to the base rotation. With allAngles the whole rotation goes
// before the base (Euler(x, y, z) * base); without, the pan about y goes
// before and the tilt about the base's own x axis after (Euler(0, y, 0) *
// base * Euler(x, 0, 0)), and z is ignored, so a solve without roll cannot
// introduce one.
Quaternion combineRotations(const Vector3& anglesDegrees, const Quaternion& base, bool allAngles);

// The solver's variable for a focal length in pixels: abs(f) / 1000, which
// keeps it of the order of the angle variables.
double focalToVariable(double focalPixels);
