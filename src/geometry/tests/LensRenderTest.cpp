#include "geometry/LensModel.h"
#include "geometry/ShiftedLinearPrefilter.h"

#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using RasterPtr = std::unique_ptr<Raster>;

RasterPtr make(int type, int width, int height)
{
    RasterPtr r(createRaster("test", type, 0, width - 1, 0, height - 1, true));
    EXPECT_TRUE(r && r->hasPixels());
    return r;
}

// A smooth picture given in pixel-centre coordinates (pixel i at i + 0.5).
float smooth(double x, double y)
{
    return float(0.5 + 0.3 * std::sin(x * 0.11) * std::cos(y * 0.07) + 0.1 * std::sin((x + y) * 0.05));
}

RasterPtr smoothPicture(int type, int width, int height)
{
    RasterPtr r = make(type, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float v = smooth(x + 0.5, y + 0.5);
            r->setRGBA(x, y, v, 1.0f - v, 0.5f * v, 1.0f);
        }
    return r;
}

float red(const Raster& r, int x, int y)
{
    float v, g, b, a;
    r.getRGBA(x, y, v, g, b, a);
    return v;
}

} // namespace

TEST(ShiftedLinearPrefilter, FlatIntegerPicturesStayFlat)
{
    struct Case
    {
        int type;
        float value;
    };
    for (const Case c : {Case{Pix::RGBA8_, 200.0f / 255}, Case{Pix::RGB8_, 17.0f / 255}, Case{Pix::RGBA16_, 51234.0f / 65535},
                         Case{Pix::A16_, 0.75f}, Case{Pix::RGBA10_, 700.0f / 1023}, Case{Pix::RGB10_, 1.0f}}) {
        RasterPtr r = make(c.type, 9, 7);
        r->fill(c.value, c.value, c.value, 1.0f);
        RasterPtr f(shiftedLinearPrefilter(*r));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->pixelType(), c.type);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                float a[4], b[4];
                r->getRGBA(x, y, a[0], a[1], a[2], a[3]);
                f->getRGBA(x, y, b[0], b[1], b[2], b[3]);
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(a[k], b[k]) << Pix::typeName(c.type) << " at " << x << "," << y << " channel " << k;
            }
    }
    // The 8-bit codes themselves: 200 stays 200 everywhere.
    RasterPtr r = make(Pix::RGBA8_, 5, 4);
    r->fill(200.0f / 255, 200.0f / 255, 200.0f / 255, 200.0f / 255);
    RasterPtr f(shiftedLinearPrefilter(*r));
    const auto* p = reinterpret_cast<const PixelRGBA8*>(f->data());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(p[i].r, 200);
    // RGBA10 alpha 3 beside alpha 3 keeps 3.
    RasterPtr ten = make(Pix::RGBA10_, 3, 2);
    ten->fill(0.2f, 0.4f, 0.6f, 1.0f);
    RasterPtr tenF(shiftedLinearPrefilter(*ten));
    EXPECT_EQ(reinterpret_cast<const PixelRGBA10*>(tenF->data())[4].alpha(), 3u);
}

TEST(ShiftedLinearPrefilter, FloatValuesAreNotClamped)
{
    RasterPtr r = make(Pix::RGBAF_, 6, 5);
    r->fill(2.0f, -0.5f, 7.0f, 1.0f);
    RasterPtr f(shiftedLinearPrefilter(*r));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            float c[4];
            f->getRGBA(x, y, c[0], c[1], c[2], c[3]);
            EXPECT_NEAR(c[0], 2.0f, 1e-5);
            EXPECT_NEAR(c[1], -0.5f, 1e-5);
            EXPECT_NEAR(c[2], 7.0f, 1e-5);
        }
}

