#pragma once

#include "geometry/types/Extents.h"
#include "geometry/types/Point2.h"

#include <cstdint>
#include <vector>

class Raster;

// The image pyramid of one frame region that tracking points are placed on
// and searched over. Level 0 is the copied region in 8-bit RGBA whose alpha
// holds a luminance weighted by the tracking channels; each further level is
// the previous one scaled by scale() (bilinear, 8-bit fixed point). Optional
// RGBF gradient levels hold the Scharr-like derivatives of that alpha.
//
// Level coordinates: pixel (X, Y) is the unit square at (X, Y), and a level-0
// position v maps to level L as (v + 0.5) * scale_L - 0.5.
//
// A copy region that misses the source raster (or a source without pixels)
// gives an empty pyramid: levels() is 0, no image, and every caller skips
// the frame. Read-only once built; concurrent searches may share it.
class TrackingPyramid
{
public:
    static constexpr int MAX_LEVELS = 11;

    // copyRegion (source coordinates) is clipped in place to the source;
    // sizeRegion's size decides the level count and becomes the search
    // extents. maxLevels <= 0 means no cap; scale lies in (0, 1) (callers
    // pass 0.65), anything else gives a single level.
    TrackingPyramid(const Raster& source, int channels, Extents& copyRegion, const Extents& sizeRegion, bool blur,
                    bool withGradients, int maxLevels, double scale);
    ~TrackingPyramid();

    TrackingPyramid(const TrackingPyramid&) = delete;
    TrackingPyramid& operator=(const TrackingPyramid&) = delete;

    bool isEmpty() const { return levels_ == 0; }
    int levels() const { return levels_; }
    double scale() const { return scale_; }
    int32_t width(int level) const { return widths_[size_t(level)]; }
    int32_t height(int level) const { return heights_[size_t(level)]; }
    float scaleX(int level) const { return scaleX_[size_t(level)]; }
    float scaleY(int level) const { return scaleY_[size_t(level)]; }
    float invScaleX(int level) const { return invScaleX_[size_t(level)]; }
    float invScaleY(int level) const { return invScaleY_[size_t(level)]; }
    // Raster coordinates of level-0 pixel (0, 0).
    int32_t originX() const { return originX_; }
    int32_t originY() const { return originY_; }

    // Level 0 takes extents as they are; level L each bound scaled by that
    // level's factor, outward (floor of the lows, ceil of the highs).
    void setSearchExtents(const Extents& extents);
    const Extents& searchExtents(int level) const { return searchExtents_[size_t(level)]; }

    // "trackingRaster", RGBA8, (0, width - 1, 0, height - 1).
    const Raster* image(int level) const;
    // "trackingGradient", RGBF (gx, gy, 0); null without gradients or for a
    // level outside the pyramid.
    const Raster* gradient(int level) const;

    void toLevel(int level, float x, float y, float& lx, float& ly) const;
    Point2 toLevelPoint(int level, const Point2& p) const;
    void fromLevel(int level, float x, float y, float& x0, float& y0) const;

    // Luminance weights (sum at most 255) of a channel mask.
    static void luminanceWeights(int channels, int32_t& wR, int32_t& wG, int32_t& wB);
    // The gradient of an RGBA8 raster's alpha into an RGBF raster of the
    // same window; false, destination untouched, when they do not fit.
    static bool computeGradient(const Raster& source, Raster& destination);

private:
    double scale_ = 0.65;
    int32_t levels_ = 0;
    std::vector<int32_t> widths_;
    std::vector<int32_t> heights_;
    std::vector<float> scaleX_;
    std::vector<float> scaleY_;
    std::vector<float> invScaleX_;
    std::vector<float> invScaleY_;
    int32_t originX_ = 0;
    int32_t originY_ = 0;
    std::vector<Extents> searchExtents_;
    std::vector<Raster*> images_;
    std::vector<Raster*> gradients_;
};
