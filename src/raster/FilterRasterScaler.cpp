#include "raster/FilterRasterScaler.h"

#include "raster/PixelStructures.h"
#include "raster/RasterType.h"
#include "utils/KvAssert.h"
#include "utils/MultiThreader.h"
#include "utils/MultiThreaderParam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

const char* const filterNames[FilterRasterScaler::NUM_FILTERS] = {
    "boxFilter", "triangleFilter", "bellFilter", "bSplineFilter", "hermiteFilter", "lanczosFilter", "mitchellFilter"};
const char* const filterDisplayNames[FilterRasterScaler::NUM_FILTERS] = {
    "Box Filter", "Triangle Filter", "Bell Filter", "B-Spline Filter", "Hermite Filter", "Lanczos Filter",
    "Mitchell Filter"};

// The reciprocals of the integer maxima as single-precision values widened
// again, so that the weights of integer pixels carry exactly this rounding.
constexpr double K8 = double(1.0f / 255.0f);
constexpr double K10 = double(1.0f / 1023.0f);
constexpr double K16 = double(1.0f / 65535.0f);

// How the pixels of one pass are read and added up. The five common
// structures are read straight from pixel memory with the weight folded
// into the integer scale; the others go through getRGBA.
enum class Reader
{
    A8,
    AF,
    RGBA8,
    RGBA10,
    RGBA16,
    GENERIC
};

Reader readerFor(int32_t pixelType)
{
    switch (pixelType)
    {
    case Pix::A8_: return Reader::A8;
    case Pix::AF_: return Reader::AF;
    case Pix::RGBA8_: return Reader::RGBA8;
    case Pix::RGBA10_: return Reader::RGBA10;
    case Pix::RGBA16_: return Reader::RGBA16;
    default: return Reader::GENERIC;
    }
}

constexpr bool singleChannel(Reader r) { return r == Reader::A8 || r == Reader::AF; }

// Whether a term adds nothing at all: integer pixels times a zero factor
// give zero, and a sum that starts at +0 never becomes -0, so leaving the
// term out keeps every bit. (Float pixels may hold infinities, which a zero
// weight turns into NaN: their terms all stay.)
bool addsNothing(Reader r, float f)
{
    return r != Reader::AF && r != Reader::GENERIC && f == 0.0f;
}

// One term of a pixel's sum: where to read (a column in the row pass, a row
// of the intermediate raster in the column pass) and the weight in the form
// the reader adds it.
struct Tap
{
    int32_t index;
    float f;  // weight x integer scale (or the weight) in single precision
    double w; // the weight itself, for float alpha sums
};

struct TapList
{
    std::vector<Tap> taps;
};

template <Reader R>
float tapFactor(double w)
{
    if constexpr (R == Reader::A8 || R == Reader::RGBA8)
        return float(w * K8);
    else if constexpr (R == Reader::RGBA10)
        return float(w * K10);
    else if constexpr (R == Reader::RGBA16)
        return float(w * K16);
    else
        return float(w);
}

float tapFactor(Reader r, double w)
{
    switch (r)
    {
    case Reader::A8: return tapFactor<Reader::A8>(w);
    case Reader::RGBA8: return tapFactor<Reader::RGBA8>(w);
    case Reader::RGBA10: return tapFactor<Reader::RGBA10>(w);
    case Reader::RGBA16: return tapFactor<Reader::RGBA16>(w);
    default: return float(w);
    }
}

// floor(v x M + 0.5) clamped to 0..M (NaN gives 0), as the pixel setters
// round; the floor is a truncation here, since only values of 1 and more
// reach it.
template <uint32_t M>
inline uint32_t quantise(double v)
{
    const double x = v * double(M) + 0.5;
    if (!(x >= 1.0))
        return 0;
    if (x >= double(M))
        return M;
    return uint32_t(x);
}

