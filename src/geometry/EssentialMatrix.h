#pragma once

#include "geometry/types/Matrix3.h"
#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Matrix4.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Vector3.h"

#include <vector>

// The relative pose of two views from their fundamental matrix F (to^T F
// from = 0) and intrinsic matrices K1 (first view) and K2. The first camera
// is K1 [I | 0]; the second is K2 [R | t] with t of unit length, chosen among
// the four decompositions of E = K2^T F K1 as the first that puts the most
// pairs in front of both cameras. E's scale does not matter.
//
// Everything is local to the call, so any number may run at once. A false
// result (no candidate with a pair in front, or a failed decomposition)
// leaves P2 the identity, inFront 0 and P1 unwritten; nothing is logged.
// Point pairs carry a weight in z as FundamentalMatrix's do; its sign is
// irrelevant here.
class EssentialMatrix
{
public:
    // All pairs with weight 1. The lists must have equal lengths (a failed
    // check otherwise, and the shorter length is used).
    static bool solve(const Matrix3& f, const Matrix3& k1, const Matrix3& k2, const std::vector<Point2>& from,
                      const std::vector<Point2>& to, Matrix3x4& p1, Matrix3x4& p2, int& inFront);
    static bool solveFromF(const Matrix3& f, const Matrix3& k1, const Matrix3& k2, int n, const Vector3* from,
                           const Vector3* to, Matrix3x4& p1, Matrix3x4& p2, int& inFront);
    // E at any scale; ties in the count go to the earlier candidate in the
    // order of decompose.
    static bool chooseCandidate(const Matrix3& k1, const Matrix3& k2, const Matrix3& e, int n, const Vector3* from,
                                const Vector3* to, Matrix3x4& p2, int& inFront);
    // K2 [R+ | t], K2 [R+ | -t], K2 [R- | t], K2 [R- | -t] for E of unit norm,
    // t spanning E's left null space and R+- the rotations that best satisfy
    // E = [+-t]x R. Nothing written on failure.
    static bool decompose(const Matrix3& k2, const Matrix3& e, Matrix3x4 candidates[4]);
    // The rotation R minimising |E - [t]x R| through a unit quaternion; false
    // when the eigen-decomposition fails.
    static bool rotationFromE(const Matrix3& e, const Matrix3& tCross, Matrix3& r);
};

// The point seen at x1 by p1 and x2 by p2 (linear, each view's two rows
// scaled by its weight). False, with X = 0, when the SVD fails; a point at
// infinity comes back non-finite.
bool triangulateTwoView(const Matrix3x4& p1, const Point2& x1, double w1, const Matrix3x4& p2, const Point2& x2,
                        double w2, Vector3& x);

// Left and right multiplication by the pure quaternion (0, a) as 4x4
// matrices on (q0, q1, q2, q3), scalar first.
Matrix4 quatLeftMatrix(const Vector3& a);
Matrix4 quatRightMatrix(const Vector3& b);