TEST(ShiftedLinearPrefilter, RecursionAlongRowsThenColumns)
{
    // One row (no column pass) and one column (no row pass).
    const double c = ShiftedLinear::weight, d = ShiftedLinear::previousWeight;
    RasterPtr row = make(Pix::AF_, 4, 1);
    RasterPtr column = make(Pix::AF_, 1, 4);
    const float values[4] = {0.2f, 0.9f, 0.1f, 0.5f};
    for (int i = 0; i < 4; ++i) {
        row->setRGBA(i, 0, values[i], values[i], values[i], values[i]);
        column->setRGBA(0, i, values[i], values[i], values[i], values[i]);
    }
    RasterPtr fr(shiftedLinearPrefilter(*row));
    RasterPtr fc(shiftedLinearPrefilter(*column));
    double previous = values[0];
    for (int i = 0; i < 4; ++i) {
        const double expected = i == 0 ? values[0] : c * values[i] + d * previous;
        previous = expected;
        float a = 0, b = 0;
        fr->getAlpha(i, 0, a);
        fc->getAlpha(0, i, b);
        EXPECT_NEAR(a, expected, 1e-6);
        EXPECT_NEAR(b, expected, 1e-6);
    }
}

TEST(LensRender, SameExtentsCopyTheSourceWhateverTheLens)
{
    LensModel lens;
    lens.setLowOrder(35, 0.3f);
    RasterPtr source = smoothPicture(Pix::RGBA8_, 20, 10);
    RasterPtr destination = make(Pix::RGBA16_, 20, 10);
    lens.applyToRaster(1, 35, *source, *destination, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_NEAR(red(*destination, x, y), red(*source, x, y), 1e-6);
}

TEST(LensRender, IdentityLensReproducesTheSamples)
{
    // Shifted linear interpolation at the sample positions gives the
    // samples back (all but the first row and column, which see the black
    // border through the prefilter's first step).
    LensModel lens;
    for (int type : {int(Pix::RGBAF_), int(Pix::RGBA16_)}) {
        RasterPtr source = smoothPicture(type, 40, 30);
        RasterPtr destination = make(type, 40, 30);
        lens.applyInverseToRaster(0, 35, *source, *destination, LensModel::RENDER_NO_GPU, IntRectangle(0, 39, 0, 29));
        const float tolerance = type == Pix::RGBAF_ ? 2e-5f : 3.0f / 65535;
        for (int y = 1; y < 30; ++y)
            for (int x = 1; x < 40; ++x)
                ASSERT_NEAR(red(*destination, x, y), red(*source, x, y), tolerance) << x << "," << y;
    }
}

TEST(LensRender, IdentityLensIntoAWiderImage)
{
    // One pixel wider: each destination pixel is read half a pixel to the
    // left, and the last column maps outside the source and stays 0. A ramp
    // is reproduced once the prefilter's start at the left edge has died
    // away (it shrinks by d = -0.268 a pixel).
    RasterPtr source = make(Pix::RGBAF_, 8, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            source->setRGBA(x, y, float(x), 1.0f, 1.0f, 1.0f);
    RasterPtr destination = make(Pix::RGBAF_, 9, 3);
    LensModel lens;
    lens.applyToRaster(0, 35, *source, *destination, LensModel::RENDER_NO_GPU);
    for (int x = 1; x < 8; ++x)
        EXPECT_NEAR(red(*destination, x, 1), x - 0.5f, 0.14 * std::pow(0.27, x - 1)) << x;
    for (int y = 0; y < 3; ++y) {
        float c[4];
        destination->getRGBA(8, y, c[0], c[1], c[2], c[3]);
        EXPECT_EQ(c[0], 0.0f);
        EXPECT_EQ(c[3], 0.0f);
    }
}

TEST(LensRender, UndistortionReadsTheSourceWhereTheModelPoints)
{
    LensModel lens;
    lens.setModel(LensModel::MODEL_HIGH_ORDER_);
    lens.setLowOrder(35, -0.12f);
    lens.setHighOrder(35, 0.02f);
    RasterPtr source = smoothPicture(Pix::RGBAF_, 120, 80);
    const IntRectangle s(0, 119, 0, 79);
    const IntRectangle d = lens.getOutputExtents(nullptr, s);
    RasterPtr destination = make(Pix::RGBAF_, d.width(), d.height());
    lens.applyToRaster(3, 35, *source, *destination, LensModel::RENDER_NO_GPU);
    int checked = 0;
    for (int y = 0; y < d.height(); y += 3)
        for (int x = 0; x < d.width(); x += 3) {
            const Point2 q = lens.transformPoint(3, 35, s, d, Point2(x + 0.5, y + 0.5));
            if (q.x < 2 || q.y < 2 || q.x > 118 || q.y > 78) {
                if (q.x < -1 || q.y < -1 || q.x > 121 || q.y > 81) {
                    EXPECT_EQ(red(*destination, x, y), 0.0f);
                }
                continue;
            }
            EXPECT_NEAR(red(*destination, x, y), smooth(q.x, q.y), 2e-3) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 500);
}

TEST(LensRender, DistortingAnUndistortedImageGivesTheOriginalBack)
{
    for (int model : {0, 2, 9}) {
        LensModel lens;
        lens.setModel(model);
        lens.setCentre(35, Point2(0.52, 0.48));
        lens.setLowOrder(35, -0.1f);
        RasterPtr source = smoothPicture(Pix::RGBAF_, 100, 70);
        const IntRectangle s(0, 99, 0, 69);
        const IntRectangle d = lens.getOutputExtents(nullptr, s);
        RasterPtr undistorted = make(Pix::RGBAF_, d.width(), d.height());
        lens.applyToRaster(0, 35, *source, *undistorted, LensModel::RENDER_NO_GPU);
        RasterPtr back = make(Pix::RGBAF_, 100, 70);
        lens.applyInverseToRaster(0, 35, *undistorted, *back, LensModel::RENDER_NO_GPU, IntRectangle());
        double worst = 0;
        for (int y = 8; y < 62; ++y)
            for (int x = 8; x < 92; ++x)
                worst = std::max(worst, double(std::fabs(red(*back, x, y) - red(*source, x, y))));
        EXPECT_LT(worst, 0.01) << "model " << model;
    }
}

TEST(LensRender, WindowPlacesTheDistortedFrameInsideTheDestination)
{
    LensModel lens;
    lens.setLowOrder(35, -0.05f);
    RasterPtr source = smoothPicture(Pix::RGBAF_, 60, 40);
    // The window is the frame of a 60 x 40 distorted image, centred in a
    // destination 20 pixels larger each way.
    RasterPtr framed = make(Pix::RGBAF_, 80, 60);
    RasterPtr plain = make(Pix::RGBAF_, 60, 40);
    lens.applyInverseToRaster(0, 35, *source, *framed, LensModel::RENDER_NO_GPU, IntRectangle(0, 59, 0, 39));
    // (A window equal to the destination, so that it is rendered rather than
    // copied.)
    lens.applyInverseToRaster(0, 35, *source, *plain, LensModel::RENDER_NO_GPU, IntRectangle(0, 59, 0, 39));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_NEAR(red(*framed, x + 10, y + 10), red(*plain, x, y), 1e-6) << x << "," << y;
}

TEST(LensRender, EditsDuringARenderNeverTearIt)
{
    // Each render works on a copy taken at its start, so it equals the
    // picture of one of the two states the other thread switches between.
    LensModel lens;
    lens.setLowOrder(35, 0.1f);
    RasterPtr source = smoothPicture(Pix::RGBAF_, 64, 48);
    const IntRectangle d(0, 79, 0, 59);
    RasterPtr a = make(Pix::RGBAF_, 80, 60), b = make(Pix::RGBAF_, 80, 60);
    lens.applyToRaster(0, 35, *source, *a, LensModel::RENDER_NO_GPU);
    {
        LensModel other(lens);
        other.setLowOrder(35, -0.1f);
        other.applyToRaster(0, 35, *source, *b, LensModel::RENDER_NO_GPU);
    }
    std::atomic<bool> stop{false};
    std::thread editor([&] {
        for (int i = 0; !stop.load(); ++i)
            lens.setLowOrder(35, i % 2 ? 0.1f : -0.1f);
    });
    for (int run = 0; run < 6; ++run) {
        RasterPtr out = make(Pix::RGBAF_, 80, 60);
        lens.applyToRaster(0, 35, *source, *out, LensModel::RENDER_NO_GPU);
        const bool isA = std::memcmp(out->data(), a->data(), size_t(out->dataSize(false))) == 0;
        const bool isB = std::memcmp(out->data(), b->data(), size_t(out->dataSize(false))) == 0;
        EXPECT_TRUE(isA || isB) << "run " << run;
    }
    stop.store(true);
    editor.join();
    (void)d;
}