// Stores normalised floats into a pixel the way setRGBA does for its
// structure: integer channels rounded and clamped, floats unchanged; RGB
// structures ignore the alpha, alpha-only structures take only the alpha.
template <class P>
inline void storeRGBA(P& p, float r, float g, float b, float a)
{
    if constexpr (P::BITS == 32)
    {
        if constexpr (P::LAYOUT == PixelLayout::ALPHA)
            p.a = a;
        else
        {
            p.r = r;
            p.g = g;
            p.b = b;
            if constexpr (P::LAYOUT == PixelLayout::RGBA)
                p.a = a;
        }
    }
    else if constexpr (P::BITS == 10)
    {
        const uint32_t alpha = P::LAYOUT == PixelLayout::RGBA ? quantise<1023>(double(a)) >> 8 : 0u;
        p.word = PixelChannel::packWord(quantise<1023>(double(r)), quantise<1023>(double(g)),
                                        quantise<1023>(double(b)), alpha);
    }
    else
    {
        using C = typename P::Channel;
        if constexpr (P::LAYOUT == PixelLayout::ALPHA)
            p.a = C(quantise<P::MAX>(double(a)));
        else
        {
            p.r = C(quantise<P::MAX>(double(r)));
            p.g = C(quantise<P::MAX>(double(g)));
            p.b = C(quantise<P::MAX>(double(b)));
            if constexpr (P::LAYOUT == PixelLayout::RGBA)
                p.a = C(quantise<P::MAX>(double(a)));
        }
    }
}

// Adds one pixel times its tap into the accumulators (one for the
// single-channel readers, four otherwise).
template <Reader R>
inline void accumulate(const uint8_t* pixel, const Tap& t, float* acc)
{
    if constexpr (R == Reader::A8)
        acc[0] += float(*pixel) * t.f;
    else if constexpr (R == Reader::AF)
        acc[0] = float(double(acc[0]) + double(*reinterpret_cast<const float*>(pixel)) * t.w);
#if defined(__SSE2__)
    else if constexpr (R == Reader::RGBA8)
    {
        // Four lanes at once; each lane is the same exact conversion and
        // single-precision multiply and add as channel by channel.
        int32_t bits;
        std::memcpy(&bits, pixel, 4);
        const __m128i zero = _mm_setzero_si128();
        const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero);
        const __m128 v = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
        _mm_storeu_ps(acc, _mm_add_ps(_mm_loadu_ps(acc), _mm_mul_ps(v, _mm_set1_ps(t.f))));
    }
    else if constexpr (R == Reader::RGBA16)
    {
        const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel));
        const __m128 v = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, _mm_setzero_si128()));
        _mm_storeu_ps(acc, _mm_add_ps(_mm_loadu_ps(acc), _mm_mul_ps(v, _mm_set1_ps(t.f))));
    }
#endif
    else if constexpr (R == Reader::RGBA8)
    {
        // Four lanes at once; each lane is the same single-precision
        // multiply and add as channel by channel.
        typedef uint8_t Bytes4 __attribute__((vector_size(4)));
        typedef float Floats4 __attribute__((vector_size(16)));
        Bytes4 bytes;
        std::memcpy(&bytes, pixel, 4);
        Floats4 a;
        std::memcpy(&a, acc, 16);
        a += __builtin_convertvector(bytes, Floats4) * t.f;
        std::memcpy(acc, &a, 16);
    }
    else if constexpr (R == Reader::RGBA10)
    {
        const uint32_t word = reinterpret_cast<const PixelRGBA10*>(pixel)->word;
        acc[0] += float(word >> 22) * t.f;
        acc[1] += float((word >> 12) & 1023u) * t.f;
        acc[2] += float((word >> 2) & 1023u) * t.f;
        acc[3] += float((word & 3u) * 341u) * t.f;
    }
    else if constexpr (R == Reader::RGBA16)
    {
        typedef uint16_t Words4 __attribute__((vector_size(8)));
        typedef float Floats4 __attribute__((vector_size(16)));
        Words4 words;
        std::memcpy(&words, pixel, 8);
        Floats4 a;
        std::memcpy(&a, acc, 16);
        a += __builtin_convertvector(words, Floats4) * t.f;
        std::memcpy(acc, &a, 16);
    }
}

inline void accumulateFloats(const float* v, float f, float* acc)
{
    for (int c = 0; c < 4; ++c)
        acc[c] += f * v[c];
}

