#include "colour/GradingCurves.h"

#include <vector>

namespace GradingCurves {

BezierCurve::Point key(double x, double y, double inX, double inY, double outX, double outY)
{
    BezierCurve::Point p;
    p.anchor_ = Point2(x, y);
    p.inHandle_ = Point2(inX - x, inY - y);
    p.outHandle_ = Point2(outX - x, outY - y);
    return p;
}

BezierCurve1D identityCurve()
{
    return BezierCurve1D(std::vector<BezierCurve::Point> {key(0, 0, 0, 0, 0, 0), key(1, 1, 1, 1, 1, 1)});
}

BezierCurve1D defaultToneCurve(unsigned tone)
{
    switch (tone) {
    case TONE_LOW:
        return BezierCurve1D(std::vector<BezierCurve::Point> {key(0, 1, 0, 0, 0.1, 0.6),
                                                              key(0.5, 0.275, 0.3, 0.4, 0.7, 0.15),
                                                              key(1, 0, 0.9, 0.1, 1, 0)});
    case TONE_MID:
        return BezierCurve1D(std::vector<BezierCurve::Point> {
            key(0, 0, 0, 0, 0.4, 0), key(0.5, 1, 0.45, 1, 0.55, 1), key(1, 0, 0.6, 0, 1, 0)});
    case TONE_HIGH:
        return BezierCurve1D(std::vector<BezierCurve::Point> {key(0, 0, 0, 0, 0.1, 0.1),
                                                              key(0.5, 0.275, 0.3, 0.15, 0.7, 0.4),
                                                              key(1, 1, 0.9, 0.6, 1, 1)});
    default:
        return BezierCurve1D();
    }
}

bool isIdentityCurve(const BezierCurve1D& curve)
{
    for (const BezierCurve::Point& p : curve.points()) {
        const double x = p.anchor_.x, y = p.anchor_.y;
        // Written as "not below" so that a NaN key counts as a change.
        if (!(std::fabs(x - y) < 0.001))
            return false;
        if (!(std::fabs((x + p.inHandle_.x) - (y + p.inHandle_.y)) < 0.001))
            return false;
        if (!(std::fabs((x + p.outHandle_.x) - (y + p.outHandle_.y)) < 0.001))
            return false;
    }
    return true;
}

bool isExactlyDiagonal(const BezierCurve1D& curve)
{
    for (const BezierCurve::Point& p : curve.points())
        if (p.anchor_.x != p.anchor_.y || p.inHandle_.x != p.inHandle_.y || p.outHandle_.x != p.outHandle_.y)
            return false;
    return true;
}

bool valueAt(const BezierCurve1D& curve, float x, float& value)
{
    for (const BezierCurve::Point& p : curve.points())
        if (p.anchor_.x == double(x)) {
            value = float(p.anchor_.y);
            return true;
        }
    return curve.evaluate(x, value);
}

} // namespace GradingCurves
