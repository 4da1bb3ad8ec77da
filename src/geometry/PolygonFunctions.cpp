#include "geometry/PolygonFunctions.h"

#include <cfloat>
#include <cstddef>

void polygonBounds(const std::vector<Point2>& polygon, float& xmin, float& xmax, float& ymin, float& ymax)
{
    double x0 = FLT_MAX, x1 = -FLT_MAX, y0 = FLT_MAX, y1 = -FLT_MAX;
    for (const Point2& p : polygon) {
        if (p.x < x0)
            x0 = p.x;
        if (p.x > x1)
            x1 = p.x;
        if (p.y < y0)
            y0 = p.y;
        if (p.y > y1)
            y1 = p.y;
    }
    xmin = float(x0);
    xmax = float(x1);
    ymin = float(y0);
    ymax = float(y1);
}

void polygonTransform(std::vector<Point2>& polygon, float dx, float dy, float sx, float sy)
{
    for (Point2& p : polygon) {
        p.x = (p.x + double(dx)) * double(sx);
        p.y = (p.y + double(dy)) * double(sy);
    }
}

bool pointInPolygon(const std::vector<Point2>& polygon, const Point2& p)
{
    bool inside = false;
    if (polygon.empty())
        return false;
    size_t j = polygon.size() - 1;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
        j = i;
    }
    return inside;
}
