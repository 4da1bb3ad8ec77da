#pragma once

#include "geometry/types/Extents.h"
#include "geometry/types/FloatRectangle.h"
#include "geometry/types/Matrix3.h"

#include <cstdint>
#include <vector>

class Raster;
class TrackingPyramid;

// One feature matched from a "from" frame to a "to" frame over tracking
// pyramids. It holds the feature's odd-sized pattern window and Gaussian
// weights at every level, its position in level-0 pyramid coordinates, the
// pattern's shape transform, the last score and the illumination offsets.
//
// It cuts reference windows (RGBA8, alpha 255 where the sample succeeded)
// and gradient windows (RGBF (gx, gy, 1), (0, 0, 0) where it failed) out of
// the from frame's pyramid; the caller owns those lists and may keep them
// longer than the point. An empty pyramid gives a point with no levels.
class TrackingPoint
{
public:
    // Largest window offset taken, in level-0 pixels.
    static constexpr float MAX_WINDOW = 32768.0f;

    // (x, y) in raster coordinates; window holds offsets around the feature
    // in level-0 pixels. maxLevels >= 1 caps the level count. A window
    // offset beyond MAX_WINDOW (or NaN) gives a point with no levels.
    TrackingPoint(const TrackingPyramid& pyramid, float x, float y, const FloatRectangle& window, int maxLevels);

    // Deletes the list's rasters, then one new reference window per level.
    void grabReferenceWindows(const TrackingPyramid& pyramid, std::vector<Raster*>& windows) const;
    // Fills an RGBA8 raster of the level's window size; false, untouched,
    // for any other raster or level.
    bool grabReferenceWindow(const TrackingPyramid& pyramid, Raster& window, int level) const;
    // As grabReferenceWindows, from the pyramid's gradient levels; a
    // pyramid without gradients gives windows that are invalid throughout.
    void grabGradientWindows(const TrackingPyramid& pyramid, std::vector<Raster*>& windows) const;

    float x_ = 0.0f;
    float y_ = 0.0f;
    int32_t levels_ = 0;
    // Inclusive offsets from the point in each level's pixels; odd sizes.
    std::vector<Extents> windows_;
    // Row-major width x height weights in [0, 1] per level.
    std::vector<std::vector<float>> weights_;
    Matrix3 transform_;
    float score_ = 0.0f;
    float illumOffset_[3] = {0.0f, 0.0f, 0.0f};
};
