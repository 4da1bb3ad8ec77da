#pragma once

#include "geometry/types/Vector3.h"

// The work record of FundamentalMatrixObjective: the pairs it measures and
// the fixed part of the seven-parameter form of F (see
// FundamentalMatrix::decomposeF). It only borrows the arrays.
struct FundamentalMatrixData
{
    const Vector3* from = nullptr;
    const Vector3* to = nullptr;
    int n = 0;
    // One byte per pair, non-zero for a pair that is measured; null for all.
    const unsigned char* mask = nullptr;
    int rowShift = 0;
    int colShift = 0;
    int kind = 1;
};

// The objective of FundamentalMatrix::refine in minimiseLM's form, over the
// seven parameters of F and a FundamentalMatrixData. For each measured pair
// in order it writes the signed distance of `to` from its epipolar line
// times the `to` weight, then that of `from` times the `from` weight. A
// distance that cannot be measured (a line with no direction, a non-finite
// value) is written as a large finite penalty, so the minimiser never sees
// a NaN.
int FundamentalMatrixObjective(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
