#include "raster/BoxFilterRasterScaler.h"
#include "raster/FilterRasterScaler.h"
#include "raster/PixelStructures.h"
#include "raster/Quad.h"
#include "raster/RasterType.h"
#include "raster/SplineFilterRasterScaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const int32_t allTypes[] = {Pix::RGB8_, Pix::RGBA8_, Pix::A8_,   Pix::RGB16_, Pix::RGBA16_, Pix::A16_,
                            Pix::RGBF_, Pix::RGBAF_, Pix::AF_, Pix::RGB10_, Pix::RGBA10_};

std::unique_ptr<Raster> makeRaster(int32_t type, int x0, int x1, int y0, int y1)
{
    std::unique_ptr<Raster> r(createRaster("test", type, x0, x1, y0, y1, true));
    EXPECT_TRUE(r && r->hasMemory());
    return r;
}

void fillRandom(Raster& r, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    const Extents& e = r.extents();
    for (int y = e.y0; y <= e.y1; ++y)
        for (int x = e.x0; x <= e.x1; ++x)
        {
            const float a = d(gen), b = d(gen), c = d(gen), al = d(gen);
            r.setRGBA(x, y, a, b, c, al);
        }
}

bool sameBytes(const Raster& a, const Raster& b)
{
    const uint64_t n = a.dataSize(false);
    return n == b.dataSize(false) && std::memcmp(a.data(), b.data(), n) == 0;
}

// --- An independent model of the filter scaler, straight from its rules ---

double kernel(int filter, double x)
{
    const double t = std::fabs(x);
    auto sinc = [](double v) {
        const double pv = 3.141592653589793 * v;
        return pv == 0.0 ? 1.0 : std::sin(pv) / pv;
    };
    switch (filter)
    {
    case 0: return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0;
    case 1: return t < 1 ? 1 - t : 0;
    case 2: return t < 0.5 ? 0.75 - t * t : (t < 1.5 ? 0.5 * (t - 1.5) * (t - 1.5) : 0);
    case 3: return t < 1 ? 0.5 * t * t * t - t * t + 0.6666666 : (t < 2 ? 0.166666 * std::pow(2 - t, 3) : 0);
    case 4: return t < 1 ? (2 * t - 3) * t * t + 1 : 0;
    case 5: return t < 3 ? sinc(t / 3) * sinc(t) : 0;
    case 6:
        return t < 1   ? 1.166667 * t * t * t - 2 * t * t + 0.888889
               : t < 2 ? -0.388889 * t * t * t + 2 * t * t - 3.333333 * t + 1.777778
                       : 0;
    }
    return 0;
}

const double supports[] = {0.5, 1.0, 1.5, 2.0, 1.0, 3.0, 2.0};

struct Weight
{
    int index;
    double w;
};

std::vector<std::vector<Weight>> weights(int filter, int n, int m)
{
    const double s = double(n) / double(m);
    const double b = 1.0 / s;
    std::vector<std::vector<Weight>> out(n);
    for (int i = 0; i < n; ++i)
    {
        const double c = i * b;
        const double width = s < 1 ? b * supports[filter] : supports[filter];
        for (int j = int(std::ceil(c - width)); j <= int(std::floor(c + width)); ++j)
        {
            const double w = s < 1 ? kernel(filter, (j - c) * s) * s : kernel(filter, j - c);
            const int k = j < 0 ? -j : (j >= m ? 2 * m - j - 1 : j);
            out[i].push_back({k, w});
        }
        double sum = 0;
        for (auto& e : out[i])
            sum += e.w;
        for (auto& e : out[i])
            e.w *= 1.0 / sum;
    }
    return out;
}

// Four channel sums of one line of pixels with the arithmetic of the type.
struct Sum
{
    float v[4] = {0, 0, 0, 0};
};

void addPixel(const Raster& r, int x, int y, double w, Sum& s)
{
    const uint8_t* p = r.pixelAddress(x, y);
    switch (r.pixelType())
    {
    case Pix::A8_: s.v[0] += float(p[0]) * float(w * double(1.0f / 255.0f)); break;
    case Pix::AF_: {
        float v;
        std::memcpy(&v, p, 4);
        s.v[0] = float(double(s.v[0]) + double(v) * w);
        break;
    }
    case Pix::RGBA8_:
        for (int c = 0; c < 4; ++c)
            s.v[c] += float(p[c]) * float(w * double(1.0f / 255.0f));
        break;
    case Pix::RGBA16_: {
        uint16_t v[4];
        std::memcpy(v, p, 8);
        for (int c = 0; c < 4; ++c)
            s.v[c] += float(v[c]) * float(w * double(1.0f / 65535.0f));
        break;
    }
    case Pix::RGBA10_: {
        uint32_t word;
        std::memcpy(&word, p, 4);
        const uint32_t v[4] = {word >> 22, (word >> 12) & 1023, (word >> 2) & 1023, (word & 3) * 341};
        for (int c = 0; c < 4; ++c)
            s.v[c] += float(v[c]) * float(w * double(1.0f / 1023.0f));
        break;
    }
    default: {
        float v[4];
        r.getRGBA(x, y, v[0], v[1], v[2], v[3]);
        for (int c = 0; c < 4; ++c)
            s.v[c] += float(w) * v[c];
    }
    }
}