template <Reader R, class D>
inline void storeAcc(D& d, const float* acc)
{
#if defined(__SSE2__)
    if constexpr (!singleChannel(R) && std::is_same_v<D, PixelRGBA8>)
    {
        // quantise<255> on four lanes: the same double products and sums;
        // clamping to 0..255 (NaN to 0) before truncating gives the same
        // codes as its tests against 1 and 255.
        const __m128 m = _mm_loadu_ps(acc);
        const __m128d scale = _mm_set1_pd(255.0);
        const __m128d half = _mm_set1_pd(0.5);
        const __m128d zero = _mm_setzero_pd();
        auto codes = [&](__m128d x) {
            x = _mm_add_pd(_mm_mul_pd(x, scale), half);
            return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(x, zero), scale));
        };
        const __m128i c = _mm_unpacklo_epi64(codes(_mm_cvtps_pd(m)), codes(_mm_cvtps_pd(_mm_movehl_ps(m, m))));
        const int32_t bits = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(c, c), c));
        std::memcpy(&d, &bits, 4);
        return;
    }
#endif
    // A single-channel sum stands for every channel, as getRGBA reads such
    // a pixel; an RGBA target thus gets a grey colour, not undefined bytes.
    if constexpr (singleChannel(R))
        storeRGBA(d, acc[0], acc[0], acc[0], acc[0]);
    else
        storeRGBA(d, acc[0], acc[1], acc[2], acc[3]);
}

// The job record of one pass.
class FilterParams : public MultiThreaderParam
{
public:
    MultiThreaderParam* clone() const override { return new FilterParams(*this); }

    int32_t count = 0;                 // output pixels per line
    IntRectangle rect;                 // source rect (row pass), destination rect (column pass)
    Extents bounds;                    // window of the raster read (row pass) or written (column pass)
    const std::vector<TapList>* taps = nullptr;
    const Raster* read = nullptr;
    Raster* written = nullptr;
    // Per worker: one line of accumulators, or the rows of the taps, for
    // the column pass.
    std::vector<float> line;
    std::vector<const uint8_t*> rows;
};

// Row pass: intermediate row r from source row rect.ymin + r.
template <Reader R, class D>
void rowItem(int r, MultiThreaderParam* param)
{
    auto* p = static_cast<FilterParams*>(param);
    auto& out = static_cast<RasterType<D>&>(*p->written);
    D* outRow = out.pixel(0, r);
    const int64_t y = int64_t(p->rect.ymin) + r;
    const bool rowInside = y >= p->bounds.y0 && y <= p->bounds.y1;
    const std::vector<TapList>& taps = *p->taps;
    const uint8_t* srcRow = rowInside ? p->read->pixelAddress(p->bounds.x0, int(y)) : nullptr;
    const int bpp = p->read->pixelSize();
    for (int i = 0; i < p->count; ++i)
    {
        float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (rowInside)
        {
            for (const Tap& t : taps[i].taps)
            {
                if constexpr (R == Reader::GENERIC)
                {
                    float v[4];
                    p->read->getRGBA(t.index, int(y), v[0], v[1], v[2], v[3]);
                    accumulateFloats(v, t.f, acc);
                }
                else
                    accumulate<R>(srcRow + int64_t(t.index - p->bounds.x0) * bpp, t, acc);
            }
        }
        storeAcc<R>(outRow[i], acc);
    }
}

// Column pass, one destination row at a time, so that memory is read along
// rows: each pixel sums its taps in list order from the intermediate rows of
// its taps, as a walk down its column would.
template <Reader R, class D>
void columnRowItem(int i, MultiThreaderParam* param)
{
    auto* p = static_cast<FilterParams*>(param);
    const int64_t y = int64_t(p->rect.ymin) + i;
    if (y < p->bounds.y0 || y > p->bounds.y1)
        return;
    // Only the columns that land inside the destination window.
    const int32_t c0 = int32_t(std::max<int64_t>(0, int64_t(p->bounds.x0) - p->rect.xmin));
    const int32_t c1 = int32_t(std::min<int64_t>(p->count - 1, int64_t(p->bounds.x1) - p->rect.xmin));
    if (c1 < c0)
        return;
    const int width = c1 - c0 + 1;
    const auto& in = static_cast<const RasterType<D>&>(*p->read);
    auto& out = static_cast<RasterType<D>&>(*p->written);
    D* outRow = out.pixel(int(int64_t(p->rect.xmin) + c0), int(y));
    const std::vector<Tap>& taps = (*p->taps)[i].taps;
    if constexpr (R == Reader::GENERIC)
    {
        // Every tap adds a whole intermediate row into a line of
        // accumulators.
        p->line.assign(size_t(width) * 4, 0.0f);
        float* acc = p->line.data();
        for (const Tap& t : taps)
        {
            for (int c = 0; c < width; ++c)
            {
                float v[4];
                in.getRGBA(c0 + c, t.index, v[0], v[1], v[2], v[3]);
                accumulateFloats(v, t.f, acc + 4 * c);
            }
        }
        for (int c = 0; c < width; ++c)
            storeAcc<R>(outRow[c], acc + 4 * c);
    }
    else
    {
        // One pixel at a time with its sums held in registers, reading the
        // tap rows side by side.
        p->rows.resize(taps.size());
        for (size_t k = 0; k < taps.size(); ++k)
            p->rows[k] = reinterpret_cast<const uint8_t*>(in.pixel(c0, taps[k].index));
        const uint8_t* const* rows = p->rows.data();
        const Tap* tapData = taps.data();
        const size_t numTaps = taps.size();
        for (int c = 0; c < width; ++c)
        {
            float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const int64_t offset = int64_t(c) * int64_t(sizeof(D));
            for (size_t k = 0; k < numTaps; ++k)
                accumulate<R>(rows[k] + offset, tapData[k], acc);
            storeAcc<R>(outRow[c], acc);
        }
    }
}

