#include "nodes/tracking/engine/TrackingPyramid.h"

#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/RasterType.h"
#include "utils/KvAssert.h"
#include "utils/MultiThreader.h"
#include "utils/MultiThreaderParam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Job records of the four level builders; each worker writes only its own
// destination rows, so they share the rasters without a lock.
struct PyramidCopyParams : MultiThreaderParam
{
    const Raster* source = nullptr;
    RasterType<PixelRGBA8>* destination = nullptr;
    Extents region;
    int32_t wR = 0, wG = 0, wB = 0;
    MultiThreaderParam* clone() const override { return new PyramidCopyParams(*this); }
};

struct PyramidScaleParams : MultiThreaderParam
{
    float rx = 1.0f, ry = 1.0f;
    // Per destination column: left source column, its right neighbour and
    // the 8-bit fraction, the same for every row.
    std::vector<int32_t> columns, nextColumns, fractions;
    int32_t destinationWidth = 0, destinationHeight = 0;
    int32_t sourceWidth = 0, sourceHeight = 0;
    RasterType<PixelRGBA8>* destination = nullptr;
    const RasterType<PixelRGBA8>* source = nullptr;
    MultiThreaderParam* clone() const override { return new PyramidScaleParams(*this); }
};

struct PyramidSmoothParams : MultiThreaderParam
{
    const RasterType<PixelRGBA8>* source = nullptr;
    RasterType<PixelRGBA8>* destination = nullptr;
    MultiThreaderParam* clone() const override { return new PyramidSmoothParams(*this); }
};

struct PyramidGradParams : MultiThreaderParam
{
    const RasterType<PixelRGBA8>* source = nullptr;
    RasterType<PixelRGBF>* destination = nullptr;
    MultiThreaderParam* clone() const override { return new PyramidGradParams(*this); }
};

inline void storeCopied(PixelRGBA8* out, int32_t r, int32_t g, int32_t b, const PyramidCopyParams& p)
{
    out->r = uint8_t(r);
    out->g = uint8_t(g);
    out->b = uint8_t(b);
    out->a = uint8_t((p.wR * r + p.wG * g + p.wB * b) >> 8);
}

void pyramidCopyRGBA8(int row, MultiThreaderParam* param)
{
    auto& p = *static_cast<PyramidCopyParams*>(param);
    const auto* in = reinterpret_cast<const PixelRGBA8*>(p.source->pixelAddress(p.region.x0, p.region.y0 + row));
    PixelRGBA8* out = p.destination->pixel(0, row);
    for (int32_t i = 0, n = p.region.width(); i < n; ++i)
        storeCopied(out + i, in[i].r, in[i].g, in[i].b, p);
}

void pyramidCopyRGBA10(int row, MultiThreaderParam* param)
{
    auto& p = *static_cast<PyramidCopyParams*>(param);
    const auto* in = reinterpret_cast<const PixelRGBA10*>(p.source->pixelAddress(p.region.x0, p.region.y0 + row));
    PixelRGBA8* out = p.destination->pixel(0, row);
    for (int32_t i = 0, n = p.region.width(); i < n; ++i) {
        const uint32_t w = in[i].word;
        storeCopied(out + i, int32_t((w >> 24) & 255u), int32_t((w >> 14) & 255u), int32_t((w >> 4) & 255u), p);
    }
}

void pyramidCopyRGBA16(int row, MultiThreaderParam* param)
{
    auto& p = *static_cast<PyramidCopyParams*>(param);
    const auto* in = reinterpret_cast<const PixelRGBA16*>(p.source->pixelAddress(p.region.x0, p.region.y0 + row));
    PixelRGBA8* out = p.destination->pixel(0, row);
    for (int32_t i = 0, n = p.region.width(); i < n; ++i)
        storeCopied(out + i, in[i].r >> 8, in[i].g >> 8, in[i].b >> 8, p);
}

