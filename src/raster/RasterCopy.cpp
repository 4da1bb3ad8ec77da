// The rectangle and quadrilateral copies of Raster (copyRect,
// copyRectFlipped, copyRotate) and their row functions. One body serves every
// pair of pixel structures; the common pairs take typed paths made from the
// pixel-structure templates, every other pair goes through getRGBA/setRGBA.

#include "raster/ScaledIndex.h"
#include "raster/CopyRectParam.h"
#include "raster/PixelConvert.h"
#include "raster/Quad.h"
#include "raster/RasterSampler.h"
#include "raster/RasterType.h"
#include "raster/WindowIntersect.h"
#include "utils/MultiThreader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

template <class A, class B>
inline constexpr bool same = std::is_same_v<A, B>;

// Pairs that a same-size copyRect converts directly: both structures RGB or
// RGBA.
template <class S, class D>
inline constexpr bool directInCopyRect = S::LAYOUT != PixelLayout::ALPHA && D::LAYOUT != PixelLayout::ALPHA;

// Pairs that a same-size copyRectFlipped converts directly (destination from
// source).
template <class S, class D>
inline constexpr bool directInCopyRectFlipped =
    (same<D, PixelRGBA10> && (same<S, PixelRGB8> || same<S, PixelRGBA8> || same<S, PixelRGB10>)) ||
    (same<S, PixelRGBA10> && (same<D, PixelRGB8> || same<D, PixelRGBA8> || same<D, PixelRGB10>)) ||
    (same<D, PixelRGBA16> && same<S, PixelRGB16>) || (same<D, PixelRGB16> && same<S, PixelRGBA16>);

// Structures whose scaled copies move whole pixels.
template <class P>
inline constexpr bool rawInScaledCopy =
    same<P, PixelRGBA8> || same<P, PixelRGBA10> || same<P, PixelRGBA16> || same<P, PixelA8>;

// Structures that copyRotate without filtering copies as whole pixels.
template <class P>
inline constexpr bool rawInRotate = same<P, PixelRGB8> || same<P, PixelRGBA8> || same<P, PixelRGB10> ||
                                    same<P, PixelRGBA10> || same<P, PixelRGB16> || same<P, PixelRGBA16> ||
                                    same<P, PixelA8>;

bool rawRotatePair(int32_t sourceType, int32_t destinationType)
{
    bool raw = false;
    if (sourceType == destinationType)
        withPixelStructure(sourceType, [&raw]<class P>() { raw = rawInRotate<P>; });
    return raw;
}

template <class P>
const RasterType<P>& typed(const Raster& raster)
{
    return static_cast<const RasterType<P>&>(raster);
}

template <class P>
RasterType<P>& typed(Raster& raster)
{
    return static_cast<RasterType<P>&>(raster);
}

typedef float Floats4 __attribute__((vector_size(16)));

// The four channels of a pixel as getRGBA gives them: integer codes times
// the structure's scale, the 2-bit alpha as a x 341 in 10-bit steps, full
// alpha for RGB structures, the one channel of an alpha structure four times.
template <class P>
inline Floats4 readFloats(const P& p)
{
    if constexpr (P::LAYOUT == PixelLayout::ALPHA)
    {
        const float v = P::BITS == 32 ? float(p.a) : float(p.a) * P::SCALE;
        return Floats4{v, v, v, v};
    }
    else if constexpr (P::BITS == 10)
    {
        float a = 1.0f;
        if constexpr (P::LAYOUT == PixelLayout::RGBA)
            a = PixelChannel::fromAlpha2(p.alpha());
        return Floats4{float(p.red()) * P::SCALE, float(p.green()) * P::SCALE, float(p.blue()) * P::SCALE, a};
    }
    else if constexpr (P::BITS == 32)
    {
        float a = 1.0f;
        if constexpr (P::LAYOUT == PixelLayout::RGBA)
            a = p.a;
        return Floats4{p.r, p.g, p.b, a};
    }
    else
    {
        float a = 1.0f;
        if constexpr (P::LAYOUT == PixelLayout::RGBA)
            a = float(p.a) * P::SCALE;
        return Floats4{float(p.r) * P::SCALE, float(p.g) * P::SCALE, float(p.b) * P::SCALE, a};
    }
}

