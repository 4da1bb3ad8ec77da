#pragma once

#include "geometry/types/Point2.h"

// One inner corner of a calibration chart as located in one image. Positions
// are normalised image coordinates (0 the first pixel, 1 the last).
struct LensGridVertex
{
    // Place on the nominal chart: 0..1 across the chart's own columns and
    // rows, beyond that for columns and rows added outside it.
    Point2 gridPos;
    Point2 pos;
    // Located in the image: only active vertices are drawn, counted and fitted.
    bool active = true;
    // Moved by the user.
    bool placed = false;
    // Positioned by the corner search.
    bool found = false;
    // Spacing weight of the lens fit.
    double weight = 1.0;

    LensGridVertex() = default;
    explicit LensGridVertex(const Point2& grid)
        : gridPos(grid)
        , pos(grid)
    {
    }
};
