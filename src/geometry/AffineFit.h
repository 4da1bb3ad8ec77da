#pragma once

#include "geometry/types/Matrix3.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Vector3.h"

// Estimates of the 2-D affine map [[a, b, tx], [c, d, ty], [0, 0, 1]] taking
// `from` points onto `to` points, returned at unit Frobenius norm as the
// fundamental-matrix solvers return theirs; map points through it with
// mat3ProjectPoint, whose divide undoes the scale. Local storage only.

// Total least squares on the centred pairs the mask uses (nonzero byte; null
// uses all); z of the points is not read. Fewer than four pairs, a failed
// decomposition or used `from` points on one line give the identity and a
// "Warning: " line on the standard error stream.
Matrix3 solveAffine(int n, const Vector3* from, const Vector3* to, const unsigned char* mask);

// The identity, silently, for three pairs or fewer or when no point moved;
// otherwise solveAffine over all pairs.
Matrix3 solveAffineMotion(int n, const Point2* from, const Point2* to);