#if defined(__SSE2__)
// The common 8-bit structure in four vector steps; each lane is the same
// exact int-to-float conversion and single-precision product.
template <>
inline Floats4 readFloats<PixelRGBA8>(const PixelRGBA8& p)
{
    int32_t bits;
    std::memcpy(&bits, &p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero);
    const __m128 f = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
    return (Floats4)_mm_mul_ps(f, _mm_set1_ps(PixelChannel::SCALE8));
}
#endif

// The source row of destination row y in a copy of equal heights.
int32_t sameSizeSourceRow(const Extents& s, const Extents& d, int32_t y, bool flipped)
{
    return flipped ? s.y0 + (d.y1 - y) : s.y0 + (y - d.y0);
}

// --- Same size, different structures, on the caller's thread ---

template <class S, class D>
void convertRectDirect(const RasterType<S>& source, RasterType<D>& destination, const Extents& s,
                       const Extents& d, bool flipped)
{
    const int64_t n = int64_t(d.x1) - d.x0 + 1;
    for (int64_t y = d.y0; y <= d.y1; ++y)
    {
        const S* sp = source.pixel(s.x0, sameSizeSourceRow(s, d, int32_t(y), flipped));
        D* dp = destination.pixel(d.x0, int32_t(y));
        for (int64_t i = 0; i < n; ++i)
            convertPixel(sp[i], dp[i]);
    }
}

void convertRectThroughFloats(const Raster& source, Raster& destination, const Extents& s, const Extents& d,
                              bool flipped)
{
    for (int64_t y = d.y0; y <= d.y1; ++y)
    {
        const int32_t sy = sameSizeSourceRow(s, d, int32_t(y), flipped);
        for (int64_t x = d.x0, sx = s.x0; x <= d.x1; ++x, ++sx)
        {
            float r, g, b, a;
            source.getRGBA(int(sx), sy, r, g, b, a);
            destination.setRGBA(int(x), int(y), r, g, b, a);
        }
    }
}

void convertRect(const Raster& source, Raster& destination, const Extents& s, const Extents& d, bool flipped)
{
    bool done = false;
    withPixelStructure(source.pixelType(), [&]<class S>() {
        withPixelStructure(destination.pixelType(), [&]<class D>() {
            // The flipped copy's direct pairs are a subset of the plain one's.
            if constexpr (directInCopyRect<S, D>)
            {
                if (!flipped || directInCopyRectFlipped<S, D>)
                {
                    convertRectDirect(typed<S>(source), typed<D>(destination), s, d, flipped);
                    done = true;
                }
            }
        });
    });
    if (!done)
        convertRectThroughFloats(source, destination, s, d, flipped);
}

// --- Scaled rows ---

// The source column of every destination column of a scaled copy: the
// float position stepped along the row, truncated and kept inside the
// rectangle. It is the same for every row, so it is worked out once per copy.
std::vector<int32_t> scaledColumns(const Extents& s, const Extents& d, float startX, float stepX)
{
    std::vector<int32_t> columns(size_t(int64_t(d.x1) - d.x0 + 1));
    float sx = startX;
    for (int32_t& c : columns)
    {
        c = scaledIndex(sx, s.x0, s.x1);
        sx += stepX;
    }
    return columns;
}

template <class P>
void scaledRowRaw(const RasterType<P>& source, RasterType<P>& destination, const Extents& s, const Extents& d,
                  int32_t y, int32_t sy, const int32_t* columns)
{
    const P* sp = source.pixel(s.x0, sy);
    P* dp = destination.pixel(d.x0, y);
    const int64_t n = int64_t(d.x1) - d.x0 + 1;
    for (int64_t i = 0; i < n; ++i)
        dp[i] = sp[columns[i] - s.x0];
}

