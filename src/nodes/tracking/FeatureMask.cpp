#include "nodes/tracking/FeatureMask.h"

#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>

IntRectangle squareAroundPoint(const Raster* raster, const Point2& p, int r)
{
    if (!raster)
        return IntRectangle();
    const Extents& e = raster->extents();
    // Clamped in doubles: a point far outside must not overflow an int.
    const double cx = std::floor(p.x + 0.5);
    const double cy = std::floor(p.y + 0.5);
    const double w = double(e.x1) - double(e.x0);
    const double h = double(e.y1) - double(e.y0);
    auto clampSide = [](double v, double hi) { return int32_t(std::clamp(v, -1.0, hi + 1.0)); };
    return IntRectangle(clampSide(std::max(0.0, cx - r), w), clampSide(std::min(w, cx + r), w),
                        clampSide(std::max(0.0, cy - r), h), clampSide(std::min(h, cy + r), h));
}

void markFeatureInMask(Raster* mask, const Point2& p, int r)
{
    const IntRectangle square = squareAroundPoint(mask, p, r);
    if (!square.isDefined() || square.xmin > square.xmax || square.ymin > square.ymax)
        return;
    KV_ASSERT(mask->pixelType() == Pix::A8_);
    if (mask->pixelType() != Pix::A8_ || !mask->hasMemory())
        return;
    const Extents& e = mask->extents();
    for (int32_t y = square.ymin; y <= square.ymax; ++y) {
        uint8_t* row = mask->pixelAddress(e.x0, e.y0 + y);
        for (int32_t x = square.xmin; x <= square.xmax; ++x)
            if (row[x] < 255)
                ++row[x];
    }
}
