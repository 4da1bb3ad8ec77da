#include "nodes/tracking/engine/TrackSearchParams.h"

#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/KvAssert.h"

std::shared_ptr<const TrackSearchParams::Deviations> TrackSearchParams::makeDeviations(const Raster* reference,
                                                                                       const int32_t mean[3],
                                                                                       int32_t width, int32_t height)
{
    if (!reference || reference->pixelType() != Pix::RGBA8_ || !reference->hasPixels() || width < 1 || height < 1 ||
        reference->width() != width || reference->height() != height)
        return nullptr;
    const size_t n = size_t(width) * size_t(height);
    auto deviations = std::make_shared<Deviations>();
    const auto* pixels = reinterpret_cast<const PixelRGBA8*>(reference->data());
    for (auto& plane : deviations->channel)
        plane.resize(n);
    deviations->valid.resize(n);
    for (size_t i = 0; i < n; ++i) {
        deviations->channel[0][i] = int32_t(pixels[i].r) - mean[0];
        deviations->channel[1][i] = int32_t(pixels[i].g) - mean[1];
        deviations->channel[2][i] = int32_t(pixels[i].b) - mean[2];
        deviations->valid[i] = pixels[i].a != 0;
        deviations->allValid = deviations->allValid && pixels[i].a != 0;
    }
    return deviations;
}

void NCCSearchMerge(MultiThreaderParam* params)
{
    auto& p = *static_cast<TrackSearchParams*>(params);
    // A copy records only candidates above 0, so a positive shared score
    // always belongs to a recorded candidate whose place can be compared.
    if (!(p.bestScore_ > 0.0))
        return;
    KV_ASSERT(p.mutex_ && p.outScore_ && p.outX_ && p.outY_ && p.outDiff_);
    if (!p.mutex_ || !p.outScore_ || !p.outX_ || !p.outY_ || !p.outDiff_)
        return;
    std::lock_guard<std::mutex> lock(*p.mutex_);
    const bool higher = p.bestScore_ > *p.outScore_;
    const bool earlierTie = p.bestScore_ == *p.outScore_ &&
                            (p.bestY_ < *p.outY_ || (p.bestY_ == *p.outY_ && p.bestX_ < *p.outX_));
    if (!higher && !earlierTie)
        return;
    *p.outScore_ = p.bestScore_;
    *p.outX_ = p.bestX_;
    *p.outY_ = p.bestY_;
    for (int c = 0; c < 3; ++c)
        p.outDiff_[c] = p.bestDiff_[c];
}
