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
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The sweeps measure from this single-precision quarter turn and add the
// whole turn in double precision: live frames must match the offline renders
// made the same way, pixel for pixel.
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

// Copies one row, the from pixel where the mask is 1 and the to pixel
// elsewhere, as stored pixels of SIZE bytes.
template <size_t SIZE>
void copyRow(const uint8_t* a, const uint8_t* b, uint8_t* o, const uint8_t* mask, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        std::memcpy(o + i * int64_t(SIZE), (mask[i] ? a : b) + i * int64_t(SIZE), SIZE);
}

void copyRow(size_t size, const uint8_t* a, const uint8_t* b, uint8_t* o, const uint8_t* mask, int64_t count)
{
    switch (size) {
    case 1: copyRow<1>(a, b, o, mask, count); return;
    case 2: copyRow<2>(a, b, o, mask, count); return;
    case 4: {
        int64_t i = 0;
#if defined(__SSE2__)
        // Four pixels at a time: each mask byte widened to its pixel's four.
        const __m128i zero = _mm_setzero_si128();
        for (; i + 4 <= count; i += 4) {
            uint32_t bits;
            std::memcpy(&bits, mask + i, 4);
            __m128i wide = _mm_cvtsi32_si128(int(bits));
            wide = _mm_unpacklo_epi8(wide, wide);
            wide = _mm_unpacklo_epi16(wide, wide);
            const __m128i toSide = _mm_cmpeq_epi8(wide, zero);
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i * 4));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i * 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i * 4),
                             _mm_or_si128(_mm_and_si128(toSide, vb), _mm_andnot_si128(toSide, va)));
        }
#endif
        copyRow<4>(a + i * 4, b + i * 4, o + i * 4, mask + i, count - i);
        return;
    }
    case 6: copyRow<6>(a, b, o, mask, count); return;
    case 8: copyRow<8>(a, b, o, mask, count); return;
    case 12: copyRow<12>(a, b, o, mask, count); return;
    case 16: copyRow<16>(a, b, o, mask, count); return;
    default:
        for (int64_t i = 0; i < count; ++i)
            std::memcpy(o + i * int64_t(size), (mask[i] ? a : b) + i * int64_t(size), size);
    }
}

// Writes, for every pixel of out, the from pixel where the row mask that
// decideRow(y, mask) fills holds 1 and the to pixel where it holds 0.
// Rasters of one pixel type exchange stored pixels, which is what the float
// round trip gives them, only faster.
template <class DecideRow>
void selectPixels(const Raster& from, const Raster& to, Raster& out, DecideRow decideRow)
{
    const Extents& e = out.extents();
    const int64_t width = int64_t(e.x1) - e.x0 + 1;
    std::vector<uint8_t> mask(size_t(width), 0);
    const bool oneType = from.pixelType() == out.pixelType() && to.pixelType() == out.pixelType();
    const size_t size = size_t(out.pixelSize());
    for (int64_t y = e.y0; y <= e.y1; ++y) {
        decideRow(int(y), mask.data());
        if (oneType) {
            copyRow(size, from.rowAddress(int(y)), to.rowAddress(int(y)), out.rowAddress(int(y)), mask.data(), width);
        } else {
            float r, g, bl, al;
            for (int64_t i = 0; i < width; ++i) {
                const int x = int(e.x0 + i);
                (mask[size_t(i)] ? from : to).getRGBA(x, int(y), r, g, bl, al);
                out.setRGBA(x, int(y), r, g, bl, al);
            }
        }
    }
}

// selectPixels for a choice that goes by columns alone: one mask serves
// every row.
template <class FromColumn>
void selectColumns(const Raster& from, const Raster& to, Raster& out, FromColumn fromColumn)
{
    const Extents& e = out.extents();
    std::vector<uint8_t> columns(size_t(int64_t(e.x1) - e.x0 + 1));
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = fromColumn(e.x0 + int64_t(i)) ? 1 : 0;
    selectPixels(from, to, out, [&columns](int, uint8_t* mask) { std::memcpy(mask, columns.data(), columns.size()); });
}

// The sweep angle of a pixel, as the frames have always been computed.
inline float sweepAngle(bool clockwise, float fy, float fx)
{
    float theta = clockwise ? QUARTER_TURN - std::atan2(fy, fx) : std::atan2(fy, fx) - QUARTER_TURN;
    if (theta < 0.0f)
        theta = float(double(theta) + FULL_TURN);
    return theta;
}

// The sweep angle's formula costs a library atan2 per pixel. Pixels are
// first placed with a polynomial atan2 (within 2e-6 radians of the true
// angle, as is the formula); only those within MARGIN of the sweep line or
// of the wrap at 0 take the formula, so the picture is the formula's
// exactly.
constexpr float MARGIN = 1e-4f;
constexpr float ATAN_C1 = 0.99997726f;
constexpr float ATAN_C3 = -0.33262347f;
constexpr float ATAN_C5 = 0.19354346f;
constexpr float ATAN_C7 = -0.11643287f;
constexpr float ATAN_C9 = 0.05265332f;
constexpr float ATAN_C11 = -0.01172120f;

