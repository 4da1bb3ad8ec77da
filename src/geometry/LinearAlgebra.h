#pragma once

#include "geometry/types/Matrix3.h"
#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Matrix4x3.h"

// Thin wrappers around LAPACK's DGESVD and DGELS, and small helpers of the
// linear solves. Matrices are column-major arrays of doubles: element (i, j)
// of an m x n matrix at index i + m*j. Every call allocates its own work
// space, so threads may decompose at the same time; BLAS itself is kept to
// one thread, as the callers already run on the multi-threader's workers.
// The wrappers return false for non-positive sizes, when LAPACK reports
// failure and when it cannot be loaded; their outputs are then not to be
// used.

// A is destroyed; values receives n entries (those past min(m, n) zero) in
// non-increasing order; Vt receives the n x n matrix V^T, whose memory read
// row by row is V (columns are the right singular vectors).
bool svdRightVectors(double* A, int m, int n, double* values, double* Vt);
// The same plus U, m x m.
bool svdFull(double* A, int m, int n, double* U, double* values, double* Vt);
// x (n entries) receives the unit right singular vector of the smallest
// singular value, which minimises |A x| over |x| = 1. A is destroyed.
bool nullVector(double* A, int m, int n, double* x);
// Solves min |A x - b| by DGELS; A is overwritten by its factorisation and b
// (m entries) by LAPACK's result; x receives n entries. Underdetermined
// systems (m < n) give the minimum-norm solution.
bool leastSquares(double* A, int m, int n, double* x, double* b);
// Eigen-decomposition of the symmetric n x n matrix A by DSYEVD (upper
// triangle read): values receives the n eigenvalues in ascending order and A
// is overwritten by the unit eigenvectors, column j belonging to values[j].
bool symmetricEigen(double* A, int n, double* values);
// The pseudo-inverse V S+ U^T, singular values below 1e-8 dropped; result
// untouched on failure.
bool mat34PseudoInverse(const Matrix3x4& p, Matrix4x3& result);
// Scales every row of A (column-major) to a largest magnitude of 1 when the
// row maxima differ by more than a factor 25; unchanged when any row is zero.
void equilibrateRows(double* A, int rows, int cols);
// The eight elements other than the pivot (the largest in magnitude, ties to
// the later element) divided by it, the pivot's value and its row-major
// index; index -1 with a warning when the matrix is all but zero. rows and
// cols are always 3.
void mat3ToParameters(const Matrix3& m, int rows, int cols, double* params, double& pivotValue, int& pivotIndex);
// The inverse of mat3ToParameters.
Matrix3 mat3FromParameters(const double* params, int rows, int cols, double pivotValue, int pivotIndex);
