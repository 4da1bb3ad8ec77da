#pragma once

#include "geometry/types/IntRectangle.h"

#include <cstdint>

class Raster;

// Reads a raster at fractional positions: the nearest pixel or the bilinear
// blend of the four pixels around the position. Pixel (i, j) covers the
// square (i, j)..(i + 1, j + 1), its centre at (i + 0.5, j + 0.5).
//
// What a position outside the window yields is the edge mode: 0 nothing
// (the sample fails), 1 the edge colour stands in for outside pixels, 2 the
// position is clamped into the window. The window is window_, or the
// raster's own window while window_ is unset. A position far outside reads
// as one just outside on the same side, and a NaN coordinate as one just
// below the window's first column (or row): in mode 1 the edge colour, in
// mode 2 the clamped edge pixel, on the float and the 8-bit paths alike.
//
// A plain value: copy it freely; sampling only reads it, so any number of
// threads may sample through one sampler. Rasters without pixels give
// failed samples.
class RasterSampler
{
public:
    enum Filter : int32_t
    {
        NEAREST = 0,
        BILINEAR = 1
    };
    enum EdgeMode : int32_t
    {
        EDGE_NONE = 0,
        EDGE_CONSTANT = 1,
        EDGE_CLAMP = 2
    };

    // Nearest, edge mode 1, edge colour 0, unset window.
    RasterSampler();

    void setFilter(int32_t filter) { filter_ = filter; }
    void setEdgeMode(int32_t mode) { edgeMode_ = mode; }
    // Also sets edgeColour8_ to floor(c x 255) of each component, unclamped.
    void setEdgeColour(float r, float g, float b, float a);

    // True when the outputs were set.
    bool sampleRGBA(const Raster& raster, float x, float y, float& r, float& g, float& b, float& a) const;
    bool sampleRGB(const Raster& raster, float x, float y, float& r, float& g, float& b) const;
    bool sampleAlpha(const Raster& raster, float x, float y, float& a) const;
    // 0..255 steps. Bilinear samples of PixelRGBA8 rasters are blended in
    // 8-bit fixed point (a uniform 255 area gives 253); everything else is
    // floor(v x 255) of sampleRGB.
    bool sampleRGB8(const Raster& raster, float x, float y, int32_t& r, int32_t& g, int32_t& b) const;

    int32_t filter_;
    int32_t edgeMode_;
    float edgeColour_[4];
    int32_t edgeColour8_[4];
    // The pixels that may be read; unset means the raster's window.
    IntRectangle window_;
};
