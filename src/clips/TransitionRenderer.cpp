#include "clips/TransitionRenderer.h"

#include "colour/ColourLUT.h"
#include "raster/ErrorRaster.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The single-precision quarter turn the sweeps are measured from; the whole
// turn is added in double precision, as the recorded frames were made.
constexpr float QUARTER_TURN = 1.5707964f;
constexpr double PI = 3.14159265358979323846;
constexpr double FULL_TURN = 2.0 * PI;

bool sameExtents(const Raster& a, const Raster& b)
{
    const Extents& p = a.extents();
    const Extents& q = b.extents();
    return p.x0 == q.x0 && p.x1 == q.x1 && p.y0 == q.y0 && p.y1 == q.y1;
}

int clampToInt(int64_t value)
{
    return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Writes, for every pixel of out, the from pixel where fromHere(x, y) holds
// and the to pixel elsewhere. Rasters of one pixel type exchange stored
// pixels, which is what the float round trip gives them, only faster.
template <class FromHere>
void selectPixels(const Raster& from, const Raster& to, Raster& out, FromHere fromHere)
{
    const Extents& e = out.extents();
    const bool oneType = from.pixelType() == out.pixelType() && to.pixelType() == out.pixelType();
    const size_t size = size_t(out.pixelSize());
    for (int64_t y = e.y0; y <= e.y1; ++y) {
        if (oneType) {
            const uint8_t* a = from.rowAddress(int(y));
            const uint8_t* b = to.rowAddress(int(y));
            uint8_t* o = out.rowAddress(int(y));
            for (int64_t x = e.x0, i = 0; x <= e.x1; ++x, i += int64_t(size))
                std::memcpy(o + i, (fromHere(int(x), int(y)) ? a : b) + i, size);
        } else {
            float r, g, bl, al;
            for (int64_t x = e.x0; x <= e.x1; ++x) {
                (fromHere(int(x), int(y)) ? from : to).getRGBA(int(x), int(y), r, g, bl, al);
                out.setRGBA(int(x), int(y), r, g, bl, al);
            }
        }
    }
}

// atan2 within 2e-6 radians, for deciding the pixels that lie clearly on one
// side of the sweep without the library call.
inline float roughAtan2(float y, float x)
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const float z = std::min(ax, ay) / std::max(ax, ay);
    const float z2 = z * z;
    float r = z * (0.99997726f +
                   z2 * (-0.33262347f + z2 * (0.19354346f + z2 * (-0.11643287f + z2 * (0.05265332f + z2 * -0.01172120f)))));
    if (ay > ax)
        r = QUARTER_TURN - r;
    if (x < 0.0f)
        r = float(PI) - r;
    return y < 0.0f ? -r : r;
}

// The sweep angle of a pixel, as the frames have always been computed.
inline float sweepAngle(bool clockwise, float fy, float fx)
{
    float theta = clockwise ? QUARTER_TURN - std::atan2(fy, fx) : std::atan2(fy, fx) - QUARTER_TURN;
    if (theta < 0.0f)
        theta = float(double(theta) + FULL_TURN);
    return theta;
}

void sweep(bool clockwise, const Raster& from, const Raster& to, float m, Raster& out)
{
    const Extents& e = out.extents();
    const int64_t w = int64_t(e.x1) - e.x0 + 1;
    const int64_t h = int64_t(e.y1) - e.y0 + 1;
    const int64_t cx = (int64_t(e.x0) + e.x1) / 2;
    const int64_t cy = (int64_t(e.y0) + e.y1) / 2;
    const float limit = float(double(m * 2.0f) * PI);
    const float fw = float(w);
    const float fh = float(h);
    const float invW = 1.0f / fw;
    const float invH = 1.0f / fh;
    // Far wider than the rough angle's error and the rounding of the exact
    // formula: pixels within it of the sweep line or of the wrap at 0 take
    // the exact formula.
    constexpr float MARGIN = 1e-4f;

    selectPixels(from, to, out, [&](int x, int y) {
        const int64_t dx = x - cx;
        const int64_t dy = y - cy;
        if (dx != 0 || dy != 0) {
            const float rough = roughAtan2(float(dy) * invH, float(dx) * invW);
            float theta = clockwise ? QUARTER_TURN - rough : rough - QUARTER_TURN;
            if (std::fabs(theta) > MARGIN) {
                if (theta < 0.0f)
                    theta += float(FULL_TURN);
                if (std::fabs(theta - limit) > MARGIN)
                    return theta > limit;
            }
        }
        return sweepAngle(clockwise, float(dy) / fh, float(dx) / fw) > limit;
    });
}