// floor(v * 255) keeping its low 8 bits: values outside 0..1 wrap rather
// than clamp; a value with no integer part worth keeping gives 0.
int32_t lowByte(float v)
{
    const float f = std::floor(v * 255.0f);
    if (!(std::fabs(f) < 9.0e18f))
        return 0;
    return int32_t(uint64_t(int64_t(f)) & 255u);
}

void pyramidCopyAny(int row, MultiThreaderParam* param)
{
    auto& p = *static_cast<PyramidCopyParams*>(param);
    PixelRGBA8* out = p.destination->pixel(0, row);
    const int32_t y = p.region.y0 + row;
    for (int32_t i = 0, n = p.region.width(); i < n; ++i) {
        float r = 0.0f, g = 0.0f, b = 0.0f;
        p.source->getRGB(p.region.x0 + i, y, r, g, b);
        storeCopied(out + i, lowByte(r), lowByte(g), lowByte(b), p);
    }
}

// The binomial sum of one pixel over the neighbours inside the image,
// divided by the weight they carry.
inline void smoothEdgePixel(const RasterType<PixelRGBA8>& source, int32_t x, int32_t row, int32_t w, int32_t h,
                            PixelRGBA8& out)
{
    static constexpr int32_t kernel[3] = {1, 2, 1};
    int32_t sum[4] = {0, 0, 0, 0};
    int32_t weight = 0;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        const int32_t yy = row + dy;
        if (yy < 0 || yy >= h)
            continue;
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t xx = x + dx;
            if (xx < 0 || xx >= w)
                continue;
            const int32_t k = kernel[dy + 1] * kernel[dx + 1];
            const uint8_t* q = &source.pixel(xx, yy)->r;
            for (int c = 0; c < 4; ++c)
                sum[c] += k * q[c];
            weight += k;
        }
    }
    uint8_t* o = &out.r;
    for (int c = 0; c < 4; ++c)
        o[c] = uint8_t(sum[c] / weight);
}

void pyramidSmooth(int row, MultiThreaderParam* param)
{
    auto& p = *static_cast<PyramidSmoothParams*>(param);
    const int32_t w = p.source->width(), h = p.source->height();
    PixelRGBA8* out = p.destination->pixel(0, row);
    if (row == 0 || row == h - 1 || w < 3) {
        for (int32_t x = 0; x < w; ++x)
            smoothEdgePixel(*p.source, x, row, w, h, out[x]);
        return;
    }
    // Inside the image all nine neighbours count and weigh 16 together.
    const uint8_t* up = &p.source->pixel(0, row - 1)->r;
    const uint8_t* mid = &p.source->pixel(0, row)->r;
    const uint8_t* down = &p.source->pixel(0, row + 1)->r;
    uint8_t* o = &out[0].r;
    smoothEdgePixel(*p.source, 0, row, w, h, out[0]);
    for (int32_t i = 4; i < (w - 1) * 4; ++i) {
        const int32_t sum = up[i - 4] + 2 * up[i] + up[i + 4] + 2 * (mid[i - 4] + 2 * mid[i] + mid[i + 4]) +
                            down[i - 4] + 2 * down[i] + down[i + 4];
        o[i] = uint8_t(sum >> 4);
    }
    smoothEdgePixel(*p.source, w - 1, row, w, h, out[w - 1]);
}

void pyramidScale(int row, MultiThreaderParam* param)
{
    auto& p = *static_cast<PyramidScaleParams*>(param);
    const float sy = (float(row) + 0.5f) * p.ry - 0.5f;
    const int32_t y = std::clamp(int32_t(std::floor(sy)), 0, p.sourceHeight - 1);
    const int32_t fy = int32_t(std::floor((sy - float(y)) * 255.0f));
    const int32_t y1 = y + 1 < p.sourceHeight ? y + 1 : y;
    const PixelRGBA8* row0 = p.source->pixel(0, y);
    const PixelRGBA8* row1 = p.source->pixel(0, y1);
    PixelRGBA8* out = p.destination->pixel(0, row);
    for (int32_t i = 0; i < p.destinationWidth; ++i) {
        const int32_t x = p.columns[size_t(i)], x1 = p.nextColumns[size_t(i)], fx = p.fractions[size_t(i)];
        const int32_t w00 = (255 - fx) * (255 - fy), w10 = fx * (255 - fy);
        const int32_t w01 = (255 - fx) * fy, w11 = fx * fy;
        const uint8_t* a = &row0[x].r;
        const uint8_t* b = &row0[x1].r;
        const uint8_t* c = &row1[x].r;
        const uint8_t* d = &row1[x1].r;
        uint8_t* o = &out[i].r;
        for (int k = 0; k < 4; ++k)
            o[k] = uint8_t((w00 * a[k] + w10 * b[k] + w01 * c[k] + w11 * d[k]) >> 16);
    }
}

