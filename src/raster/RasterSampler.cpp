#include "raster/RasterSampler.h"

#include "raster/PixelStructures.h"
#include "raster/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

// A coordinate kept within a pixel and a half of the window's columns (or
// rows) lo..hi, and NaN taken as lying below lo: a position further out
// reads the same pixels and weights as one just outside, so its integer part
// and fraction stay small and exact. Worked in double, where the bounds are
// exact.
double keptNear(float v, int64_t lo, int64_t hi)
{
    const double low = double(lo) - 1.5;
    const double high = double(hi) + 1.5;
    if (!(double(v) >= low))
        return low;
    return double(v) > high ? high : double(v);
}

// Integer part of a kept coordinate: truncated toward zero, less one below
// zero (-0.5 gives -1, -1.0 gives -2).
int64_t integerPart(double v)
{
    int64_t t = int64_t(v);
    if (v < 0.0)
        t -= 1;
    return t;
}

// A float to an int without clamping into 0..255, saturating only where the
// int has no room.
int32_t toInt(float v)
{
    if (!(v > -2147483520.0f))
        return v != v ? 0 : INT32_MIN;
    if (v >= 2147483520.0f)
        return INT32_MAX;
    return int32_t(v);
}

struct Window
{
    int64_t x0, x1, y0, y1;
    bool contains(int64_t x, int64_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    bool empty() const { return x1 < x0 || y1 < y0; }
};

// The sampler's window clipped to the raster, so that no window a caller
// sets can lead a read past the pixels.
Window windowOf(const IntRectangle& requested, const Raster& raster)
{
    const Extents& e = raster.extents();
    Window w{e.x0, e.x1, e.y0, e.y1};
    if (requested.isDefined())
    {
        w.x0 = std::max<int64_t>(w.x0, requested.xmin);
        w.x1 = std::min<int64_t>(w.x1, requested.xmax);
        w.y0 = std::max<int64_t>(w.y0, requested.ymin);
        w.y1 = std::min<int64_t>(w.y1, requested.ymax);
    }
    return w;
}

// The common sampling steps for N channels; read(x, y, out) reads one pixel
// inside the window.
template <int N, class Read>
bool sample(const RasterSampler& s, const Raster& raster, float x, float y, float* out, const float* edge,
            Read read)
{
    if (!raster.hasMemory())
        return false;
    const Window w = windowOf(s.window_, raster);
    if (w.empty())
        return false;
    if (s.filter_ == RasterSampler::NEAREST)
    {
        int64_t i = integerPart(keptNear(x, w.x0, w.x1));
        int64_t j = integerPart(keptNear(y, w.y0, w.y1));
        if (!w.contains(i, j))
        {
            if (s.edgeMode_ == RasterSampler::EDGE_CONSTANT)
            {
                std::copy(edge, edge + N, out);
                return true;
            }
            if (s.edgeMode_ != RasterSampler::EDGE_CLAMP)
                return false;
            i = std::clamp(i, w.x0, w.x1);
            j = std::clamp(j, w.y0, w.y1);
        }
        read(int(i), int(j), out);
        return true;
    }
    if (s.filter_ != RasterSampler::BILINEAR)
        return false;

    const double xs = keptNear(x - 0.5f, w.x0, w.x1);
    const double ys = keptNear(y - 0.5f, w.y0, w.y1);
    const int64_t i = integerPart(xs);
    const int64_t j = integerPart(ys);
    const float fx = float(xs - double(i));
    const float fy = float(ys - double(j));
    const float gx = 1.0f - fx;
    const float gy = 1.0f - fy;
    float p00[N], p10[N], p01[N], p11[N];
    if (i >= w.x0 && i + 1 <= w.x1 && j >= w.y0 && j + 1 <= w.y1)
    {
        read(int(i), int(j), p00);
        read(int(i + 1), int(j), p10);
        read(int(i), int(j + 1), p01);
        read(int(i + 1), int(j + 1), p11);
    }
    else if (s.edgeMode_ == RasterSampler::EDGE_CONSTANT)
    {
        auto take = [&](int64_t px, int64_t py, float* p) {
            if (w.contains(px, py))
                read(int(px), int(py), p);
            else
                std::copy(edge, edge + N, p);
        };
        take(i, j, p00);
        take(i + 1, j, p10);
        take(i, j + 1, p01);
        take(i + 1, j + 1, p11);
    }
    else if (s.edgeMode_ == RasterSampler::EDGE_CLAMP)
    {
        const int ci0 = int(std::clamp(i, w.x0, w.x1));
        const int ci1 = int(std::clamp(i + 1, w.x0, w.x1));
        const int cj0 = int(std::clamp(j, w.y0, w.y1));
        const int cj1 = int(std::clamp(j + 1, w.y0, w.y1));
        read(ci0, cj0, p00);
        read(ci1, cj0, p10);
        read(ci0, cj1, p01);
        read(ci1, cj1, p11);
    }
    else
        return false;
    for (int c = 0; c < N; ++c)
        out[c] = gx * gy * p00[c] + fx * gy * p10[c] + gx * fy * p01[c] + fx * fy * p11[c];
    return true;
}

} // namespace

