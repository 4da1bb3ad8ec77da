#include "geometry/LensMapping.h"

#include "geometry/LensModel.h"

#include <cmath>

LensMapping::LensMapping(const LensModel& lens, double frame, double focal, const IntRectangle& r)
{
    const int model = lens.model_;
    if (model < 0)
        return;
    const Point2 c = lens.getCentrePixels(focal, r);
    cx_ = c.x;
    cy_ = c.y;
    scale_ = lens.normalisationScale(r);
    invSqueeze_ = lens.invSqueeze_;
    if (model <= LensModel::MODEL_HIGH_ORDER_) {
        kind_ = POLYNOMIAL;
        low_ = lens.getLowOrder(focal);
        high_ = model == LensModel::MODEL_HIGH_ORDER_ ? lens.getHighOrder(focal) : 0.0;
        return;
    }
    kind_ = COOKE;
    closedFormDistorts_ = model == LensModel::MODEL_COOKE_CXX_;
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    lens.getCookeA03(frame, a0, a1, a2, a3);
    const double f = lens.getFocusParameter(frame);
    cookeA_ = a0 + f * a1;
    cookeB_ = a2 + f * a3;
    const double cyq = cy_ * invSqueeze_;
    const double rc2 = scale_ * scale_ * (cx_ * cx_ + cyq * cyq);
    // A centre on the image origin has no reference radius: no distortion
    // rather than a division by zero.
    invRc2_ = rc2 > 0.0 && std::isfinite(rc2) ? 1.0 / rc2 : 0.0;
}

Point2 LensMapping::evaluate(const Point2& p) const
{
    if (kind_ == IDENTITY)
        return p;
    const double dx = p.x - cx_;
    const double dy = p.y - cy_;
    const double u = scale_ * dx;
    const double v = scale_ * dy * invSqueeze_;
    const double r2 = u * u + v * v;
    double k;
    if (kind_ == POLYNOMIAL) {
        k = r2 * (r2 * high_ + low_);
    } else {
        const double rho2 = r2 * invRc2_;
        k = (cookeA_ * rho2 + cookeB_ * rho2 * rho2) / 100.0;
    }
    return Point2(p.x + k * dx, p.y + k * dy);
}

Point2 LensMapping::invert(const Point2& target, const Point2& start, double stopSquared) const
{
    if (kind_ == IDENTITY)
        return target;
    Point2 x = start;
    for (int count = 0; count < 10; ++count) {
        const Point2 f0 = evaluate(x);
        const Point2 fx = evaluate(Point2(x.x + 0.001, x.y));
        const Point2 fy = evaluate(Point2(x.x, x.y + 0.001));
        const double ax = fx.x - f0.x, ay = fx.y - f0.y;
        const double bx = fy.x - f0.x, by = fy.y - f0.y;
        const double gx = 1000.0 * std::sqrt(ax * ax + ay * ay);
        const double gy = 1000.0 * std::sqrt(bx * bx + by * by);
        if (gx == 0.0 || gy == 0.0)
            return x;
        const double sx = (f0.x - target.x) / gx;
        const double sy = (f0.y - target.y) / gy;
        // A start or a model that gives no number cannot be improved on.
        if (!std::isfinite(sx) || !std::isfinite(sy))
            return x;
        x = Point2(x.x - sx, x.y - sy);
        if (sx * sx + sy * sy < stopSquared)
            return x;
    }
    return x;
}

Point2 LensMapping::undistort(const Point2& p, const Point2& start) const
{
    return closedFormDistorts_ ? invert(p, start) : evaluate(p);
}

Point2 LensMapping::distort(const Point2& p, const Point2& start) const
{
    return closedFormDistorts_ ? evaluate(p) : invert(p, start);
}
