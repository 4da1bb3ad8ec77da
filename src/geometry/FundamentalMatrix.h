#pragma once

#include "geometry/types/Matrix3.h"
#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Vector3.h"

#include <vector>

// Estimation of the fundamental matrix F of two views from corresponding
// points: to^T F from = 0 with from = (x, y, 1) in the first view and to in
// the second. F from is the epipolar line of `from` in the second view,
// F^T to that of `to` in the first.
//
// The operations keep no state and allocate their own storage, so any number
// may run at once on different threads; the robust solve seeds its own
// generator, so equal input and seed give equal output.
//
// Every estimate comes back with Frobenius norm 1. When the pairs cannot
// determine F (too few, a point that is not finite, all points of one view
// coincident or on one line, no parallax at all) the estimators write one
// line to the standard error stream and return the identity, which no
// estimate equals, so callers test for failure with `== mat3Identity()`.
//
// The Vector3 forms carry a weight in z that multiplies every distance of
// its pair (1 for an ordinary pair). In solveRobust a negative weight in
// either point makes the pair a guide pair, which every random sample
// contains; its magnitude is the weight. A mask is an array of n bytes,
// non-zero for a pair that is used (an inlier); a null mask uses all.
class FundamentalMatrix
{
public:
    // The normalised eight-point solve over all pairs; the lists must have
    // equal lengths (checked: otherwise a failure).
    static Matrix3 solve(const std::vector<Point2>& from, const std::vector<Point2>& to);

    // Robust estimate by bucketed random sampling of eight pairs, then a
    // linear re-fit and a Levenberg-Marquardt refinement on the inliers.
    // `threshold` is a distance in pixels from the epipolar line; `quick`
    // cuts the iteration limit to a fifth; a negative seed means the
    // default. `gric` receives the information criterion of the result and
    // `inlierFraction` the share of inliers; on failure they receive
    // +infinity and 0, so that a model comparison never picks the failure.
    static Matrix3 solveRobust(int n, const Vector3* from, const Vector3* to, double threshold, double& gric,
                               double& inlierFraction, bool quick, int seed);

    // Flags a pair 1 when its squared distances from its epipolar lines lie
    // below thresholdFrom (first view) and thresholdTo (second view), else
    // 0, and returns half the truncated quadratic score: an inlier adds its
    // weighted squared distances, any other pair both thresholds.
    static double classifyInliers(int n, const Vector3* from, const Vector3* to, const Matrix3& f,
                                  unsigned char* mask, double thresholdFrom, double thresholdTo);

    // Model-selection criterion of f over all pairs, from the distances in
    // pixels of `to` from its epipolar lines; lower is better. Weights are
    // not read. +infinity without pairs.
    static double gric(int n, const Vector3* from, const Vector3* to, const Matrix3& f);

    // The linear eight-point solve over the used pairs in the coordinates
    // given, projected to rank 2; weights are not used.
    static Matrix3 solveLinear(int n, const Vector3* from, const Vector3* to, const unsigned char* mask);

    // The linear solve after moving each list's centroid to the origin and
    // scaling its RMS distance from it to sqrt(2).
    static Matrix3 solveNormalised(int n, const Point2* from, const Point2* to);

    // F of two known projection matrices, so that to^T F from = 0 for the
    // images of any point. False, with the identity, when the cameras share
    // their centre or one has none (F is then undefined).
    static bool fromCameras(const Matrix3x4& fromCamera, const Matrix3x4& toCamera, Matrix3& f);

    // The nearest rank-2 matrix in the Frobenius norm; f unchanged, with a
    // warning, when the decomposition fails.
    static Matrix3 enforceRank2(const Matrix3& f);

    // Levenberg-Marquardt refinement of f over the used pairs in its
    // seven-parameter form; f (normalised) when fewer than eight pairs are
    // used or the fit cannot run.
    static Matrix3 refine(int n, const Vector3* from, const Vector3* to, const Matrix3& f,
                          const unsigned char* mask);

    // The seven-parameter form of a rank-2 f: rows and columns shifted so
    // that the largest components of both epipoles come first, the largest
    // element of the lower-right block (kind 1 to 4) fixed to 1, three block
    // parameters and the two epipoles' remaining ratios in p. False, with a
    // warning, when f has no such form (decomposition failure, rank below 2,
    // a non-finite element).
    static bool decomposeF(const Matrix3& f, double p[7], int& rowShift, int& colShift, int& kind);
    // The matrix of a seven-parameter form; rank 2 by construction.
    static Matrix3 composeF(const double p[7], int rowShift, int colShift, int kind);
};
