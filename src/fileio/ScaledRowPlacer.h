#pragma once

#include "geometry/types/Extents.h"

#include <cstdint>
#include <memory>
#include <vector>

class Raster;

// Places a picture into a raster, nearest-neighbour scaled, for a reader
// that gets the picture a row or a band at a time: the result is that of
// Raster::copyRect from the whole picture, while memory stays that of the
// raster and one block of gathered rows.
//
// The picture fills the raster (keepAspect: the smaller factor on both axes,
// centred), counted from the raster's own origin. Rows handed to take() come
// in picture order: upwards (the bottom row first) or downwards.
class ScaledRowPlacer
{
public:
    // blockBytes bounds the rows gathered before they are copied on.
    ScaledRowPlacer(Raster& raster, const Extents& picture, bool keepAspect, bool upwards, uint64_t blockBytes);
    ~ScaledRowPlacer();
    ScaledRowPlacer(const ScaledRowPlacer&) = delete;
    ScaledRowPlacer& operator=(const ScaledRowPlacer&) = delete;

    // The rectangle of the raster the picture fills.
    const Extents& target() const { return target_; }
    // The picture row raster row y (inside target()) takes; never decreases
    // as y grows.
    int32_t pictureRow(int32_t y) const { return rows_[size_t(int64_t(y) - target_.y0)]; }
    // Whether some raster row takes picture row row.
    bool wants(int32_t row) const;

    // Takes picture row row, held in row sourceRow of source (the picture's
    // columns, the raster's pixel type), for every raster row that wants it.
    // False when no memory could be had for gathering, or source does not
    // fit.
    bool take(const Raster& source, int32_t sourceRow, int32_t row);
    // Copies what is gathered into the raster; called by the destructor too.
    void flush();

private:
    Raster& raster_;
    Extents picture_;
    Extents target_;
    std::vector<int32_t> rows_;
    bool upwards_;
    uint64_t blockBytes_;
    std::unique_ptr<Raster> block_;
    // Raster row of the block's first row, and the raster rows gathered: one
    // run, from blockFirst_ up, or down from its last row.
    int64_t blockFirst_ = 0;
    int64_t filledLow_ = 1, filledHigh_ = 0;
};
