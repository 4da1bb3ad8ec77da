// Pixel conversions between every ordered pair of the eleven structures,
// checked against a reference model written independently of the library:
// a run-time description of each structure, integer division for narrowing,
// bit-pattern repetition for widening, and exact rational means.

#include "raster/PixelConvert.h"
#include "raster/RasterType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

// --- The reference model ---

enum class Kind
{
    Rgb,
    Rgba,
    Single
};

// A structure at run time: its kind and depth (32 for float).
struct Shape
{
    Kind kind;
    int bits;
    bool twoBitAlpha;
};

template <class P>
Shape shapeOf()
{
    const int code = P::CODE;
    switch (code)
    {
    case 1: return {Kind::Rgb, 8, false};
    case 2: return {Kind::Rgba, 8, false};
    case 3: return {Kind::Single, 8, false};
    case 17: return {Kind::Rgb, 16, false};
    case 18: return {Kind::Rgba, 16, false};
    case 19: return {Kind::Single, 16, false};
    case 33: return {Kind::Rgb, 32, false};
    case 34: return {Kind::Rgba, 32, false};
    case 35: return {Kind::Single, 32, false};
    case 49: return {Kind::Rgb, 10, false};
    default: return {Kind::Rgba, 10, true};
    }
}

// One channel value: an integer code, or a float for depth 32.
struct Ch
{
    uint32_t code = 0;
    float f = 0.0f;
};

uint32_t maxCode(int bits)
{
    return bits == 32 ? 1u : uint32_t((uint64_t(1) << bits) - 1);
}

// Rounds a non-negative value half up, by its fractional part.
uint32_t roundHalfUp(float p)
{
    const uint32_t t = uint32_t(p);
    return (p - float(t) >= 0.5f) ? t + 1 : t;
}

Ch refChannel(const Ch& in, int from, int to)
{
    Ch out;
    if (from == to)
        return in;
    if (to == 32)
    {
        out.f = float(in.code) * float(1.0L / (long double)maxCode(from));
        return out;
    }
    const uint32_t m = maxCode(to);
    if (from == 32)
    {
        const float p = float(m) * in.f;
        if (std::isnan(p) || p <= 0.0f)
            out.code = 0;
        else if (p >= float(m))
            out.code = m;
        else
            out.code = roundHalfUp(p);
        return out;
    }
    if (from > to)
    {
        out.code = in.code / (1u << (from - to));
        return out;
    }
    // Widening: the source bits repeated end to end, the top bits kept.
    uint64_t pattern = 0;
    int length = 0;
    while (length < to)
    {
        pattern = (pattern << from) | in.code;
        length += from;
    }
    out.code = uint32_t(pattern >> (length - to));
    return out;
}

// A pixel in the reference form: R, G, B, A (A full for RGB kinds, the
// single value in all four for the single kind). The 2-bit alpha is held as
// its 10-bit meaning a x 341.
struct Ref
{
    Ch c[4];
};

template <class P>
Ref refRead(const P& p)
{
    const Shape shape = shapeOf<P>();
    Ref r;
    auto set = [&](int i, auto v) {
        if constexpr (std::is_floating_point_v<decltype(v)>)
            r.c[i].f = v;
        else
            r.c[i].code = uint32_t(v);
    };
    if constexpr (P::BITS == 10)
    {
        set(0, (p.word >> 22) & 1023u);
        set(1, (p.word >> 12) & 1023u);
        set(2, (p.word >> 2) & 1023u);
        if (shape.twoBitAlpha)
            set(3, (p.word & 3u) * 341u);
        else
            set(3, 1023u);
    }
    else if constexpr (P::LAYOUT == PixelLayout::ALPHA)
    {
        for (int i = 0; i < 4; ++i)
            set(i, p.a);
    }
    else
    {
        set(0, p.r);
        set(1, p.g);
        set(2, p.b);
        if constexpr (P::LAYOUT == PixelLayout::RGBA)
            set(3, p.a);
        else if constexpr (P::BITS == 32)
            set(3, 1.0f);
        else
            set(3, maxCode(P::BITS));
    }
    return r;
}

