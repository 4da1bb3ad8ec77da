#pragma once

#include "geometry/types/Matrix4.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"

// Conversions between the program's scene coordinate system and external
// ones, each given as (handedness, up): a handedness of 1 mirrors z, an up
// of 1 exchanges y and z. The program's own system is (0, 0).

// A vector or point in the target system.
Vector3 convertCoordinateSystem(const Vector3& v, int fromHandedness, int fromUp, int toHandedness, int toUp);
// A rotation in the target system: the rotation whose matrix is the source
// matrix converted as convertMatrixCoordinateSystem converts transforms
// (q unchanged between equal systems, else normalised).
Quaternion convertRotationCoordinateSystem(const Quaternion& q, int fromHandedness, int fromUp, int toHandedness,
                                           int toUp);
// The transform m, given in the system (handedness, up), expressed in the
// program's system.
void convertMatrixCoordinateSystem(int handedness, int up, Matrix4& m);
// Two unit vectors perpendicular to the unit direction d and to each other.
void perpendicularBasis(const Vector3& d, Vector3& u, Vector3& v);
