#include "raster/IterativeRasterScaler.h"

#include "raster/FilterRasterScaler.h"
#include "raster/PixelStructures.h"
#include "raster/RasterType.h"
#include "utils/KvAssert.h"
#include "utils/MultiThreader.h"
#include "utils/MultiThreaderParam.h"
#include "utils/SystemHardware.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr int TABLE_SIZE = 1024;
constexpr int OVERLAP_ROWS = 4;
constexpr int ITERATIONS = 20;

Extents extentsOf(const IntRectangle& r) { return Extents(r.xmin, r.xmax, r.ymin, r.ymax); }

bool inside(const IntRectangle& r, const Extents& w)
{
    return r.xmin >= w.x0 && r.xmax <= w.x1 && r.ymin >= w.y0 && r.ymax <= w.y1;
}

inline float sign(float d) { return d < 0.0f ? -1.0f : (d > 0.0f ? 1.0f : 0.0f); }

// --- Edge detection --------------------------------------------------------

class DetectParam : public MultiThreaderParam
{
public:
    MultiThreaderParam* clone() const override { return new DetectParam(*this); }

    const Raster* source = nullptr;
    Raster* edges = nullptr;
    int32_t firstColumn = 0;
    int32_t lastColumn = 0;
    int32_t tableSize = TABLE_SIZE;
    const uint8_t* table = nullptr;
    // Per worker: luma of the three rows around the current one.
    std::vector<int64_t> lumaInt;
    std::vector<float> lumaFloat;
};

// Luma of one source row (window-relative row y), integer for the packed
// and 16-bit RGBA structures read from memory, float otherwise.
template <class P>
void integerLumaRow(const Raster& source, int y, int width, int64_t* out)
{
    const auto& raster = static_cast<const RasterType<P>&>(source);
    const Extents& e = source.extents();
    const P* row = raster.pixel(e.x0, e.y0 + y);
    for (int x = 0; x < width; ++x)
    {
        int64_t r, g, b;
        if constexpr (P::BITS == 10)
        {
            r = row[x].red();
            g = row[x].green();
            b = row[x].blue();
        }
        else
        {
            r = row[x].r;
            g = row[x].g;
            b = row[x].b;
        }
        out[x] = (80 * r + 157 * g + 19 * b) >> 8;
    }
}

void floatLumaRow(const Raster& source, int y, int width, float* out)
{
    const Extents& e = source.extents();
    for (int x = 0; x < width; ++x)
    {
        float r, g, b;
        source.getRGB(e.x0 + x, e.y0 + y, r, g, b);
        out[x] = 0.311f * r + 0.614f * g + 0.075f * b;
    }
}

inline uint8_t edgeByte(const uint8_t* table, float m, float scale)
{
    const float product = m * scale * 1023.0f;
    const double index = std::floor(double(product) + 0.5);
    const int i = index < 0.0 ? 0 : (index > 1023.0 ? 1023 : int(index));
    return table[i];
}

template <class P>
void detectIntegerItem(int y, MultiThreaderParam* param)
{
    auto* p = static_cast<DetectParam*>(param);
    const int width = p->lastColumn + 1;
    p->lumaInt.resize(size_t(width) * 3);
    int64_t* rows[3] = {p->lumaInt.data(), p->lumaInt.data() + width, p->lumaInt.data() + 2 * width};
    for (int k = 0; k < 3; ++k)
        integerLumaRow<P>(*p->source, y - 1 + k, width, rows[k]);
    constexpr float scale = P::SCALE;
    const int64_t* below = rows[0];
    const int64_t* here = rows[1];
    const int64_t* above = rows[2];
    const Extents& e = p->edges->extents();
    uint8_t* out = p->edges->pixelAddress(e.x0, e.y0 + y);
    for (int x = p->firstColumn + 1; x <= p->lastColumn - 1; ++x)
    {
        const int64_t gx = (below[x + 1] + 2 * here[x + 1] + above[x + 1]) - (below[x - 1] + 2 * here[x - 1] + above[x - 1]);
        const int64_t gy = (above[x - 1] + 2 * above[x] + above[x + 1]) - (below[x - 1] + 2 * below[x] + below[x + 1]);
        const float m = std::sqrt(float(gx * gx + gy * gy));
        out[x] = edgeByte(p->table, m, scale);
    }
}

