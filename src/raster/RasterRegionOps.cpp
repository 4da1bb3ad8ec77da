// The region operations of RasterType: the three fills, clear, the Cineon
// log/linear conversions, fillAlpha and invertAlpha over a window. Written
// once over the pixel structures' constants and instantiated per structure.

#include "raster/CineonLogConverter.h"
#include "raster/RasterType.h"
#include "raster/WindowIntersect.h"

#include <type_traits>

namespace
{

using PixelChannel::packWord;
using PixelChannel::quantise;

// The channel code of a float: widened to double, times M, rounded half up,
// clamped; float channels take the value unchanged.
template <class P>
typename P::Channel code(float v)
{
    if constexpr (P::BITS == 32)
        return v;
    else
        return typename P::Channel(quantise<P::MAX>(double(v)));
}

// The mean of three floats for a single-channel structure: integer depths
// quantise each first and average the normalised codes in single precision.
template <class P>
typename P::Channel meanOf(float r, float g, float b)
{
    if constexpr (P::BITS == 32)
        return (r + g + b) / 3.0f;
    else
    {
        const float m = (float(code<P>(r)) * P::SCALE + float(code<P>(g)) * P::SCALE) + float(code<P>(b)) * P::SCALE;
        return typename P::Channel(quantise<P::MAX>(double(m / 3.0f)));
    }
}

// A whole pixel of colour (r, g, b) and alpha a, every channel already in
// the structure's own depth (a is the 10-bit alpha for PixelRGBA10, stored as
// its top two bits). RGB structures ignore a; PixelRGB8 gets a fourth byte 0.
template <class P>
P makePixel(typename P::Channel r, typename P::Channel g, typename P::Channel b, typename P::Channel a)
{
    P p{};
    if constexpr (std::is_same_v<P, PixelRGB10>)
        p.word = packWord(r, g, b, 0);
    else if constexpr (std::is_same_v<P, PixelRGBA10>)
        p.word = packWord(r, g, b, a >> 8);
    else if constexpr (P::LAYOUT == PixelLayout::ALPHA)
        p.a = a;
    else
    {
        p.r = r;
        p.g = g;
        p.b = b;
        if constexpr (P::LAYOUT == PixelLayout::RGBA)
            p.a = a;
    }
    return p;
}

// Resolves the window and calls f(pixel&) for every pixel of it, row by row
// with a running pointer. Nothing when the raster holds no block for its
// window or the window misses it.
template <class P, class F>
void forEachPixel(RasterType<P>& raster, const Extents& window, F&& f)
{
    if (!raster.hasPixels())
        return;
    Extents region;
    if (!resolveRegion(raster.extents(), window, region))
        return;
    const int64_t n = int64_t(region.x1) - region.x0 + 1;
    const int64_t stride = raster.width64();
    P* row = raster.pixel(region.x0, region.y0);
    for (int64_t y = region.y0; y <= region.y1; ++y)
    {
        for (int64_t i = 0; i < n; ++i)
            f(row[i]);
        row += stride;
    }
}

// Gives the raster a block when it has none that holds its window. A block
// that is already there is kept as it is: re-sizing it would drop the pixels
// outside the window, or a caller's own memory handed over with setMemory.
template <class P>
bool ensurePixels(RasterType<P>& raster)
{
    if (!raster.hasPixels())
        raster.allocate();
    return raster.hasPixels();
}

template <class P>
void storeAll(RasterType<P>& raster, const Extents& window, const P& value)
{
    forEachPixel(raster, window, [&value](P& p) { p = value; });
}

} // namespace

template <class Pixel>
void RasterType<Pixel>::fill(float value, const Extents& window)
{
    if (!ensurePixels(*this))
        return;
    const auto c = code<Pixel>(value);
    storeAll(*this, window, makePixel<Pixel>(c, c, c, c));
}

template <class Pixel>
void RasterType<Pixel>::fill(float r, float g, float b, float a, const Extents& window)
{
    if (!ensurePixels(*this))
        return;
    storeAll(*this, window, makePixel<Pixel>(code<Pixel>(r), code<Pixel>(g), code<Pixel>(b), code<Pixel>(a)));
}