template <class D>
MultiThreader::ItemFunction rowItemFor(Reader r)
{
    switch (r)
    {
    case Reader::A8: return &rowItem<Reader::A8, D>;
    case Reader::AF: return &rowItem<Reader::AF, D>;
    case Reader::RGBA8: return &rowItem<Reader::RGBA8, D>;
    case Reader::RGBA10: return &rowItem<Reader::RGBA10, D>;
    case Reader::RGBA16: return &rowItem<Reader::RGBA16, D>;
    default: return &rowItem<Reader::GENERIC, D>;
    }
}

template <class D>
MultiThreader::ItemFunction columnItemFor()
{
    if constexpr (std::is_same_v<D, PixelA8>)
        return &columnRowItem<Reader::A8, D>;
    else if constexpr (std::is_same_v<D, PixelAF>)
        return &columnRowItem<Reader::AF, D>;
    else if constexpr (std::is_same_v<D, PixelRGBA8>)
        return &columnRowItem<Reader::RGBA8, D>;
    else if constexpr (std::is_same_v<D, PixelRGBA10>)
        return &columnRowItem<Reader::RGBA10, D>;
    else if constexpr (std::is_same_v<D, PixelRGBA16>)
        return &columnRowItem<Reader::RGBA16, D>;
    else
        return &columnRowItem<Reader::GENERIC, D>;
}

// Copies a rectangle into one of the same size, over the part that lies
// inside both rasters, converting to the destination's type. (A corner
// mapping would be degenerate for rectangles one pixel high or wide.)
void copySameSize(const Raster& source, const IntRectangle& sourceRect, Raster& destination,
                  const IntRectangle& destinationRect)
{
    const int64_t dx = int64_t(destinationRect.xmin) - sourceRect.xmin;
    const int64_t dy = int64_t(destinationRect.ymin) - sourceRect.ymin;
    const Extents& sw = source.extents();
    const Extents& dw = destination.extents();
    const int64_t x0 = std::max({int64_t(sourceRect.xmin), int64_t(sw.x0), int64_t(dw.x0) - dx});
    const int64_t x1 = std::min({int64_t(sourceRect.xmax), int64_t(sw.x1), int64_t(dw.x1) - dx});
    const int64_t y0 = std::max({int64_t(sourceRect.ymin), int64_t(sw.y0), int64_t(dw.y0) - dy});
    const int64_t y1 = std::min({int64_t(sourceRect.ymax), int64_t(sw.y1), int64_t(dw.y1) - dy});
    if (x1 < x0 || y1 < y0)
        return;
    destination.copyRect(source, Extents(int32_t(x0), int32_t(x1), int32_t(y0), int32_t(y1)),
                         Extents(int32_t(x0 + dx), int32_t(x1 + dx), int32_t(y0 + dy), int32_t(y1 + dy)));
}

bool inside(const IntRectangle& r, const Extents& w)
{
    return r.xmin >= w.x0 && r.xmax <= w.x1 && r.ymin >= w.y0 && r.ymax <= w.y1;
}

} // namespace

FilterRasterScaler::FilterRasterScaler(int32_t filter) : filter_(filter) {}

FilterRasterScaler::~FilterRasterScaler() = default;