void storeSum(Raster& r, int x, int y, int32_t readType, const Sum& s)
{
    if (readType == Pix::A8_ || readType == Pix::AF_)
        r.setRGBA(x, y, s.v[0], s.v[0], s.v[0], s.v[0]);
    else
        r.setRGBA(x, y, s.v[0], s.v[1], s.v[2], s.v[3]);
}

// Both passes filtered (sizes differ in both directions), rectangles inside
// their rasters.
void modelScale(int filter, const Raster& src, const IntRectangle& sr, Raster& dst, const IntRectangle& dr)
{
    const int sw = sr.width(), sh = sr.height(), dw = dr.width(), dh = dr.height();
    std::unique_ptr<Raster> tmp(createRaster("tmp", dst.pixelType(), 0, dw - 1, 0, sh - 1, true));
    const auto rowWeights = weights(filter, dw, sw);
    for (int r = 0; r < sh; ++r)
        for (int i = 0; i < dw; ++i)
        {
            Sum s;
            for (const Weight& w : rowWeights[i])
            {
                const int x = sr.xmin + w.index;
                if (x >= src.extents().x0 && x <= src.extents().x1)
                    addPixel(src, x, sr.ymin + r, w.w, s);
            }
            storeSum(*tmp, i, r, src.pixelType(), s);
        }
    const auto columnWeights = weights(filter, dh, sh);
    for (int c = 0; c < dw; ++c)
        for (int i = 0; i < dh; ++i)
        {
            Sum s;
            for (const Weight& w : columnWeights[i])
                addPixel(*tmp, c, w.index, w.w, s);
            storeSum(dst, dr.xmin + c, dr.ymin + i, dst.pixelType(), s);
        }
}

// Sets MULTI_THREADER_NUM_THREADS for one scope.
class ThreadCount
{
public:
    explicit ThreadCount(int n) { setenv("MULTI_THREADER_NUM_THREADS", std::to_string(n).c_str(), 1); }
    ~ThreadCount() { unsetenv("MULTI_THREADER_NUM_THREADS"); }
};

} // namespace

TEST(FilterRasterScaler, NamesTypesAndClones)
{
    const char* names[] = {"boxFilter",     "triangleFilter", "bellFilter",    "bSplineFilter",
                           "hermiteFilter", "lanczosFilter",  "mitchellFilter"};
    const char* display[] = {"Box Filter",     "Triangle Filter", "Bell Filter",    "B-Spline Filter",
                             "Hermite Filter", "Lanczos Filter",  "Mitchell Filter"};
    for (int f = 0; f < 7; ++f)
    {
        FilterRasterScaler s(f);
        EXPECT_EQ(s.getName(), names[f]);
        EXPECT_EQ(s.getDisplayName(), display[f]);
        EXPECT_EQ(s.getType(), "Filter");
        EXPECT_DOUBLE_EQ(s.filterSupport(), supports[f]);
    }
    FilterRasterScaler bad(7);
    EXPECT_EQ(bad.getName(), "Unknown");
    EXPECT_EQ(bad.getDisplayName(), "Unknown");
    EXPECT_EQ(bad.filterSupport(), 0.0);
    EXPECT_EQ(bad.filterValue(0.0), 0.0);

    BoxFilterRasterScaler box;
    EXPECT_EQ(box.getType(), "BoxFilter");
    EXPECT_EQ(box.getName(), "boxFilter");
    std::unique_ptr<RasterScaler> boxClone(box.clone());
    EXPECT_EQ(boxClone->getType(), "Filter");
    EXPECT_EQ(boxClone->getName(), "boxFilter");

    SplineFilterRasterScaler spline(FilterRasterScaler::LANCZOS);
    EXPECT_EQ(spline.getType(), "SplineFilter");
    EXPECT_EQ(spline.getDisplayName(), "Spline Filter");
    EXPECT_EQ(spline.getName(), "lanczosFilter");
    std::unique_ptr<RasterScaler> splineClone(spline.clone());
    EXPECT_EQ(splineClone->getType(), "Filter");
    EXPECT_EQ(splineClone->getName(), "lanczosFilter");

    std::unique_ptr<Raster> a = makeRaster(Pix::RGBA8_, 0, 3, 0, 3);
    std::unique_ptr<Raster> b = makeRaster(Pix::RGBA8_, 0, 3, 0, 3);
    Quad q(0, 0, 3, 0, 3, 3, 0, 3);
    EXPECT_FALSE(box.scaleQuad(*a, q, *b, q));
}