// Every other pair: the pixel read as getRGBA reads it and written with the
// destination's own setRGBA, without the virtual calls.
template <class S, class D>
void scaledRowConverted(const RasterType<S>& source, RasterType<D>& destination, const Extents& s,
                        const Extents& d, int32_t y, int32_t sy, const int32_t* columns)
{
    const S* sp = source.pixel(s.x0, sy);
    const int64_t n = int64_t(d.x1) - d.x0 + 1;
    for (int64_t i = 0; i < n; ++i)
    {
        const Floats4 v = readFloats(sp[columns[i] - s.x0]);
        destination.RasterType<D>::setRGBA(int(d.x0 + i), y, v[0], v[1], v[2], v[3]);
    }
}

void scaledRow(const CopyRectParam& p, int32_t y, int32_t sy)
{
    const Raster& source = *p.source_;
    Raster& destination = *p.destination_;
    const Extents& s = p.sourceRect_;
    const Extents& d = p.destinationRect_;

    std::vector<int32_t> own;
    const int32_t* columns = p.columns_;
    if (!columns)
    {
        own = scaledColumns(s, d, p.start_[0], p.step_[0]);
        columns = own.data();
    }

    withPixelStructure(source.pixelType(), [&]<class S>() {
        withPixelStructure(destination.pixelType(), [&]<class D>() {
            if constexpr (same<S, D> && rawInScaledCopy<S>)
                scaledRowRaw(typed<S>(source), typed<D>(destination), s, d, y, sy, columns);
            else
                scaledRowConverted(typed<S>(source), typed<D>(destination), s, d, y, sy, columns);
        });
    });
}

bool sameSize(const Extents& s, const Extents& d)
{
    return s.x1 - s.x0 == d.x1 - d.x0 && s.y1 - s.y0 == d.y1 - d.y0;
}

// Shared body of copyRectFunc and copyRectFlippedFunc.
void copyRectRow(int y, MultiThreaderParam* param, bool flipped)
{
    const CopyRectParam& p = *static_cast<const CopyRectParam*>(param);
    const Raster& source = *p.source_;
    Raster& destination = *p.destination_;
    const Extents& s = p.sourceRect_;
    const Extents& d = p.destinationRect_;

    if (sameSize(s, d))
    {
        if (source.pixelType() != destination.pixelType())
            return;
        const size_t bytes = size_t(int64_t(d.x1) - d.x0 + 1) * size_t(destination.pixelSize());
        std::memcpy(destination.pixelAddress(d.x0, y), source.pixelAddress(s.x0, sameSizeSourceRow(s, d, y, flipped)),
                    bytes);
        return;
    }

    const float offset = flipped ? float(d.y1 - y) : float(y - d.y0);
    const int32_t sy = scaledIndex(offset * p.step_[1] + p.start_[1], s.y0, s.y1);
    scaledRow(p, y, sy);
}

// --- copyRotate helpers ---

// trunc(v) when it lies in lo..hi; false for positions outside, for NaN and
// for values beyond the integer range.
inline bool truncatedIndex(double v, int32_t lo, int32_t hi, int32_t& index)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return false;
    const int64_t i = int64_t(v);
    if (i < lo || i > hi)
        return false;
    index = int32_t(i);
    return true;
}

template <class P>
void rotateRowRaw(const RasterType<P>& source, RasterType<P>& destination, const double* m, int32_t y)
{
    const Extents& se = source.extents();
    const Extents& de = destination.extents();
    double sx = m[0] * de.x0 + m[1] * y + m[2];
    double sy = m[3] * de.x0 + m[4] * y + m[5];
    P* dp = destination.pixel(de.x0, y);
    for (int64_t x = de.x0; x <= de.x1; ++x, ++dp)
    {
        int32_t ix, iy;
        if (truncatedIndex(sx, se.x0, se.x1, ix) && truncatedIndex(sy, se.y0, se.y1, iy))
            *dp = *source.pixel(ix, iy);
        sx = double(float(sx + m[0]));
        sy = double(float(sy + m[3]));
    }
}

