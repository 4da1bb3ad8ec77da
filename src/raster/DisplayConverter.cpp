#include "raster/DisplayConverter.h"

#include "raster/DisplayLUT.h"
#include "raster/PixelStructures.h"
#include "raster/RasterType.h"
#include "utils/MultiThreaderParam.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

enum Path
{
    DIRECT,
    TABLE_1D,
    TABLE_3D
};

enum Mode
{
    NORMAL,
    ISOLATE,
    OVERLAY
};

// Float to a 64-bit integer by truncation, saturating; NaN gives 0.
int64_t truncSaturated(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 9.2e18)
        return INT64_C(9200000000000000000);
    if (v <= -9.2e18)
        return -INT64_C(9200000000000000000);
    return static_cast<int64_t>(v);
}

int32_t clampToInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A float channel shown directly: value x 255.9 truncated, clamped to a
// byte (values above 1 show white, below 0 black).
// Written as max/min in this argument order so that NaN gives 0 and the
// loop stays free of branches.
inline uint8_t floatToByte(float v)
{
    const float x = std::min(255.0f, std::max(0.0f, v * 255.9f));
    return static_cast<uint8_t>(static_cast<int32_t>(x));
}

// Index into a 16-bit table for a float channel.
inline uint32_t floatToIndex16(float v)
{
    const float x = std::min(65535.0f, std::max(0.0f, 65535.9f * v));
    return static_cast<uint32_t>(static_cast<int32_t>(x));
}

// One axis of the cube: lower and upper grid index and their weights.
struct Axis
{
    int i0, i1;
    float w0, w1;
};

inline Axis cubeAxis(float coordinate)
{
    // Outside -2..17 every coordinate reads the edge entries alone; the
    // bound only keeps the integer conversion defined (NaN reads as -2).
    if (!(coordinate >= -2.0f))
        coordinate = -2.0f;
    else if (coordinate > 17.0f)
        coordinate = 17.0f;
    const int i = static_cast<int>(coordinate);
    const float f = coordinate - static_cast<float>(i);
    Axis a;
    a.i0 = std::clamp(i, 0, 15);
    a.i1 = std::clamp(i + 1, 0, 15);
    a.w1 = f;
    a.w0 = static_cast<float>(1.0 - static_cast<double>(f));
    return a;
}

// Trilinear interpolation in the 8-bit cube at grid coordinates 0..15.
inline void cubeLookup(const uint8_t* cube, float cr, float cg, float cb, uint8_t out[3])
{
    constexpr float inv255 = 1.0f / 255.0f;
    const Axis r = cubeAxis(cr);
    const Axis g = cubeAxis(cg);
    const Axis b = cubeAxis(cb);
    const uint8_t* e[8] = {
        cube + 4 * ((b.i0 * 16 + g.i0) * 16 + r.i0), cube + 4 * ((b.i0 * 16 + g.i0) * 16 + r.i1),
        cube + 4 * ((b.i0 * 16 + g.i1) * 16 + r.i0), cube + 4 * ((b.i0 * 16 + g.i1) * 16 + r.i1),
        cube + 4 * ((b.i1 * 16 + g.i0) * 16 + r.i0), cube + 4 * ((b.i1 * 16 + g.i0) * 16 + r.i1),
        cube + 4 * ((b.i1 * 16 + g.i1) * 16 + r.i0), cube + 4 * ((b.i1 * 16 + g.i1) * 16 + r.i1),
    };
    const float wr[8] = {r.w0, r.w1, r.w0, r.w1, r.w0, r.w1, r.w0, r.w1};
    const float wg[8] = {g.w0, g.w0, g.w1, g.w1, g.w0, g.w0, g.w1, g.w1};
    const float wb[8] = {b.w0, b.w0, b.w0, b.w0, b.w1, b.w1, b.w1, b.w1};
    for (int k = 0; k < 3; ++k) {
        float sum = 0.0f;
        for (int c = 0; c < 8; ++c)
            sum += static_cast<float>(e[c][k]) * inv255 * wr[c] * wg[c] * wb[c];
        const double x = static_cast<double>(sum) * 255.9;
        out[k] = static_cast<uint8_t>(x <= 0.0 ? 0.0 : (x >= 255.0 ? 255.0 : x));
    }
}

// --- What a source structure gives the converters ---

template <class P>
inline constexpr bool hasAlpha = P::LAYOUT == PixelLayout::RGBA;

template <class P>
inline constexpr bool isFloat = P::BITS == 32;

