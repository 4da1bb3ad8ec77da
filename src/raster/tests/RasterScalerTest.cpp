#include "raster/BilinearRasterScaler.h"
#include "raster/FilterRasterScaler.h"
#include "raster/IterativeRasterScaler.h"
#include "raster/Quad.h"
#include "raster/RasterType.h"
#include "raster/ScalerTypeEntry.h"
#include "raster/SimpleRasterScaler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

std::unique_ptr<Raster> makeRaster(int32_t type, int x0, int x1, int y0, int y1)
{
    std::unique_ptr<Raster> r(createRaster("test", type, x0, x1, y0, y1, true));
    EXPECT_TRUE(r && r->hasMemory());
    return r;
}

// Distinct bytes everywhere, so that any misplaced pixel shows.
void fillPattern(Raster& r)
{
    const Extents& e = r.extents();
    for (int y = e.y0; y <= e.y1; ++y)
        for (int x = e.x0; x <= e.x1; ++x)
        {
            uint8_t* p = r.pixelAddress(x, y);
            p[0] = uint8_t(x * 7 + y * 3);
            p[1] = uint8_t(x + 50);
            p[2] = uint8_t(y + 90);
            p[3] = 255;
        }
}

} // namespace

TEST(RasterScaler, FactoryCodesNamesAndClones)
{
    struct Row
    {
        int code;
        const char* type;
        const char* name;
        const char* display;
    };
    const Row rows[] = {
        {0, "Simple", "nearestNeighbour", "Nearest Neighbour"},
        {1, "Bilinear", "bilinear", "Bilinear"},
        {2, "Filter", "boxFilter", "Box Filter"},
        {3, "Filter", "triangleFilter", "Triangle Filter"},
        {4, "Filter", "bellFilter", "Bell Filter"},
        {5, "Filter", "bSplineFilter", "B-Spline Filter"},
        {6, "Filter", "hermiteFilter", "Hermite Filter"},
        {7, "Filter", "lanczosFilter", "Lanczos Filter"},
        {8, "Filter", "mitchellFilter", "Mitchell Filter"},
        {9, "Iterative", "edgePreserving", "Edge Preserving"},
        {10, "Simple", "nearestNeighbour", "Nearest Neighbour"},
        {-1, "Simple", "nearestNeighbour", "Nearest Neighbour"},
    };
    for (const Row& row : rows)
    {
        std::unique_ptr<RasterScaler> s(RasterScaler::create(row.code));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->getType(), row.type) << row.code;
        EXPECT_EQ(s->getName(), row.name) << row.code;
        EXPECT_EQ(s->getDisplayName(), row.display) << row.code;
        std::unique_ptr<RasterScaler> c(s->clone());
        EXPECT_EQ(typeid(*c), typeid(*s));
        EXPECT_EQ(c->getType(), row.type);
        EXPECT_EQ(c->getName(), row.name);
        EXPECT_EQ(c->getDisplayName(), row.display);
        if (row.code >= 0 && row.code <= 9)
        {
            EXPECT_EQ(RasterScaler::nameFromCode(row.code), row.name);
            EXPECT_EQ(RasterScaler::codeFromName(row.name), row.code);
        }
    }
    EXPECT_EQ(RasterScaler::nameFromCode(7), "lanczosFilter");
    EXPECT_EQ(RasterScaler::nameFromCode(10), "");
    for (const char* text : {"LanczosFilter", "", "bilinear ", "Simple", "unknown"})
        EXPECT_EQ(RasterScaler::codeFromName(text), 0) << text;
}

TEST(RasterScaler, NamedTypeList)
{
    const char* keys[] = {"Simple", "BoxFilter", "SplineFilter", "Iterative"};
    const char* names[] = {"Nearest Neighbour", "Box Filter", "Spline Filter", "Edge Preserving"};
    for (int i = 0; i < NUM_SCALER_TYPES; ++i)
    {
        const ScalerTypeEntry& e = scalerTypeTable(i);
        EXPECT_STREQ(e.typeKey, keys[i]);
        EXPECT_EQ(e.displayName, names[i]);
        std::unique_ptr<RasterScaler> s(createScalerFromTypeKey(e.typeKey));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->getType(), keys[i]);
        EXPECT_EQ(s->getDisplayName(), names[i]);
    }
    std::unique_ptr<RasterScaler> spline(createScalerFromTypeKey("SplineFilter"));
    EXPECT_EQ(spline->getName(), "lanczosFilter");
    EXPECT_EQ(createScalerFromTypeKey("Filter"), nullptr);
}

