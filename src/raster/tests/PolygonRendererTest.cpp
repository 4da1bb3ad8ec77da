#include "raster/PolygonEdges.h"
#include "raster/PolygonRenderer.h"

#include "raster/PixelTypes.h"
#include "raster/RasterType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<Raster> makeRaster(int32_t type, int x0, int x1, int y0, int y1)
{
    std::unique_ptr<Raster> r(createRaster("test", type, x0, x1, y0, y1, true));
    r->clear();
    return r;
}

Polygon2 rectangle(double xa, double ya, double xb, double yb)
{
    return Polygon2({{xa, ya}, {xb, ya}, {xb, yb}, {xa, yb}});
}

uint8_t byteAt(Raster& r, int x, int y)
{
    return *r.pixelAddress(x, y);
}

// A renderer that writes only the alpha of 8-bit alpha rasters, as masks use it.
PolygonRenderer alphaRenderer(float alpha, int subSamples)
{
    PolygonRenderer renderer;
    renderer.channelMask = 8;
    renderer.setColour(0.0f, 0.0f, 0.0f, alpha);
    renderer.setSubSamples(subSamples);
    return renderer;
}

// The square with corners (10, 10) and (20, 20) on an 8-bit alpha raster: the
// integer path, the inclusive end samples and the alpha quantisation.
TEST(PolygonRendererTest, SquareOnAlphaRasterMatchesWorkedValues)
{
    struct Case {
        int subSamples;
        float alpha;
        int lastFullColumn;   // columns 10 .. this are full
        uint8_t full;         // value of a fully covered pixel
        uint8_t column20;     // value of column 20 on rows 10 to 19
    };
    const Case cases[] = {
        {1, 1.0f, 20, 255, 255}, // with one sample the boundary column counts whole
        {4, 1.0f, 19, 255, 63},  // a quarter: (255 * 16384) >> 16
        {4, 0.5f, 19, 127, 31},  // K = floor(127.5)
        {3, 1.0f, 19, 255, 85},  // 65538 per full pixel is capped at 65536
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subSamples);
        auto r = makeRaster(Pix::A8_, 0, 29, 0, 29);
        alphaRenderer(c.alpha, c.subSamples).render(*r, rectangle(10, 10, 20, 20));
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 30; ++x) {
                uint8_t expected = 0;
                if (y >= 10 && y <= 19) {
                    if (x >= 10 && x <= c.lastFullColumn)
                        expected = c.full;
                    else if (x == 20)
                        expected = c.column20;
                }
                ASSERT_EQ(byteAt(*r, x, y), expected) << "x " << x << " y " << y;
            }
        }
    }
}

TEST(PolygonRendererTest, EvenOddRuleMakesHolesAndCancelsOverlaps)
{
    auto r = makeRaster(Pix::A8_, 0, 39, 0, 39);
    PolygonRenderer renderer = alphaRenderer(1.0f, 1);
    // A frame: the inner square is a hole whatever its direction.
    renderer.render(*r, PolygonList{rectangle(2, 2, 18, 18), rectangle(6, 6, 14, 14)});
    EXPECT_EQ(byteAt(*r, 3, 10), 255);
    EXPECT_EQ(byteAt(*r, 10, 10), 0);
    EXPECT_EQ(byteAt(*r, 10, 16), 255);

    // Two overlapping squares: the overlap stays empty.
    renderer.render(*r, PolygonList{rectangle(20, 20, 30, 30), rectangle(25, 25, 35, 35)});
    EXPECT_EQ(byteAt(*r, 22, 22), 255);
    EXPECT_EQ(byteAt(*r, 27, 27), 0);
    EXPECT_EQ(byteAt(*r, 33, 33), 255);

    // One self-intersecting outline, a bow tie standing on its two upright
    // edges: both lobes are filled, the notches between them are not.
    auto bow = makeRaster(Pix::A8_, 0, 19, 0, 19);
    renderer.render(*bow, Polygon2({{0, 0}, {20, 20}, {20, 0}, {0, 20}}));
    EXPECT_EQ(byteAt(*bow, 2, 10), 255);  // left lobe
    EXPECT_EQ(byteAt(*bow, 17, 10), 255); // right lobe
    EXPECT_EQ(byteAt(*bow, 10, 3), 0);    // lower notch
    EXPECT_EQ(byteAt(*bow, 10, 16), 0);   // upper notch
}

