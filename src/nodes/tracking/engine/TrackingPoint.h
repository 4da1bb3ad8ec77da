#pragma once

#include "geometry/types/Extents.h"
#include "geometry/types/FloatRectangle.h"
#include "geometry/types/Matrix3.h"
#include "geometry/types/Point2.h"

#include <cstdint>
#include <vector>

class ForwardFlowField;
class MultiThreaderParam;
class Raster;
class TrackingPyramid;
struct TrackingParams;

// One feature matched from a "from" frame to a "to" frame over tracking
// pyramids. It holds the feature's odd-sized pattern window and Gaussian
// weights at every level, its position in level-0 pyramid coordinates, the
// pattern's shape transform, the last score and the illumination offsets.
//
// It cuts reference windows (RGBA8, alpha 255 where the sample succeeded)
// and gradient windows (RGBF (gx, gy, 1), (0, 0, 0) where it failed) out of
// the from frame's pyramid; the caller owns those lists and may keep them
// longer than the point. An empty pyramid gives a point with no levels.
//
// The search moves the point over the to frame's pyramid from the coarsest
// level to the finest by normalised cross-correlation of integer candidate
// offsets, then refines it by halving sub-pixel steps or, with shape
// refinement, by a Gauss-Newton update of position and affine transform, and
// accepts it on an illumination-compensated colour score.
class TrackingPoint
{
public:
    // Results of a search.
    enum Status : int
    {
        TRACKED = 0, // the point holds the new position, transform, score and offsets
        LOST = 1,    // left the to frame's level-0 image, or no usable flow
        FAILED = 2,  // rejected (score, prediction test) or nothing searched
    };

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

    // Moves the point onto the to frame. predicted is the expected position
    // in raster coordinates; searchRadius >= 1 searches that many pixels
    // around the point at every level, below 1 the from pyramid's search
    // extents at the coarsest level (and, with level mode 1, below a level
    // that saw two peaks) and +-1 elsewhere. refinePasses halving
    // sub-pixel passes follow at level 0. ignoreFailure reports every
    // outcome as TRACKED; checkConsistency allows the prediction test;
    // threaded scores candidate rows on the multi-threader (the result is
    // the same either way). Lists that do not fit the point (no reference
    // at level 0, wrong sizes) are reported and give FAILED with the point
    // untouched.
    static int trackSearch(TrackingPoint& point, const TrackingPyramid& fromPyramid, const TrackingPyramid& toPyramid,
                           const std::vector<Raster*>& referenceWindows, const std::vector<Raster*>& gradientWindows,
                           const TrackingParams& params, const Point2& predicted, int searchRadius, int refinePasses,
                           bool ignoreFailure, bool checkConsistency, bool threaded);
    // Moves the point by the mean forward flow over its level-0 window, then
    // searches +-2 pixels around it. No flow, or no valid vector in the
    // window, is LOST; ignoreFailure turns only FAILED into TRACKED.
    static int trackFlow(TrackingPoint& point, const ForwardFlowField* flowField, const TrackingPyramid& fromPyramid,
                         const TrackingPyramid& toPyramid, const std::vector<Raster*>& referenceWindows,
                         const std::vector<Raster*>& gradientWindows, const TrackingParams& params,
                         const Point2& predicted, int refinePasses, bool ignoreFailure, bool checkConsistency,
                         bool threaded);

    // Scores one row of candidates of a TrackSearchParams record.
    static void NCCSearch(int row, MultiThreaderParam* params);
    // Weighted, illumination-compensated colour similarity in [0, 1] of the
    // reference window against target (level 0) at the point's position
    // and transform; 0 for no channel or a window that does not fit.
    static float calculateMatch(const TrackingPoint& point, int channels, const Extents& window,
                                const Raster* reference, const Raster* target);
    // Gauss-Newton update of position and transform from the level-0
    // reference gradients, over the shape parameters params.deform enables;
    // false, point unchanged, when there is nothing to refine.
    static bool updateAffine(TrackingPoint& point, const TrackingPyramid& toPyramid,
                             const std::vector<Raster*>& referenceWindows,
                             const std::vector<Raster*>& gradientWindows, const TrackingParams& params);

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