// A float channel as an integer code by truncation, as the filtered fast
// writes do; kept inside 0..max so that out-of-range float sources cannot
// spill into a neighbouring field. A code that went through float and back
// (257 / 65535 * 65535, or a blend of equal pixels) lands a hair below its
// integer, so a hundredth of a code is allowed before truncating: otherwise
// an identity copy or a flat image would lose a code on every pass.
// (The floor is taken as a truncation: only values from 1 up reach it, and
// it spares a library call per channel.)
inline uint32_t truncatedCode(float v, float max)
{
    const double f = double(v) * double(max) + 0.01;
    if (!(f >= 1.0))
        return 0;
    if (f >= double(max))
        return uint32_t(max);
    return uint32_t(f);
}

// --- Bilinear copies without rotation ---

// The integer part the sampler takes of a coordinate: truncated toward
// zero, less one below zero; far values and NaN land outside every window.
inline int64_t samplerIntegerPart(float v)
{
    if (!(v > -1.0e9f))
        return -1000000000;
    if (v > 1.0e9f)
        return 1000000000;
    int64_t t = int64_t(v);
    if (v < 0.0f)
        t -= 1;
    return t;
}

// A filtered result written as copyRotateFilteredFunc writes it: truncated
// codes for RGBA8, RGBA16 and RGBA10, the structure's setRGBA otherwise.
template <class D>
inline void writeFiltered(RasterType<D>& destination, D& q, int x, int y, const Floats4& v)
{
#if defined(__SSE2__)
    if constexpr (same<D, PixelRGBA8>)
    {
        // truncatedCode on four lanes: the same double products and sums; the
        // clamp to 0..255 (NaN to 0) before truncating gives the same codes
        // as the tests against 1 and 255.
        const __m128 m = (__m128)v;
        const __m128d scale = _mm_set1_pd(255.0);
        const __m128d bias = _mm_set1_pd(0.01);
        const __m128d zero = _mm_setzero_pd();
        auto codes = [&](__m128d x) {
            x = _mm_add_pd(_mm_mul_pd(x, scale), bias);
            return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(x, zero), scale));
        };
        const __m128i c = _mm_unpacklo_epi64(codes(_mm_cvtps_pd(m)), codes(_mm_cvtps_pd(_mm_movehl_ps(m, m))));
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(c, c), c);
        const int32_t bits = _mm_cvtsi128_si32(packed);
        std::memcpy(&q, &bits, 4);
    }
#else
    if constexpr (same<D, PixelRGBA8>)
    {
        q.r = uint8_t(truncatedCode(v[0], 255.0f));
        q.g = uint8_t(truncatedCode(v[1], 255.0f));
        q.b = uint8_t(truncatedCode(v[2], 255.0f));
        q.a = uint8_t(truncatedCode(v[3], 255.0f));
    }
#endif
    else if constexpr (same<D, PixelRGBA16>)
    {
        q.r = uint16_t(truncatedCode(v[0], 65535.0f));
        q.g = uint16_t(truncatedCode(v[1], 65535.0f));
        q.b = uint16_t(truncatedCode(v[2], 65535.0f));
        q.a = uint16_t(truncatedCode(v[3], 65535.0f));
    }
    else if constexpr (same<D, PixelRGBA10>)
        q.word = PixelChannel::packWord(truncatedCode(v[0], 1023.0f), truncatedCode(v[1], 1023.0f),
                                        truncatedCode(v[2], 1023.0f), truncatedCode(v[3], 1023.0f) >> 8);
    else
        destination.RasterType<D>::setRGBA(x, y, v[0], v[1], v[2], v[3]);
}

// The source columns and weights of a bilinear copy whose map has no
// rotation or shear (m01 = m10 = 0), the same on every row: the sampler's
// position, integer part and fraction of every destination column, -1 where
// the sample fails (the pair reaches past the source window, or the position
// is beyond the integer range).
struct AxisColumns
{
    std::vector<int32_t> left;
    std::vector<float> fraction;
};