void detectFloatItem(int y, MultiThreaderParam* param)
{
    auto* p = static_cast<DetectParam*>(param);
    const int width = p->lastColumn + 1;
    p->lumaFloat.resize(size_t(width) * 3);
    float* rows[3] = {p->lumaFloat.data(), p->lumaFloat.data() + width, p->lumaFloat.data() + 2 * width};
    for (int k = 0; k < 3; ++k)
        floatLumaRow(*p->source, y - 1 + k, width, rows[k]);
    const float* below = rows[0];
    const float* here = rows[1];
    const float* above = rows[2];
    const Extents& e = p->edges->extents();
    uint8_t* out = p->edges->pixelAddress(e.x0, e.y0 + y);
    for (int x = p->firstColumn + 1; x <= p->lastColumn - 1; ++x)
    {
        const float gx = (below[x + 1] + 2.0f * here[x + 1] + above[x + 1]) - (below[x - 1] + 2.0f * here[x - 1] + above[x - 1]);
        const float gy = (above[x - 1] + 2.0f * above[x] + above[x + 1]) - (below[x - 1] + 2.0f * below[x] + below[x + 1]);
        const float m = std::sqrt(gx * gx + gy * gy);
        out[x] = edgeByte(p->table, m, 1.0f);
    }
}

// --- Dilation ----------------------------------------------------------------

class DilateParam : public MultiThreaderParam
{
public:
    MultiThreaderParam* clone() const override { return new DilateParam(*this); }

    const Raster* copy = nullptr;
    Raster* edges = nullptr;
    int32_t firstColumn = 0;
    int32_t lastColumn = 0;
};

void dilateItem(int y, MultiThreaderParam* param)
{
    auto* p = static_cast<DilateParam*>(param);
    const Extents& e = p->edges->extents();
    const uint8_t* rows[3] = {p->copy->pixelAddress(e.x0, e.y0 + y - 1), p->copy->pixelAddress(e.x0, e.y0 + y),
                              p->copy->pixelAddress(e.x0, e.y0 + y + 1)};
    uint8_t* out = p->edges->pixelAddress(e.x0, e.y0 + y);
    for (int x = p->firstColumn + 1; x <= p->lastColumn - 1; ++x)
    {
        int m = 0;
        for (const uint8_t* row : rows)
            m = std::max({m, int(row[x - 1]), int(row[x]), int(row[x + 1])});
        out[x] = uint8_t((m + out[x]) >> 1);
    }
}

// --- Refinement ------------------------------------------------------------

class DoubleParams : public MultiThreaderParam
{
public:
    MultiThreaderParam* clone() const override { return new DoubleParams(*this); }

    const Raster* source = nullptr;
    Raster* destination = nullptr;
    const Raster* edges = nullptr;
    int32_t width = 0;  // W
    int32_t height = 0; // H
    int32_t destinationWidth = 0;
    int32_t bands = 1;
    int32_t rowsPerBand = 1;
    int32_t overlap = OVERLAP_ROWS;
};