// The three colour channels as stored: codes for integer types, floats.
template <class P>
inline void channels(const P& p, typename P::Channel c[3])
{
    if constexpr (P::BITS == 10) {
        c[0] = p.red();
        c[1] = p.green();
        c[2] = p.blue();
    } else {
        c[0] = p.r;
        c[1] = p.g;
        c[2] = p.b;
    }
}

template <class P>
inline uint8_t directValue(typename P::Channel v)
{
    if constexpr (P::BITS == 8)
        return static_cast<uint8_t>(v);
    else if constexpr (P::BITS == 10)
        return static_cast<uint8_t>(v >> 2);
    else if constexpr (P::BITS == 16)
        return static_cast<uint8_t>(v >> 8);
    else
        return floatToByte(v);
}

template <class P>
inline uint32_t tableIndex(typename P::Channel v)
{
    if constexpr (isFloat<P>)
        return floatToIndex16(v);
    else
        return static_cast<uint32_t>(v);
}

template <class P>
inline float cubeCoordinate(typename P::Channel v)
{
    if constexpr (P::BITS == 8)
        return static_cast<float>((static_cast<int32_t>(v) * 15) / 255.0);
    else if constexpr (P::BITS == 10)
        return (static_cast<float>(v) * 15.0f) * 0.0009775171f;
    else if constexpr (P::BITS == 16)
        return static_cast<float>((static_cast<int32_t>(v) * 15) / 65535.0);
    else
        return v * 15.0f;
}

// The fourth value of an isolated pixel (channel 3 shown as grey).
template <class P, int PATH>
inline uint8_t isolatedAlpha(const P& p)
{
    if constexpr (std::is_same_v<P, PixelRGB8>)
        return PATH == DIRECT ? p.pad : 0;
    else if constexpr (std::is_same_v<P, PixelRGBA8>)
        return p.a;
    else if constexpr (std::is_same_v<P, PixelRGBA16>)
        return PATH == DIRECT ? static_cast<uint8_t>(p.a >> 8) : 0;
    else if constexpr (std::is_same_v<P, PixelRGBAF>)
        return PATH == DIRECT ? floatToByte(p.a) : 0;
    else
        return 0;
}

// Alpha weight 0..255 of an integer four-channel pixel.
template <class P>
inline int32_t alphaWeight(const P& p)
{
    if constexpr (P::BITS == 8)
        return p.a;
    else if constexpr (P::BITS == 10)
        return static_cast<int32_t>(p.alpha()) * 85;
    else
        return p.a >> 8;
}

// The path's red, green and blue for one pixel, unmasked.
template <class P, int PATH>
inline void pathValues(const DisplayConverter::Prepared& prep, const typename P::Channel c[3], uint8_t t[3])
{
    if constexpr (PATH == DIRECT) {
        for (int k = 0; k < 3; ++k)
            t[k] = directValue<P>(c[k]);
    } else if constexpr (PATH == TABLE_1D) {
        for (int k = 0; k < 3; ++k)
            t[k] = prep.table[k][tableIndex<P>(c[k])];
    } else {
        cubeLookup(prep.cube, cubeCoordinate<P>(c[0]), cubeCoordinate<P>(c[1]), cubeCoordinate<P>(c[2]), t);
    }
}

