#pragma once

// A curve key for the curve tests: anchor (x, y) with handles relative to
// it and the given flags.

#include "geometry/BezierCurve.h"

#include <cstdint>

inline BezierCurve::Point curveKey(double x, double y, Point2 in = Point2(), Point2 out = Point2(),
                                   uint32_t flags = 0)
{
    BezierCurve::Point p;
    p.anchor_ = Point2(x, y);
    p.inHandle_ = in;
    p.outHandle_ = out;
    p.flags_ = flags;
    return p;
}
