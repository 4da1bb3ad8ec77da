#include "geometry/ShiftedLinearPrefilter.h"

#include "geometry/ShiftParams.h"
#include "raster/PixelStructures.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/MultiThreader.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

namespace {

using namespace ShiftedLinear;

inline uint32_t filterFixed(int32_t current, int32_t previous, int32_t max)
{
    const int32_t v = weightFixed * current + previousWeightFixed * previous;
    if (v <= 0)
        return 0;
    const int32_t out = (v + 128) >> 8;
    return uint32_t(out > max ? max : out);
}

inline float filterFloat(float current, float previous)
{
    return float(weight * double(current) + previousWeight * double(previous));
}

// current = c current + d previous, channel by channel.
template <class P>
inline void filterPixel(const P& previous, P& current)
{
    if constexpr (std::is_same_v<P, PixelRGB10> || std::is_same_v<P, PixelRGBA10>) {
        const uint32_t r = filterFixed(int32_t(current.red()), int32_t(previous.red()), 1023);
        const uint32_t g = filterFixed(int32_t(current.green()), int32_t(previous.green()), 1023);
        const uint32_t b = filterFixed(int32_t(current.blue()), int32_t(previous.blue()), 1023);
        uint32_t a = current.word & 3u;
        if constexpr (std::is_same_v<P, PixelRGBA10>) {
            // The 2-bit alpha is filtered on its 10-bit value and rounded back.
            const uint32_t a10 = filterFixed(int32_t(current.alpha() * 341u), int32_t(previous.alpha() * 341u), 1023);
            a = (a10 * 3u + 511u) / 1023u;
        }
        current.word = PixelChannel::packWord(r, g, b, a);
    } else if constexpr (std::is_same_v<typename P::Channel, float>) {
        if constexpr (P::LAYOUT == PixelLayout::ALPHA) {
            current.a = filterFloat(current.a, previous.a);
        } else {
            current.r = filterFloat(current.r, previous.r);
            current.g = filterFloat(current.g, previous.g);
            current.b = filterFloat(current.b, previous.b);
            if constexpr (P::LAYOUT == PixelLayout::RGBA)
                current.a = filterFloat(current.a, previous.a);
        }
    } else {
        using C = typename P::Channel;
        constexpr int32_t max = int32_t(P::MAX);
        if constexpr (P::LAYOUT == PixelLayout::ALPHA) {
            current.a = C(filterFixed(current.a, previous.a, max));
        } else {
            current.r = C(filterFixed(current.r, previous.r, max));
            current.g = C(filterFixed(current.g, previous.g, max));
            current.b = C(filterFixed(current.b, previous.b, max));
            if constexpr (P::LAYOUT == PixelLayout::RGBA)
                current.a = C(filterFixed(current.a, previous.a, max));
        }
    }
}

template <class P>
void rowJob(int index, MultiThreaderParam* param)
{
    auto* job = static_cast<ShiftParams*>(param);
    Raster& raster = *job->raster;
    P* row = reinterpret_cast<P*>(raster.rowAddress(raster.extents().y0 + index));
    const int64_t width = raster.width64();
    for (int64_t x = 1; x < width; ++x)
        filterPixel(row[x - 1], row[x]);
}

template <class P>
void columnJob(int index, MultiThreaderParam* param)
{
    auto* job = static_cast<ShiftParams*>(param);
    Raster& raster = *job->raster;
    const int64_t width = raster.width64();
    const int64_t first = int64_t(index) * job->blockWidth;
    const int64_t last = std::min(width, first + job->blockWidth);
    const int64_t height = raster.height64();
    for (int64_t y = 1; y < height; ++y) {
        const P* previous = reinterpret_cast<const P*>(raster.rowAddress(int(raster.extents().y0 + y - 1)));
        P* current = reinterpret_cast<P*>(raster.rowAddress(int(raster.extents().y0 + y)));
        for (int64_t x = first; x < last; ++x)
            filterPixel(previous[x], current[x]);
    }
}

} // namespace

Raster* shiftedLinearPrefilter(const Raster& raster)
{
    if (!raster.hasPixels())
        return nullptr;
    std::unique_ptr<Raster> filtered(raster.clone(true));
    if (!filtered || !filtered->hasPixels())
        return nullptr;

    MultiThreader::ItemFunction rows = nullptr;
    MultiThreader::ItemFunction columns = nullptr;
    withPixelStructure(raster.pixelType(), [&]<class P>() {
        rows = &rowJob<P>;
        columns = &columnJob<P>;
    });
    if (!rows)
        return nullptr;

    MultiThreader threader(0, -1);
    ShiftParams job;
    job.raster = filtered.get();
    job.weight = weight;
    job.previousWeight = previousWeight;
    job.weightFixed = weightFixed;
    job.previousWeightFixed = previousWeightFixed;
    job.threadCount = std::max(1, threader.getNumThreads());

    threader.setCallback(rows);
    threader.run(0, filtered->height() - 1, &job);

    const int width = filtered->width();
    job.blockWidth = std::max(1, int(std::ceil(float(width) / float(job.threadCount))));
    const int blocks = (width + job.blockWidth - 1) / job.blockWidth;
    threader.setCallback(columns);
    threader.run(0, blocks - 1, &job);
    return filtered.release();
}