void doubleBand(int band, MultiThreaderParam* param)
{
    const auto* p = static_cast<const DoubleParams*>(param);
    const int W = p->width;
    const int H = p->height;
    const int W2 = 2 * W;
    const int first = band * p->rowsPerBand;
    int last = band == p->bands - 1 ? H - 1 : first + p->rowsPerBand - 1;
    last = std::min(last, H - 1);
    if (last < first)
        return;
    const int top = std::max(0, first - p->overlap);
    const int bottom = std::min(H - 1, last + p->overlap);
    const int rows = bottom - top + 1;
    const int rows2 = 2 * rows;

    const Extents& se = p->source->extents();
    const Extents& ee = p->edges->extents();
    const Extents& de = p->destination->extents();

    std::vector<float> Y(size_t(W) * rows * 3, 0.0f);
    std::vector<uint8_t> E(size_t(W) * rows, 0);
    std::vector<float> X(size_t(W2) * rows2 * 3, 0.0f);
    std::vector<float> G(size_t(W2) * rows2 * 3, 0.0f);
    std::vector<float> S(size_t(W) * rows * 3, 0.0f);

    for (int r = 0; r < rows; ++r)
    {
        float* y = &Y[size_t(r) * W * 3];
        for (int x = 0; x < W; ++x)
            p->source->getRGB(se.x0 + x, se.y0 + top + r, y[3 * x], y[3 * x + 1], y[3 * x + 2]);
        const uint8_t* e = p->edges->pixelAddress(ee.x0, ee.y0 + top + r);
        std::copy(e, e + W, &E[size_t(r) * W]);
    }

    IterativeRasterScaler::interpolateDouble(Y.data(), W, rows, X.data(), W2, rows2);
    float beta = 0.03f;
    const float w1 = 0.1f * 0.8f;        // direct neighbours
    const float w2 = 0.1f * 0.8f * 0.8f; // diagonal neighbours
    const float k8 = 1.0f / 255.0f;
    auto at = [W2](int L, int K) { return (size_t(K) * W2 + L) * 3; };

    for (int iteration = 0; iteration < ITERATIONS; ++iteration)
    {
        // Where the 2 x 2 averages stand against the source.
        for (int k = 0; k < rows; ++k)
            for (int l = 0; l < W; ++l)
                for (int c = 0; c < 3; ++c)
                {
                    const float sum =
                        X[at(2 * l, 2 * k) + c] + X[at(2 * l + 1, 2 * k) + c] + X[at(2 * l, 2 * k + 1) + c] + X[at(2 * l + 1, 2 * k + 1) + c];
                    const float mean = float(0.25 * double(sum));
                    const size_t s = (size_t(k) * W + l) * 3 + c;
                    S[s] = sign(mean - Y[s]);
                }
        IterativeRasterScaler::interpolateDouble(S.data(), W, rows, G.data(), W2, rows2);

        // Bilateral total variation on the marked areas.
        for (int K = 1; K <= rows2 - 2; ++K)
            for (int L = 1; L <= W2 - 2; ++L)
            {
                if (E[size_t(K / 2) * W + L / 2] == 0)
                    continue;
                for (int c = 0; c < 3; ++c)
                {
                    const float v = X[at(L, K) + c];
                    auto t = [&](int dl, int dk) { return sign(v - X[at(L + dl, K + dk) + c]); };
                    const float term = w2 * (t(-1, -1) + t(1, 1)) + w1 * (t(0, -1) + t(0, 1)) +
                                       w2 * (t(1, -1) + t(-1, 1)) + w1 * (t(-1, 0) + t(1, 0));
                    G[at(L, K) + c] += 2.0f * term;
                }
            }

        for (int K = 0; K < rows2; ++K)
            for (int L = 0; L < W2; ++L)
            {
                const float e = float(E[size_t(K / 2) * W + L / 2]) * k8;
                for (int c = 0; c < 3; ++c)
                {
                    float& x = X[at(L, K) + c];
                    x = x - beta * G[at(L, K) + c] * e;
                    x = std::clamp(x, 0.0f, 1.0f);
                }
            }
        beta *= 0.775f;
    }

    for (int r = 0; r < rows; ++r)
    {
        const int sourceRow = top + r;
        if (sourceRow < first || sourceRow > last)
            continue;
        for (int k = 0; k < 2; ++k)
        {
            const int dy = de.y0 + 2 * sourceRow + k;
            for (int x = 0; x < W2; ++x)
            {
                const float* v = &X[at(x, 2 * r + k)];
                p->destination->setRGB(de.x0 + x, dy, v[0], v[1], v[2]);
            }
        }
    }
}

std::unique_ptr<Raster> makeRaster(const char* name, int32_t type, int64_t width, int64_t height)
{
    if (width < 1 || height < 1 || width > Raster::MAX_SIDE || height > Raster::MAX_SIDE)
        return nullptr;
    std::unique_ptr<Raster> raster(createRaster(name, type, 0, int32_t(width - 1), 0, int32_t(height - 1), true));
    if (!raster || !raster->hasMemory())
        return nullptr;
    return raster;
}

IntRectangle windowOf(const Raster& r)
{
    const Extents& e = r.extents();
    return IntRectangle(e.x0, e.x1, e.y0, e.y1);
}

} // namespace