// out = to * m + from * c byte by byte, truncated: the whole window of three
// RGBA8 rasters of one layout.
void blendBytes(const Raster& from, const Raster& to, float m, float c, Raster& out)
{
    const uint8_t* a = from.data();
    const uint8_t* b = to.data();
    uint8_t* o = out.data();
    const uint64_t n = out.dataSize(false);
    uint64_t i = 0;
#if defined(__SSE2__)
    const __m128 vm = _mm_set1_ps(m);
    const __m128 vc = _mm_set1_ps(c);
    const __m128i zero = _mm_setzero_si128();
    const auto blend4 = [&](__m128i a16, __m128i b16, bool high) {
        const __m128i a32 = high ? _mm_unpackhi_epi16(a16, zero) : _mm_unpacklo_epi16(a16, zero);
        const __m128i b32 = high ? _mm_unpackhi_epi16(b16, zero) : _mm_unpacklo_epi16(b16, zero);
        const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(b32), vm), _mm_mul_ps(_mm_cvtepi32_ps(a32), vc));
        return _mm_cvttps_epi32(sum);
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i aLo = _mm_unpacklo_epi8(va, zero);
        const __m128i aHi = _mm_unpackhi_epi8(va, zero);
        const __m128i bLo = _mm_unpacklo_epi8(vb, zero);
        const __m128i bHi = _mm_unpackhi_epi8(vb, zero);
        const __m128i lo = _mm_packs_epi32(blend4(aLo, bLo, false), blend4(aLo, bLo, true));
        const __m128i hi = _mm_packs_epi32(blend4(aHi, bHi, false), blend4(aHi, bHi, true));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i)
        o[i] = uint8_t(int32_t(float(b[i]) * m + float(a[i]) * c));
}

void blendPixels(const Raster& from, const Raster& to, float m, float c, Raster& out)
{
    const Extents& e = out.extents();
    float ar, ag, ab, aa, br, bg, bb, ba;
    for (int64_t y = e.y0; y <= e.y1; ++y)
        for (int64_t x = e.x0; x <= e.x1; ++x) {
            from.getRGBA(int(x), int(y), ar, ag, ab, aa);
            to.getRGBA(int(x), int(y), br, bg, bb, ba);
            out.setRGBA(int(x), int(y), ar * c + br * m, ag * c + bg * m, ab * c + bb * m, aa * c + ba * m);
        }
}

void copyPixel(const Raster& source, int sx, int sy, Raster& out, int ox, int oy, bool oneType, size_t size)
{
    if (oneType) {
        std::memcpy(out.pixelAddress(ox, oy), source.pixelAddress(sx, sy), size);
    } else {
        float r, g, b, a;
        source.getRGBA(sx, sy, r, g, b, a);
        out.setRGBA(ox, oy, r, g, b, a);
    }
}