AxisColumns axisColumns(const Extents& sourceWindow, const Extents& destinationWindow, const double* m)
{
    AxisColumns c;
    const size_t n = size_t(int64_t(destinationWindow.x1) - destinationWindow.x0 + 1);
    c.left.assign(n, -1);
    c.fraction.assign(n, 0.0f);
    // The row term m01 y is 0 for every row.
    double sx = m[0] * destinationWindow.x0 + m[1] * 0 + m[2];
    for (size_t k = 0; k < n; ++k, sx += m[0])
    {
        if (!(std::fabs(sx) < 2147483000.0))
            continue;
        const float xs = float(sx + 0.5) - 0.5f;
        const int64_t i = samplerIntegerPart(xs);
        if (i < sourceWindow.x0 || i + 1 > sourceWindow.x1)
            continue;
        c.left[k] = int32_t(i - sourceWindow.x0);
        c.fraction[k] = xs - float(i);
    }
    return c;
}

// Reads source row j as four floats a pixel, as getRGBA reads them, into a
// worker's buffer, unless the buffer already holds it.
template <class S>
const float* floatsOfRow(const RasterType<S>& source, int64_t j, std::vector<float>& buffer, int64_t& bufferRow)
{
    if (bufferRow != j)
    {
        const int64_t n = source.width64();
        buffer.resize(size_t(n) * 4);
        const S* row = source.pixel(source.extents().x0, int(j));
        float* out = buffer.data();
        for (int64_t k = 0; k < n; ++k)
        {
            const Floats4 v = readFloats(row[k]);
            std::memcpy(out + 4 * k, &v, sizeof(v));
        }
        bufferRow = j;
    }
    return buffer.data();
}

inline Floats4 floats4(const float* p)
{
    Floats4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// One destination row of such a copy: the source row pair and its weights
// hold for the whole row; the two rows are read as floats once and kept for
// the next destination rows that use them. Every position, weight and sum is
// the sampler's, in the same single-precision order, so the result is the
// per-pixel path's to the bit.
template <class S, class D>
void bilinearAxisRow(const RasterType<S>& source, RasterType<D>& destination, CopyRectParam& p, int32_t y)
{
    const double* m = p.matrix_;
    const int32_t* left = p.columns_;
    const float* fraction = p.fractions_;
    const Extents& w = source.extents();
    const Extents& de = destination.extents();
    const double sy = m[3] * de.x0 + m[4] * y + m[5];
    if (!(std::fabs(sy) < 2147483000.0))
        return;
    const float ys = float(sy + 0.5) - 0.5f;
    const int64_t j = samplerIntegerPart(ys);
    if (j < w.y0 || j + 1 > w.y1)
        return;
    const float fy = ys - float(j);
    const float gy = 1.0f - fy;
    D* out = destination.pixel(de.x0, y);
    const int64_t n = int64_t(de.x1) - de.x0 + 1;

    // Reading whole rows as floats pays when destination rows share source
    // rows or neighbouring pixels share source pixels; a strong reduction
    // reads each pixel where it is used instead.
    if (std::min(2.0, std::fabs(m[4])) * std::fabs(m[0]) >= 3.0)
    {
        const S* row0 = source.pixel(w.x0, int(j));
        const S* row1 = source.pixel(w.x0, int(j + 1));
        for (int64_t x = 0; x < n; ++x)
        {
            const int32_t k = left[x];
            if (k < 0)
                continue;
            const float fx = fraction[x];
            const float gx = 1.0f - fx;
            const Floats4 v = (gx * gy) * readFloats(row0[k]) + (fx * gy) * readFloats(row0[k + 1]) +
                              (gx * fy) * readFloats(row1[k]) + (fx * fy) * readFloats(row1[k + 1]);
            writeFiltered(destination, out[x], int(de.x0 + x), y, v);
        }
        return;
    }

    // Rows j and j + 1 in the two buffers, whichever holds which.
    const int first = p.rowOfFloats_[1] == j || p.rowOfFloats_[0] == j + 1 ? 1 : 0;
    const float* row0 = floatsOfRow(source, j, p.rowFloats_[first], p.rowOfFloats_[first]);
    const float* row1 = floatsOfRow(source, j + 1, p.rowFloats_[1 - first], p.rowOfFloats_[1 - first]);
    int64_t x = 0;
#if defined(__SSE2__)
    // The four weights of four columns at once: the same single-precision
    // differences and products as one column at a time, each lane then
    // spread over the pixel's channels.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 gyv = _mm_set1_ps(gy);
    const __m128 fyv = _mm_set1_ps(fy);
    for (; x + 4 <= n; x += 4)
    {
        const __m128 fx = _mm_loadu_ps(fraction + x);
        const __m128 gx = _mm_sub_ps(one, fx);
        const __m128 w00 = _mm_mul_ps(gx, gyv);
        const __m128 w01 = _mm_mul_ps(fx, gyv);
        const __m128 w10 = _mm_mul_ps(gx, fyv);
        const __m128 w11 = _mm_mul_ps(fx, fyv);
        auto column = [&]<int L>() {
            const int32_t k = left[x + L];
            if (k < 0)
                return;
            constexpr int s = _MM_SHUFFLE(L, L, L, L);
            const float* a = row0 + 4 * int64_t(k);
            const float* b = row1 + 4 * int64_t(k);
            const __m128 v = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(w00, w00, s), _mm_loadu_ps(a)),
                                      _mm_mul_ps(_mm_shuffle_ps(w01, w01, s), _mm_loadu_ps(a + 4))),
                           _mm_mul_ps(_mm_shuffle_ps(w10, w10, s), _mm_loadu_ps(b))),
                _mm_mul_ps(_mm_shuffle_ps(w11, w11, s), _mm_loadu_ps(b + 4)));
            writeFiltered(destination, out[x + L], int(de.x0 + x + L), y, (Floats4)v);
        };
        column.template operator()<0>();
        column.template operator()<1>();
        column.template operator()<2>();
        column.template operator()<3>();
    }