TEST(PolygonRendererTest, OutlinesReachingBeyondTheWindowFillOnlyTheWindow)
{
    // A window that does not start at 0, also left of and below column 0.
    struct Case {
        int x0, x1, y0, y1;
    };
    const Case windows[] = {{0, 9, 0, 9}, {100, 109, 50, 59}, {-7, 2, -4, 5}};
    for (const Case& w : windows) {
        SCOPED_TRACE(w.x0);
        auto r = makeRaster(Pix::A8_, w.x0, w.x1, w.y0, w.y1);
        alphaRenderer(1.0f, 4).render(*r, rectangle(w.x0 - 1000.5, w.y0 - 3, w.x1 + 1000, w.y1 + 77));
        for (int y = w.y0; y <= w.y1; ++y)
            for (int x = w.x0; x <= w.x1; ++x)
                ASSERT_EQ(byteAt(*r, x, y), 255) << x << "," << y;
    }

    // Edges on pixel boundaries, left of 0 too: the left edge's column is
    // full, the right edge's column gets its one end sample per sub-row.
    auto r = makeRaster(Pix::A8_, -10, 9, 0, 0);
    alphaRenderer(1.0f, 4).render(*r, rectangle(-5, -1, 5, 2));
    EXPECT_EQ(byteAt(*r, -6, 0), 0);
    EXPECT_EQ(byteAt(*r, -5, 0), 255);
    EXPECT_EQ(byteAt(*r, 4, 0), 255);
    EXPECT_EQ(byteAt(*r, 5, 0), 63);
    EXPECT_EQ(byteAt(*r, 6, 0), 0);
}

TEST(PolygonRendererTest, DegenerateInputsDrawNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const PolygonList inputs[] = {
        PolygonList{},
        PolygonList{Polygon2()},
        PolygonList{Polygon2({{1, 5}, {9, 5}, {4, 5}})}, // all on one row
        PolygonList{Polygon2({{3, 3}})},
        PolygonList{Polygon2({{1, 1}, {nan, 9}, {9, 9}})},
        PolygonList{Polygon2({{1, 1}, {inf, 9}, {9, 1}})},
        PolygonList{rectangle(50, 50, 60, 60)}, // wholly outside
        PolygonList{rectangle(-1e30, -1e30, 1e30, -1e29)},
    };
    for (const PolygonList& input : inputs) {
        auto r = makeRaster(Pix::RGB8_, 0, 9, 0, 9);
        PolygonRenderer().render(*r, input);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(byteAt(*r, x, y), 0);
    }

    // An alpha raster whose mask leaves out alpha is not written at all.
    auto alpha = makeRaster(Pix::A8_, 0, 9, 0, 9);
    PolygonRenderer renderer;
    renderer.channelMask = 7;
    renderer.render(*alpha, rectangle(0, 0, 10, 10));
    EXPECT_EQ(byteAt(*alpha, 5, 5), 0);

    // A raster without pixels is left alone.
    std::unique_ptr<Raster> empty(createRaster("empty", Pix::RGBAF_, 0, 9, 0, 9, false));
    PolygonRenderer().render(*empty, rectangle(0, 0, 10, 10));
    EXPECT_FALSE(empty->hasMemory());

    // A finite outline next to a broken one is still filled.
    auto mixed = makeRaster(Pix::A8_, 0, 9, 0, 9);
    alphaRenderer(1.0f, 1).render(*mixed, PolygonList{Polygon2({{nan, nan}, {1, 2}}), rectangle(2, 2, 5, 5)});
    EXPECT_EQ(byteAt(*mixed, 3, 3), 255);
}

TEST(PolygonRendererTest, FloatPathBlendsByCoverage)
{
    // A full pixel takes the colour exactly; a half-covered one (counter
    // 32768, w = 32768 / 65535) takes nearly the mean, as RGB8 stores it.
    auto r = makeRaster(Pix::RGB8_, 0, 29, 0, 29);
    r->fill(0.2f, 0.2f, 0.2f);
    PolygonRenderer renderer;
    renderer.setColour(1.0f, 0.6f, 0.0f);
    renderer.render(*r, rectangle(10.5, 10, 20, 20));
    EXPECT_EQ(*r->pixelAddress(15, 15), 255);
    EXPECT_EQ(*(r->pixelAddress(15, 15) + 1), 153);
    EXPECT_EQ(*(r->pixelAddress(15, 15) + 2), 0);
    const uint8_t* half = r->pixelAddress(10, 15);
    EXPECT_NEAR(half[0], (51 + 255) / 2.0, 1.0);
    EXPECT_NEAR(half[1], (51 + 153) / 2.0, 1.0);
    EXPECT_NEAR(half[2], 51 / 2.0, 1.0);
    EXPECT_EQ(*r->pixelAddress(9, 15), 51);

    // Three sub-samples overshoot 65536 by 2: the coverage is capped at 1.
    auto f = makeRaster(Pix::RGBAF_, 0, 9, 0, 9);
    renderer.setColour(0.25f, 0.5f, 0.75f, 0.5f);
    renderer.setSubSamples(3);
    renderer.render(*f, rectangle(2, 2, 8, 8));
    float v[4];
    f->getRGBA(5, 5, v[0], v[1], v[2], v[3]);
    EXPECT_FLOAT_EQ(v[0], 0.25f);
    EXPECT_FLOAT_EQ(v[1], 0.5f);
    EXPECT_FLOAT_EQ(v[2], 0.75f);
    EXPECT_FLOAT_EQ(v[3], 0.5f);

    // The channel mask keeps the channels it leaves out.
    auto rgba = makeRaster(Pix::RGBA8_, 0, 9, 0, 9);
    rgba->fill(0.0f, 0.0f, 0.0f, 0.0f);
    PolygonRenderer alphaOnly;
    alphaOnly.channelMask = 8;
    alphaOnly.render(*rgba, rectangle(0, 0, 10, 10));
    const uint8_t* p = rgba->pixelAddress(4, 4);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 255);
}