void IterativeRasterScaler::interpolateDouble(const float* in, int w, int h, float* out, int w2, int /*h2*/)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const bool lastColumn = x + 1 >= w;
            const bool lastRow = y + 1 >= h;
            const float* P = in + (size_t(y) * w + x) * 3;
            const float* R = lastColumn ? P : P + 3;
            const float* D = lastRow ? P : P + size_t(w) * 3;
            const float* Q = lastColumn ? D : (lastRow ? R : D + 3);
            float* o00 = out + (size_t(2 * y) * w2 + 2 * x) * 3;
            float* o10 = o00 + 3;
            float* o01 = o00 + size_t(w2) * 3;
            float* o11 = o01 + 3;
            for (int c = 0; c < 3; ++c)
            {
                o00[c] = P[c];
                o10[c] = (R[c] + P[c]) * 0.5f;
                o01[c] = (D[c] + P[c]) * 0.5f;
                o11[c] = (R[c] + P[c] + D[c] + Q[c]) * 0.25f;
            }
        }
}

void IterativeRasterScaler::doubleRasterSize(const Raster& srcRaster, Raster& destRaster)
{
    // clang-format off
    KV_ASSERT((2*srcRaster.width()==destRaster.width()) && (2*srcRaster.height()==destRaster.height()));
    // clang-format on
    if (2 * srcRaster.width64() != destRaster.width64() || 2 * srcRaster.height64() != destRaster.height64())
        return;
    if (!srcRaster.hasMemory() || !destRaster.hasMemory() || !Raster::validWindow(srcRaster.extents()))
        return;
    const Raster& source = srcRaster;
    Raster& destination = destRaster;
    const auto started = std::chrono::steady_clock::now();
    const int W = source.width();
    const int H = source.height();

    destination.fillRGBA(0.0f, 0.0f, 0.0f, 0.0f);

    std::unique_ptr<Raster> edges(createRasterFromRect("edges", Pix::A8_, source.extents(), true));
    if (!edges || !edges->hasMemory())
        return;
    edges->fillValue(0.0f);

    uint8_t table[TABLE_SIZE];
    for (int i = 0; i < TABLE_SIZE; ++i)
    {
        const float f = float(i) / 1023.0f;
        const float t = std::floor((1.0f - std::exp(-12.499999f * f * f)) * 255.0f);
        table[i] = t > 25.0f ? 255 : 0;
    }

    MultiThreader threader(0, -1);
    {
        DetectParam detect;
        detect.source = &source;
        detect.edges = edges.get();
        detect.firstColumn = 0;
        detect.lastColumn = W - 1;
        detect.table = table;
        switch (source.pixelType())
        {
        case Pix::RGBA8_: threader.setCallback(&detectIntegerItem<PixelRGBA8>); break;
        case Pix::RGBA10_: threader.setCallback(&detectIntegerItem<PixelRGBA10>); break;
        case Pix::RGBA16_: threader.setCallback(&detectIntegerItem<PixelRGBA16>); break;
        default: threader.setCallback(&detectFloatItem); break;
        }
        threader.run(1, H - 2, &detect);
    }
    {
        std::unique_ptr<Raster> copy(edges->clone(true));
        if (!copy || !copy->hasMemory())
            return;
        DilateParam dilate;
        dilate.copy = copy.get();
        dilate.edges = edges.get();
        dilate.firstColumn = 0;
        dilate.lastColumn = W - 1;
        threader.setCallback(&dilateItem);
        threader.run(1, H - 2, &dilate);
    }
    {
        DoubleParams refine;
        refine.source = &source;
        refine.destination = &destination;
        refine.edges = edges.get();
        refine.width = W;
        refine.height = H;
        refine.destinationWidth = 2 * W;
        refine.bands = std::max(1, std::min(SystemHardware::instance().getNumActiveProcessors(), H));
        refine.rowsPerBand = int(std::ceil(double(H) / double(refine.bands)));
        threader.setCallback(&doubleBand);
        threader.run(0, refine.bands - 1, &refine);
    }

    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    std::printf("upscale in %dms\n", int(elapsed));
    std::fflush(stdout);
}

