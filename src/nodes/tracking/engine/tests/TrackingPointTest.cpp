#include "nodes/tracking/engine/TrackingPoint.h"
#include "nodes/tracking/engine/TrackingPyramid.h"

#include "testsupport/AssertionCapture.h"

#include "raster/PixelStructures.h"
#include "raster/RasterType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

std::unique_ptr<RasterType<PixelRGBA8>> makeRamp(int w, int h)
{
    auto raster = std::make_unique<RasterType<PixelRGBA8>>("ramp", w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *raster->pixel(x, y) = PixelRGBA8{uint8_t(x * 3), uint8_t(y * 2), uint8_t((x + y) & 255), 255};
    return raster;
}

struct Fixture
{
    std::unique_ptr<RasterType<PixelRGBA8>> picture = makeRamp(80, 70);
    Extents copy{0, 79, 0, 69};
    TrackingPyramid pyramid;
    explicit Fixture(bool gradients, int maxLevels = 0)
        : pyramid(*picture, 7, copy, Extents(-60, 60, -60, 60), false, gradients, maxLevels, 0.65)
    {
    }
};

void deleteAll(std::vector<Raster*>& list)
{
    for (Raster* r : list)
        delete r;
    list.clear();
}

} // namespace

TEST(TrackingPoint, WindowsAreOddAndShrinkWithTheLevels)
{
    Fixture f(false);
    ASSERT_GE(f.pyramid.levels(), 3);
    TrackingPoint point(f.pyramid, 40.0f, 35.0f, FloatRectangle(-51.2f, 51.2f, -51.2f, 51.2f), -1);
    EXPECT_EQ(point.levels_, f.pyramid.levels());
    EXPECT_EQ(point.windows_[0], Extents(-51, 51, -51, 51));
    EXPECT_EQ(point.windows_[1], Extents(-33, 33, -33, 33));
    // An even span gives the odd width around it.
    TrackingPoint even(f.pyramid, 40.0f, 35.0f, FloatRectangle(-10.0f, 10.0f, -4.0f, 4.0f), 1);
    EXPECT_EQ(even.windows_[0], Extents(-10, 10, -4, 4));
    // Identity transform, zero score and offsets at the start.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(point.transform_.m[i], i % 4 == 0 ? 1.0 : 0.0);
    EXPECT_EQ(point.score_, 0.0f);
    EXPECT_EQ(point.illumOffset_[1], 0.0f);
}

TEST(TrackingPoint, MaxLevelsCapsButNeverExceedsThePyramid)
{
    Fixture f(false, 3);
    ASSERT_EQ(f.pyramid.levels(), 3);
    const FloatRectangle window(-5, 5, -5, 5);
    struct Row
    {
        int maxLevels, levels;
    };
    for (const Row row : {Row{-1, 3}, Row{0, 3}, Row{1, 1}, Row{2, 2}, Row{9, 3}}) {
        TrackingPoint point(f.pyramid, 10, 10, window, row.maxLevels);
        EXPECT_EQ(point.levels_, row.levels) << row.maxLevels;
        EXPECT_EQ(point.windows_.size(), size_t(row.levels));
        EXPECT_EQ(point.weights_.size(), size_t(row.levels));
    }
}

// A window with no extent along one axis has no Gaussian there: that axis
// weighs 1, and the weights stay finite.
TEST(TrackingPoint, ZeroWidthAxisWeighsOne)
{
    Fixture f(false);
    TrackingPoint point(f.pyramid, 40, 35, FloatRectangle(0.0f, 0.0f, -6.0f, 6.0f), -1);
    ASSERT_GE(point.levels_, 2);
    EXPECT_EQ(point.windows_[0], Extents(0, 0, -6, 6));
    const double ay = 1.5625 / (2.0 * 36.0);
    for (int r = 0; r < 13; ++r)
        EXPECT_FLOAT_EQ(point.weights_[0][size_t(r)], float(std::exp(-double((r - 6) * (r - 6)) * ay)));
    TrackingPoint flat(f.pyramid, 40, 35, FloatRectangle(0.0f, 0.0f, 0.0f, 0.0f), -1);
    for (const std::vector<float>& level : flat.weights_) {
        ASSERT_EQ(level.size(), 1u);
        EXPECT_EQ(level[0], 1.0f);
    }
}

