#pragma once

#include "geometry/types/Point2.h"

#include <cstdint>
#include <memory>

// A grid of positions, one per pixel, row by row: the position of column j
// of row i is positions[i * width + j]. The clip model moves the positions
// through a clip's warps; the metadata code resamples a raster at them.
struct WarpMap
{
    // Every position starts at its own pixel: element i * width + j holds
    // (j, i). A zero, negative or absurd size (as for a raster window) gives
    // an empty map: width and height 0, no positions.
    WarpMap(int32_t width, int32_t height);
    WarpMap(const WarpMap&) = delete;
    WarpMap& operator=(const WarpMap&) = delete;

    Point2& at(int32_t column, int32_t row) { return positions[size_t(row) * size_t(width) + size_t(column)]; }
    const Point2& at(int32_t column, int32_t row) const
    {
        return positions[size_t(row) * size_t(width) + size_t(column)];
    }
    bool empty() const { return !positions; }

    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<Point2[]> positions;
};