std::string FilterRasterScaler::getName() const
{
    return filter_ >= 0 && filter_ < NUM_FILTERS ? filterNames[filter_] : "Unknown";
}

std::string FilterRasterScaler::getType() const { return TYPE; }

RasterScaler* FilterRasterScaler::clone() const { return new FilterRasterScaler(filter_); }

std::string FilterRasterScaler::getDisplayName() const
{
    return filter_ >= 0 && filter_ < NUM_FILTERS ? filterDisplayNames[filter_] : "Unknown";
}

double FilterRasterScaler::filterSupport() const
{
    switch (filter_)
    {
    case BOX: return 0.5;
    case TRIANGLE: return 1.0;
    case BELL: return 1.5;
    case B_SPLINE: return 2.0;
    case HERMITE: return 1.0;
    case LANCZOS: return 3.0;
    case MITCHELL: return 2.0;
    default: KV_ASSERT(false); return 0.0;
    }
}

double FilterRasterScaler::sinc(double x)
{
    const double px = 3.141592653589793 * x;
    if (px == 0.0)
        return 1.0;
    return std::sin(px) / px;
}

double FilterRasterScaler::filterValue(double x) const
{
    const double t = std::fabs(x);
    switch (filter_)
    {
    case BOX:
        return x > -0.5 && x <= 0.5 ? 1.0 : 0.0;
    case TRIANGLE:
        return t < 1.0 ? 1.0 - t : 0.0;
    case BELL:
        if (t < 0.5)
            return 0.75 - t * t;
        if (t < 1.5)
            return 0.5 * (t - 1.5) * (t - 1.5);
        return 0.0;
    case B_SPLINE:
        if (t < 1.0)
            return 0.5 * t * t * t - t * t + 0.6666666;
        if (t < 2.0)
            return 0.166666 * (2.0 - t) * (2.0 - t) * (2.0 - t);
        return 0.0;
    case HERMITE:
        return t < 1.0 ? (2.0 * t - 3.0) * t * t + 1.0 : 0.0;
    case LANCZOS:
        return t < 3.0 ? sinc(t / 3.0) * sinc(t) : 0.0;
    case MITCHELL:
        if (t < 1.0)
            return 1.166667 * t * t * t - 2.0 * t * t + 0.888889;
        if (t < 2.0)
            return -0.388889 * t * t * t + 2.0 * t * t - 3.333333 * t + 1.777778;
        return 0.0;
    default:
        KV_ASSERT(false);
        return 0.0;
    }
}

std::vector<ContributionList> FilterRasterScaler::calculateContributions(int numOutput, double scaleFactor,
                                                                         int numSource) const
{
    std::vector<ContributionList> lists;
    if (numOutput < 1 || numSource < 1 || !(scaleFactor > 0.0))
        return lists;
    lists.resize(size_t(numOutput));
    const double support = filterSupport();
    const double b = 1.0 / scaleFactor;
    const bool shrinking = scaleFactor < 1.0;
    const double width = shrinking ? b * support : support;
    for (int i = 0; i < numOutput; ++i)
    {
        const double centre = double(i) * b;
        const int left = int(std::ceil(centre - width));
        const int right = int(std::floor(centre + width));
        std::vector<Contribution>& entries = lists[size_t(i)].entries;
        entries.reserve(size_t(std::max(0, right - left + 1)));
        for (int j = left; j <= right; ++j)
        {
            const double weight =
                shrinking ? filterValue((double(j) - centre) * scaleFactor) * scaleFactor : filterValue(double(j) - centre);
            int index = j;
            if (j < 0)
                index = -j;
            else if (j >= numSource)
                index = 2 * numSource - j - 1;
            entries.push_back({index, weight});
        }
        double sum = 0.0;
        for (const Contribution& c : entries)
            sum += c.weight;
        if (sum != 0.0)
        {
            const double norm = 1.0 / sum;
            for (Contribution& c : entries)
                c.weight *= norm;
        }
    }
    return lists;
}

