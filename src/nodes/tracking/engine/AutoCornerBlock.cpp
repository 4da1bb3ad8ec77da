#include "nodes/tracking/engine/AutoCornerBlock.h"

#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>

void AutoCornerBlock::rankCandidates()
{
    const size_t n = candidates_.size();
    if (n == 0)
        return;
    // Stable, so that equal strengths give the same selection on every run;
    // strengths are never NaN (a NaN cornerness fails the threshold test).
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const AutoCorner& a, const AutoCorner& b) { return a.strength < b.strength; });
    const size_t at = std::min(size_t(std::floor(float(n) * 0.9f)), n - 1);
    strength_ += candidates_[at].strength;
}

bool AutoCornerBlock::takeBestCandidate(const IntRectangle& region, std::vector<uint8_t>& occupancy, int margin)
{
    const int64_t w = int64_t(region.xmax) - region.xmin + 1;
    // 64-bit bounds: a margin as large as the region must not wrap.
    const int64_t xLow = int64_t(region.xmin) + margin, xHigh = int64_t(region.xmax) - margin;
    const int64_t yLow = int64_t(region.ymin) + margin, yHigh = int64_t(region.ymax) - margin;
    while (!candidates_.empty()) {
        const AutoCorner corner = candidates_.back();
        candidates_.pop_back();
        const int64_t xi = int64_t(std::floor(double(corner.x) + 0.5));
        const int64_t yi = int64_t(std::floor(double(corner.y) + 0.5));
        if (xi < xLow || xi > xHigh || yi < yLow || yi > yHigh)
            continue;
        if (occupancy[size_t((yi - region.ymin) * w + (xi - region.xmin))] != 0)
            continue;
        selected_.push_back(corner);
        const int64_t y0 = std::max<int64_t>(yi - margin, region.ymin), y1 = std::min<int64_t>(yi + margin, region.ymax);
        const int64_t x0 = std::max<int64_t>(xi - margin, region.xmin), x1 = std::min<int64_t>(xi + margin, region.xmax);
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x)
                occupancy[size_t((y - region.ymin) * w + (x - region.xmin))] = 255;
        return true;
    }
    return false;
}

int sortBlockPointers(const void* pa, const void* pb)
{
    const AutoCornerBlock* a = *static_cast<const AutoCornerBlock* const*>(pa);
    const AutoCornerBlock* b = *static_cast<const AutoCornerBlock* const*>(pb);
    KV_ASSERT(a->getNumCandidates() > 0 && b->getNumCandidates() > 0);
    const bool aFree = a->existingFeatures() <= 0, bFree = b->existingFeatures() <= 0;
    if (aFree && !bFree)
        return -1;
    if (!aFree && bFree)
        return 1;
    const float sa = a->getNumCandidates() > 0 ? a->strongestCandidate().strength : 0.0f;
    const float sb = b->getNumCandidates() > 0 ? b->strongestCandidate().strength : 0.0f;
    if (sa > sb)
        return -1;
    if (sa < sb)
        return 1;
    return 0;
}
