#include "nodes/tracking/NeighbourOffsetScore.h"

#include "tree/SmoothFalloff.h"

#include <algorithm>
#include <cmath>

double neighbourOffsetScore(const Point2& centre, const Point2& predicted, const Point2& measured,
                            double angleTolerance, double lengthWeight, double distanceTolerance)
{
    if (std::hypot(predicted.x - measured.x, predicted.y - measured.y) <= distanceTolerance)
        return 1.0;
    const double h = std::hypot(predicted.x - centre.x, predicted.y - centre.y);
    const double l = std::hypot(measured.x - centre.x, measured.y - centre.y);
    if (h < 0.001 || l < 0.001)
        return 0.0;
    // Two nearly parallel unit vectors can give a dot product a rounding step
    // beyond 1, where acos has no value.
    const double cosine = ((measured.x - centre.x) / l) * ((predicted.x - centre.x) / h)
                          + ((measured.y - centre.y) / l) * ((predicted.y - centre.y) / h);
    const double alpha = std::acos(std::clamp(cosine, -1.0, 1.0));
    const double f = smoothFalloff(alpha, 0.9 * angleTolerance, 1.1 * angleTolerance);
    const double d = h - l;
    return (0.99 * f + 0.01) * (0.99 * std::exp(-d * d * lengthWeight) + 0.01);
}
