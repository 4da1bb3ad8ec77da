#pragma once

#include "geometry/types/Point2.h"

#include <vector>

// Operations on a polygon given as its vertices in order, the last joining
// the first.

// The bounding box; an empty polygon gives xmin = ymin = FLT_MAX and
// xmax = ymax = -FLT_MAX, so boxes of several polygons fold with min and max.
void polygonBounds(const std::vector<Point2>& polygon, float& xmin, float& xmax, float& ymin, float& ymax);
// Every vertex (x, y) becomes ((x + dx) sx, (y + dy) sy).
void polygonTransform(std::vector<Point2>& polygon, float dx, float dy, float sx, float sy);
// The even-odd crossing test; false for an empty polygon.
bool pointInPolygon(const std::vector<Point2>& polygon, const Point2& p);