// The coverage summed over a raster measures a triangle's area, whatever the
// sub-sampling: a check of the scan conversion that is independent of it.
TEST(PolygonRendererTest, CoverageOfATriangleMeasuresItsArea)
{
    const Polygon2 triangle({{3.3, 2.7}, {61.9, 18.2}, {20.4, 55.8}});
    const double area = 0.5 * std::fabs((61.9 - 3.3) * (55.8 - 2.7) - (20.4 - 3.3) * (18.2 - 2.7));
    for (int s : {1, 2, 4, 8}) {
        SCOPED_TRACE(s);
        auto r = makeRaster(Pix::AF_, 0, 69, 0, 69);
        PolygonRenderer renderer;
        renderer.setSubSamples(s);
        renderer.render(*r, triangle);
        double sum = 0.0;
        for (int y = 0; y < 70; ++y) {
            for (int x = 0; x < 70; ++x) {
                float a;
                r->getAlpha(x, y, a);
                ASSERT_GE(a, 0.0f);
                ASSERT_LE(a, 1.0f);
                sum += a;
            }
        }
        // A span from floor(S xa) to ceil(S xb), both ends included, holds
        // 1 to 3 sample columns more than the exact width: over the
        // triangle's height h that adds between h / S and 3 h / S.
        const double height = 55.8 - 2.7;
        EXPECT_GT(sum - area, 0.5 * height / s);
        EXPECT_LT(sum - area, 3.5 * height / s);
    }
}

TEST(PolygonRendererTest, SettersClampTheirValues)
{
    PolygonRenderer renderer;
    EXPECT_EQ(renderer.subSamples(), 4);
    EXPECT_EQ(renderer.channelMask, 15u);
    renderer.setColour(-0.5f, 2.0f, 0.25f, 7.0f);
    EXPECT_EQ(renderer.red(), 0.0f);
    EXPECT_EQ(renderer.green(), 1.0f);
    EXPECT_EQ(renderer.blue(), 0.25f);
    EXPECT_EQ(renderer.alpha(), 1.0f);
    renderer.setColour(0.5f, 0.5f, 0.5f, 0.0f);
    renderer.setColour(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(renderer.alpha(), 1.0f);
    for (int bad : {0, -1, -1000}) {
        renderer.setSubSamples(bad);
        EXPECT_EQ(renderer.subSamples(), 1);
    }
}

TEST(PolygonEdgesTest, AddRemoveSortAdvance)
{
    PolygonEdges edges;
    edges.addEdge(0, 0, {0, 5}, {10, 5}, 5.0f); // horizontal: not added
    EXPECT_EQ(edges.size(), 0u);

    // Crossing at y = 2 of the edge (8, 0)-(4, 4), given either way round.
    edges.addEdge(0, 1, {8, 0}, {4, 4}, 2.0f);
    edges.addEdge(1, 1, {4, 4}, {8, 0}, 2.0f);
    edges.addEdge(0, 2, {1, 0}, {1, 10}, 2.0f);
    ASSERT_EQ(edges.size(), 3u);
    EXPECT_FLOAT_EQ(edges[0].x, 6.0f);
    EXPECT_FLOAT_EQ(edges[0].slope, -1.0f);
    EXPECT_FLOAT_EQ(edges[1].x, 6.0f);

    edges.sortEdges();
    EXPECT_EQ(edges[0].index, 2);
    edges.advance(0.5f);
    EXPECT_FLOAT_EQ(edges[0].x, 1.0f);
    EXPECT_FLOAT_EQ(edges[1].x, 5.5f);

    edges.removeEdge(1, 1);
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[1].outline, 0);
    edges.removeEdge(7, 7); // none: nothing happens
    EXPECT_EQ(edges.size(), 2u);
}

} // namespace