// 1 for the from side, 0 for the to side, 2 for a pixel the rough angle
// cannot place.
inline uint8_t roughSide(bool clockwise, float fy, float fx, float limit)
{
    const float ax = std::fabs(fx);
    const float ay = std::fabs(fy);
    const float z = std::min(ax, ay) / std::max(ax, ay);
    const float z2 = z * z;
    float r = z * (ATAN_C1 + z2 * (ATAN_C3 + z2 * (ATAN_C5 + z2 * (ATAN_C7 + z2 * (ATAN_C9 + z2 * ATAN_C11)))));
    if (ay > ax)
        r = QUARTER_TURN - r;
    if (fx < 0.0f)
        r = float(PI) - r;
    if (fy < 0.0f)
        r = -r;
    float theta = clockwise ? QUARTER_TURN - r : r - QUARTER_TURN;
    // NaN, at the centre, fails both tests and takes the formula.
    if (!(std::fabs(theta) > MARGIN))
        return 2;
    if (theta < 0.0f)
        theta += float(FULL_TURN);
    if (!(std::fabs(theta - limit) > MARGIN))
        return 2;
    return theta > limit ? 1 : 0;
}

// Along a row the true sweep angle is monotonic on each side of the centre
// column (it wraps only there), so a span whose two ends the rough angle
// places on one side, clear of the margin, lies wholly on that side: rows
// are split in halves until each span is settled that way, and only short
// spans that straddle the sweep line are placed pixel by pixel.
void sweep(bool clockwise, const Raster& from, const Raster& to, float m, Raster& out)
{
    const Extents& e = out.extents();
    const int64_t width = int64_t(e.x1) - e.x0 + 1;
    const int64_t h = int64_t(e.y1) - e.y0 + 1;
    const int64_t cx = (int64_t(e.x0) + e.x1) / 2;
    const int64_t cy = (int64_t(e.y0) + e.y1) / 2;
    const float limit = float(double(m * 2.0f) * PI);
    const float fw = float(width);
    const float fh = float(h);
    // The rough angle may scale by reciprocals; the formula divides.
    const float invW = 1.0f / fw;
    const float invH = 1.0f / fh;
    const int64_t dx0 = e.x0 - cx;
    constexpr int64_t SHORT_SPAN = 16;

    selectPixels(from, to, out, [&](int y, uint8_t* mask) {
        const int64_t dy = y - cy;
        const float roughY = float(dy) * invH;
        const float exactY = float(dy) / fh;
        const auto rough = [&](int64_t i) { return roughSide(clockwise, roughY, float(dx0 + i) * invW, limit); };
        const auto side = [&](int64_t i) -> uint8_t {
            const uint8_t placed = rough(i);
            if (placed != 2)
                return placed;
            return sweepAngle(clockwise, exactY, float(dx0 + i) / fw) > limit ? 1 : 0;
        };
        struct Span
        {
            int64_t low, high;
            uint8_t lowSide, highSide;
        };
        // Depth of halving is at most log2 of the width, below 64.
        Span stack[64];
        int top = 0;
        const int64_t centre = cx - e.x0;
        if (centre > 0)
            stack[top++] = {0, centre - 1, rough(0), rough(centre - 1)};
        stack[top++] = {centre, width - 1, rough(centre), rough(width - 1)};
        while (top > 0) {
            const Span span = stack[--top];
            if (span.lowSide == span.highSide && span.lowSide != 2) {
                std::memset(mask + span.low, span.lowSide, size_t(span.high - span.low + 1));
            } else if (span.high - span.low < SHORT_SPAN) {
                for (int64_t i = span.low; i <= span.high; ++i)
                    mask[i] = side(i);
            } else {
                const int64_t mid = span.low + (span.high - span.low) / 2;
                const uint8_t midSide = rough(mid);
                stack[top++] = {span.low, mid, span.lowSide, midSide};
                stack[top++] = {mid + 1, span.high, rough(mid + 1), span.highSide};
            }
        }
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
    // Row masks of the wipes and splits that go by rows.
    const size_t n = size_t(int64_t(e.x1) - e.x0 + 1);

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
        selectPixels(from, to, out, [t, n](int y, uint8_t* mask) { std::memset(mask, float(y) > t, n); });
        break;
    }
    case TB_WIPE_: {
        const float t = fh * c + float(e.y0);
        selectPixels(from, to, out, [t, n](int y, uint8_t* mask) { std::memset(mask, float(y) < t, n); });
        break;
    }
    case LR_WIPE_: {
        const float t = fw * m + float(e.x0);
        selectColumns(from, to, out, [t](int64_t x) { return float(x) > t; });
        break;
    }
    case RL_WIPE_: {
        const float t = fw * c + float(e.x0);
        selectColumns(from, to, out, [t](int64_t x) { return float(x) < t; });
        break;
    }
    case VERTICAL_SPLIT_: {
        const float t = float(cy);
        selectPixels(from, to, out, [t, n](int y, uint8_t* mask) { std::memset(mask, float(y) > t, n); });
        break;
    }
    case HORIZONTAL_SPLIT_: {
        const float t = float(cx);
        selectColumns(from, to, out, [t](int64_t x) { return float(x) < t; });
        break;
    }
    case QUARTER_SPLIT_:
        quarterSplit(from, to, out);
        break;
    case UNKNOWN_:
        break;
    }
}
