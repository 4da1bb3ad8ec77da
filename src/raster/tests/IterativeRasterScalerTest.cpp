#include "raster/FilterRasterScaler.h"
#include "raster/IterativeRasterScaler.h"
#include "raster/RasterType.h"
#include "utils/KvAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::unique_ptr<Raster> makeRaster(int32_t type, int x0, int x1, int y0, int y1)
{
    std::unique_ptr<Raster> r(createRaster("test", type, x0, x1, y0, y1, true));
    EXPECT_TRUE(r && r->hasMemory());
    return r;
}

bool sameBytes(const Raster& a, const Raster& b)
{
    const uint64_t n = a.dataSize(false);
    return n == b.dataSize(false) && std::memcmp(a.data(), b.data(), n) == 0;
}

// Counts the "upscale in" lines a call prints on standard output.
template <class F>
int countDoublings(F&& f)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    const std::string out = testing::internal::GetCapturedStdout();
    int n = 0;
    for (size_t p = out.find("upscale in "); p != std::string::npos; p = out.find("upscale in ", p + 1))
        ++n;
    return n;
}

// A picture with hard edges: a bright square on a dark ground, plus noise.
void fillEdges(Raster& r, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(0.0f, 0.05f);
    const Extents& e = r.extents();
    for (int y = e.y0; y <= e.y1; ++y)
        for (int x = e.x0; x <= e.x1; ++x)
        {
            const bool in = (x - e.x0) % 16 >= 5 && (y - e.y0) % 12 >= 4;
            const float v = in ? 0.9f : 0.1f;
            r.setRGBA(x, y, v + d(gen), v - d(gen), 0.5f, 0.5f);
        }
}

class ThreadCount
{
public:
    explicit ThreadCount(int n) { setenv("MULTI_THREADER_NUM_THREADS", std::to_string(n).c_str(), 1); }
    ~ThreadCount() { unsetenv("MULTI_THREADER_NUM_THREADS"); }
};

} // namespace

