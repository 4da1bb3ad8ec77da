#pragma once

#include "raster/PixelStructures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The bilinear 8-bit sample with the edge clamped of an RGBA8 raster whose
// window starts at (0, 0), in the same arithmetic as RasterSampler's
// sampleRGB8, split into one tap per axis. The pattern search samples whole
// windows at positions that share their column and row coordinates, so it
// works out each axis once and blends per pixel.
class BilinearClampSampler8
{
public:
    // The two neighbours on one axis (clamped into the raster) and the
    // 8-bit fraction of the second.
    struct Tap
    {
        int32_t i0 = 0, i1 = 0, f = 0;
    };

    BilinearClampSampler8(const PixelRGBA8* pixels, int32_t width, int32_t height)
        : pixels_(pixels)
        , width_(width)
        , height_(height)
    {
    }

    bool valid() const { return pixels_ && width_ > 0 && height_ > 0; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // v is a position in pixel units along an axis of n pixels (pixel
    // centres at k + 0.5).
    static Tap tap(float v, int32_t n)
    {
        // Far outside reads as just outside, and NaN as below the first
        // pixel, as the raster sampler does.
        const float shifted = v - 0.5f;
        double s = double(shifted);
        const double low = -1.5, high = double(n - 1) + 1.5;
        if (!(s >= low))
            s = low;
        else if (s > high)
            s = high;
        int64_t i = int64_t(s);
        if (s < 0.0)
            i -= 1;
        const float fraction = float(s - double(i));
        Tap t;
        t.f = int32_t(std::floor(fraction * 255.0f));
        t.i0 = int32_t(std::clamp<int64_t>(i, 0, n - 1));
        t.i1 = int32_t(std::clamp<int64_t>(i + 1, 0, n - 1));
        return t;
    }
    Tap tapX(float x) const { return tap(x, width_); }
    Tap tapY(float y) const { return tap(y, height_); }

    void sample(const Tap& tx, const Tap& ty, int32_t out[3]) const
    {
        const PixelRGBA8* row0 = pixels_ + size_t(ty.i0) * size_t(width_);
        const PixelRGBA8* row1 = pixels_ + size_t(ty.i1) * size_t(width_);
        const PixelRGBA8& p00 = row0[tx.i0];
        const PixelRGBA8& p10 = row0[tx.i1];
        const PixelRGBA8& p01 = row1[tx.i0];
        const PixelRGBA8& p11 = row1[tx.i1];
        const int32_t w00 = (255 - tx.f) * (255 - ty.f);
        const int32_t w10 = tx.f * (255 - ty.f);
        const int32_t w01 = (255 - tx.f) * ty.f;
        const int32_t w11 = tx.f * ty.f;
        out[0] = (w00 * p00.r + w10 * p10.r + w01 * p01.r + w11 * p11.r) >> 16;
        out[1] = (w00 * p00.g + w10 * p10.g + w01 * p01.g + w11 * p11.g) >> 16;
        out[2] = (w00 * p00.b + w10 * p10.b + w01 * p01.b + w11 * p11.b) >> 16;
    }

    void sample(float x, float y, int32_t out[3]) const { sample(tapX(x), tapY(y), out); }

private:
    const PixelRGBA8* pixels_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
};