// CONTIGUOUS: the source columns are consecutive (no zoom), so the row is
// read straight through, which the compiler can vectorise.
template <class P, int PATH, int MODE, bool CONTIGUOUS>
void convertPixels(const DisplayConverter& dc, const P* row, uint8_t* out)
{
    const DisplayConverter::Prepared& prep = dc.prepared();
    const int32_t* cols = prep.columns.data();
    const size_t n = prep.columns.size();
    if constexpr (CONTIGUOUS)
        row += cols[0];
    const uint8_t m0 = dc.channelMask_[0], m1 = dc.channelMask_[1], m2 = dc.channelMask_[2];
    const int iso = dc.isolatedChannel_;
    const float alphaMask = static_cast<float>(dc.channelMask_[3]);

    for (size_t i = 0; i < n; ++i, out += 4) {
        const P& p = CONTIGUOUS ? row[i] : row[cols[i]];
        typename P::Channel c[3];
        channels(p, c);
        uint8_t t[3];
        pathValues<P, PATH>(prep, c, t);

        if constexpr (MODE == ISOLATE) {
            const uint8_t v = iso < 3 ? t[iso] : isolatedAlpha<P, PATH>(p);
            out[0] = v;
            out[1] = v;
            out[2] = v;
            out[3] = 0;
            continue;
        }

        const uint8_t v0 = t[0] & m0, v1 = t[1] & m1, v2 = t[2] & m2;
        if constexpr (MODE == OVERLAY) {
            if constexpr (isFloat<P>) {
                const float af =
                    static_cast<float>(static_cast<double>(alphaMask * p.a) / 255.0);
                if (af > 0.99f) {
                    out[0] = prep.overlayOut[0];
                    out[1] = prep.overlayOut[1];
                    out[2] = prep.overlayOut[2];
                    out[3] = 0;
                    continue;
                }
                if (af >= 0.01f) {
                    const uint8_t v[3] = {v0, v1, v2};
                    for (int k = 0; k < 3; ++k) {
                        const float x = static_cast<float>(prep.overlayByte[k] - v[k]) * af + static_cast<float>(v[k]);
                        out[k] = static_cast<uint8_t>(truncSaturated(x));
                    }
                    out[3] = 0;
                    continue;
                }
            } else {
                const int32_t a = alphaWeight(p);
                if (a == 255) {
                    out[0] = prep.overlayOut[0];
                    out[1] = prep.overlayOut[1];
                    out[2] = prep.overlayOut[2];
                    out[3] = 0;
                    continue;
                }
                if (a != 0) {
                    const int32_t v[3] = {v0, v1, v2};
                    for (int k = 0; k < 3; ++k)
                        out[k] = static_cast<uint8_t>(v[k] + (((prep.overlayByte[k] - v[k]) * a) >> 8));
                    out[3] = 0;
                    continue;
                }
            }
        }
        // One word store: byte-wise stores read back as a word stall the loop.
        const uint32_t word = uint32_t(v0) | (uint32_t(v1) << 8) | (uint32_t(v2) << 16);
        std::memcpy(out, &word, 4);
    }
}

// The path every row of a conversion takes: fixed for the run, because the
// record may not change while it runs.
int tablePath(const DisplayConverter::Prepared& prep)
{
    if (prep.cube)
        return TABLE_3D;
    if (prep.table[0] && prep.table[1] && prep.table[2])
        return TABLE_1D;
    return DIRECT;
}

template <class P, int PATH, bool CONTIGUOUS>
void convertLineMode(const DisplayConverter& dc, const P* row, uint8_t* out)
{
    if (dc.isolatedChannel_ >= 0) {
        convertPixels<P, PATH, ISOLATE, CONTIGUOUS>(dc, row, out);
        return;
    }
    if constexpr (hasAlpha<P>) {
        if (dc.channelMask_[3] != 0) {
            convertPixels<P, PATH, OVERLAY, CONTIGUOUS>(dc, row, out);
            return;
        }
    }
    convertPixels<P, PATH, NORMAL, CONTIGUOUS>(dc, row, out);
}

template <class P, int PATH>
void convertLinePath(const DisplayConverter& dc, const P* row, uint8_t* out)
{
    if (dc.prepared().contiguous)
        convertLineMode<P, PATH, true>(dc, row, out);
    else
        convertLineMode<P, PATH, false>(dc, row, out);
}

// The line converter of a three- or four-channel structure.
template <class P>
void convertLineColour(const DisplayConverter& dc, int, const uint8_t* sourceRow, uint8_t* out)
{
    const P* row = reinterpret_cast<const P*>(sourceRow);
    switch (tablePath(dc.prepared())) {
    case TABLE_3D: convertLinePath<P, TABLE_3D>(dc, row, out); break;
    case TABLE_1D: convertLinePath<P, TABLE_1D>(dc, row, out); break;
    default: convertLinePath<P, DIRECT>(dc, row, out); break;
    }
}

// The line converter of an alpha-only structure: the value as grey, byte 3
// left as it was; no table, masks, isolation or overlay.
template <class P, bool CONTIGUOUS>
void convertPixelsAlpha(const DisplayConverter& dc, const P* row, uint8_t* out)
{
    const DisplayConverter::Prepared& prep = dc.prepared();
    const int32_t* cols = prep.columns.data();
    const size_t n = prep.columns.size();
    if constexpr (CONTIGUOUS)
        row += cols[0];
    for (size_t i = 0; i < n; ++i, out += 4) {
        const auto a = CONTIGUOUS ? row[i].a : row[cols[i]].a;
        uint8_t v;
        if constexpr (P::BITS == 8) {
            v = a;
        } else if constexpr (P::BITS == 16) {
            v = static_cast<uint8_t>(a >> 8);
        } else {
            const double x = std::floor(static_cast<double>(255.0f * a) + 0.5);
            v = static_cast<uint8_t>(static_cast<int32_t>(std::min(255.0, std::max(0.0, x))));
        }
        out[0] = v;
        out[1] = v;
        out[2] = v;
    }
}