RasterSampler::RasterSampler()
    : filter_(NEAREST)
    , edgeMode_(EDGE_CONSTANT)
    , edgeColour_{0.0f, 0.0f, 0.0f, 0.0f}
    , edgeColour8_{0, 0, 0, 0}
{
}

void RasterSampler::setEdgeColour(float r, float g, float b, float a)
{
    const float c[4] = {r, g, b, a};
    for (int k = 0; k < 4; ++k)
    {
        edgeColour_[k] = c[k];
        edgeColour8_[k] = toInt(std::floor(c[k] * 255.0f));
    }
}

bool RasterSampler::sampleRGBA(const Raster& raster, float x, float y, float& r, float& g, float& b,
                               float& a) const
{
    float out[4];
    const bool ok = sample<4>(*this, raster, x, y, out, edgeColour_,
                              [&](int px, int py, float* p) { raster.getRGBA(px, py, p[0], p[1], p[2], p[3]); });
    if (ok)
    {
        r = out[0];
        g = out[1];
        b = out[2];
        a = out[3];
    }
    return ok;
}

bool RasterSampler::sampleRGB(const Raster& raster, float x, float y, float& r, float& g, float& b) const
{
    float out[3];
    const bool ok = sample<3>(*this, raster, x, y, out, edgeColour_,
                              [&](int px, int py, float* p) { raster.getRGB(px, py, p[0], p[1], p[2]); });
    if (ok)
    {
        r = out[0];
        g = out[1];
        b = out[2];
    }
    return ok;
}

bool RasterSampler::sampleAlpha(const Raster& raster, float x, float y, float& a) const
{
    float out[1];
    const bool ok = sample<1>(*this, raster, x, y, out, edgeColour_ + 3,
                              [&](int px, int py, float* p) { raster.getAlpha(px, py, p[0]); });
    if (ok)
        a = out[0];
    return ok;
}

bool RasterSampler::sampleRGB8(const Raster& raster, float x, float y, int32_t& r, int32_t& g, int32_t& b) const
{
    if (raster.pixelType() == Pix::RGBA8_ && filter_ == BILINEAR)
    {
        if (!raster.hasMemory())
            return false;
        const Window w = windowOf(window_, raster);
        if (w.empty())
            return false;
        const double xs = keptNear(x - 0.5f, w.x0, w.x1);
        const double ys = keptNear(y - 0.5f, w.y0, w.y1);
        const int64_t i = integerPart(xs);
        const int64_t j = integerPart(ys);
        const float fx = float(xs - double(i));
        const float fy = float(ys - double(j));
        int32_t p[4][3];
        auto read = [&](int64_t px, int64_t py, int32_t* out) {
            const uint8_t* q = raster.pixelAddress(int(px), int(py));
            out[0] = q[0];
            out[1] = q[1];
            out[2] = q[2];
        };
        const int64_t xs4[4] = {i, i + 1, i, i + 1};
        const int64_t ys4[4] = {j, j, j + 1, j + 1};
        if (i >= w.x0 && i + 1 <= w.x1 && j >= w.y0 && j + 1 <= w.y1)
        {
            for (int k = 0; k < 4; ++k)
                read(xs4[k], ys4[k], p[k]);
        }
        else if (edgeMode_ == EDGE_CONSTANT)
        {
            for (int k = 0; k < 4; ++k)
            {
                if (w.contains(xs4[k], ys4[k]))
                    read(xs4[k], ys4[k], p[k]);
                else
                    std::copy(edgeColour8_, edgeColour8_ + 3, p[k]);
            }
        }
        else if (edgeMode_ == EDGE_CLAMP)
        {
            for (int k = 0; k < 4; ++k)
                read(std::clamp(xs4[k], w.x0, w.x1), std::clamp(ys4[k], w.y0, w.y1), p[k]);
        }
        else
            return false;
        const int64_t ia = int64_t(std::floor(fx * 255.0f));
        const int64_t ib = int64_t(std::floor(fy * 255.0f));
        const int64_t w00 = (255 - ia) * (255 - ib);
        const int64_t w10 = ia * (255 - ib);
        const int64_t w01 = (255 - ia) * ib;
        const int64_t w11 = ia * ib;
        int32_t out[3];
        for (int c = 0; c < 3; ++c)
            out[c] = int32_t((w00 * p[0][c] + w10 * p[1][c] + w01 * p[2][c] + w11 * p[3][c]) >> 16);
        r = out[0];
        g = out[1];
        b = out[2];
        return true;
    }
    float fr = 0.0f, fg = 0.0f, fb = 0.0f;
    const bool ok = sampleRGB(raster, x, y, fr, fg, fb);
    r = toInt(std::floor(fr * 255.0f));
    g = toInt(std::floor(fg * 255.0f));
    b = toInt(std::floor(fb * 255.0f));
    return ok;
}
