#include "geometry/Histogram.h"

#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>

Histogram::Histogram(int numBins, float min, float max)
{
    init(numBins, min, max);
}

void Histogram::init(int numBins, float min, float max)
{
    KV_ASSERT(numBins > 0);
    min_ = min;
    max_ = max;
    bins_.assign(size_t(std::max(numBins, 0)), 0u);
    maxCount_ = 0;
    total_ = 0;
    scale_ = float(std::max(numBins, 0)) / (max - min);
}

int Histogram::binIndex(float x) const
{
    const int last = int(bins_.size()) - 1;
    if (last < 0 || std::isnan(x) || x < min_)
        return 0;
    if (x >= max_)
        return last;
    const float position = (x - min_) * scale_;
    // An infinite scale (min equal to max) never gets here; a huge finite
    // one must not overflow the conversion.
    if (!(position < float(last)))
        return last;
    return int(position);
}

void Histogram::add(float x)
{
    if (bins_.empty())
        return;
    uint32_t& bin = bins_[size_t(binIndex(x))];
    ++bin;
    if (bin > maxCount_)
        maxCount_ = bin;
    ++total_;
}

uint32_t Histogram::count(int bin) const
{
    KV_ASSERT(bin >= 0 && size_t(bin) < bins_.size());
    if (bin < 0 || size_t(bin) >= bins_.size())
        return 0;
    return bins_[size_t(bin)];
}

void Histogram::clear()
{
    std::fill(bins_.begin(), bins_.end(), 0u);
    maxCount_ = 0;
    total_ = 0;
}