template <class P>
void convertLineAlpha(const DisplayConverter& dc, int, const uint8_t* sourceRow, uint8_t* out)
{
    const P* row = reinterpret_cast<const P*>(sourceRow);
    if (dc.prepared().contiguous)
        convertPixelsAlpha<P, true>(dc, row, out);
    else
        convertPixelsAlpha<P, false>(dc, row, out);
}

template <class P>
DisplayConverter::LineConverter lineConverterFor()
{
    if constexpr (P::LAYOUT == PixelLayout::ALPHA)
        return &convertLineAlpha<P>;
    else
        return &convertLineColour<P>;
}

// Depth of a pixel type for the table sets: 8, 10, 16 or 32.
int depthOf(int32_t pixelType)
{
    switch (pixelType) {
    case Pix::RGB8_:
    case Pix::RGBA8_: return 8;
    case Pix::RGB10_:
    case Pix::RGBA10_: return 10;
    case Pix::RGB16_:
    case Pix::RGBA16_: return 16;
    default: return 32;
    }
}

class DisplayConverterParam : public MultiThreaderParam
{
public:
    explicit DisplayConverterParam(const DisplayConverter* converter)
        : converter_(converter)
    {
    }
    MultiThreaderParam* clone() const override { return new DisplayConverterParam(converter_); }

    const DisplayConverter* converter_;
};

void convertLineItem(int y, MultiThreaderParam* param)
{
    static_cast<DisplayConverterParam*>(param)->converter_->convertLine(y);
}

} // namespace

DisplayConverter::DisplayConverter()
    : threader_(1, -1)
{
}

void DisplayConverter::setChannelMasks(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    channelMask_[0] = red;
    channelMask_[1] = green;
    channelMask_[2] = blue;
    channelMask_[3] = alpha;
    isolatedChannel_ = -1;
    int on = -1;
    for (int k = 0; k < 4; ++k) {
        if (channelMask_[k] == 0)
            continue;
        if (channelMask_[k] != 255 || on >= 0)
            return;
        on = k;
    }
    isolatedChannel_ = on;
}