TEST(FilterRasterScaler, KernelValues)
{
    struct Case
    {
        int filter;
        double x;
        double value;
    };
    const Case cases[] = {
        {0, -0.5, 0.0},  {0, 0.5, 1.0},   {0, 0.0, 1.0},      {0, 0.51, 0.0},
        {1, 0.25, 0.75}, {1, -1.0, 0.0},  {2, 0.0, 0.75},     {2, 1.0, 0.125},
        {3, 0.0, 0.6666666}, {3, 1.0, 0.166666}, {4, 0.5, 0.5}, {5, 0.0, 1.0},
        {5, 1.0, 0.0},   {5, 3.0, 0.0},   {6, 0.0, 0.888889}, {6, 1.0, 1.166667 - 2 + 0.888889},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FilterRasterScaler(c.filter).filterValue(c.x), c.value, 1e-12) << c.filter << " " << c.x;
    EXPECT_NEAR(FilterRasterScaler(5).filterValue(1.5), FilterRasterScaler::sinc(0.5) * FilterRasterScaler::sinc(1.5),
                1e-15);
    EXPECT_EQ(FilterRasterScaler::sinc(0.0), 1.0);
}

TEST(FilterRasterScaler, ContributionsMirrorAndNormalise)
{
    // 3 to 6 with the box filter: the last output pixel reaches index 3,
    // which mirrors onto the last pixel.
    FilterRasterScaler box(0);
    const auto lists = box.calculateContributions(6, 2.0, 3);
    ASSERT_EQ(lists.size(), 6u);
    ASSERT_EQ(lists[5].entries.size(), 2u);
    EXPECT_EQ(lists[5].entries[1].pixel, 2);
    EXPECT_DOUBLE_EQ(lists[5].entries[1].weight, 1.0);

    // Enlarging with Lanczos near the left edge: index -1 reads pixel 1, -2
    // reads 2; near the right, m reads m - 1.
    FilterRasterScaler lanczos(5);
    const auto l = lanczos.calculateContributions(20, 2.0, 10);
    ASSERT_EQ(l[0].entries.size(), 7u);
    EXPECT_EQ(l[0].entries[0].pixel, 3);
    EXPECT_EQ(l[0].entries[2].pixel, 1);
    EXPECT_EQ(l[0].entries[3].pixel, 0);
    const auto& last = l[19].entries; // centre 9.5: j from 7 to 12
    EXPECT_EQ(last.front().pixel, 7);
    EXPECT_EQ(last[3].pixel, 9); // 10 mirrors onto the last pixel itself
    EXPECT_EQ(last.back().pixel, 7); // 12 mirrors to 2*10-12-1

    // Every list sums to one, shrinking included.
    for (int f = 0; f < 7; ++f)
        for (double s : {0.1, 0.37, 0.5, 1.0, 1.5, 4.0})
        {
            const int m = 40;
            const int n = int(m * s);
            for (const auto& list : FilterRasterScaler(f).calculateContributions(n, s, m))
            {
                double sum = 0;
                for (const auto& e : list.entries)
                    sum += e.weight;
                EXPECT_NEAR(sum, 1.0, 1e-12) << f << " " << s;
            }
        }
}

