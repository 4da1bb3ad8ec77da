#include "nodes/tracking/engine/TrackingPoint.h"

#include "nodes/tracking/engine/TrackingPyramid.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/RasterSampler.h"
#include "raster/RasterType.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>

namespace
{

// exp(-d^2 a) for one axis; an axis of no extent (a infinite) weighs 1, so
// a one-pixel-wide window still counts its pixels.
double axisWeight(double d, double a, bool flat)
{
    return flat ? 1.0 : std::exp(-d * d * a);
}

void deleteAll(std::vector<Raster*>& windows)
{
    for (Raster* raster : windows)
        delete raster;
    windows.clear();
}

} // namespace

TrackingPoint::TrackingPoint(const TrackingPyramid& pyramid, float x, float y, const FloatRectangle& window,
                             int maxLevels)
{
    x_ = x - float(pyramid.originX());
    y_ = y - float(pyramid.originY());
    transform_.m[0] = transform_.m[4] = transform_.m[8] = 1.0;
    levels_ = pyramid.levels();
    if (maxLevels >= 1)
        levels_ = std::min(maxLevels, levels_);
    // A window beyond any image side (or not a number) cannot be cut out:
    // the point gets no levels, and the search has nothing to match.
    const bool window_fits = std::fabs(window.xmin) <= MAX_WINDOW && std::fabs(window.xmax) <= MAX_WINDOW &&
                             std::fabs(window.ymin) <= MAX_WINDOW && std::fabs(window.ymax) <= MAX_WINDOW;
    KV_ASSERT(window_fits);
    if (!window_fits)
        levels_ = 0;

    double w = double(window.xmax) - double(window.xmin);
    double h = double(window.ymax) - double(window.ymin);
    double x0 = window.xmin, y0 = window.ymin;
    const double rx = std::max(std::ceil(std::fabs(double(window.xmin))), std::ceil(std::fabs(double(window.xmax))));
    const double ry = std::max(std::ceil(std::fabs(double(window.ymin))), std::ceil(std::fabs(double(window.ymax))));
    const bool flatX = !(rx > 0.0), flatY = !(ry > 0.0);
    const double ax = flatX ? 0.0 : 1.5625 / (2.0 * rx * rx);
    const double ay = flatY ? 0.0 : 1.5625 / (2.0 * ry * ry);
    const double factor = double(float(pyramid.scale()));

    windows_.resize(size_t(levels_));
    weights_.resize(size_t(levels_));
    for (int L = 0; L < levels_; ++L) {
        int32_t ww = int32_t(std::ceil(w));
        int32_t hh = int32_t(std::ceil(h));
        if (ww % 2 == 0)
            ++ww;
        if (hh % 2 == 0)
            ++hh;
        const int32_t ox = int32_t(std::floor(x0 + 0.5));
        const int32_t oy = int32_t(std::floor(y0 + 0.5));
        windows_[size_t(L)] = Extents(ox, ox + ww - 1, oy, oy + hh - 1);
        std::vector<float>& weights = weights_[size_t(L)];
        weights.resize(size_t(ww) * size_t(hh));
        for (int32_t r = 0; r < hh; ++r) {
            const double wy = axisWeight(double(oy + r), ay, flatY);
            for (int32_t c = 0; c < ww; ++c)
                weights[size_t(r) * size_t(ww) + size_t(c)] = float(axisWeight(double(ox + c), ax, flatX) * wy);
        }
        w *= factor;
        h *= factor;
        x0 *= factor;
        y0 *= factor;
    }
}

bool TrackingPoint::grabReferenceWindow(const TrackingPyramid& pyramid, Raster& window, int level) const
{
    if (level < 0 || level >= levels_ || level >= pyramid.levels())
        return false;
    const Extents& e = windows_[size_t(level)];
    if (window.pixelType() != Pix::RGBA8_ || window.extents() != Extents(0, e.width() - 1, 0, e.height() - 1) ||
        !(window.hasPixels() || window.allocate()))
        return false;
    RasterSampler sampler;
    sampler.setFilter(RasterSampler::BILINEAR);
    sampler.setEdgeMode(RasterSampler::EDGE_CLAMP);
    float cx = 0.0f, cy = 0.0f;
    pyramid.toLevel(level, x_, y_, cx, cy);
    const Raster& image = *pyramid.image(level);
    auto& out = static_cast<RasterType<PixelRGBA8>&>(window);
    for (int32_t r = 0; r < e.height(); ++r) {
        const float py = cy + float(e.y0 + r) + 0.5f;
        PixelRGBA8* row = out.pixel(0, r);
        for (int32_t c = 0; c < e.width(); ++c) {
            const float px = cx + float(e.x0 + c) + 0.5f;
            int32_t red = 0, green = 0, blue = 0;
            const bool sampled = sampler.sampleRGB8(image, px, py, red, green, blue);
            KV_ASSERT(sampled);
            row[c] = sampled ? PixelRGBA8{uint8_t(red), uint8_t(green), uint8_t(blue), 255}
                             : PixelRGBA8{0, 0, 0, 0};
        }
    }
    return true;
}

void TrackingPoint::grabReferenceWindows(const TrackingPyramid& pyramid, std::vector<Raster*>& windows) const
{
    deleteAll(windows);
    windows.resize(size_t(levels_), nullptr);
    for (int L = 0; L < levels_; ++L) {
        const Extents& e = windows_[size_t(L)];
        windows[size_t(L)] = new RasterType<PixelRGBA8>("reference_window", 0, e.width() - 1, 0, e.height() - 1, true);
        grabReferenceWindow(pyramid, *windows[size_t(L)], L);
    }
}

void TrackingPoint::grabGradientWindows(const TrackingPyramid& pyramid, std::vector<Raster*>& windows) const
{
    deleteAll(windows);
    windows.resize(size_t(levels_), nullptr);
    RasterSampler sampler;
    sampler.setFilter(RasterSampler::BILINEAR);
    sampler.setEdgeMode(RasterSampler::EDGE_NONE);
    for (int L = 0; L < levels_; ++L) {
        const Extents& e = windows_[size_t(L)];
        auto* out = new RasterType<PixelRGBF>("gradient_window", 0, e.width() - 1, 0, e.height() - 1, true);
        windows[size_t(L)] = out;
        const Raster* source_raster = pyramid.gradient(L);
        KV_ASSERT(source_raster);
        if (!source_raster) {
            out->fill(0.0f, 0.0f, 0.0f);
            continue;
        }
        float cx = 0.0f, cy = 0.0f;
        pyramid.toLevel(L, x_, y_, cx, cy);
        for (int32_t r = 0; r < e.height(); ++r) {
            const float py = cy + float(e.y0 + r) + 0.5f;
            PixelRGBF* row = out->pixel(0, r);
            for (int32_t c = 0; c < e.width(); ++c) {
                const float px = cx + float(e.x0 + c) + 0.5f;
                float gx = 0.0f, gy = 0.0f, unused = 0.0f;
                row[c] = sampler.sampleRGB(*source_raster, px, py, gx, gy, unused) ? PixelRGBF{gx, gy, 1.0f}
                                                                                   : PixelRGBF{0.0f, 0.0f, 0.0f};
            }
        }
    }
}