#endif
    for (; x < n; ++x)
    {
        const int32_t k = left[x];
        if (k < 0)
            continue;
        const float fx = fraction[x];
        const float gx = 1.0f - fx;
        const float* a = row0 + 4 * int64_t(k);
        const float* b = row1 + 4 * int64_t(k);
        const Floats4 v = (gx * gy) * floats4(a) + (fx * gy) * floats4(a + 4) + (gx * fy) * floats4(b) +
                          (fx * fy) * floats4(b + 4);
        writeFiltered(destination, out[x], int(de.x0 + x), y, v);
    }
}

void runCopy(int splitMode, MultiThreader::ItemFunction function, int first, int last, CopyRectParam& param)
{
    MultiThreader threader(splitMode, -1);
    threader.setCallback(function);
    threader.run(first, last, &param);
}

// Copies the source rectangle of a raster into a new raster of the same
// type, for copies of a raster onto itself. Null when it cannot be had.
std::unique_ptr<Raster> copyOf(const Raster& source, const Extents& window)
{
    std::unique_ptr<Raster> copy(createRasterFromRect("tmp", source.pixelType(), window, true));
    if (!copy || !copy->hasPixels())
        return nullptr;
    copy->copyFrom(source);
    return copy;
}

} // namespace

void copyRectFunc(int y, MultiThreaderParam* param)
{
    copyRectRow(y, param, false);
}

void copyRectFlippedFunc(int y, MultiThreaderParam* param)
{
    copyRectRow(y, param, true);
}

