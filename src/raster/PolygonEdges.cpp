#include "raster/PolygonEdges.h"

#include <algorithm>
#include <cmath>

void PolygonEdges::addEdge(int32_t outline, int32_t index, const Point2& a, const Point2& b, float y)
{
    if (a.y == b.y)
        return;
    const Point2& lo = a.y < b.y ? a : b;
    const Point2& hi = a.y < b.y ? b : a;
    const float slope = float((hi.x - lo.x) / (hi.y - lo.y));
    const float x = float(lo.x + (double(y) - lo.y) * double(slope));
    edges_.push_back(Edge{index, x, slope, outline});
}

void PolygonEdges::removeEdge(int32_t outline, int32_t index)
{
    for (auto it = edges_.begin(); it != edges_.end(); ++it) {
        if (it->outline == outline && it->index == index) {
            edges_.erase(it);
            return;
        }
    }
}

void PolygonEdges::sortEdges()
{
    // Crossings that are not numbers (an edge of infinite slope) go last, so
    // the order stays strict and the sort safe.
    std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) {
        return a.x < b.x || (std::isnan(b.x) && !std::isnan(a.x));
    });
}

void PolygonEdges::advance(float step)
{
    for (Edge& e : edges_)
        e.x += step * e.slope;
}