// Exact mean of three integer codes of depth `from`, as a value of depth
// `to` rounded half up. Near a rounding boundary the single-precision
// arithmetic of the library may legitimately land on either side, so
// `ambiguous` is set there.
uint32_t exactMean(uint32_t r, uint32_t g, uint32_t b, int from, int to, bool& ambiguous)
{
    const long double v = (long double)(uint64_t(r) + g + b) / 3.0L / maxCode(from) * maxCode(to);
    const long double rounded = std::floor(v + 0.5L);
    ambiguous = std::fabs(v - std::floor(v) - 0.5L) < 0.02L;
    return uint32_t(std::min<long double>(std::max<long double>(rounded, 0.0L), maxCode(to)));
}

// What convertPixel must give, channel by channel, for destination shape.
// For single-channel destinations from RGB sources `mean` is filled instead.
struct Expected
{
    Ch c[4];
    bool meanFromIntegers = false;
    bool ambiguous = false;
    uint32_t alternative = 0;
};

template <class S, class D>
Expected reference(const S& s)
{
    const Shape from = shapeOf<S>();
    const Shape to = shapeOf<D>();
    const Ref in = refRead(s);
    Expected e;
    for (int i = 0; i < 4; ++i)
        e.c[i] = refChannel(in.c[i], from.bits, to.bits);

    if (to.kind == Kind::Single)
    {
        if (from.kind == Kind::Rgb)
        {
            if (from.bits != 32 && to.bits != 32)
            {
                bool ambiguous = false;
                e.c[0].code = exactMean(in.c[0].code, in.c[1].code, in.c[2].code, from.bits, to.bits, ambiguous);
                e.ambiguous = ambiguous;
                e.meanFromIntegers = true;
            }
            else
            {
                // Float means: the normalised channels summed left to right
                // and divided by 3 in single precision.
                float v[3];
                for (int i = 0; i < 3; ++i)
                    v[i] = from.bits == 32 ? in.c[i].f : refChannel(in.c[i], from.bits, 32).f;
                const float m = (v[0] + v[1] + v[2]) / 3.0f;
                if (to.bits == 32)
                    e.c[0].f = m;
                else
                {
                    const double x = std::floor(double(m) * maxCode(to.bits) + 0.5);
                    e.c[0].code = std::isnan(x) || x <= 0 ? 0 : x >= maxCode(to.bits) ? maxCode(to.bits) : uint32_t(x);
                }
            }
        }
        else
            e.c[0] = e.c[3];
    }
    if (to.twoBitAlpha)
        e.c[3].code = e.c[3].code / 256;
    return e;
}

bool sameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(float)) == 0;
}

// Compares d with the expectation; on failure describes the case.
template <class S, class D>
::testing::AssertionResult matches(const S& s, const D& d, const D& before)
{
    const Expected e = reference<S, D>(s);
    const Ref got = refRead(d);
    const Shape to = shapeOf<D>();
    const int n = to.kind == Kind::Single ? 1 : to.kind == Kind::Rgb ? 3 : 4;
    for (int i = 0; i < n; ++i)
    {
        bool ok;
        if (to.bits == 32)
            ok = sameFloat(got.c[i].f, e.c[i].f);
        else
        {
            uint32_t value = got.c[i].code;
            if (i == 3 && to.twoBitAlpha)
                value /= 341;
            ok = value == e.c[i].code;
            if (!ok && e.ambiguous && i == 0 && (value + 1 == e.c[0].code || value == e.c[0].code + 1))
                ok = true;
        }
        if (!ok)
        {
            std::string text;
            RasterType<S> holder("s", 1, 1, true);
            *holder.pixel(0, 0) = s;
            holder.pixelText(0, 0, text);
            return ::testing::AssertionFailure() << S::NAME << " -> " << D::NAME << " channel " << i << " of "
                                                 << text;
        }
    }
    if constexpr (std::is_same_v<D, PixelRGB8>)
    {
        if (d.pad != before.pad)
            return ::testing::AssertionFailure() << S::NAME << " -> RGB8 wrote the fourth byte";
    }
    if constexpr (std::is_same_v<D, PixelRGB10>)
    {
        if ((d.word & 3u) != 0)
            return ::testing::AssertionFailure() << S::NAME << " -> RGB10 left bits 0-1 set";
    }
    return ::testing::AssertionSuccess();
}