TEST(IterativeRasterScaler, InterpolateDouble)
{
    // 2 x 2 pixels of one channel each (three floats, the same).
    const float v[4] = {0.0f, 1.0f, 0.5f, 0.25f}; // (0,0) (1,0) (0,1) (1,1)
    std::vector<float> in(12);
    for (int i = 0; i < 4; ++i)
        in[3 * i] = in[3 * i + 1] = in[3 * i + 2] = v[i];
    std::vector<float> out(16 * 3, -1.0f);
    IterativeRasterScaler::interpolateDouble(in.data(), 2, 2, out.data(), 4, 4);
    const float expected[4][4] = {
        {0.0f, 0.5f, 1.0f, 1.0f},
        {0.25f, 0.4375f, 0.625f, 0.625f},
        {0.5f, 0.375f, 0.25f, 0.25f},
        {0.5f, 0.375f, 0.25f, 0.25f},
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_FLOAT_EQ(out[(y * 4 + x) * 3 + c], expected[y][x]) << x << "," << y;
}

TEST(IterativeRasterScaler, SmoothSourceDoublesLinearlyAndClamps)
{
    // A gentle ramp has no edges: the doubling is the linear interpolation,
    // clamped to 0..1 (float values above 1 come out as 1), with full alpha.
    std::unique_ptr<Raster> src = makeRaster(Pix::RGBAF_, 0, 7, 0, 5);
    for (int y = 0; y <= 5; ++y)
        for (int x = 0; x <= 7; ++x)
            src->setRGBA(x, y, 0.9f + 0.03f * x, 0.2f + 0.01f * y, -0.1f, 0.3f);
    std::unique_ptr<Raster> dst = makeRaster(Pix::RGBAF_, 0, 15, 0, 11);
    const int n = countDoublings([&] { IterativeRasterScaler::doubleRasterSize(*src, *dst); });
    EXPECT_EQ(n, 1);
    std::vector<float> in(8 * 6 * 3), lin(16 * 12 * 3);
    for (int y = 0; y <= 5; ++y)
        for (int x = 0; x <= 7; ++x)
            src->getRGB(x, y, in[(y * 8 + x) * 3], in[(y * 8 + x) * 3 + 1], in[(y * 8 + x) * 3 + 2]);
    IterativeRasterScaler::interpolateDouble(in.data(), 8, 6, lin.data(), 16, 12);
    for (int y = 0; y <= 11; ++y)
        for (int x = 0; x <= 15; ++x)
        {
            float c[4];
            dst->getRGBA(x, y, c[0], c[1], c[2], c[3]);
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(c[k], std::clamp(lin[(y * 16 + x) * 3 + k], 0.0f, 1.0f)) << x << "," << y;
            EXPECT_EQ(c[3], 1.0f);
        }
}

TEST(IterativeRasterScaler, EdgesAreRefinedTowardsTheSource)
{
    // Where edges are found the doubled picture differs from the linear one,
    // and its 2 x 2 averages come closer to the source pixels.
    std::unique_ptr<Raster> src = makeRaster(Pix::RGBA8_, 0, 47, 0, 35);
    fillEdges(*src, 3);
    std::unique_ptr<Raster> dst = makeRaster(Pix::RGBA8_, 0, 95, 0, 71);
    countDoublings([&] { IterativeRasterScaler::doubleRasterSize(*src, *dst); });
    std::vector<float> in(48 * 36 * 3), lin(96 * 72 * 3);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 48; ++x)
            src->getRGB(x, y, in[(y * 48 + x) * 3], in[(y * 48 + x) * 3 + 1], in[(y * 48 + x) * 3 + 2]);
    IterativeRasterScaler::interpolateDouble(in.data(), 48, 36, lin.data(), 96, 72);
    double errRefined = 0, errLinear = 0;
    int changed = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 48; ++x)
        {
            float sum = 0, sumLin = 0;
            for (int k = 0; k < 4; ++k)
            {
                float r, g, b;
                dst->getRGB(2 * x + k % 2, 2 * y + k / 2, r, g, b);
                const float l = lin[((2 * y + k / 2) * 96 + 2 * x + k % 2) * 3];
                sum += r;
                sumLin += l;
                changed += std::abs(r - l) > 1.5f / 255.0f;
            }
            errRefined += std::abs(sum / 4 - in[(y * 48 + x) * 3]);
            errLinear += std::abs(sumLin / 4 - in[(y * 48 + x) * 3]);
        }
    EXPECT_GT(changed, 100);
    EXPECT_LT(errRefined, errLinear * 0.8);
}

TEST(IterativeRasterScaler, ScaleStepsAndDoublings)
{
    struct Case
    {
        int sw, sh, dw, dh;
        int doublings;
    };
    const Case cases[] = {
        {20, 20, 22, 21, 0},   // at most two pixels larger: Lanczos alone
        {20, 20, 10, 10, 0},   // shrinking
        {20, 20, 30, 30, 1},   // one doubling, then Lanczos down
        {10, 10, 100, 100, 4}, // three doublings to 80, down to 50, doubled to 100
        {3, 40, 200, 41, 2},   // the height stops the doubling at once
        {1, 1, 64, 64, 6},
    };
    IterativeRasterScaler s;
    for (const Case& c : cases)
    {
        std::unique_ptr<Raster> src = makeRaster(Pix::RGBA8_, 0, c.sw - 1, 0, c.sh - 1);
        src->fill(0.2f, 0.4f, 0.6f, 0.5f);
        std::unique_ptr<Raster> dst = makeRaster(Pix::RGBA8_, 0, c.dw - 1, 0, c.dh - 1);
        dst->clear();
        bool ok = false;
        const int n = countDoublings(
            [&] { ok = s.scale(*src, IntRectangle(0, c.sw - 1, 0, c.sh - 1), *dst, IntRectangle(0, c.dw - 1, 0, c.dh - 1)); });
        EXPECT_TRUE(ok);
        EXPECT_EQ(n, c.doublings) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
        // A constant picture stays constant; alpha is filtered only when no
        // doubling took place, and full otherwise.
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x)
            {
                const uint8_t* p = dst->pixelAddress(x, y);
                ASSERT_EQ(p[0], 51) << x << "," << y << " of " << c.dw << "x" << c.dh;
                ASSERT_EQ(p[1], 102);
                ASSERT_EQ(p[2], 153);
                ASSERT_EQ(p[3], c.doublings ? 255 : 128);
            }
    }
}

