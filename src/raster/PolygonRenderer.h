#pragma once

#include "geometry/types/Polygon2.h"

#include <cstdint>

class Raster;

// Fills closed outlines into a raster with anti-aliased edges. All outlines
// of one call are filled together by the even-odd rule, so an outline inside
// another makes a hole and overlapping outlines cancel. Coverage is measured
// with S x S samples per pixel and the colour is blended over the old pixel
// in proportion to it.
//
// Outline points are the raster's own pixel coordinates: pixel column x
// covers x <= X < x + 1, pixel row y covers y <= Y < y + 1. Only pixels of
// the raster's window are written; a raster without pixels is left alone.
// The renderer keeps no state between calls, so renderers on different
// threads may fill different rasters at once.
class PolygonRenderer
{
public:
    PolygonRenderer() = default;
    virtual ~PolygonRenderer() = default;

    // Each value clamped to 0..1; the second form sets alpha to 1.
    void setColour(float r, float g, float b, float a);
    void setColour(float r, float g, float b);
    // Samples per pixel side; values of 0 or below become 1.
    void setSubSamples(int32_t count);

    float red() const { return colour_[0]; }
    float green() const { return colour_[1]; }
    float blue() const { return colour_[2]; }
    float alpha() const { return colour_[3]; }
    int32_t subSamples() const { return subSamples_; }

    // Fills all outlines together. Outlines holding a coordinate that is not
    // a finite number are left out.
    void render(Raster& raster, const PolygonList& outlines) const;
    void render(Raster& raster, const Polygon2& outline) const;

    // Channels written: bit 1 red, 2 green, 4 blue, 8 alpha.
    uint32_t channelMask = 15;

private:
    float colour_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t subSamples_ = 4;
};