// --- Source samples ---

// Float channel values: every code of every depth as a float, the half-way
// points between 8-bit codes, and values outside the nominal range.
const std::vector<float>& floatValues()
{
    static const std::vector<float> values = [] {
        std::vector<float> v;
        for (uint32_t m : {255u, 1023u, 65535u})
            for (uint32_t c = 0; c <= m; ++c)
                v.push_back(float(c) / float(m));
        for (int c = 0; c < 255; ++c)
            v.push_back((float(c) + 0.5f) / 255.0f);
        for (float x : {-0.0f, -1e-30f, -0.25f, -1.0f, 1.0000001f, 1.5f, 2.0f, 1e30f, 1e-30f,
                        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()})
            v.push_back(x);
        return v;
    }();
    return values;
}

template <class P>
P makeSample(uint64_t r, uint64_t g, uint64_t b, uint64_t a)
{
    P p;
    std::memset(&p, 0, sizeof(p));
    if constexpr (P::BITS == 10)
    {
        p.word = uint32_t((r & 1023) << 22 | (g & 1023) << 12 | (b & 1023) << 2);
        if constexpr (P::LAYOUT == PixelLayout::RGBA)
            p.word |= uint32_t(a & 3);
    }
    else if constexpr (P::BITS == 32)
    {
        const std::vector<float>& f = floatValues();
        if constexpr (P::LAYOUT == PixelLayout::ALPHA)
            p.a = f[r % f.size()];
        else
        {
            p.r = f[r % f.size()];
            p.g = f[g % f.size()];
            p.b = f[b % f.size()];
            if constexpr (P::LAYOUT == PixelLayout::RGBA)
                p.a = f[a % f.size()];
        }
    }
    else
    {
        const uint64_t m = P::MAX;
        if constexpr (P::LAYOUT == PixelLayout::ALPHA)
            p.a = typename P::Channel(r & m);
        else
        {
            p.r = typename P::Channel(r & m);
            p.g = typename P::Channel(g & m);
            p.b = typename P::Channel(b & m);
            if constexpr (P::LAYOUT == PixelLayout::RGBA)
                p.a = typename P::Channel(a & m);
            if constexpr (std::is_same_v<P, PixelRGB8>)
                p.pad = uint8_t(a);
        }
    }
    return p;
}

// Every code in every channel (every float value for float structures),
// with the other channels spread over their range, plus greys and random
// pixels.
template <class P>
std::vector<P> samples()
{
    std::vector<P> out;
    const uint64_t n = P::BITS == 32 ? floatValues().size() : uint64_t(maxCode(P::BITS)) + 1;
    for (uint64_t v = 0; v < n; ++v)
    {
        out.push_back(makeSample<P>(v, n - 1 - v, (v * 37 + 11) % n, (v * 101 + 7) % n));
        out.push_back(makeSample<P>(v, v, v, v));
    }
    std::mt19937_64 random(P::CODE);
    for (int i = 0; i < 20000; ++i)
        out.push_back(makeSample<P>(random() % n, random() % n, random() % n, random() % n));
    return out;
}

template <class S, class D>
void checkPair()
{
    for (const S& s : samples<S>())
    {
        D before;
        std::memset(&before, 0xA5, sizeof(before));
        D d = before;
        convertPixel(s, d);
        ASSERT_TRUE(matches(s, d, before));
    }
}