template <class Pixel>
void RasterType<Pixel>::fill(float r, float g, float b, const Extents& window)
{
    if (!ensurePixels(*this))
        return;
    Pixel value;
    if constexpr (Pixel::LAYOUT == PixelLayout::ALPHA)
    {
        const auto m = meanOf<Pixel>(r, g, b);
        value = makePixel<Pixel>(m, m, m, m);
    }
    else if constexpr (std::is_same_v<Pixel, PixelRGBA10>)
    {
        // The packed word takes no alpha from a colour fill: alpha 0.
        value = makePixel<Pixel>(code<Pixel>(r), code<Pixel>(g), code<Pixel>(b), 0);
    }
    else
    {
        value = makePixel<Pixel>(code<Pixel>(r), code<Pixel>(g), code<Pixel>(b),
                                 typename Pixel::Channel(Pixel::MAX));
    }
    storeAll(*this, window, value);
}

template <class Pixel>
void RasterType<Pixel>::clear(const Extents& window)
{
    fill(0.0f, window);
}

template <class Pixel>
void RasterType<Pixel>::logToLinear(const Extents& window)
{
    const CineonLogConverter converter;
    forEachPixel(*this, window, [&converter](Pixel& p) { converter.logToLinear(p, false); });
}

template <class Pixel>
void RasterType<Pixel>::linearToLog(const Extents& window)
{
    const CineonLogConverter converter;
    forEachPixel(*this, window, [&converter](Pixel& p) { converter.linearToLog(p); });
}

// fillAlpha writes the alpha of the grey pixel of the value; a structure
// without alpha reads its alpha as full, and an alpha written to it goes into
// R, G and B, so an RGB raster turns white whatever the value.
template <class Pixel>
void RasterType<Pixel>::fillAlpha(float value, const Extents& window)
{
    if (!ensurePixels(*this))
        return;
    if constexpr (Pixel::LAYOUT == PixelLayout::RGB)
    {
        const auto full = typename Pixel::Channel(Pixel::MAX);
        const Pixel white = makePixel<Pixel>(full, full, full, full);
        if constexpr (std::is_same_v<Pixel, PixelRGB8>)
        {
            forEachPixel(*this, window, [&white](Pixel& p) {
                p.r = white.r;
                p.g = white.g;
                p.b = white.b;
            });
        }
        else
            storeAll(*this, window, white);
    }
    else if constexpr (Pixel::LAYOUT == PixelLayout::ALPHA)
    {
        storeAll(*this, window, makePixel<Pixel>(0, 0, 0, code<Pixel>(value)));
    }
    else if constexpr (std::is_same_v<Pixel, PixelRGBA10>)
    {
        const uint32_t alpha2 = code<Pixel>(value) >> 8;
        forEachPixel(*this, window, [alpha2](Pixel& p) { p.word = (p.word & ~3u) | alpha2; });
    }
    else
    {
        const auto a = code<Pixel>(value);
        forEachPixel(*this, window, [a](Pixel& p) { p.a = a; });
    }
}

// invertAlpha writes the alpha of a full-white pixel minus the pixel's own:
// structures without alpha (read as full) turn black. Float alphas are not
// clamped.
template <class Pixel>
void RasterType<Pixel>::invertAlpha(const Extents& window)
{
    if (!ensurePixels(*this))
        return;
    if constexpr (Pixel::LAYOUT == PixelLayout::RGB)
    {
        if constexpr (std::is_same_v<Pixel, PixelRGB8>)
            forEachPixel(*this, window, [](Pixel& p) { p.r = p.g = p.b = 0; });
        else
            storeAll(*this, window, makePixel<Pixel>(0, 0, 0, 0));
    }
    else if constexpr (std::is_same_v<Pixel, PixelRGBA10>)
    {
        forEachPixel(*this, window, [](Pixel& p) { p.word = (p.word & ~3u) | (3u - (p.word & 3u)); });
    }
    else if constexpr (Pixel::BITS == 32)
    {
        forEachPixel(*this, window, [](Pixel& p) { p.a = 1.0f - p.a; });
    }
    else
    {
        forEachPixel(*this, window, [](Pixel& p) { p.a = typename Pixel::Channel(Pixel::MAX - p.a); });
    }
}

#define KV_INSTANTIATE(P)                                                        \
    template void RasterType<P>::fill(float, const Extents&);                    \
    template void RasterType<P>::fill(float, float, float, float, const Extents&); \
    template void RasterType<P>::fill(float, float, float, const Extents&);      \
    template void RasterType<P>::clear(const Extents&);                          \
    template void RasterType<P>::logToLinear(const Extents&);                    \
    template void RasterType<P>::linearToLog(const Extents&);                    \
    template void RasterType<P>::fillAlpha(float, const Extents&);               \
    template void RasterType<P>::invertAlpha(const Extents&);
KV_FOR_EACH_PIXEL_STRUCTURE(KV_INSTANTIATE)
#undef KV_INSTANTIATE