// Both sides at half size, point-sampled: from in the quarter at (x0, y0),
// to in the quarter at the centre, the rest black. Where the two quarters
// share the centre pixel, the later write (from, in all but a one-pixel
// column or row) stays.
void quarterSplit(const Raster& from, const Raster& to, Raster& out)
{
    const Extents& e = out.extents();
    const int64_t cx = (int64_t(e.x0) + e.x1) / 2;
    const int64_t cy = (int64_t(e.y0) + e.y1) / 2;
    out.fill(0.0f, 0.0f, 0.0f);
    const size_t size = size_t(out.pixelSize());
    const bool fromType = from.pixelType() == out.pixelType();
    const bool toType = to.pixelType() == out.pixelType();
    for (int64_t y = e.y0; y <= e.y1; y += 2)
        for (int64_t x = e.x0; x <= e.x1; x += 2) {
            const int64_t hx = (x - e.x0) / 2;
            const int64_t hy = (y - e.y0) / 2;
            copyPixel(from, int(x), int(y), out, int(e.x0 + hx), int(e.y0 + hy), fromType, size);
            copyPixel(to, int(x), int(y), out, int(cx + hx), int(cy + hy), toType, size);
        }
}

} // namespace

TransitionRenderer::Type TransitionRenderer::typeFromWord(const std::string& word)
{
    static const struct
    {
        const char* word;
        Type type;
    } words[] = {
        {"fade", FADE_},
        {"clockwise", CLOCKWISE_},
        {"anticlockwise", ANTICLOCKWISE_},
        {"BT wipe", BT_WIPE_},
        {"TB wipe", TB_WIPE_},
        {"LR wipe", LR_WIPE_},
        {"RL wipe", RL_WIPE_},
        {"vertical split", VERTICAL_SPLIT_},
        {"horizontal split", HORIZONTAL_SPLIT_},
        {"quarter split", QUARTER_SPLIT_},
    };
    for (const auto& entry : words)
        if (word == entry.word)
            return entry.type;
    return UNKNOWN_;
}

float TransitionRenderer::mix(int frame, int first, int last)
{
    int64_t low = first;
    int64_t high = last;
    if (high < low) {
        KV_ASSERT(last >= first);
        high = low;
    }
    const int64_t at = std::clamp<int64_t>(frame, low, high);
    const int64_t length = high - low + 1;
    return float(at - low + 1) / float(length + 1);
}

int TransitionRenderer::fromSourceFrame(int frame, int entryStart, int entryEnd, int entryOffset, int clipLast)
{
    const int64_t next = int64_t(frame) + (int64_t(entryEnd) - entryStart) + entryOffset + 1;
    return clampToInt(std::min<int64_t>(clipLast, next));
}

int TransitionRenderer::toSourceFrame(int frame, int entryOffset, int length, int clipFirst)
{
    const int64_t before = int64_t(entryOffset) - length + frame;
    return clampToInt(std::max<int64_t>(clipFirst, before));
}

bool TransitionRenderer::adoptFormat(Raster*& working, const Raster& formatTemplate)
{
    if (working && sameExtents(*working, formatTemplate))
        return false;
    const int32_t type = Pix::typeFromChannels(4, Pix::bitsPerChannel(formatTemplate.pixelType()));
    Raster* replacement = createRasterFromRect(formatTemplate.name(), type, formatTemplate.extents(), true);
    if (!replacement)
        return false;
    delete working;
    working = replacement;
    return true;
}

void TransitionRenderer::drawSourceIndicator(Raster& raster, bool offlineRender)
{
    if (!raster.hasPixels())
        return;
    const Extents& e = raster.extents();
    const int64_t xEnd = e.x0 + (int64_t(e.x1) - e.x0) / 10;
    const int64_t yEnd = e.y0 + (int64_t(e.y1) - e.y0) / 10;
    const float red = offlineRender ? 1.0f : 0.0f;
    const float blue = offlineRender ? 0.0f : 1.0f;
    for (int64_t y = e.y0; y <= yEnd; ++y)
        for (int64_t x = e.x0; x <= xEnd; ++x)
            raster.setRGB(int(x), int(y), red, 0.0f, blue);
}