TEST(FilterRasterScaler, BoxWorkedRows)
{
    // a, b, c enlarged to six pixels: a, b, b, c, c, c.
    std::unique_ptr<Raster> src = makeRaster(Pix::RGBA8_, 0, 2, 0, 0);
    const uint8_t values[3] = {10, 130, 250};
    for (int x = 0; x < 3; ++x)
        src->setRGBA(x, 0, values[x] / 255.0f, values[x] / 255.0f, 0, 1);
    std::unique_ptr<Raster> dst = makeRaster(Pix::RGBA8_, 0, 5, 0, 0);
    BoxFilterRasterScaler box;
    EXPECT_TRUE(box.scale(*src, IntRectangle(0, 2, 0, 0), *dst, IntRectangle(0, 5, 0, 0)));
    const int expected[6] = {10, 130, 130, 250, 250, 250};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(dst->pixelAddress(x, 0)[0], expected[x]) << x;

    // Halving averages the pairs.
    std::unique_ptr<Raster> row = makeRaster(Pix::RGBAF_, 0, 7, 0, 0);
    for (int x = 0; x < 8; ++x)
        row->setRGBA(x, 0, float(x * x), 0.5f, 0, 1);
    std::unique_ptr<Raster> half = makeRaster(Pix::RGBAF_, 0, 3, 0, 0);
    box.scale(*row, IntRectangle(0, 7, 0, 0), *half, IntRectangle(0, 3, 0, 0));
    for (int i = 0; i < 4; ++i)
    {
        float r, g, b, a;
        half->getRGBA(i, 0, r, g, b, a);
        EXPECT_FLOAT_EQ(r, (float((2 * i) * (2 * i)) + float((2 * i + 1) * (2 * i + 1))) / 2) << i;
        EXPECT_FLOAT_EQ(g, 0.5f);
    }
}

TEST(FilterRasterScaler, MatchesModelForEveryTypeAndFilter)
{
    for (int32_t type : allTypes)
        for (int f = 0; f < 7; ++f)
        {
            // The source rectangle sits inside a larger raster with an
            // offset window, so mirrored taps can read past the rectangle.
            std::unique_ptr<Raster> src = makeRaster(type, -3, 12, 5, 17);
            fillRandom(*src, unsigned(type * 10 + f));
            const IntRectangle sr(-1, 10, 6, 15); // 12 x 10
            for (const IntRectangle& dr : {IntRectangle(2, 8, 1, 4), IntRectangle(0, 28, 0, 22)})
            {
                std::unique_ptr<Raster> got = makeRaster(type, 0, 30, 0, 24);
                std::unique_ptr<Raster> want = makeRaster(type, 0, 30, 0, 24);
                got->clear();
                want->clear();
                FilterRasterScaler(f).scale(*src, sr, *got, dr);
                modelScale(f, *src, sr, *want, dr);
                EXPECT_TRUE(sameBytes(*got, *want)) << Pix::typeName(type) << " filter " << f << " to "
                                                    << dr.width() << "x" << dr.height();
            }
        }
}

TEST(FilterRasterScaler, MixedTypesGoThroughTheDestinationType)
{
    // An alpha-only source into an RGBA destination gives grey with the
    // value in alpha too, as the per-pixel reads of such a source do.
    std::unique_ptr<Raster> src = makeRaster(Pix::A8_, 0, 3, 0, 3);
    src->fill(0.6f);
    std::unique_ptr<Raster> dst = makeRaster(Pix::RGBA16_, 0, 6, 0, 6);
    FilterRasterScaler(1).scale(*src, IntRectangle(0, 3, 0, 3), *dst, IntRectangle(0, 6, 0, 6));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
        {
            const uint16_t* p = reinterpret_cast<const uint16_t*>(dst->pixelAddress(x, y));
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(p[c], 39321) << x << "," << y << " channel " << c; // 153 * 257
        }
}

TEST(FilterRasterScaler, ConstantStaysConstantAtAnySize)
{
    const IntRectangle sizes[][2] = {
        {IntRectangle(0, 0, 0, 0), IntRectangle(0, 9, 0, 6)},     // one pixel, enlarged
        {IntRectangle(0, 1, 0, 2), IntRectangle(0, 30, 0, 1)},    // narrower than any filter's reach
        {IntRectangle(0, 63, 0, 47), IntRectangle(0, 0, 0, 0)},   // down to one pixel
        {IntRectangle(0, 63, 0, 47), IntRectangle(0, 2, 0, 40)},  // huge ratio one way
        {IntRectangle(0, 63, 0, 47), IntRectangle(0, 63, 0, 47)}, // same size
    };
    for (int32_t type : {Pix::RGBA8_, Pix::RGB16_, Pix::RGBA10_, Pix::A8_, Pix::RGBF_})
        for (int f = 0; f < 7; ++f)
            for (const auto& s : sizes)
            {
                std::unique_ptr<Raster> src = makeRaster(type, s[0].xmin, s[0].xmax, s[0].ymin, s[0].ymax);
                src->fill(0.4f, 0.6f, 0.2f, 1.0f);
                std::unique_ptr<Raster> dst = makeRaster(type, s[1].xmin, s[1].xmax, s[1].ymin, s[1].ymax);
                FilterRasterScaler(f).scale(*src, s[0], *dst, s[1]);
                float r0, g0, b0, a0;
                src->getRGBA(0, 0, r0, g0, b0, a0);
                for (int y = s[1].ymin; y <= s[1].ymax; ++y)
                    for (int x = s[1].xmin; x <= s[1].xmax; ++x)
                    {
                        float r, g, b, a;
                        dst->getRGBA(x, y, r, g, b, a);
                        const float tol = type == Pix::RGBF_ ? 1e-5f : 0.0f;
                        ASSERT_NEAR(r, r0, tol) << Pix::typeName(type) << " filter " << f << " at " << x << "," << y
                                                << " size " << s[1].width() << "x" << s[1].height();
                        ASSERT_NEAR(g, g0, tol);
                        ASSERT_NEAR(b, b0, tol);
                    }
            }
}