void copyRotateFunc(int y, MultiThreaderParam* param)
{
    const CopyRectParam& p = *static_cast<const CopyRectParam*>(param);
    const Raster& source = *p.source_;
    Raster& destination = *p.destination_;
    const double* m = p.matrix_;

    bool done = false;
    if (source.pixelType() == destination.pixelType())
    {
        withPixelStructure(source.pixelType(), [&]<class P>() {
            if constexpr (rawInRotate<P>)
            {
                rotateRowRaw(typed<P>(source), typed<P>(destination), m, y);
                done = true;
            }
        });
    }
    if (done)
        return;

    const Extents& se = source.extents();
    const Extents& de = destination.extents();
    double sx = m[0] * de.x0 + m[1] * y + m[2];
    double sy = m[3] * de.x0 + m[4] * y + m[5];
    for (int64_t x = de.x0; x <= de.x1; ++x)
    {
        int32_t ix, iy;
        if (truncatedIndex(sx, se.x0, se.x1, ix) && truncatedIndex(sy, se.y0, se.y1, iy))
        {
            float r, g, b, a;
            source.getRGBA(ix, iy, r, g, b, a);
            destination.setRGBA(int(x), y, r, g, b, a);
        }
        sx += m[0];
        sy += m[3];
    }
}

void copyRotateFilteredFunc(int y, MultiThreaderParam* param)
{
    CopyRectParam& p = *static_cast<CopyRectParam*>(param);
    const Raster& source = *p.source_;
    Raster& destination = *p.destination_;
    const double* m = p.matrix_;
    const Extents& de = destination.extents();
    const int32_t type = destination.pixelType();

    if (p.columns_ && p.fractions_)
    {
        const bool done = withPixelStructure(source.pixelType(), [&]<class S>() {
            withPixelStructure(type, [&]<class D>() {
                bilinearAxisRow(typed<S>(source), typed<D>(destination), p, y);
            });
        });
        if (done)
            return;
    }

    RasterSampler sampler;
    sampler.setFilter(RasterSampler::BILINEAR);
    sampler.setEdgeMode(RasterSampler::EDGE_NONE);

    double sx = m[0] * de.x0 + m[1] * y + m[2];
    double sy = m[3] * de.x0 + m[4] * y + m[5];
    for (int64_t x = de.x0; x <= de.x1; ++x, sx += m[0], sy += m[3])
    {
        // Positions beyond the integer range (or NaN) cannot sample.
        if (!(std::fabs(sx) < 2147483000.0 && std::fabs(sy) < 2147483000.0))
            continue;
        float r, g, b, a;
        if (!sampler.sampleRGBA(source, float(sx + 0.5), float(sy + 0.5), r, g, b, a))
            continue;
        const int xi = int(x);
        if (type == Pix::RGBA8_)
        {
            PixelRGBA8& q = *typed<PixelRGBA8>(destination).pixel(xi, y);
            q.r = uint8_t(truncatedCode(r, 255.0f));
            q.g = uint8_t(truncatedCode(g, 255.0f));
            q.b = uint8_t(truncatedCode(b, 255.0f));
            q.a = uint8_t(truncatedCode(a, 255.0f));
        }
        else if (type == Pix::RGBA16_)
        {
            PixelRGBA16& q = *typed<PixelRGBA16>(destination).pixel(xi, y);
            q.r = uint16_t(truncatedCode(r, 65535.0f));
            q.g = uint16_t(truncatedCode(g, 65535.0f));
            q.b = uint16_t(truncatedCode(b, 65535.0f));
            q.a = uint16_t(truncatedCode(a, 65535.0f));
        }
        else if (type == Pix::RGBA10_)
        {
            typed<PixelRGBA10>(destination).pixel(xi, y)->word =
                PixelChannel::packWord(truncatedCode(r, 1023.0f), truncatedCode(g, 1023.0f),
                                       truncatedCode(b, 1023.0f), truncatedCode(a, 1023.0f) >> 8);
        }
        else
            destination.setRGBA(xi, y, r, g, b, a);
    }
}

