#pragma once

#include "geometry/types/Point2.h"

#include <cstdint>
#include <vector>

class Raster;

// Draws anti-aliased polylines of zero width into a raster of any pixel
// type, in the manner of Xiaolin Wu's line algorithm: each step along the
// major axis blends the colour into the two pixels that straddle the line,
// in proportion to their share. Points are the raster's own pixel
// coordinates. Only pixels inside the raster's window are touched; a raster
// without pixels is left alone.
class LineRenderer
{
public:
    LineRenderer() = default;
    virtual ~LineRenderer() = default;

    // Each value clamped to 0..1; alpha becomes 1.
    void setColour(float r, float g, float b);
    // Clamped to 0..1.
    void setOpacity(float value);

    float red() const { return colour_[0]; }
    float green() const { return colour_[1]; }
    float blue() const { return colour_[2]; }
    float alpha() const { return colour_[3]; }
    float opacity() const { return opacity_; }

    // The segments P0-P1, P1-P2, ... in order. Each segment draws its start
    // and the pixels between its ends; the last segment also draws its finish
    // when the last point differs from the first. So every point is blended
    // once, whichever way its segments run, and a closed outline blends its
    // shared point once. Fewer than two points draw nothing.
    void drawPolyline(Raster& raster, const std::vector<Point2>& points) const;
    void drawLine(Raster& raster, const Point2& a, const Point2& b) const;

    // Channels written: bit 1 red, 2 green, 4 blue, 8 alpha.
    uint32_t channelMask = 15;

private:
    void plot(Raster& raster, double major, double minor, bool xMajor, float weight) const;

    float colour_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float opacity_ = 1.0f;
};