template <class S>
void checkFromSource()
{
    checkPair<S, PixelRGB8>();
    checkPair<S, PixelRGBA8>();
    checkPair<S, PixelA8>();
    checkPair<S, PixelRGB16>();
    checkPair<S, PixelRGBA16>();
    checkPair<S, PixelA16>();
    checkPair<S, PixelRGBF>();
    checkPair<S, PixelRGBAF>();
    checkPair<S, PixelAF>();
    checkPair<S, PixelRGB10>();
    checkPair<S, PixelRGBA10>();
}

template <class S>
class ConvertPixelFrom : public ::testing::Test
{
};

using Structures = ::testing::Types<PixelRGB8, PixelRGBA8, PixelA8, PixelRGB16, PixelRGBA16, PixelA16, PixelRGBF,
                                    PixelRGBAF, PixelAF, PixelRGB10, PixelRGBA10>;

class StructureNames
{
public:
    template <class P>
    static std::string GetName(int)
    {
        return P::NAME;
    }
};

TYPED_TEST_SUITE(ConvertPixelFrom, Structures, StructureNames);

TYPED_TEST(ConvertPixelFrom, EveryDestinationMatchesTheReference)
{
    checkFromSource<TypeParam>();
}

// For 8-bit RGB sources the mean is floor((R + G + B) / 3 + 0.5) over the
// codes, for every one of the 2^24 colours.
TEST(ConvertPixel, EightBitMeanOverEveryColour)
{
    for (uint32_t r = 0; r < 256; ++r)
        for (uint32_t g = 0; g < 256; ++g)
            for (uint32_t b = 0; b < 256; ++b)
            {
                const PixelRGB8 s{uint8_t(r), uint8_t(g), uint8_t(b), 0};
                PixelA8 d{0};
                convertPixel(s, d);
                const uint32_t expected = (2 * (r + g + b) + 3) / 6;
                if (d.a != expected)
                    FAIL() << r << "," << g << "," << b << " gave " << int(d.a) << " not " << expected;
            }
}

TEST(ConvertPixel, IntegerCodesRoundTripThroughFloat)
{
    for (uint32_t v = 0; v < 65536; ++v)
    {
        PixelA16 a16{uint16_t(v)};
        PixelAF f{};
        convertPixel(a16, f);
        PixelA16 back{0};
        convertPixel(f, back);
        ASSERT_EQ(back.a, v);
        if (v < 1024)
        {
            PixelRGB10 w{uint32_t(v) << 22 | uint32_t(v) << 12 | uint32_t(v) << 2};
            PixelRGBF wf{};
            convertPixel(w, wf);
            PixelRGB10 wb{0};
            convertPixel(wf, wb);
            ASSERT_EQ(wb.word, w.word);
        }
        if (v < 256)
        {
            PixelA8 a8{uint8_t(v)};
            convertPixel(a8, f);
            PixelA8 b8{0};
            convertPixel(f, b8);
            ASSERT_EQ(b8.a, v);
        }
    }
    // The largest codes give exactly 1.
    PixelRGBAF f{};
    convertPixel(PixelRGBA8{255, 255, 255, 255}, f);
    EXPECT_EQ(f.r, 1.0f);
    convertPixel(PixelRGBA16{65535, 65535, 65535, 65535}, f);
    EXPECT_EQ(f.a, 1.0f);
    convertPixel(PixelRGBA10{0xFFFFFFFFu}, f);
    EXPECT_EQ(f.g, 1.0f);
    EXPECT_EQ(f.a, 1.0f);
}