void Raster::copyRect(const Raster& source, const Extents& sourceRect, const Extents& destinationRect)
{
    if (!hasPixels() || !source.hasPixels())
        return;
    if (!rectInside(sourceRect, source.extents()) || !rectInside(destinationRect, extents()))
        return;
    if (&source == this && rectsOverlap(sourceRect, destinationRect))
    {
        if (const std::unique_ptr<Raster> copy = copyOf(source, sourceRect))
            copyRect(*copy, sourceRect, destinationRect);
        return;
    }

    const Extents& s = sourceRect;
    const Extents& d = destinationRect;
    CopyRectParam param(&source, this, s, d);
    if (sameSize(s, d))
    {
        if (source.pixelType() == pixelType())
            runCopy(1, copyRectFunc, d.y0, d.y1, param);
        else
            convertRect(source, *this, s, d, false);
        return;
    }

    param.step_[0] = float(s.width()) / float(d.width());
    param.step_[1] = float(s.height()) / float(d.height());
    param.start_[0] = param.step_[0] * 0.5f + float(s.x0);
    param.start_[1] = param.step_[1] * 0.5f + float(s.y0);
    const std::vector<int32_t> columns = scaledColumns(s, d, param.start_[0], param.step_[0]);
    param.columns_ = columns.data();
    runCopy(1, copyRectFunc, d.y0, d.y1, param);
}

void Raster::copyRectFlipped(const Raster& source, const Extents& sourceRect, const Extents& destinationRect)
{
    if (!hasPixels() || !source.hasPixels())
        return;
    if (!rectInside(sourceRect, source.extents()) || !rectInside(destinationRect, extents()))
        return;
    if (&source == this && rectsOverlap(sourceRect, destinationRect))
    {
        if (const std::unique_ptr<Raster> copy = copyOf(source, sourceRect))
            copyRectFlipped(*copy, sourceRect, destinationRect);
        return;
    }

    const Extents& s = sourceRect;
    const Extents& d = destinationRect;
    CopyRectParam param(&source, this, s, d);
    if (sameSize(s, d))
    {
        if (source.pixelType() == pixelType())
            runCopy(1, copyRectFlippedFunc, d.y0, d.y1, param);
        else
            convertRect(source, *this, s, d, true);
        return;
    }

    param.step_[0] = float(s.width()) / float(d.width());
    param.step_[1] = float(s.height()) / float(d.height());
    param.start_[0] = param.step_[0] * 0.5f + float(s.x0);
    param.start_[1] = param.step_[1] * 0.5f + float(s.y0);
    const std::vector<int32_t> columns = scaledColumns(s, d, param.start_[0], param.step_[0]);
    param.columns_ = columns.data();
    runCopy(1, copyRectFlippedFunc, d.y0, d.y1, param);
}

void Raster::copyRotate(const Raster& source, const Quad& sourceQuad, const Quad& destinationQuad, bool filter)
{
    if (!hasPixels() || !source.hasPixels())
        return;
    if (&source == this)
    {
        if (const std::unique_ptr<Raster> copy = copyOf(source, source.extents()))
            copyRotate(*copy, sourceQuad, destinationQuad, filter);
        return;
    }

    CopyRectParam param(&source, this, Extents(), Extents());
    const QuadMatrix m = quadToQuadMatrix(destinationQuad, sourceQuad);
    std::copy(m.begin(), m.end(), param.matrix_);

    MultiThreader::ItemFunction function = copyRotateFilteredFunc;
    AxisColumns columns;
    if (filter && m[1] == 0.0 && m[3] == 0.0)
    {
        columns = axisColumns(source.extents(), extents(), param.matrix_);
        param.columns_ = columns.left.data();
        param.fractions_ = columns.fraction.data();
    }
    if (!filter)
    {
        function = copyRotateFunc;
        if (!rawRotatePair(source.pixelType(), pixelType()))
        {
            std::printf("Warning: copyRotateFunc() unoptimised: %s --> %s\n", Pix::typeName(source.pixelType()),
                        Pix::typeName(pixelType()));
            std::fflush(stdout);
        }
    }

    double lowest = destinationQuad.corner[0].y;
    double highest = lowest;
    for (const Quad::Corner& c : destinationQuad.corner)
    {
        lowest = std::min(lowest, c.y);
        highest = std::max(highest, c.y);
    }
    const double first = std::max(std::trunc(lowest), double(extents().y0));
    const double last = std::min(std::trunc(highest), double(extents().y1));
    if (!(first <= last))
        return;
    runCopy(0, function, int(first), int(last), param);
}
