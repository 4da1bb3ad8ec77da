#pragma once

#include "geometry/types/Matrix3.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Vector3.h"

// Estimation of the plane-to-plane projective transform H that maps one
// point set onto another (to ~ H * from, applied with the projective divide).
//
// The functions keep no state: each call works in its own storage, so any
// number may run at once on different threads. Results are scaled to
// Frobenius norm 1, except the identity given back for degenerate input.
//
// The Vector3 forms carry a weight in z (1 for an ordinary point). The weight
// of a point multiplies the error measured in the other image. In
// solveRobust a negative weight in either point of a pair makes the pair a
// guide pair, which every random sample contains. A mask is an array of n
// bytes, non-zero for a selected (inlier) pair; a null mask selects all.
class Homography
{
public:
    // Robust (random sampling) when n > 4 and threshold >= 0, otherwise a
    // direct linear solve refined by Levenberg-Marquardt. The result is also
    // written to `out`.
    static Matrix3 solve(Matrix3& out, int n, const Point2* from, const Point2* to, float threshold);

    // Robust estimate by bucketed random sampling with a seeded generator,
    // so equal input gives equal output. `threshold` is a distance in
    // pixels. `score` receives gric() of the result and `inlierFraction` the
    // share of inliers; both are left alone for degenerate input (and may be
    // null).
    static Matrix3 solveRobust(Matrix3& out, int n, const Vector3* from, const Vector3* to, double threshold,
                               double* score, double* inlierFraction);

    // Direct linear solution over the selected pairs; weights are ignored.
    static Matrix3 solveLinear(Matrix3& out, int n, const Vector3* from, const Vector3* to,
                               const unsigned char* mask);

    // Marks the pairs whose squared errors lie below threshold1 (first
    // image) and threshold2 (second image) and returns the truncated cost.
    static double computeInliers(int n, const Vector3* from, const Vector3* to, const Matrix3& h,
                                 unsigned char* mask, double threshold1, double threshold2);

    // Levenberg-Marquardt refinement of `start` over the selected pairs;
    // `start` itself when fewer than four are selected or the fit fails.
    static Matrix3 refine(Matrix3& out, int n, const Vector3* from, const Vector3* to, const Matrix3& start,
                          const unsigned char* mask);

    // Model-selection score of h over all pairs (lower is better). The mask
    // is not read.
    static double gric(int n, const Vector3* from, const Vector3* to, const unsigned char* mask,
                       const Matrix3& h);
};
