#include "geometry/PolygonFunctions.h"

#include "geometry/types/Polygon2.h"

#include <cstddef>

void polygonBounds(const std::vector<Point2>& polygon, float& xmin, float& xmax, float& ymin, float& ymax)
{
    Polygon2::boundsOf(polygon, xmin, xmax, ymin, ymax);
}

void polygonTransform(std::vector<Point2>& polygon, float dx, float dy, float sx, float sy)
{
    Polygon2::translateScaleAll(polygon, dx, dy, sx, sy);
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
