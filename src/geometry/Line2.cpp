#include "geometry/Line2.h"

#include <algorithm>
#include <cmath>

namespace {

// The crossing parameters of two lines, in double from the float fields;
// false when they are parallel.
struct Crossing
{
    double denominator;
    double numerator;
    double t;
    double u;
};

Crossing crossing(const Line2& a, const Line2& b)
{
    const double ax = double(a.x1) - double(a.x0), ay = double(a.y1) - double(a.y0);
    const double bx = double(b.x1) - double(b.x0), by = double(b.y1) - double(b.y0);
    const double dx = double(a.x0) - double(b.x0), dy = double(a.y0) - double(b.y0);
    Crossing c;
    c.denominator = ax * by - ay * bx;
    c.numerator = dy * bx - dx * by;
    c.t = c.numerator / c.denominator;
    c.u = (dy * ax - ay * dx) / c.denominator;
    return c;
}

} // namespace

Line2::Line2(const std::vector<Point2>& points)
{
    fitToPoints(points);
}

Point2 Line2::closestPoint(const Point2& p, bool infinite) const
{
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    if (len2 == 0.0f)
        return {x0, y0};
    const float px = float(p.x), py = float(p.y);
    const float t = float((double(py - y0) * double(dy) + double(px - x0) * double(dx)) / double(len2));
    if (!infinite) {
        if (t <= 0.0f)
            return {x0, y0};
        if (t >= 1.0f)
            return {x1, y1};
    }
    return {x0 + t * dx, y0 + t * dy};
}

float Line2::distanceTo(const Point2& p, bool infinite) const
{
    const Point2 q = closestPoint(p, infinite);
    const float dx = float(p.x) - float(q.x);
    const float dy = float(p.y) - float(q.y);
    return std::sqrt(dx * dx + dy * dy);
}

void Line2::normalForm(double& a, double& b, double& c) const
{
    const double dx = double(x1) - double(x0);
    const double dy = double(y1) - double(y0);
    const double length = std::sqrt(dx * dx + dy * dy);
    a = -dy / length;
    b = dx / length;
    c = -(a * x0 + b * y0);
}

float Line2::sideOf(const Point2& p) const
{
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    if (len2 == 0.0f)
        return 0.0f;
    return ((y0 - float(p.y)) * dx - (x0 - float(p.x)) * dy) / len2;
}

bool Line2::intersect(const Line2& other, Point2& point, bool infinite) const
{
    const Crossing c = crossing(*this, other);
    if (std::fabs(c.denominator) < 1e-10) {
        if (infinite || c.numerator != 0.0)
            return false;
        // Collinear segments meet when their ranges along the longer axis
        // touch or overlap.
        float a0, a1, b0, b1;
        if (std::fabs(x0 - x1) >= std::fabs(y0 - y1)) {
            a0 = x0, a1 = x1, b0 = other.x0, b1 = other.x1;
        } else {
            a0 = y0, a1 = y1, b0 = other.y0, b1 = other.y1;
        }
        return std::max(std::min(a0, a1), std::min(b0, b1)) <= std::min(std::max(a0, a1), std::max(b0, b1));
    }
    if (!infinite && !(c.t >= 0.0 && c.t <= 1.0 && c.u >= 0.0 && c.u <= 1.0))
        return false;
    point = {double(x0) + c.t * (double(x1) - double(x0)), double(y0) + c.t * (double(y1) - double(y0))};
    return true;
}

bool Line2::intersects(const Line2& other) const
{
    Point2 unused;
    return intersect(other, unused, false);
}

bool Line2::segmentsCross(const Line2& a, const Line2& b, double margin)
{
    const Crossing c = crossing(a, b);
    if (std::fabs(c.denominator) < 1e-10)
        return false;
    return c.t >= margin && c.t <= 1.0 - margin && c.u >= margin && c.u <= 1.0 - margin;
}

bool Line2::fitToPoints(const std::vector<Point2>& points)
{
    const size_t n = points.size();
    if (n < 2)
        return false;
    if (n == 2) {
        *this = Line2(points[0], points[1]);
        return true;
    }
    double xmin = points[0].x, xmax = xmin, ymin = points[0].y, ymax = ymin;
    for (const Point2& p : points) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    // Regress the coordinate of the narrower extent on the wider one.
    const bool alongX = xmax - xmin > ymax - ymin;
    double s = 0.0, t = 0.0, st = 0.0, ss = 0.0;
    for (const Point2& p : points) {
        const double a = alongX ? p.x : p.y;
        const double b = alongX ? p.y : p.x;
        s += a;
        t += b;
        st += a * b;
        ss += a * a;
    }
    const double count = double(n);
    const double denominator = count * ss - s * s;
    // Every point in one place: no direction to fit.
    if (!(std::fabs(denominator) > 0.0))
        return false;
    const double slope = (count * st - t * s) / denominator;
    const double intercept = (t - slope * s) / count;
    if (alongX)
        *this = Line2(Point2(xmin, slope * xmin + intercept), Point2(xmax, slope * xmax + intercept));
    else
        *this = Line2(Point2(slope * ymin + intercept, ymin), Point2(slope * ymax + intercept, ymax));
    return true;
}
