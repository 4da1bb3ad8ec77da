#include "geometry/LensGPURenderer.h"
#include "geometry/LensModel.h"
#include "geometry/ShiftedLinearPrefilter.h"

#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/TestGuiApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// The GPU path against the CPU path on the same pictures. Runs under
// xvfb-run on the xcb platform; without a display or a usable context the
// GPU half is skipped with a message.

namespace {

using RasterPtr = std::unique_ptr<Raster>;

RasterPtr picture(int type, int width, int height)
{
    RasterPtr r(createRaster("test", type, 0, width - 1, 0, height - 1, true));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = x + 0.5, v = y + 0.5;
            const float a = float(0.5 + 0.3 * std::sin(u * 0.13) * std::cos(v * 0.09));
            const float b = float(0.5 + 0.4 * std::sin((u - v) * 0.05));
            r->setRGBA(x, y, a, b, 1.0f - a, 0.5f + 0.5f * b);
        }
    return r;
}

struct Difference
{
    double worst = 0.0;
    double mean = 0.0;
    int over = 0; // pixels beyond the tolerance
};

Difference compare(const Raster& a, const Raster& b, double tolerance, int channels = 4)
{
    Difference d;
    const int w = a.width(), h = a.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float p[4], q[4];
            a.getRGBA(x, y, p[0], p[1], p[2], p[3]);
            b.getRGBA(x, y, q[0], q[1], q[2], q[3]);
            double e = 0;
            for (int k = 0; k < channels; ++k)
                e = std::max(e, double(std::fabs(p[k] - q[k])));
            d.worst = std::max(d.worst, e);
            d.mean += e;
            if (e > tolerance)
                ++d.over;
        }
    d.mean /= double(w) * h;
    return d;
}

class LensGPU : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display for OpenGL: the GPU path is not tested";
        qputenv("QT_QPA_PLATFORM", "xcb");
        testGuiApplication();
        LensGPURenderer::setEnabled(true);
    }

    // True when the GPU rendered; the test then checks it against the CPU.
    bool gpu(const LensModel& lens, const Raster& source, Raster& destination, bool inverse,
             const IntRectangle& window)
    {
        RasterPtr prefiltered(shiftedLinearPrefilter(source));
        return lens.renderGPU(2, 35, *prefiltered, destination, inverse, window);
    }
};

LensModel lensOf(int model)
{
    LensModel lens;
    lens.setModel(model);
    lens.setCentre(35, Point2(0.53, 0.46));
    lens.setSqueeze(model == 1 ? 1.3 : 1.0);
    lens.setLowOrder(35, -0.12f);
    lens.setHighOrder(35, 0.04f);
    lens.setZoomRing(2, 27.0f);
    lens.setObjectToImage(2, 1.5f);
    return lens;
}

} // namespace

TEST_F(LensGPU, MatchesTheCPUForEveryKindOfModelInBothDirections)
{
    for (int model : {0, 1, 2, 5, 14}) {
        const LensModel lens = lensOf(model);
        RasterPtr source = picture(Pix::RGBAF_, 97, 61);
        const IntRectangle s(0, 96, 0, 60);
        for (bool inverse : {false, true}) {
            IntRectangle d = inverse ? lens.getInverseOutputExtents(nullptr, s) : lens.getOutputExtents(nullptr, s);
            // Equal sizes would only copy the source on the CPU.
            if (d == s)
                d = IntRectangle(0, s.xmax + 2, 0, s.ymax + 2);
            RasterPtr cpu(createRaster("cpu", Pix::RGBAF_, 0, d.xmax, 0, d.ymax, true));
            RasterPtr onGpu(createRaster("gpu", Pix::RGBAF_, 0, d.xmax, 0, d.ymax, true));
            if (inverse)
                lens.applyInverseToRaster(2, 35, *source, *cpu, LensModel::RENDER_NO_GPU, IntRectangle());
            else
                lens.applyToRaster(2, 35, *source, *cpu, LensModel::RENDER_NO_GPU);
            if (!gpu(lens, *source, *onGpu, inverse, IntRectangle()))
                GTEST_SKIP() << "no usable OpenGL context: the GPU path is not tested";
            // Positions agree to the Newton tolerance; pixels whose position
            // falls on the source's edge may land on either side of it.
            const Difference diff = compare(*cpu, *onGpu, 2e-3);
            const std::string what = "model " + std::to_string(model) + (inverse ? " distorting" : " undistorting");
            EXPECT_LT(diff.mean, 2e-5) << what;
            EXPECT_LE(diff.over, 4) << what << " worst " << diff.worst;
        }
    }
}