// The worked values of the conversion rules.
TEST(ConvertPixel, WorkedValues)
{
    struct FloatCase
    {
        float in;
        uint32_t c8, c10, c16;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const FloatCase& c : {FloatCase{1.0f, 255, 1023, 65535}, FloatCase{0.5f, 128, 512, 32768},
                               FloatCase{1.7f, 255, 1023, 65535}, FloatCase{-0.3f, 0, 0, 0}, FloatCase{nan, 0, 0, 0}})
    {
        PixelRGB8 p8{};
        PixelRGB10 p10{};
        PixelRGB16 p16{};
        convertPixel(PixelRGBF{c.in, c.in, c.in}, p8);
        convertPixel(PixelRGBF{c.in, c.in, c.in}, p10);
        convertPixel(PixelRGBF{c.in, c.in, c.in}, p16);
        EXPECT_EQ(p8.r, c.c8) << c.in;
        EXPECT_EQ(p10.red(), c.c10) << c.in;
        EXPECT_EQ(p16.b, c.c16) << c.in;
    }

    PixelRGB10 w{};
    convertPixel(PixelRGB8{128, 128, 128, 0}, w);
    EXPECT_EQ(w.red(), 514u);

    const PixelRGB10 w512{512u << 22 | 512u << 12 | 512u << 2};
    PixelRGB16 p16{};
    PixelRGB8 p8{};
    convertPixel(w512, p16);
    convertPixel(w512, p8);
    EXPECT_EQ(p16.r, 32800);
    EXPECT_EQ(p8.r, 128);

    PixelRGB10 full{};
    convertPixel(PixelRGB16{65535, 65535, 65535}, full);
    EXPECT_EQ(full.word, 0xFFFFFFFCu);
    convertPixel(PixelRGB16{0x80FF, 0, 0}, p8);
    EXPECT_EQ(p8.r, 0x80);

    // The 2-bit alpha.
    const PixelRGBA10 alpha1{1u};
    PixelRGBA8 a8{};
    PixelRGBA16 a16{};
    PixelRGBAF af{};
    convertPixel(alpha1, a8);
    convertPixel(alpha1, a16);
    convertPixel(alpha1, af);
    EXPECT_EQ(a8.a, 85);
    EXPECT_EQ(a16.a, 21845);
    EXPECT_EQ(af.a, 341.0f * PixelChannel::SCALE10);
    for (const auto& [in, out] : std::vector<std::pair<uint8_t, uint32_t>>{{191, 2}, {64, 1}, {63, 0}, {255, 3}})
    {
        PixelRGBA10 q{};
        convertPixel(PixelRGBA8{0, 0, 0, in}, q);
        EXPECT_EQ(q.alpha(), out) << int(in);
    }
    PixelRGBA10 half{};
    convertPixel(PixelRGBAF{0, 0, 0, 0.5f}, half);
    EXPECT_EQ(half.alpha(), 2u);
    PixelRGBA10 opaque{};
    convertPixel(PixelRGB16{1, 2, 3}, opaque);
    EXPECT_EQ(opaque.alpha(), 3u);

    // Means and single channels.
    PixelA8 m{};
    convertPixel(PixelRGB8{0, 0, 1, 0}, m);
    EXPECT_EQ(m.a, 0);
    convertPixel(PixelRGB8{0, 1, 1, 0}, m);
    EXPECT_EQ(m.a, 1);
    convertPixel(PixelRGB8{10, 20, 30, 0}, m);
    EXPECT_EQ(m.a, 20);
    convertPixel(PixelRGBA8{10, 20, 30, 40}, m);
    EXPECT_EQ(m.a, 40);
    PixelRGBA8 grey{};
    convertPixel(PixelA16{0x1234}, grey);
    EXPECT_EQ(grey.r, 0x12);
    EXPECT_EQ(grey.a, 0x12);
    convertPixel(PixelA8{200}, grey);
    EXPECT_EQ(grey.g, 200);
    EXPECT_EQ(grey.a, 200);

    // RGB10 and RGBA10 exchange the word with bits 0-1 cleared or set.
    PixelRGB10 plain{};
    convertPixel(PixelRGBA10{0xABCDEF02u}, plain);
    EXPECT_EQ(plain.word, 0xABCDEF00u);
    PixelRGBA10 withAlpha{};
    convertPixel(PixelRGB10{0xABCDEF00u}, withAlpha);
    EXPECT_EQ(withAlpha.word, 0xABCDEF03u);
    PixelRGBA10 kept{};
    convertPixel(PixelRGBA10{0x12345679u}, kept);
    EXPECT_EQ(kept.word, 0x12345679u);

    // Float channels pass unchanged between float structures.
    PixelRGBF big{};
    convertPixel(PixelRGBAF{1.5f, -2.0f, nan, 7.0f}, big);
    EXPECT_EQ(big.r, 1.5f);
    EXPECT_EQ(big.g, -2.0f);
    EXPECT_TRUE(std::isnan(big.b));
}

