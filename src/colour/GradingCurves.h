#pragma once

#include "geometry/BezierCurve1D.h"

#include <cmath>

// Curve and level machinery of the two graders (the colour corrector and the
// film grader): the curves they start from, the tests that tell whether a
// curve changes anything, the curve reading of their colour transforms and
// the linear map of a histogram range.
namespace GradingCurves {

// Tonal regions of the default weight curves; the graders' own range and
// region indices share these values.
enum Tone : unsigned { TONE_HIGH = 0, TONE_MID = 1, TONE_LOW = 2 };

// A key at (x, y) with its handle ends at the given absolute positions: the
// handles come out as the curve reader computes them, so that the default
// curves survive a trip through their element bit for bit.
BezierCurve::Point key(double x, double y, double inX, double inY, double outX, double outY);

// The two-key diagonal every channel curve starts as.
BezierCurve1D identityCurve();
// The default weight curve of a tone; an empty curve for any other index.
BezierCurve1D defaultToneCurve(unsigned tone);

// No keys, or every key and both its handle ends within 0.001 of y = x; a
// key that is not a number counts as a change.
bool isIdentityCurve(const BezierCurve1D& curve);
// Every key and handle end exactly on y = x, which the curve search would
// only find to within its tolerance.
bool isExactlyDiagonal(const BezierCurve1D& curve);
// The curve's value at x, exact on a key (the search finds x only to within
// 1e-4, so a weight of 0 or 1 at a key would otherwise be off); false where
// the curve has none.
bool valueAt(const BezierCurve1D& curve, float x, float& value);

// The map v -> scale v + offset that takes [inMin, inMax] onto
// [outMin, outMax], worked in T (the graders keep their own precision); an
// empty input range counts as 1e-10 wide. identity is set when the map is
// within 1e-6 of v -> v.
template <typename T>
void histogramMap(T inMin, T inMax, T outMin, T outMax, float& scale, float& offset, bool& identity)
{
    const T d = inMax - inMin;
    const T inv = std::fabs(d) > T(1e-10) ? T(1) / d : T(1e10);
    scale = float((outMax - outMin) * inv);
    offset = float((inMax * outMin - inMin * outMax) * inv);
    identity = std::fabs(offset) < 1e-6f && std::fabs(scale - 1.0f) < 1e-6f;
}

} // namespace GradingCurves