TEST(IterativeRasterScaler, ExactlyDoubleIsCopiedUnchanged)
{
    std::unique_ptr<Raster> src = makeRaster(Pix::RGBA16_, 0, 19, 0, 13);
    fillEdges(*src, 5);
    std::unique_ptr<Raster> doubled = makeRaster(Pix::RGBA16_, 0, 39, 0, 27);
    countDoublings([&] { IterativeRasterScaler::doubleRasterSize(*src, *doubled); });
    // Into a rectangle inside a larger destination raster.
    std::unique_ptr<Raster> dst = makeRaster(Pix::RGBA16_, -5, 50, -5, 40);
    countDoublings([&] { IterativeRasterScaler().scale(*src, IntRectangle(0, 19, 0, 13), *dst, IntRectangle(-3, 36, 2, 29)); });
    for (int y = 0; y <= 27; ++y)
        for (int x = 0; x <= 39; ++x)
            ASSERT_EQ(std::memcmp(doubled->pixelAddress(x, y), dst->pixelAddress(x - 3, y + 2), 8), 0);

    // A source rectangle inside an offset window gives what the same pixels
    // give as a raster of their own.
    std::unique_ptr<Raster> big = makeRaster(Pix::RGBA16_, 100, 140, 200, 230);
    big->clear();
    big->copyRect(*src, Extents(0, 19, 0, 13), Extents(110, 129, 205, 218));
    std::unique_ptr<Raster> viaOffset = makeRaster(Pix::RGBA16_, 0, 39, 0, 27);
    countDoublings([&] { IterativeRasterScaler().scale(*big, IntRectangle(110, 129, 205, 218), *viaOffset, IntRectangle(0, 39, 0, 27)); });
    EXPECT_TRUE(sameBytes(*viaOffset, *doubled));
}

TEST(IterativeRasterScaler, WrongSizesWriteNothing)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    kvSetAssertionStream(&stream);
    std::unique_ptr<Raster> src = makeRaster(Pix::RGBA8_, 0, 9, 0, 9);
    src->fill(1.0f, 1.0f, 1.0f, 1.0f);
    std::unique_ptr<Raster> dst = makeRaster(Pix::RGBA8_, 0, 18, 0, 19);
    dst->clear();
    IterativeRasterScaler::doubleRasterSize(*src, *dst);
    kvSetAssertionStream(nullptr);
    std::fclose(stream);
    const std::string text(buffer, size);
    std::free(buffer);
    EXPECT_NE(text.find("Assertion '(2*srcRaster.width()==destRaster.width()) && (2*srcRaster.height()==destRaster.height())' failed."), std::string::npos) << text;
    for (int y = 0; y <= 19; ++y)
        for (int x = 0; x <= 18; ++x)
            ASSERT_EQ(dst->pixelAddress(x, y)[0], 0);
}

TEST(IterativeRasterScaler, SameResultOnOneAndSixteenThreads)
{
    std::unique_ptr<Raster> src = makeRaster(Pix::RGBF_, 0, 40, 0, 30);
    fillEdges(*src, 9);
    std::unique_ptr<Raster> one = makeRaster(Pix::RGBF_, 0, 130, 0, 100);
    std::unique_ptr<Raster> many = makeRaster(Pix::RGBF_, 0, 130, 0, 100);
    const IntRectangle sr(0, 40, 0, 30), dr(0, 130, 0, 100);
    {
        ThreadCount t(1);
        countDoublings([&] { IterativeRasterScaler().scale(*src, sr, *one, dr); });
    }
    {
        ThreadCount t(16);
        countDoublings([&] { IterativeRasterScaler().scale(*src, sr, *many, dr); });
    }
    EXPECT_TRUE(sameBytes(*one, *many));
}