bool FilterRasterScaler::scale(const Raster& source, const IntRectangle& sourceRect, Raster& destination,
                               const IntRectangle& destinationRect)
{
    if (!source.hasMemory() || !destination.hasMemory())
        return true;
    const int64_t sw = int64_t(sourceRect.xmax) - sourceRect.xmin + 1;
    const int64_t sh = int64_t(sourceRect.ymax) - sourceRect.ymin + 1;
    const int64_t dw = int64_t(destinationRect.xmax) - destinationRect.xmin + 1;
    const int64_t dh = int64_t(destinationRect.ymax) - destinationRect.ymin + 1;
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1 || sw > Raster::MAX_SIDE || sh > Raster::MAX_SIDE ||
        dw > Raster::MAX_SIDE || dh > Raster::MAX_SIDE)
        return true;

    const double rowScale = double(dw) / double(sw);
    const double columnScale = double(dh) / double(sh);

    std::unique_ptr<Raster> tmp(
        createRaster("tmp", destination.pixelType(), 0, int32_t(dw - 1), 0, int32_t(sh - 1), true));
    if (!tmp || !tmp->hasMemory())
        return true;

    const Extents sourceWindow = source.extents();
    const Extents destinationWindow = destination.extents();

    // Row pass.
    if (sw == dw)
    {
        // Parts of the rectangle outside the source are not copied; they
        // read as zero, as they would in a filtered pass.
        if (!inside(sourceRect, sourceWindow))
            tmp->clear();
        copySameSize(source, sourceRect, *tmp, IntRectangle(0, int32_t(dw - 1), 0, int32_t(sh - 1)));
    }
    else
    {
        const std::vector<ContributionList> contributions = calculateContributions(int(dw), rowScale, int(sw));
        const Reader reader = readerFor(source.pixelType());
        // Taps in absolute source columns, those outside the source window
        // left out. An index that the mirror leaves outside the rectangle
        // (a source narrower than the filter's reach) reads the pixel there
        // while it lies in the window; past the window it is clamped into the
        // rectangle instead, so a narrow picture is not darkened at its ends.
        std::vector<TapList> taps(contributions.size());
        for (size_t i = 0; i < contributions.size(); ++i)
        {
            for (const Contribution& c : contributions[i].entries)
            {
                int64_t x = int64_t(sourceRect.xmin) + c.pixel;
                if ((x < sourceWindow.x0 || x > sourceWindow.x1) && (c.pixel < 0 || c.pixel >= sw))
                    x = int64_t(sourceRect.xmin) + std::clamp<int64_t>(c.pixel, 0, sw - 1);
                if (x < sourceWindow.x0 || x > sourceWindow.x1)
                    continue;
                const float f = tapFactor(reader, c.weight);
                if (!addsNothing(reader, f))
                    taps[i].taps.push_back({int32_t(x), f, c.weight});
            }
        }
        FilterParams params;
        params.count = int32_t(dw);
        params.rect = sourceRect;
        params.bounds = sourceWindow;
        params.taps = &taps;
        params.read = &source;
        params.written = tmp.get();
        MultiThreader threader(0, -1);
        withPixelStructure(destination.pixelType(),
                           [&]<class D>() { threader.setCallback(rowItemFor<D>(reader)); });
        threader.run(0, int(sh - 1), &params);
    }

    // Column pass.
    if (sh == dh)
    {
        copySameSize(*tmp, IntRectangle(0, int32_t(dw - 1), 0, int32_t(sh - 1)), destination, destinationRect);
    }
    else
    {
        const std::vector<ContributionList> contributions = calculateContributions(int(dh), columnScale, int(sh));
        const Reader reader = readerFor(destination.pixelType());
        // The intermediate raster holds exactly the rectangle's rows: an
        // index the mirror leaves outside them is clamped into them.
        std::vector<TapList> taps(contributions.size());
        for (size_t i = 0; i < contributions.size(); ++i)
        {
            taps[i].taps.reserve(contributions[i].entries.size());
            for (const Contribution& c : contributions[i].entries)
            {
                const float f = tapFactor(reader, c.weight);
                if (!addsNothing(reader, f))
                    taps[i].taps.push_back({int32_t(std::clamp<int64_t>(c.pixel, 0, sh - 1)), f, c.weight});
            }
        }
        FilterParams params;
        params.count = int32_t(dw);
        params.rect = destinationRect;
        params.bounds = destinationWindow;
        params.taps = &taps;
        params.read = tmp.get();
        params.written = &destination;
        MultiThreader threader(0, -1);
        withPixelStructure(destination.pixelType(), [&]<class D>() { threader.setCallback(columnItemFor<D>()); });
        threader.run(0, int(dh - 1), &params);
    }
    return true;
}