void pyramidGradient(int row, MultiThreaderParam* param)
{
    auto& p = *static_cast<PyramidGradParams*>(param);
    const int32_t w = p.source->width(), h = p.source->height();
    const int32_t ex = p.source->extents().x0, ey = p.source->extents().y0;
    PixelRGBF* out = p.destination->pixel(ex, ey + row);
    if (row == 0 || row == h - 1) {
        for (int32_t x = 0; x < w; ++x)
            out[x] = PixelRGBF{0.0f, 0.0f, 0.0f};
        return;
    }
    const PixelRGBA8* up = p.source->pixel(ex, ey + row - 1);
    const PixelRGBA8* mid = p.source->pixel(ex, ey + row);
    const PixelRGBA8* down = p.source->pixel(ex, ey + row + 1);
    out[0] = PixelRGBF{0.0f, 0.0f, 0.0f};
    for (int32_t x = 1; x < w - 1; ++x) {
        const int32_t gx = 3 * (up[x + 1].a + down[x + 1].a - up[x - 1].a - down[x - 1].a) +
                           10 * (mid[x + 1].a - mid[x - 1].a);
        const int32_t gy = 3 * (down[x - 1].a + down[x + 1].a - up[x - 1].a - up[x + 1].a) +
                           10 * (down[x].a - up[x].a);
        out[x] = PixelRGBF{float(gx) / 255.0f, float(gy) / 255.0f, 0.0f};
    }
    if (w > 1)
        out[w - 1] = PixelRGBF{0.0f, 0.0f, 0.0f};
}

bool runRows(MultiThreader& threader, MultiThreader::ItemFunction function, int rows, MultiThreaderParam& param)
{
    threader.setCallback(function);
    return threader.run(0, rows - 1, &param);
}

int32_t scaledBound(int32_t value, float factor, bool high)
{
    const float v = float(value) * factor;
    const float r = high ? std::ceil(v) : std::floor(v);
    if (!(r >= -2147483648.0f && r < 2147483648.0f))
        return INT32_MIN;
    return int32_t(r);
}

} // namespace

void TrackingPyramid::luminanceWeights(int channels, int32_t& wR, int32_t& wG, int32_t& wB)
{
    const bool red = channels & 1, green = channels & 2, blue = channels & 4;
    wR = wG = wB = 0;
    const int32_t sum = (red ? 79 : 0) + (green ? 156 : 0) + (blue ? 20 : 0);
    if (sum == 0)
        return;
    const float s = 1.0f / float(sum);
    if (red)
        wR = int32_t(std::floor(79.0f * 255.0f * s));
    if (blue)
        wB = int32_t(std::floor(20.0f * 255.0f * s));
    if (green)
        wG = 255 - wR - wB;
}