void DisplayConverter::convert()
{
    if (!source_ || !destination_ || !source_->hasMemory() || !destination_->hasMemory())
        return;
    // The line converters write four bytes of 8 bits per destination pixel.
    const int32_t destinationType = destination_->pixelType();
    if (destinationType != Pix::RGB8_ && destinationType != Pix::RGBA8_)
        return;

    const Extents& dw = destination_->extents();
    const Extents& sw = source_->extents();
    const float fr = fillColour_[0], fg = fillColour_[1], fb = fillColour_[2];

    // The source window in destination coordinates.
    auto toDestination = [](float edge, bool ceiling) {
        const float v = ceiling ? std::ceil(edge) : std::floor(edge);
        return clampToInt32(truncSaturated(v));
    };
    int32_t x0 = toDestination((static_cast<float>(sw.x0) - xOffset_) * xScale_, true);
    int32_t x1 = toDestination((static_cast<float>(sw.x1) - xOffset_) * xScale_, false);
    int32_t y0 = toDestination((static_cast<float>(sw.y0) - yOffset_) * yScale_, true);
    int32_t y1 = toDestination((static_cast<float>(sw.y1) - yOffset_) * yScale_, false);
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);

    if (dw.x1 < x0 || x1 < dw.x0 || dw.y1 < y0 || y1 < dw.y0) {
        window_ = IntRectangle();
        lineConverter_ = nullptr;
        destination_->fill(fr, fg, fb);
        return;
    }
    window_ = IntRectangle(std::max(dw.x0, x0), std::min(dw.x1, x1), std::max(dw.y0, y0), std::min(dw.y1, y1));

    lineConverter_ = nullptr;
    withPixelStructure(source_->pixelType(), [this]<class P>() { lineConverter_ = lineConverterFor<P>(); });

    const IntRectangle& w = window_;
    if (dw.x0 < w.xmin)
        destination_->fill(fr, fg, fb, Extents(dw.x0, w.xmin - 1, dw.y0, dw.y1));
    if (w.xmax < dw.x1)
        destination_->fill(fr, fg, fb, Extents(w.xmax + 1, dw.x1, dw.y0, dw.y1));
    if (dw.y0 < w.ymin)
        destination_->fill(fr, fg, fb, Extents(w.xmin, w.xmax, dw.y0, w.ymin - 1));
    if (w.ymax < dw.y1)
        destination_->fill(fr, fg, fb, Extents(w.xmin, w.xmax, w.ymax + 1, dw.y1));

    if (!lineConverter_) {
        destination_->fill(fr, fg, fb, Extents(w.xmin, w.xmax, w.ymin, w.ymax));
        return;
    }

    // Source columns by 16.16 fixed-point stepping, the same for every row,
    // so they are worked out once. The position is signed so that windows
    // left of column 0 step correctly, and every column is kept inside the
    // source window: float rounding at the edges of the mapping may
    // otherwise land one pixel outside.
    Prepared& prep = prepared_;
    const int32_t n = w.xmax - w.xmin + 1;
    prep.columns.resize(static_cast<size_t>(n));
    const uint32_t step = static_cast<uint32_t>(truncSaturated(xStep_ * 65536.0f));
    uint32_t position =
        static_cast<uint32_t>(truncSaturated((static_cast<float>(w.xmin) * xStep_ + xOffset_) * 65536.0f));
    prep.contiguous = true;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t column = static_cast<int32_t>(position) >> 16;
        prep.columns[static_cast<size_t>(i)] = std::clamp(column, sw.x0, sw.x1) - sw.x0;
        if (i > 0 && prep.columns[static_cast<size_t>(i)] != prep.columns[static_cast<size_t>(i - 1)] + 1)
            prep.contiguous = false;
        position += step;
    }

    // The viewer's colour table, when it is on and changes anything. Locking
    // builds every table the rows read, so no worker ever builds one; its
    // pages stay resident for this frame only.
    DisplayLUT* const lut = colourLUT_ && colourLUT_->isEnabled() && colourLUT_->hasEffect() ? colourLUT_ : nullptr;
    if (colourLUT_)
        tables_ = Tables();
    if (lut) {
        lut->lockTables();
        lut->displayTables(tables_);
    }

    // The table set for the source's depth.
    const int depth = depthOf(source_->pixelType());
    for (int k = 0; k < 3; ++k)
        prep.table[k] = nullptr;
    prep.cube = nullptr;
    if (tables_.kind == Tables::ONE_D_) {
        const uint8_t* const* set = depth == 8 ? tables_.table8 : depth == 10 ? tables_.table10 : tables_.table16;
        if (set[0] && set[1] && set[2])
            for (int k = 0; k < 3; ++k)
                prep.table[k] = set[k];
    } else if (tables_.kind == Tables::THREE_D_) {
        prep.cube = tables_.cube8;
    }

    // The overlay colour, as bytes and passed through the path (alpha full).
    for (int k = 0; k < 3; ++k) {
        const int64_t bg = truncSaturated(static_cast<double>(overlayColour_[k]) * 255.9);
        prep.overlayByte[k] = static_cast<int32_t>(std::clamp<int64_t>(bg, 0, 255));
    }
    const int path = tablePath(prep);
    if (path == TABLE_3D) {
        cubeLookup(prep.cube, overlayColour_[0] * 15.0f, overlayColour_[1] * 15.0f, overlayColour_[2] * 15.0f,
                   prep.overlayOut);
    } else {
        for (int k = 0; k < 3; ++k) {
            const int32_t bg = prep.overlayByte[k];
            if (path == DIRECT)
                prep.overlayOut[k] = static_cast<uint8_t>(bg);
            else if (depth == 8)
                prep.overlayOut[k] = prep.table[k][bg];
            else if (depth == 10)
                prep.overlayOut[k] = prep.table[k][bg * 4 + (bg >> 6)];
            else if (depth == 16)
                prep.overlayOut[k] = prep.table[k][bg * 257];
            else
                prep.overlayOut[k] = prep.table[k][floatToIndex16(overlayColour_[k])];
        }
    }

    DisplayConverterParam param(this);
    threader_.setCallback(&convertLineItem);
    try {
        threader_.run(w.ymin, w.ymax, &param);
    } catch (...) {
        if (lut)
            lut->unlockTables();
        throw;
    }
    if (lut && lut->isEnabled() && lut->hasEffect())
        lut->unlockTables();
}

void DisplayConverter::convertLine(int y) const
{
    const Extents& sw = source_->extents();
    const float sourceY = static_cast<float>(y) * yStep_ + yOffset_;
    const int32_t sy = std::clamp(clampToInt32(truncSaturated(sourceY)), sw.y0, sw.y1);
    lineConverter_(*this, y, source_->pixelAddress(sw.x0, sy), destination_->pixelAddress(window_.xmin, y));
}
