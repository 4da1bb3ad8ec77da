#pragma once

#include "geometry/types/Extents.h"

#include <algorithm>
#include <cstdint>

// Window arithmetic shared by the conversions, the region operations and the
// copies. Bounds are inclusive; the unset Extents (all four INT32_MIN) stands
// for "the whole raster" where an operation says so.

// Clips window in place to other, whose corners are put in order first.
// False, window unchanged, when the two do not overlap.
inline bool intersectWindow(Extents& window, const Extents& other)
{
    const int32_t ox0 = std::min(other.x0, other.x1);
    const int32_t ox1 = std::max(other.x0, other.x1);
    const int32_t oy0 = std::min(other.y0, other.y1);
    const int32_t oy1 = std::max(other.y0, other.y1);
    if (ox0 > window.x1 || ox1 < window.x0 || oy0 > window.y1 || oy1 < window.y0)
        return false;
    window.x0 = std::max(window.x0, ox0);
    window.x1 = std::min(window.x1, ox1);
    window.y0 = std::max(window.y0, oy0);
    window.y1 = std::min(window.y1, oy1);
    return true;
}

// The part of rasterWindow that a window argument selects: all of it for the
// unset Extents, else the overlap. False when nothing is selected.
inline bool resolveRegion(const Extents& rasterWindow, const Extents& argument, Extents& region)
{
    region = rasterWindow;
    if (argument == Extents())
        return true;
    return intersectWindow(region, argument);
}

// True when rect is in order (x0 <= x1, y0 <= y1) and lies wholly inside
// window.
inline bool rectInside(const Extents& rect, const Extents& window)
{
    return rect.x0 <= rect.x1 && rect.y0 <= rect.y1 && rect.x0 >= window.x0 && rect.x1 <= window.x1 &&
           rect.y0 >= window.y0 && rect.y1 <= window.y1;
}

// True when the two in-order rectangles share a pixel.
inline bool rectsOverlap(const Extents& a, const Extents& b)
{
    return !(a.x0 > b.x1 || a.x1 < b.x0 || a.y0 > b.y1 || a.y1 < b.y0);
}