TrackingPyramid::TrackingPyramid(const Raster& source, int channels, Extents& copyRegion, const Extents& sizeRegion,
                                 bool blur, bool withGradients, int maxLevels, double scale)
    : scale_(scale)
{
    const bool rv = copyRegion.intersect(source.extents());
    KV_ASSERT(rv);
    // A region off the raster has nothing to copy: copying it anyway would
    // read outside the pixels, so the pyramid stays empty and callers skip
    // the frame.
    if (!rv || !source.hasPixels() || !Raster::validWindow(copyRegion))
        return;

    const bool shrinks = scale > 0.0 && scale < 1.0;
    KV_ASSERT(shrinks);
    int32_t levels = 1;
    double w = double(sizeRegion.width()), h = double(sizeRegion.height());
    while (shrinks && levels < MAX_LEVELS) {
        if ((maxLevels > 0 && levels == maxLevels) || (w < 32.0 && h < 32.0))
            break;
        w = std::ceil(w * scale);
        h = std::ceil(h * scale);
        ++levels;
    }
    levels_ = levels;

    widths_.assign(size_t(levels_), 0);
    heights_.assign(size_t(levels_), 0);
    scaleX_.assign(size_t(levels_), 1.0f);
    scaleY_.assign(size_t(levels_), 1.0f);
    invScaleX_.assign(size_t(levels_), 1.0f);
    invScaleY_.assign(size_t(levels_), 1.0f);
    widths_[0] = copyRegion.width();
    heights_[0] = copyRegion.height();
    originX_ = copyRegion.x0;
    originY_ = copyRegion.y0;
    for (int L = 1; L < levels_; ++L) {
        widths_[size_t(L)] = int32_t(std::ceil(double(widths_[size_t(L) - 1]) * scale));
        heights_[size_t(L)] = int32_t(std::ceil(double(heights_[size_t(L) - 1]) * scale));
        scaleX_[size_t(L)] = float(widths_[size_t(L)]) / float(widths_[0]);
        scaleY_[size_t(L)] = float(heights_[size_t(L)]) / float(heights_[0]);
        invScaleX_[size_t(L)] = 1.0f / scaleX_[size_t(L)];
        invScaleY_[size_t(L)] = 1.0f / scaleY_[size_t(L)];
    }
    searchExtents_.assign(size_t(levels_), Extents());
    setSearchExtents(sizeRegion);

    MultiThreader threader(0, -1);

    auto* level0 = new RasterType<PixelRGBA8>("trackingRaster", 0, widths_[0] - 1, 0, heights_[0] - 1, true);
    images_.push_back(level0);
    PyramidCopyParams copy;
    copy.source = &source;
    copy.destination = level0;
    copy.region = copyRegion;
    luminanceWeights(channels, copy.wR, copy.wG, copy.wB);
    switch (source.pixelType()) {
    case Pix::RGBA8_:
        runRows(threader, pyramidCopyRGBA8, heights_[0], copy);
        break;
    case Pix::RGBA10_:
        runRows(threader, pyramidCopyRGBA10, heights_[0], copy);
        break;
    case Pix::RGBA16_:
        runRows(threader, pyramidCopyRGBA16, heights_[0], copy);
        break;
    default:
        runRows(threader, pyramidCopyAny, heights_[0], copy);
        break;
    }

    if (blur) {
        RasterType<PixelRGBA8> copyOfLevel0("trackingRaster", 0, widths_[0] - 1, 0, heights_[0] - 1, true);
        std::memcpy(copyOfLevel0.data(), level0->data(), size_t(level0->dataSize(false)));
        PyramidSmoothParams smooth;
        smooth.source = &copyOfLevel0;
        smooth.destination = level0;
        runRows(threader, pyramidSmooth, heights_[0], smooth);
    }

    for (int L = 1; L < levels_; ++L) {
        auto* level = new RasterType<PixelRGBA8>("trackingRaster", 0, widths_[size_t(L)] - 1, 0,
                                                 heights_[size_t(L)] - 1, true);
        images_.push_back(level);
        PyramidScaleParams scaleJob;
        scaleJob.sourceWidth = widths_[size_t(L) - 1];
        scaleJob.sourceHeight = heights_[size_t(L) - 1];
        scaleJob.destinationWidth = widths_[size_t(L)];
        scaleJob.destinationHeight = heights_[size_t(L)];
        scaleJob.rx = float(scaleJob.sourceWidth) / float(scaleJob.destinationWidth);
        scaleJob.ry = float(scaleJob.sourceHeight) / float(scaleJob.destinationHeight);
        scaleJob.source = static_cast<const RasterType<PixelRGBA8>*>(images_[size_t(L) - 1]);
        for (int32_t i = 0; i < scaleJob.destinationWidth; ++i) {
            const float sx = (float(i) + 0.5f) * scaleJob.rx - 0.5f;
            const int32_t x = std::clamp(int32_t(std::floor(sx)), 0, scaleJob.sourceWidth - 1);
            scaleJob.columns.push_back(x);
            scaleJob.nextColumns.push_back(x + 1 < scaleJob.sourceWidth ? x + 1 : x);
            scaleJob.fractions.push_back(int32_t(std::floor((sx - float(x)) * 255.0f)));
        }
        scaleJob.destination = level;
        runRows(threader, pyramidScale, heights_[size_t(L)], scaleJob);
    }

    if (withGradients) {
        for (int L = 0; L < levels_; ++L) {
            auto* gradient = new RasterType<PixelRGBF>("trackingGradient", 0, widths_[size_t(L)] - 1, 0,
                                                       heights_[size_t(L)] - 1, true);
            gradients_.push_back(gradient);
            PyramidGradParams grad;
            grad.source = static_cast<const RasterType<PixelRGBA8>*>(images_[size_t(L)]);
            grad.destination = gradient;
            runRows(threader, pyramidGradient, heights_[size_t(L)], grad);
        }
    }
}