// Near the border the reference samples clamp (all valid), while gradient
// samples whose neighbours leave the level are marked invalid.
TEST(TrackingPoint, BorderSamplesClampOrGoInvalid)
{
    Fixture f(true);
    TrackingPoint point(f.pyramid, 1.0f, 1.0f, FloatRectangle(-4, 4, -4, 4), 1);
    std::vector<Raster*> references, gradients;
    point.grabReferenceWindows(f.pyramid, references);
    point.grabGradientWindows(f.pyramid, gradients);
    ASSERT_EQ(references.size(), 1u);
    ASSERT_EQ(gradients.size(), 1u);
    const auto& ref = static_cast<const RasterType<PixelRGBA8>&>(*references[0]);
    const auto& grad = static_cast<const RasterType<PixelRGBF>&>(*gradients[0]);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) {
            EXPECT_EQ(ref.pixel(c, r)->a, 255);
            const PixelRGBF g = *grad.pixel(c, r);
            // Window offset -4 + c around x = 1: pixels left of column 0 are outside.
            const bool inside = (c - 4 + 1) >= 0 && (r - 4 + 1) >= 0;
            EXPECT_EQ(g.b, inside ? 1.0f : 0.0f) << c << "," << r;
            if (!inside) {
                EXPECT_EQ(g.r, 0.0f);
                EXPECT_EQ(g.g, 0.0f);
            }
        }
    // The corner clamps to pixel (0, 0).
    EXPECT_EQ(ref.pixel(0, 0)->r, f.pyramid.image(0)->data()[0]);
    deleteAll(references);
    deleteAll(gradients);
}

TEST(TrackingPoint, GrabbingAgainReplacesTheList)
{
    Fixture f(true);
    TrackingPoint point(f.pyramid, 40, 35, FloatRectangle(-6, 6, -6, 6), -1);
    std::vector<Raster*> references;
    point.grabReferenceWindows(f.pyramid, references);
    ASSERT_EQ(references.size(), size_t(point.levels_));
    std::vector<uint8_t> first(references[0]->data(), references[0]->data() + 13 * 13 * 4);
    point.grabReferenceWindows(f.pyramid, references);
    ASSERT_EQ(references.size(), size_t(point.levels_));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), references[0]->data()));
    deleteAll(references);
}

TEST(TrackingPoint, GradientWindowsWithoutGradientLevelsAreInvalid)
{
    Fixture f(false);
    AssertionCapture capture;
    TrackingPoint point(f.pyramid, 40, 35, FloatRectangle(-3, 3, -3, 3), 2);
    std::vector<Raster*> gradients;
    point.grabGradientWindows(f.pyramid, gradients);
    ASSERT_EQ(gradients.size(), 2u);
    for (Raster* g : gradients) {
        const auto* p = reinterpret_cast<const float*>(g->data());
        for (int i = 0; i < g->width() * g->height() * 3; ++i)
            ASSERT_EQ(p[i], 0.0f);
    }
    EXPECT_NE(capture.text().find("'source_raster'"), std::string::npos);
    deleteAll(gradients);
}

TEST(TrackingPoint, ReferenceWindowRefusesAMisfit)
{
    Fixture f(false);
    TrackingPoint point(f.pyramid, 40, 35, FloatRectangle(-3, 3, -3, 3), 2);
    RasterType<PixelRGBA8> right("w", 0, 6, 0, 6, true);
    RasterType<PixelRGBA8> wrongSize("w", 0, 7, 0, 6, true);
    RasterType<PixelRGBF> wrongType("w", 0, 6, 0, 6, true);
    EXPECT_TRUE(point.grabReferenceWindow(f.pyramid, right, 0));
    EXPECT_FALSE(point.grabReferenceWindow(f.pyramid, wrongSize, 0));
    EXPECT_FALSE(point.grabReferenceWindow(f.pyramid, wrongType, 0));
    EXPECT_FALSE(point.grabReferenceWindow(f.pyramid, right, 5));
}

TEST(TrackingPoint, AbsurdWindowGivesNoLevels)
{
    Fixture f(false);
    for (const FloatRectangle& window : {FloatRectangle(-1e9f, 1e9f, -5, 5), FloatRectangle(-5, 5, NAN, 5),
                                         FloatRectangle(-5, 5, -5, INFINITY)}) {
        AssertionCapture capture;
        TrackingPoint point(f.pyramid, 40, 35, window, -1);
        EXPECT_EQ(point.levels_, 0);
        EXPECT_TRUE(point.windows_.empty());
        std::vector<Raster*> references;
        point.grabReferenceWindows(f.pyramid, references);
        EXPECT_TRUE(references.empty());
        EXPECT_NE(capture.text().find("'window_fits'"), std::string::npos);
    }
}