void TransitionRenderer::applyColourLUT(Raster& raster, const ColourLUT* lut)
{
    if (!lut || !lut->isEnabled() || !lut->hasEffect() || !raster.hasPixels())
        return;
    const Extents& e = raster.extents();
    float r, g, b, a;
    for (int64_t y = e.y0; y <= e.y1; ++y)
        for (int64_t x = e.x0; x <= e.x1; ++x) {
            raster.getRGBA(int(x), int(y), r, g, b, a);
            lut->lookup(r, g, b);
            raster.setRGBA(int(x), int(y), r, g, b, a);
        }
}

int TransitionRenderer::render(const Raster& from, const Raster& to, int frame, int first, int last,
                               const Settings& settings, Raster& out)
{
    if (!out.hasPixels())
        out.allocate();
    if (!out.hasPixels())
        return ErrorRaster::FRAME_MISSING_;

    // Every side is read at the caller's coordinates, so a window that does
    // not match would be read outside its pixels.
    int failure = -1;
    if (!sameExtents(from, to) || !sameExtents(out, from))
        failure = ErrorRaster::INCOMPATIBLE_RESOLUTION_;
    else if (!from.hasPixels())
        failure = ErrorRaster::SOURCE_A_;
    else if (!to.hasPixels())
        failure = ErrorRaster::SOURCE_B_;
    if (failure >= 0) {
        ErrorRaster::render(out, failure);
        return failure;
    }

    const Type type = typeFromWord(settings.type);
    if (type == UNKNOWN_) {
        failure = ErrorRaster::INVALID_TYPE_;
        ErrorRaster::render(out, failure);
    } else {
        compose(type, from, to, frame, first, last, settings.optimised, out);
    }
    if (settings.sourceIndicator)
        drawSourceIndicator(out, settings.offlineRender);
    return failure;
}

void TransitionRenderer::compose(Type type, const Raster& from, const Raster& to, int frame, int first, int last,
                                 bool optimised, Raster& out)
{
    const Extents& e = out.extents();
    const float fw = float(int64_t(e.x1) - e.x0 + 1);
    const float fh = float(int64_t(e.y1) - e.y0 + 1);
    const int64_t cx = (int64_t(e.x0) + e.x1) / 2;
    const int64_t cy = (int64_t(e.y0) + e.y1) / 2;
    const float m = mix(frame, first, last);
    const float c = float(1.0 - double(m));

    switch (type) {
    case FADE_:
        if (optimised && from.pixelType() == Pix::RGBA8_ && to.pixelType() == Pix::RGBA8_ &&
            out.pixelType() == Pix::RGBA8_)
            blendBytes(from, to, m, c, out);
        else
            blendPixels(from, to, m, c, out);
        break;
    case CLOCKWISE_:
    case ANTICLOCKWISE_:
        sweep(type == CLOCKWISE_, from, to, m, out);
        break;
    case BT_WIPE_: {
        const float t = fh * m + float(e.y0);
        selectPixels(from, to, out, [t](int, int y) { return float(y) > t; });
        break;
    }
    case TB_WIPE_: {
        const float t = fh * c + float(e.y0);
        selectPixels(from, to, out, [t](int, int y) { return float(y) < t; });
        break;
    }
    case LR_WIPE_: {
        const float t = fw * m + float(e.x0);
        selectPixels(from, to, out, [t](int x, int) { return float(x) > t; });
        break;
    }
    case RL_WIPE_: {
        const float t = fw * c + float(e.x0);
        selectPixels(from, to, out, [t](int x, int) { return float(x) < t; });
        break;
    }
    case VERTICAL_SPLIT_: {
        const float t = float(cy);
        selectPixels(from, to, out, [t](int, int y) { return float(y) > t; });
        break;
    }
    case HORIZONTAL_SPLIT_: {
        const float t = float(cx);
        selectPixels(from, to, out, [t](int x, int) { return float(x) < t; });
        break;
    }
    case QUARTER_SPLIT_:
        quarterSplit(from, to, out);
        break;
    case UNKNOWN_:
        break;
    }
}