TEST(RasterScaler, SimpleScale)
{
    std::unique_ptr<Raster> src = makeRaster(Pix::RGBA8_, 0, 9, 0, 7);
    fillPattern(*src);
    SimpleRasterScaler s;

    // Same size: an exact copy into a shifted rectangle.
    std::unique_ptr<Raster> dst = makeRaster(Pix::RGBA8_, 0, 19, 0, 19);
    dst->clear();
    EXPECT_TRUE(s.scale(*src, IntRectangle(2, 6, 1, 4), *dst, IntRectangle(10, 14, 11, 14)));
    for (int y = 1; y <= 4; ++y)
        for (int x = 2; x <= 6; ++x)
            EXPECT_EQ(std::memcmp(src->pixelAddress(x, y), dst->pixelAddress(x + 8, y + 10), 4), 0);

    // A source rectangle reaching past the source leaves everything alone.
    std::unique_ptr<Raster> untouched = makeRaster(Pix::RGBA8_, 0, 19, 0, 19);
    untouched->clear();
    EXPECT_TRUE(s.scale(*src, IntRectangle(0, 10, 0, 7), *untouched, IntRectangle(0, 19, 0, 19)));
    for (int y = 0; y <= 19; ++y)
        for (int x = 0; x <= 19; ++x)
            ASSERT_EQ(untouched->pixelAddress(x, y)[0], 0);

    // Doubling takes the nearest pixel.
    EXPECT_TRUE(s.scale(*src, IntRectangle(0, 9, 0, 7), *dst, IntRectangle(0, 19, 0, 15)));
    for (int y = 0; y <= 15; ++y)
        for (int x = 0; x <= 19; ++x)
            ASSERT_EQ(std::memcmp(dst->pixelAddress(x, y), src->pixelAddress(x / 2, y / 2), 4), 0) << x << "," << y;
}

TEST(RasterScaler, BilinearCornersLandOnCorners)
{
    std::unique_ptr<Raster> src = makeRaster(Pix::RGBA8_, 0, 15, 0, 11);
    fillPattern(*src);
    BilinearRasterScaler s;
    // The source rectangle lies inside a larger raster, so the corner
    // pixel's bilinear neighbourhood is inside the source.
    const IntRectangle sr(2, 9, 3, 8);
    const IntRectangle dr(1, 22, 2, 19);
    std::unique_ptr<Raster> dst = makeRaster(Pix::RGBA8_, 0, 25, 0, 25);
    dst->clear();
    EXPECT_TRUE(s.scale(*src, sr, *dst, dr));
    EXPECT_EQ(std::memcmp(dst->pixelAddress(dr.xmin, dr.ymin), src->pixelAddress(sr.xmin, sr.ymin), 3), 0);
    EXPECT_EQ(std::memcmp(dst->pixelAddress(dr.xmax, dr.ymax), src->pixelAddress(sr.xmax, sr.ymax), 3), 0);

    // Quadrilaterals: the identity map copies, the filter and iterative
    // scalers decline and leave the destination alone.
    std::unique_ptr<Raster> same = makeRaster(Pix::RGBA8_, 0, 15, 0, 11);
    same->clear();
    const Quad q(0, 0, 15, 0, 15, 11, 0, 11);
    EXPECT_TRUE(SimpleRasterScaler().scaleQuad(*src, q, *same, q));
    EXPECT_EQ(std::memcmp(same->data(), src->data(), src->dataSize(false)), 0);
    same->clear();
    EXPECT_FALSE(FilterRasterScaler(5).scaleQuad(*src, q, *same, q));
    EXPECT_FALSE(IterativeRasterScaler().scaleQuad(*src, q, *same, q));
    for (int y = 0; y <= 11; ++y)
        for (int x = 0; x <= 15; ++x)
            ASSERT_EQ(same->pixelAddress(x, y)[0], 0);
}

TEST(RasterScaler, ConstantStaysConstantWholeWindows)
{
    // Whole rasters into whole rasters: the last row and column are written
    // too, although their bilinear neighbourhood reaches past the source.
    for (int code = 0; code <= 9; ++code)
        for (const IntRectangle& d : {IntRectangle(0, 19, 0, 13), IntRectangle(0, 4, 0, 2), IntRectangle(0, 0, 0, 5)})
        {
            std::unique_ptr<Raster> src = makeRaster(Pix::RGBA8_, 0, 9, 0, 6);
            src->fill(0.2f, 0.4f, 0.6f, 1.0f);
            std::unique_ptr<Raster> dst = makeRaster(Pix::RGBA8_, d.xmin, d.xmax, d.ymin, d.ymax);
            dst->clear();
            std::unique_ptr<RasterScaler> s(RasterScaler::create(code));
            testing::internal::CaptureStdout();
            EXPECT_TRUE(s->scale(*src, IntRectangle(0, 9, 0, 6), *dst, d));
            testing::internal::GetCapturedStdout();
            for (int y = d.ymin; y <= d.ymax; ++y)
                for (int x = d.xmin; x <= d.xmax; ++x)
                {
                    // A flat image stays flat through every scaler.
                    const int tolerance = 0;
                    const uint8_t* p = dst->pixelAddress(x, y);
                    ASSERT_NEAR(p[0], 51, tolerance) << s->getName() << " at " << x << "," << y << " of " << d.width()
                                                     << "x" << d.height();
                    ASSERT_NEAR(p[1], 102, tolerance);
                    ASSERT_NEAR(p[2], 153, tolerance);
                }
        }
}