TEST(FilterRasterScaler, DestinationOutsideItsWindowIsSkipped)
{
    std::unique_ptr<Raster> src = makeRaster(Pix::RGBA8_, 0, 9, 0, 9);
    src->fill(1.0f, 1.0f, 1.0f, 1.0f);
    for (bool sameHeight : {false, true})
    {
        std::unique_ptr<Raster> dst = makeRaster(Pix::RGBA8_, 0, 9, 0, 9);
        dst->clear();
        // Five pixels of the rectangle hang out to the left and below.
        const IntRectangle dr(-5, 4, sameHeight ? -4 : -5, sameHeight ? 5 : 8);
        FilterRasterScaler(5).scale(*src, IntRectangle(0, 9, 0, 9), *dst, dr);
        for (int y = 0; y <= 9; ++y)
            for (int x = 0; x <= 9; ++x)
            {
                const bool inRect = x <= dr.xmax && y <= dr.ymax;
                EXPECT_EQ(dst->pixelAddress(x, y)[0], inRect ? 255 : 0) << x << "," << y;
            }
    }
}

TEST(FilterRasterScaler, SameResultOnOneAndSixteenThreads)
{
    for (int32_t type : {Pix::RGBA8_, Pix::RGBF_, Pix::A16_})
        for (int f : {0, 5, 6})
        {
            std::unique_ptr<Raster> src = makeRaster(type, 0, 150, 0, 97);
            fillRandom(*src, 7);
            std::unique_ptr<Raster> one = makeRaster(type, 0, 211, 0, 60);
            std::unique_ptr<Raster> many = makeRaster(type, 0, 211, 0, 60);
            {
                ThreadCount t(1);
                FilterRasterScaler(f).scale(*src, IntRectangle(0, 150, 0, 97), *one, IntRectangle(0, 211, 0, 60));
            }
            {
                ThreadCount t(16);
                FilterRasterScaler(f).scale(*src, IntRectangle(0, 150, 0, 97), *many, IntRectangle(0, 211, 0, 60));
            }
            EXPECT_TRUE(sameBytes(*one, *many)) << Pix::typeName(type) << " filter " << f;
        }
}

TEST(FilterRasterScaler, RefusesWhatItCannotHold)
{
    std::unique_ptr<Raster> src = makeRaster(Pix::RGBA8_, 0, 9, 0, 9);
    src->fill(0.5f, 0.5f, 0.5f, 1.0f);
    std::unique_ptr<Raster> dst = makeRaster(Pix::RGBA8_, 0, 9, 0, 9);
    dst->clear();
    std::unique_ptr<Raster> empty(createRaster("none", Pix::RGBA8_, 0, 9, 0, 9, false));
    FilterRasterScaler s(5);
    EXPECT_TRUE(s.scale(*src, IntRectangle(5, 4, 0, 9), *dst, IntRectangle(0, 9, 0, 9)));           // empty source
    EXPECT_TRUE(s.scale(*src, IntRectangle(0, 9, 0, 9), *dst, IntRectangle(0, 9, 9, 0)));           // empty destination
    EXPECT_TRUE(s.scale(*src, IntRectangle(0, 9, 0, 9), *dst, IntRectangle(INT32_MIN, INT32_MAX, 0, 9))); // absurd
    EXPECT_TRUE(s.scale(*empty, IntRectangle(0, 9, 0, 9), *dst, IntRectangle(0, 9, 0, 9)));        // no pixels
    EXPECT_TRUE(s.scale(*src, IntRectangle(0, 9, 0, 9), *empty, IntRectangle(0, 9, 0, 9)));
    EXPECT_FALSE(empty->hasMemory());
    for (int y = 0; y <= 9; ++y)
        for (int x = 0; x <= 9; ++x)
            ASSERT_EQ(dst->pixelAddress(x, y)[0], 0);
}