// --- setPixel and whole-raster conversion ---

template <class P>
std::unique_ptr<RasterType<P>> rasterOf(const std::vector<P>& pixels, int32_t x0, int32_t y0, int32_t width)
{
    const int32_t height = int32_t((pixels.size() + width - 1) / width);
    auto raster = std::make_unique<RasterType<P>>("r", x0, x0 + width - 1, y0, y0 + height - 1, true);
    for (size_t i = 0; i < size_t(width) * height; ++i)
        *raster->pixel(x0 + int32_t(i % width), y0 + int32_t(i / width)) = pixels[i % pixels.size()];
    return raster;
}

// copyFrom lands in the routine of the pair for every pair, converts only the
// overlap of the windows, keeps the rest, and agrees with convertPixel.
template <class S, class D>
void checkRasterPair()
{
    std::vector<S> all = samples<S>();
    std::vector<S> some;
    for (size_t i = 0; i < all.size(); i += all.size() / 97)
        some.push_back(all[i]);
    // Source window x 3..12, y -2..(...); destination x 0..9, y 0..9.
    auto source = rasterOf(some, 3, -2, 10);
    std::vector<D> fill(1);
    std::memset(fill.data(), 0x5A, sizeof(D));
    auto tall = std::make_unique<RasterType<D>>("d", 0, 9, 0, 9, true);
    std::memset(tall->data(), 0x5A, size_t(tall->dataSize(false)));

    tall->copyFrom(*source);
    const Extents& se = source->extents();
    for (int32_t y = 0; y <= 9; ++y)
        for (int32_t x = 0; x <= 9; ++x)
        {
            const D& got = *tall->pixel(x, y);
            if (x >= se.x0 && x <= se.x1 && y >= se.y0 && y <= se.y1)
            {
                D expected;
                std::memset(&expected, 0x5A, sizeof(D));
                const S& s = *source->pixel(x, y);
                if constexpr (std::is_same_v<S, D>)
                    expected = s;
                else
                    convertPixel(s, expected);
                ASSERT_EQ(std::memcmp(&got, &expected, sizeof(D)), 0)
                    << S::NAME << " -> " << D::NAME << " at " << x << "," << y;
            }
            else
                ASSERT_EQ(std::memcmp(&got, fill.data(), sizeof(D)), 0)
                    << S::NAME << " -> " << D::NAME << " outside overlap at " << x << "," << y;
        }

    // setPixel stores the value converted by the same rule.
    const S& value = some[some.size() / 2];
    D expected = *tall->pixel(4, 4);
    convertPixel(value, expected);
    tall->setPixel(4, 4, value);
    ASSERT_EQ(std::memcmp(tall->pixel(4, 4), &expected, sizeof(D)), 0) << S::NAME << " -> " << D::NAME;
}

template <class S>
void checkRastersFrom()
{
    checkRasterPair<S, PixelRGB8>();
    checkRasterPair<S, PixelRGBA8>();
    checkRasterPair<S, PixelA8>();
    checkRasterPair<S, PixelRGB16>();
    checkRasterPair<S, PixelRGBA16>();
    checkRasterPair<S, PixelA16>();
    checkRasterPair<S, PixelRGBF>();
    checkRasterPair<S, PixelRGBAF>();
    checkRasterPair<S, PixelAF>();
    checkRasterPair<S, PixelRGB10>();
    checkRasterPair<S, PixelRGBA10>();
}