TEST_F(LensGPU, IntegerPixelTypesAndAWindow)
{
    const LensModel lens = lensOf(1);
    for (int type : {int(Pix::RGBA8_), int(Pix::RGBA16_), int(Pix::RGBA10_), int(Pix::RGB16_)}) {
        RasterPtr source = picture(type, 64, 40);
        const IntRectangle window(0, 63, 0, 39);
        RasterPtr cpu(createRaster("cpu", type, 0, 79, 0, 51, true));
        RasterPtr onGpu(createRaster("gpu", type, 0, 79, 0, 51, true));
        lens.applyInverseToRaster(2, 35, *source, *cpu, LensModel::RENDER_NO_GPU, window);
        if (!gpu(lens, *source, *onGpu, true, window))
            GTEST_SKIP() << "no usable OpenGL context: the GPU path is not tested";
        const double step = type == Pix::RGBA8_ ? 1.0 / 255 : type == Pix::RGBA10_ ? 1.0 / 1023 : 1.0 / 65535;
        // The 2-bit alpha of RGBA10 is rounded by OpenGL but cut down from
        // ten bits by the raster's setters: one step apart near a boundary.
        const Difference diff = compare(*cpu, *onGpu, 2e-3 + step, type == Pix::RGBA10_ ? 3 : 4);
        EXPECT_LT(diff.mean, 2e-5 + step) << Pix::typeName(type);
        EXPECT_LE(diff.over, 4) << Pix::typeName(type) << " worst " << diff.worst;
    }
}

TEST_F(LensGPU, RenderFlagsChooseThePath)
{
    const LensModel lens = lensOf(0);
    RasterPtr source = picture(Pix::RGBAF_, 50, 30);
    RasterPtr probe(createRaster("probe", Pix::RGBAF_, 0, 55, 0, 33, true));
    if (!gpu(lens, *source, *probe, false, IntRectangle()))
        GTEST_SKIP() << "no usable OpenGL context: the GPU path is not tested";
    RasterPtr byDefault(createRaster("default", Pix::RGBAF_, 0, 55, 0, 33, true));
    RasterPtr cpu(createRaster("cpu", Pix::RGBAF_, 0, 55, 0, 33, true));
    lens.applyToRaster(2, 35, *source, *byDefault, 0);
    lens.applyToRaster(2, 35, *source, *cpu, LensModel::RENDER_NO_GPU);
    // Without the flag the GPU renders (bit for bit its own result); with it
    // the CPU does.
    EXPECT_EQ(std::memcmp(byDefault->data(), probe->data(), size_t(probe->dataSize(false))), 0);
    EXPECT_NE(std::memcmp(cpu->data(), probe->data(), size_t(probe->dataSize(false))), 0);

    // Switched off, the GPU declines and the CPU result comes back.
    LensGPURenderer::setEnabled(false);
    RasterPtr off(createRaster("off", Pix::RGBAF_, 0, 55, 0, 33, true));
    EXPECT_FALSE(gpu(lens, *source, *off, false, IntRectangle()));
    lens.applyToRaster(2, 35, *source, *off, 0);
    EXPECT_EQ(std::memcmp(off->data(), cpu->data(), size_t(cpu->dataSize(false))), 0);
    LensGPURenderer::setEnabled(true);
}