void IterativeRasterScaler::resample(const Raster& source, const IntRectangle& sourceRect, Raster& destination,
                                     const IntRectangle& destinationRect)
{
    if (sourceRect.width() == destinationRect.width() && sourceRect.height() == destinationRect.height() &&
        inside(sourceRect, source.extents()) && inside(destinationRect, destination.extents()))
    {
        destination.copyRect(source, extentsOf(sourceRect), extentsOf(destinationRect));
        return;
    }
    FilterRasterScaler lanczos(FilterRasterScaler::LANCZOS);
    lanczos.scale(source, sourceRect, destination, destinationRect);
}

bool IterativeRasterScaler::scale(const Raster& source, const IntRectangle& sourceRect, Raster& destination,
                                  const IntRectangle& destinationRect)
{
    const int64_t sw = int64_t(sourceRect.xmax) - sourceRect.xmin + 1;
    const int64_t sh = int64_t(sourceRect.ymax) - sourceRect.ymin + 1;
    const int64_t dw = int64_t(destinationRect.xmax) - destinationRect.xmin + 1;
    const int64_t dh = int64_t(destinationRect.ymax) - destinationRect.ymin + 1;
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1 || sw > Raster::MAX_SIDE || sh > Raster::MAX_SIDE ||
        dw > Raster::MAX_SIDE || dh > Raster::MAX_SIDE)
        return true;
    if (!source.hasMemory() || !destination.hasMemory())
        return true;

    if (dw <= sw + 2 && dh <= sh + 2)
    {
        resample(source, sourceRect, destination, destinationRect);
        return true;
    }

    const int32_t type = source.pixelType();
    // The doublings read the whole source from (0, 0): any other rectangle
    // is first copied into a raster of its own (parts outside the source
    // read as zero).
    const Raster* base = &source;
    std::unique_ptr<Raster> crop;
    const Extents& window = source.extents();
    if (window.x0 != 0 || window.y0 != 0 || windowOf(source) != sourceRect)
    {
        crop = makeRaster("crop", type, sw, sh);
        if (!crop)
            return true;
        crop->clear();
        const int32_t x0 = std::max(sourceRect.xmin, window.x0);
        const int32_t x1 = std::min(sourceRect.xmax, window.x1);
        const int32_t y0 = std::max(sourceRect.ymin, window.y0);
        const int32_t y1 = std::min(sourceRect.ymax, window.y1);
        if (x0 <= x1 && y0 <= y1)
            crop->copyRect(source, Extents(x0, x1, y0, y1),
                           Extents(x0 - sourceRect.xmin, x1 - sourceRect.xmin, y0 - sourceRect.ymin,
                                   y1 - sourceRect.ymin));
        base = crop.get();
    }

    if (dw <= 2 * sw + 2 && dh <= 2 * sh + 2)
    {
        std::unique_ptr<Raster> doubled = makeRaster("doubled", type, 2 * sw, 2 * sh);
        if (!doubled)
            return true;
        doubleRasterSize(*base, *doubled);
        resample(*doubled, windowOf(*doubled), destination, destinationRect);
        return true;
    }

    std::unique_ptr<Raster> current(base->clone(true));
    if (!current || !current->hasMemory())
        return true;
    crop.reset();
    do
    {
        std::unique_ptr<Raster> r = makeRaster("r", current->pixelType(), 2 * int64_t(current->width()),
                                               2 * int64_t(current->height()));
        if (!r)
            return true;
        doubleRasterSize(*current, *r);
        current = std::move(r);
    } while (!(2 * int64_t(current->width()) >= dw + 2 || 2 * int64_t(current->height()) >= dh));

    // Integer halves; at least one pixel, so that a very flat or narrow
    // destination still gets a picture.
    std::unique_ptr<Raster> small = makeRaster("small", type, std::max<int64_t>(1, dw / 2), std::max<int64_t>(1, dh / 2));
    if (!small)
        return true;
    small->fillRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    resample(*current, windowOf(*current), *small, windowOf(*small));
    current.reset();
    std::unique_ptr<Raster> final = makeRaster("final", type, 2 * int64_t(small->width()), 2 * int64_t(small->height()));
    if (!final)
        return true;
    doubleRasterSize(*small, *final);
    small.reset();
    resample(*final, windowOf(*final), destination, destinationRect);
    return true;
}