TYPED_TEST(ConvertPixelFrom, CopyFromConvertsTheOverlapForEveryDestination)
{
    checkRastersFrom<TypeParam>();
}

TEST(RasterConversion, Rgb8CopyTakesTheFourthByteButSetPixelKeepsIt)
{
    RasterType<PixelRGB8> source("s", 2, 1, true);
    RasterType<PixelRGB8> destination("d", 2, 1, true);
    *source.pixel(0, 0) = PixelRGB8{1, 2, 3, 44};
    *source.pixel(1, 0) = PixelRGB8{5, 6, 7, 88};
    destination.copyFrom(source);
    EXPECT_EQ(destination.pixel(0, 0)->pad, 44);
    EXPECT_EQ(destination.pixel(1, 0)->pad, 88);

    destination.setPixel(0, 0, PixelRGB8{9, 9, 9, 200});
    EXPECT_EQ(destination.pixel(0, 0)->r, 9);
    EXPECT_EQ(destination.pixel(0, 0)->pad, 44);

    // From another structure the fourth byte is left alone too.
    RasterType<PixelRGBA8> other("o", 2, 1, true);
    other.fill(0.0f);
    destination.copyFrom(other);
    EXPECT_EQ(destination.pixel(1, 0)->r, 0);
    EXPECT_EQ(destination.pixel(1, 0)->pad, 88);
}

TEST(RasterConversion, DisjointWindowsAndMissingBlocksChangeNothing)
{
    RasterType<PixelRGBA8> source("s", 0, 3, 0, 3, true);
    source.fill(1.0f);
    RasterType<PixelRGBA16> destination("d", 10, 13, 0, 3, true);
    destination.fill(0.25f);
    destination.copyFrom(source);
    EXPECT_EQ(destination.pixel(10, 0)->r, 16384);

    // Neither side may be written or read without a block.
    RasterType<PixelRGBA16> empty("e", 0, 3, 0, 3, false);
    empty.copyFrom(source);
    source.convertTo(empty);
    empty.convertFrom(source);
    EXPECT_FALSE(empty.hasMemory());
    RasterType<PixelRGBA8> noSource("n", 0, 3, 0, 3, false);
    RasterType<PixelRGBA8> target("t", 0, 3, 0, 3, true);
    target.fill(0.5f);
    target.copyFrom(noSource);
    target.convertFrom(static_cast<const RasterType<PixelRGBA16>&>(empty));
    EXPECT_EQ(target.pixel(0, 0)->r, 128);

    // setPixel outside the window or without a block writes nothing.
    empty.setPixel(0, 0, PixelRGB8{1, 2, 3, 4});
    target.setPixel(4, 0, PixelA8{7});
    target.setPixel(-1, 2, PixelA8{7});
    EXPECT_EQ(target.pixel(3, 0)->r, 128);

    // A raster converted onto itself stays as it was.
    target.copyFrom(target);
    EXPECT_EQ(target.pixel(2, 2)->a, 128);
}

TEST(RasterConversion, ConstructionFromAnotherRasterConverts)
{
    RasterType<PixelRGB16> source("s", 0, 1, 5, 5, true);
    *source.pixel(0, 5) = PixelRGB16{0xFFFF, 0x8000, 0x00FF};
    *source.pixel(1, 5) = PixelRGB16{0, 0x1234, 0xFFFF};
    RasterType<PixelRGBA8> copy(source, true);
    const PixelRGBA8 p0 = *copy.pixel(0, 5);
    const PixelRGBA8 p1 = *copy.pixel(1, 5);
    EXPECT_EQ(p0.r, 255);
    EXPECT_EQ(p0.g, 128);
    EXPECT_EQ(p0.b, 0);
    EXPECT_EQ(p0.a, 255);
    EXPECT_EQ(p1.g, 0x12);
    EXPECT_EQ(p1.a, 255);
}

} // namespace
