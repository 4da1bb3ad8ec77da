#pragma once

#include "geometry/types/Extents.h"
#include "geometry/types/Matrix3.h"
#include "geometry/types/Point2.h"
#include "utils/MultiThreaderParam.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class Raster;
class RasterSampler;
class TrackingPyramid;
struct TrackingParams;

// The job record of one normalised cross-correlation search over a grid of
// candidate offsets. Every worker scores its own rows on its own copy; the
// copies share the pointed-to results, mutex, rasters and weights, and
// NCCSearchMerge folds a copy's best candidate into the shared result.
class TrackSearchParams : public MultiThreaderParam
{
public:
    // The reference window's deviations from its means, one plane per
    // channel, row-major, and which of its pixels are valid: what every
    // candidate of a level correlates against.
    struct Deviations
    {
        std::vector<int32_t> channel[3];
        std::vector<uint8_t> valid;
        bool allValid = true;
    };

    MultiThreaderParam* clone() const override { return new TrackSearchParams(*this); }

    // Deviations of an RGBA8 reference of width x height pixels from the
    // given means; null for a raster that is not such a window.
    static std::shared_ptr<const Deviations> makeDeviations(const Raster* reference, const int32_t mean[3],
                                                            int32_t width, int32_t height);

    // The to frame's pyramid: level mapping and the level-0 search extents
    // of the bounds test, which applies when level_ >= 1.
    const TrackingPyramid* pyramid_ = nullptr;
    int32_t level_ = -1;
    // Candidate offsets, columns x0..x1 and rows y0..y1, in steps.
    Extents range_;
    // The point's level-0 position when the search was set up.
    Point2 position_;
    // Search origin in the level's coordinates.
    Point2 centre_;
    double step_ = 1.0;
    const TrackingParams* params_ = nullptr;
    int32_t windowWidth_ = 0;
    int32_t windowHeight_ = 0;
    Extents window_;
    const RasterSampler* sampler_ = nullptr;
    const Raster* target_ = nullptr;
    int32_t refMean_[3] = {0, 0, 0};
    const Raster* reference_ = nullptr;
    const float* weights_ = nullptr;
    int32_t channels_ = 7;
    // This copy's best candidate; the first of equal scores in row-then-
    // column order.
    double bestScore_ = 0.0;
    int32_t bestX_ = 0;
    int32_t bestY_ = 0;
    int32_t bestDiff_[3] = {0, 0, 0};
    bool affine_ = false;
    Matrix3 transform_;
    double* outScore_ = nullptr;
    int32_t* outX_ = nullptr;
    int32_t* outY_ = nullptr;
    int32_t* outDiff_ = nullptr;
    std::mutex* mutex_ = nullptr;
    double refVariance_[3] = {0.0, 0.0, 0.0};
    // false: candidates slide along a row, sampling one new column each
    // (integer steps without a transform only).
    bool fullSampling_ = true;
    // AF raster of the range's size receiving every candidate's score.
    Raster* scoreRaster_ = nullptr;

    // Deviations of reference_ from refMean_, shared by the copies; worked
    // out per row when left null.
    std::shared_ptr<const Deviations> deviations_;
    // Per-worker scratch window of target samples, one plane per channel,
    // row-major by physical column. Clamped samples never fail, so every
    // scratch pixel is valid.
    std::vector<int32_t> scratch_;
};

// The per-worker finish of a search: under the mutex, the copy's best
// candidate replaces the shared one when it scores higher, or equally and
// comes earlier in row-then-column order, so that the result does not
// depend on how the rows were shared out.
void NCCSearchMerge(MultiThreaderParam* params);
