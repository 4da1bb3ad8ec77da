#pragma once

#include "raster/PixelStructures.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

// One exact conversion rule for every ordered pair of pixel structures,
// written once over the structures' constants and instantiated per pair.
//
// Channels between depths: narrowing drops low bits (16-bit 0x80FF gives
// 8-bit 0x80); widening repeats the top bits in the freed low bits, so 0
// stays 0 and the largest code stays the largest code; an integer code reads
// as code x SCALE in single precision; a float becomes a code by
// floor(float(M x f) + 0.5) clamped to 0..M, with NaN giving 0; float to
// float passes unchanged.
//
// Layouts: RGB from a single channel repeats the value; RGBA from RGB gets an
// opaque alpha; RGBA from a single channel takes the value in alpha too; a
// single channel takes the alpha of an RGBA source and the plain mean of R,
// G and B of an RGB source (no luminance weights). The 2-bit alpha of
// PixelRGBA10 reads as the 10-bit value a x 341 and is written as the top
// two bits of the 10-bit alpha.
//
// convertPixel never writes the fourth byte of a PixelRGB8 destination.
namespace PixelConvert
{

// The channel value of a depth: an integer code for 8, 10 and 16 bits, the
// float itself for 32.
template <int BITS>
using Value = std::conditional_t<BITS == 32, float, uint32_t>;

template <int BITS>
inline constexpr uint32_t largestCode = BITS == 32 ? 1u : (1u << BITS) - 1u;

template <int BITS>
inline constexpr float scaleOf = BITS == 8 ? PixelChannel::SCALE8
                                 : BITS == 10 ? PixelChannel::SCALE10
                                 : BITS == 16 ? PixelChannel::SCALE16
                                              : 1.0f;

// A float channel as an integer code: the product M x f in single precision,
// widened, rounded half up and clamped; NaN gives 0.
template <uint32_t M>
inline uint32_t floatToCode(float f)
{
    const float product = float(M) * f;
    const double x = std::floor(double(product) + 0.5);
    if (!(x > 0.0))
        return 0;
    if (x >= double(M))
        return M;
    return uint32_t(x);
}

// One channel from depth FROM to depth TO.
template <int FROM, int TO>
inline Value<TO> convertChannel(Value<FROM> v)
{
    if constexpr (FROM == TO)
        return v;
    else if constexpr (FROM == 32)
        return floatToCode<largestCode<TO>>(v);
    else if constexpr (TO == 32)
        return float(v) * scaleOf<FROM>;
    else if constexpr (FROM > TO)
        return v >> (FROM - TO);
    else if constexpr (FROM == 8 && TO == 10)
        return (v << 2) | (v >> 6);
    else if constexpr (FROM == 8 && TO == 16)
        return v * 257u;
    else // 10 to 16
        return (v << 6) | (v >> 4);
}

// --- Reading a structure's channels in its own depth ---

template <class P>
inline Value<P::BITS> redOf(const P& p)
{
    if constexpr (P::BITS == 10)
        return p.red();
    else if constexpr (P::LAYOUT == PixelLayout::ALPHA)
        return p.a;
    else
        return p.r;
}

template <class P>
inline Value<P::BITS> greenOf(const P& p)
{
    if constexpr (P::BITS == 10)
        return p.green();
    else if constexpr (P::LAYOUT == PixelLayout::ALPHA)
        return p.a;
    else
        return p.g;
}

template <class P>
inline Value<P::BITS> blueOf(const P& p)
{
    if constexpr (P::BITS == 10)
        return p.blue();
    else if constexpr (P::LAYOUT == PixelLayout::ALPHA)
        return p.a;
    else
        return p.b;
}

// The alpha in the structure's depth; full for RGB structures; the 2-bit
// alpha of PixelRGBA10 as the 10-bit value a x 341.
template <class P>
inline Value<P::BITS> alphaOf(const P& p)
{
    if constexpr (P::LAYOUT == PixelLayout::RGB)
        return Value<P::BITS>(largestCode<P::BITS>);
    else if constexpr (P::BITS == 10)
        return p.alpha() * 341u;
    else
        return p.a;
}

// --- Writing ---

// Colour channels of an RGB or RGBA structure; the alpha (and the fourth
// byte of PixelRGB8) is left alone, except that a PixelRGB10 word always
// gets bits 0-1 cleared.
template <class P>
inline void writeColour(P& p, Value<P::BITS> r, Value<P::BITS> g, Value<P::BITS> b)
{
    if constexpr (std::is_same_v<P, PixelRGB10>)
        p.word = PixelChannel::packWord(r, g, b, 0);
    else if constexpr (std::is_same_v<P, PixelRGBA10>)
        p.word = PixelChannel::packWord(r, g, b, p.word & 3u);
    else
    {
        p.r = typename P::Channel(r);
        p.g = typename P::Channel(g);
        p.b = typename P::Channel(b);
    }
}

// The alpha of an RGBA structure from an alpha in its own depth (10-bit
// value for PixelRGBA10, stored as its top two bits).
template <class P>
inline void writeAlpha(P& p, Value<P::BITS> a)
{
    if constexpr (P::BITS == 10)
        p.word = (p.word & ~3u) | (a >> 8);
    else
        p.a = typename P::Channel(a);
}

// The mean of three channels of depth BITS, in single precision: each code
// times its scale, R + G first, then B, divided by 3.
template <int BITS>
inline float meanOfThree(Value<BITS> r, Value<BITS> g, Value<BITS> b)
{
    const float fr = float(r) * scaleOf<BITS>;
    const float fg = float(g) * scaleOf<BITS>;
    const float fb = float(b) * scaleOf<BITS>;
    return (fr + fg + fb) / 3.0f;
}

// The single channel of depth BITS for a mean: floats take it as it is;
// integer depths widen it to double, multiply by M, round half up and clamp.
template <int BITS>
inline Value<BITS> meanToChannel(float m)
{
    if constexpr (BITS == 32)
        return m;
    else
        return PixelChannel::quantise<largestCode<BITS>>(double(m));
}

// Converts the pixel s into d by the rule for the pair.
template <class S, class D>
inline void convertPixel(const S& s, D& d)
{
    constexpr int SB = S::BITS;
    constexpr int DB = D::BITS;

    if constexpr (std::is_same_v<S, D> && !std::is_same_v<S, PixelRGB8>)
    {
        d = s;
    }
    else if constexpr (D::LAYOUT == PixelLayout::ALPHA)
    {
        if constexpr (S::LAYOUT == PixelLayout::RGB)
            d.a = typename D::Channel(meanToChannel<DB>(meanOfThree<SB>(redOf(s), greenOf(s), blueOf(s))));
        else
            d.a = typename D::Channel(convertChannel<SB, DB>(alphaOf(s)));
    }
    else
    {
        writeColour(d, convertChannel<SB, DB>(redOf(s)), convertChannel<SB, DB>(greenOf(s)),
                    convertChannel<SB, DB>(blueOf(s)));
        if constexpr (D::LAYOUT == PixelLayout::RGBA)
        {
            // alphaOf() of an RGB source is its full code, which converts to
            // the destination's full code (3 for the 2-bit alpha).
            writeAlpha(d, convertChannel<SB, DB>(alphaOf(s)));
        }
    }
}

} // namespace PixelConvert

using PixelConvert::convertPixel;