TrackingPyramid::~TrackingPyramid()
{
    for (Raster* raster : images_)
        delete raster;
    for (Raster* raster : gradients_)
        delete raster;
}

void TrackingPyramid::setSearchExtents(const Extents& extents)
{
    if (levels_ == 0)
        return;
    searchExtents_[0] = extents;
    for (int L = 1; L < levels_; ++L) {
        const float sx = scaleX_[size_t(L)], sy = scaleY_[size_t(L)];
        searchExtents_[size_t(L)] = Extents(scaledBound(extents.x0, sx, false), scaledBound(extents.x1, sx, true),
                                            scaledBound(extents.y0, sy, false), scaledBound(extents.y1, sy, true));
    }
}

const Raster* TrackingPyramid::image(int level) const
{
    return level >= 0 && level < levels_ ? images_[size_t(level)] : nullptr;
}

const Raster* TrackingPyramid::gradient(int level) const
{
    return level >= 0 && size_t(level) < gradients_.size() ? gradients_[size_t(level)] : nullptr;
}

void TrackingPyramid::toLevel(int level, float x, float y, float& lx, float& ly) const
{
    lx = (x + 0.5f) * scaleX_[size_t(level)] - 0.5f;
    ly = (y + 0.5f) * scaleY_[size_t(level)] - 0.5f;
}

Point2 TrackingPyramid::toLevelPoint(int level, const Point2& p) const
{
    float lx = 0.0f, ly = 0.0f;
    toLevel(level, float(p.x), float(p.y), lx, ly);
    return Point2(lx, ly);
}

void TrackingPyramid::fromLevel(int level, float x, float y, float& x0, float& y0) const
{
    x0 = (x + 0.5f) * invScaleX_[size_t(level)] - 0.5f;
    y0 = (y + 0.5f) * invScaleY_[size_t(level)] - 0.5f;
}

bool TrackingPyramid::computeGradient(const Raster& source, Raster& destination)
{
    if (source.pixelType() != Pix::RGBA8_ || destination.pixelType() != Pix::RGBF_ || !source.hasPixels() ||
        source.extents() != destination.extents())
        return false;
    if (!destination.hasPixels() && !destination.allocate())
        return false;
    MultiThreader threader(0, -1);
    PyramidGradParams grad;
    grad.source = static_cast<const RasterType<PixelRGBA8>*>(&source);
    grad.destination = static_cast<RasterType<PixelRGBF>*>(&destination);
    runRows(threader, pyramidGradient, source.height(), grad);
    return true;
}
