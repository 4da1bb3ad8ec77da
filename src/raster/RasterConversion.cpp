// The conversions of RasterType: setPixel, and the double dispatch of
// whole-raster conversion (convertTo on the source, convertFrom on the
// destination). One routine per ordered pair of structures, all made from
// the convertPixel template.

#include "raster/PixelConvert.h"
#include "raster/RasterType.h"
#include "raster/WindowIntersect.h"

#include <cstring>
#include <type_traits>

namespace
{

// Converts the overlap of the two windows from source into destination.
// Both rasters must hold their whole window.
template <class S, class D>
void convertRaster(const RasterType<S>& source, RasterType<D>& destination)
{
    if (!source.hasPixels() || !destination.hasPixels())
        return;
    Extents overlap = destination.extents();
    if (!intersectWindow(overlap, source.extents()))
        return;

    const int64_t n = int64_t(overlap.x1) - overlap.x0 + 1;
    const int64_t sourceStride = source.width64();
    const int64_t destinationStride = destination.width64();
    const S* s = source.pixel(overlap.x0, overlap.y0);
    D* d = destination.pixel(overlap.x0, overlap.y0);

    if constexpr (std::is_same_v<S, D>)
    {
        // Same structure: whole pixels, the fourth byte of PixelRGB8 included.
        // A raster converted onto itself already holds the result.
        if (static_cast<const void*>(&source) == static_cast<const void*>(&destination))
            return;
        for (int64_t y = overlap.y0; y <= overlap.y1; ++y)
        {
            std::memmove(d, s, size_t(n) * sizeof(S));
            s += sourceStride;
            d += destinationStride;
        }
    }
    else
    {
        for (int64_t y = overlap.y0; y <= overlap.y1; ++y)
        {
            for (int64_t i = 0; i < n; ++i)
                convertPixel(s[i], d[i]);
            s += sourceStride;
            d += destinationStride;
        }
    }
}

// The pixel (x, y) of a raster, or null when the raster holds no block for
// its window or (x, y) lies outside it.
template <class P>
P* checkedPixel(RasterType<P>& raster, int x, int y)
{
    const Extents& e = raster.extents();
    if (!raster.hasPixels() || x < e.x0 || x > e.x1 || y < e.y0 || y > e.y1)
        return nullptr;
    return raster.pixel(x, y);
}

} // namespace

// --- setPixel: one value converted into the raster's own structure ---

#define KV_SET_PIXEL(S)                                                \
    template <class Pixel>                                             \
    void RasterType<Pixel>::setPixel(int x, int y, const S& value)     \
    {                                                                  \
        if (Pixel* p = checkedPixel(*this, x, y))                      \
            convertPixel(value, *p);                                   \
    }
KV_FOR_EACH_PIXEL_STRUCTURE(KV_SET_PIXEL)
#undef KV_SET_PIXEL

// --- convertTo: the source side resolves the source's structure ---

#define KV_CONVERT_TO(D)                                                   \
    template <class Pixel>                                                 \
    void RasterType<Pixel>::convertTo(RasterType<D>& destination) const    \
    {                                                                      \
        destination.convertFrom(*this);                                    \
    }
KV_FOR_EACH_PIXEL_STRUCTURE(KV_CONVERT_TO)
#undef KV_CONVERT_TO

template <class Pixel>
void RasterType<Pixel>::convertTo(Raster& destination) const
{
    destination.convertFrom(*this);
}

// --- convertFrom: the destination side lands in the routine for the pair ---

#define KV_CONVERT_FROM(S)                                                 \
    template <class Pixel>                                                 \
    void RasterType<Pixel>::convertFrom(const RasterType<S>& source)       \
    {                                                                      \
        convertRaster(source, *this);                                      \
    }
KV_FOR_EACH_PIXEL_STRUCTURE(KV_CONVERT_FROM)
#undef KV_CONVERT_FROM

// --- Instantiation for the eleven structures ---

#define KV_INSTANTIATE_PAIR(D, S)                                                   \
    template void RasterType<D>::setPixel(int, int, const S&);                      \
    template void RasterType<D>::convertTo(RasterType<S>&) const;                   \
    template void RasterType<D>::convertFrom(const RasterType<S>&);

#define KV_INSTANTIATE_FOR(D)                                       \
    KV_INSTANTIATE_PAIR(D, PixelRGB8)                               \
    KV_INSTANTIATE_PAIR(D, PixelRGBA8)                              \
    KV_INSTANTIATE_PAIR(D, PixelA8)                                 \
    KV_INSTANTIATE_PAIR(D, PixelRGB16)                              \
    KV_INSTANTIATE_PAIR(D, PixelRGBA16)                             \
    KV_INSTANTIATE_PAIR(D, PixelA16)                                \
    KV_INSTANTIATE_PAIR(D, PixelRGBF)                               \
    KV_INSTANTIATE_PAIR(D, PixelRGBAF)                              \
    KV_INSTANTIATE_PAIR(D, PixelAF)                                 \
    KV_INSTANTIATE_PAIR(D, PixelRGB10)                              \
    KV_INSTANTIATE_PAIR(D, PixelRGBA10)                             \
    template void RasterType<D>::convertTo(Raster&) const;

KV_FOR_EACH_PIXEL_STRUCTURE(KV_INSTANTIATE_FOR)
#undef KV_INSTANTIATE_FOR
#undef KV_INSTANTIATE_PAIR
