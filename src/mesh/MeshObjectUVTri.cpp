#include "mesh/MeshObjectUVTri.h"

#include "geometry/Line2.h"
#include "geometry/MatrixUtils.h"

#include <algorithm>
#include <cmath>

namespace {

double triArea(const Point2& a, const Point2& b, const Point2& c)
{
    return 0.5 * std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

double edgeFunction(const Point2& a, const Point2& b, const Point2& p)
{
    return (a.y - b.y) * (p.x - b.x) - (p.y - b.y) * (a.x - b.x);
}

bool near(const Point2& a, const Point2& b)
{
    return std::hypot(a.x - b.x, a.y - b.y) <= 1e-5;
}

} // namespace

void MeshObjectUVTri::transform(const Matrix3& m)
{
    for (Point2& p : uv)
        p = mat3ProjectPoint(p, m);
}

std::array<double, 3> MeshObjectUVTri::getWeights(const Point2& p) const
{
    const double a = triArea(uv[1], uv[2], p);
    const double b = triArea(uv[2], uv[0], p);
    const double c = triArea(uv[0], uv[1], p);
    const double s = a + b + c;
    if (!(s > 0.0))
        return {0.0, 0.0, 0.0};
    return {a / s, b / s, c / s};
}

void MeshObjectUVTri::getBounds(Point2& min, Point2& max) const
{
    min = max = uv[0];
    for (int k = 1; k < 3; ++k) {
        min.x = std::min(min.x, uv[k].x);
        min.y = std::min(min.y, uv[k].y);
        max.x = std::max(max.x, uv[k].x);
        max.y = std::max(max.y, uv[k].y);
    }
}

bool MeshObjectUVTri::contains(const Point2& p, double tolerance) const
{
    const double e0 = edgeFunction(uv[0], uv[1], p);
    const double e1 = edgeFunction(uv[1], uv[2], p);
    const double e2 = edgeFunction(uv[2], uv[0], p);
    if ((e0 < 0.0 && e1 < 0.0 && e2 < 0.0) || (e0 >= 0.0 && e1 >= 0.0 && e2 >= 0.0))
        return true;
    return tolerance > 0.0 && edgeDistance(p) <= tolerance;
}

double MeshObjectUVTri::edgeDistance(const Point2& p) const
{
    float best = Line2(uv[0], uv[1]).distanceTo(p, false);
    best = std::min(best, Line2(uv[1], uv[2]).distanceTo(p, false));
    best = std::min(best, Line2(uv[2], uv[0]).distanceTo(p, false));
    return best;
}

bool MeshObjectUVTri::hasEdge(const Point2& a, const Point2& b) const
{
    for (int k = 0; k < 3; ++k) {
        const Point2& p = uv[k];
        const Point2& q = uv[(k + 1) % 3];
        if ((near(p, a) && near(q, b)) || (near(p, b) && near(q, a)))
            return true;
    }
    return false;
}

bool MeshObjectUVTri::crossesEdge(const Line2& segment) const
{
    for (int k = 0; k < 3; ++k)
        if (Line2::segmentsCross(segment, Line2(uv[k], uv[(k + 1) % 3]), 1e-5))
            return true;
    return false;
}

double MeshObjectUVTri::area() const
{
    return triArea(uv[0], uv[1], uv[2]);
}
