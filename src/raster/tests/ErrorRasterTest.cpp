#include "raster/ErrorRaster.h"

#include "raster/PixelTypes.h"
#include "raster/RasterType.h"
#include "utils/ExitCleanup.h"

#include "testsupport/AssertionCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Bounds {
    double x0 = DBL_MAX, x1 = -DBL_MAX, y0 = DBL_MAX, y1 = -DBL_MAX;
};

Bounds boundsOf(const PolygonList& list)
{
    Bounds b;
    for (const Polygon2& p : list) {
        for (const Point2& q : p.points()) {
            b.x0 = std::min(b.x0, q.x);
            b.x1 = std::max(b.x1, q.x);
            b.y0 = std::min(b.y0, q.y);
            b.y1 = std::max(b.y1, q.y);
        }
    }
    return b;
}

double signedArea(const Polygon2& p)
{
    double a = 0.0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Point2& u = p[i];
        const Point2& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return 0.5 * a;
}

// Area filled by the even-odd rule when holes lie inside their outer
// contours and run the other way round: outer contours are clockwise.
double filledArea(const PolygonList& list)
{
    double a = 0.0;
    for (const Polygon2& p : list)
        a -= signedArea(p);
    return a;
}

// Summed |dx| and |dy| of all edges: the coverage of a fill differs from the
// exact area only along the edges, by a fraction of a pixel per edge pixel.
void edgeExtent(const PolygonList& list, double& dx, double& dy)
{
    dx = dy = 0.0;
    for (const Polygon2& p : list) {
        for (size_t i = 0; i + 1 < p.size(); ++i) {
            dx += std::fabs(p[i + 1].x - p[i].x);
            dy += std::fabs(p[i + 1].y - p[i].y);
        }
    }
}

// The value as six significant digits write it, read back.
double sixDigits(double v)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof(text), v, std::chars_format::general, 6).ptr;
    double back = 0.0;
    std::from_chars(text, end, back);
    return back;
}

std::unique_ptr<Raster> makeRaster(int32_t type, int x0, int x1, int y0, int y1)
{
    std::unique_ptr<Raster> r(createRaster("target", type, x0, x1, y0, y1, true));
    r->fill(0.3f, 0.6f, 0.9f, 0.5f); // anything: the picture replaces it all
    return r;
}

std::vector<uint8_t> bytes(const Raster& r)
{
    return std::vector<uint8_t>(r.data(), r.data() + r.dataSize(false));
}

struct PictureRow {
    int kind;
    size_t contours;
    size_t points;
    double x0, x1, y0, y1;
};

const PictureRow pictures[] = {
    {ErrorRaster::MEDIA_MISSING_, 20, 634, 78, 578, 180, 258.578},
    {ErrorRaster::FRAME_MISSING_, 18, 598, 78, 548, 180, 257},
    {ErrorRaster::SOURCE_A_, 2, 20, 72.75, 123.5, 200, 255.156},
    {ErrorRaster::SOURCE_B_, 3, 72, 78, 115, 200, 255},
    {ErrorRaster::INVALID_TYPE_, 16, 400, 78, 504, 180, 258.828},
    {ErrorRaster::INCOMPATIBLE_RESOLUTION_, 33, 1122, 79, 896, 180, 258.578},
    {ErrorRaster::MISSING_ICON_, 16, 562, 79, 490, 180, 257},
    {ErrorRaster::AUDIO_, 4, 354, 75, 141, 161, 336},
    {ErrorRaster::MODEL_, 8, 273, 78, 275.547, 199, 258.75},
    {ErrorRaster::INVALID_MODEL_, 18, 529, 78, 517.547, 199, 258.75},
    {ErrorRaster::OPENGL_ERROR_, 16, 605, 76, 523.375, 180, 255},
    {ErrorRaster::SCRIPT_, 8, 271, 75.0469, 263.922, 180, 257},
};

TEST(ErrorRasterTest, OutlinesHaveTheirContoursPointsAndBounds)
{
    for (const PictureRow& row : pictures) {
        SCOPED_TRACE(row.kind);
        const PolygonList list = ErrorRaster::outline(row.kind);
        ASSERT_EQ(list.size(), row.contours);
        size_t points = 0;
        for (const Polygon2& p : list) {
            points += p.size();
            ASSERT_GE(p.size(), 4u);
            // Closed by repeating the first point; each value a multiple of
            // 1/64 written with six significant digits.
            EXPECT_EQ(p[0], p[p.size() - 1]);
            for (const Point2& q : p.points()) {
                EXPECT_EQ(q.x, sixDigits(std::round(q.x * 64.0) / 64.0));
                EXPECT_EQ(q.y, sixDigits(std::round(q.y * 64.0) / 64.0));
            }
        }
        EXPECT_EQ(points, row.points);
        const Bounds b = boundsOf(list);
        EXPECT_DOUBLE_EQ(b.x0, row.x0);
        EXPECT_DOUBLE_EQ(b.x1, row.x1);
        EXPECT_DOUBLE_EQ(b.y0, row.y0);
        EXPECT_DOUBLE_EQ(b.y1, row.y1);
        // Outer contours clockwise, holes the other way: the filled area is
        // positive and smaller than the outer contours' own.
        EXPECT_GT(filledArea(list), 0.0);
    }

    // The contours of the pictures whose structure is fixed point by point.
    const std::vector<size_t> script = {78, 65, 20, 13, 5, 36, 26, 28};
    const std::vector<size_t> openGL = {66, 53, 36, 26, 57, 14, 34, 91, 7, 57, 14, 20, 20, 57, 33, 20};
    const std::vector<size_t> clef = {212, 81, 40, 21};
    const std::vector<size_t> letterB = {41, 15, 16};
    const std::pair<int, const std::vector<size_t>*> fixed[] = {
        {ErrorRaster::SCRIPT_, &script},
        {ErrorRaster::OPENGL_ERROR_, &openGL},
        {ErrorRaster::AUDIO_, &clef},
        {ErrorRaster::SOURCE_B_, &letterB},
    };
    for (const auto& [kind, counts] : fixed) {
        const PolygonList list = ErrorRaster::outline(kind);
        std::vector<size_t> got;
        for (const Polygon2& p : list)
            got.push_back(p.size());
        EXPECT_EQ(got, *counts) << kind;
    }

    // The A, point for point.
    const PolygonList a = letterAOutline();
    ASSERT_EQ(a.size(), 2u);
    const std::vector<Point2> outer = {{123.5, 200},      {112.906, 200},    {107.5, 214},
                                       {87.9219, 214},    {82.8281, 200},    {72.75, 200},
                                       {94.0781, 255.156}, {101.422, 255.156}, {123.5, 200}};
    EXPECT_EQ(a[0].points(), outer);
    EXPECT_EQ(a[1].size(), 11u);
    EXPECT_EQ(a[1][4], Point2(97.8281, 242));

    // Every i-dot is a twelve-sided polygon 10 to 12 units across, before
    // its stem, between y 246 and 258.
    const PolygonList icon = missingIconOutline();
    const Polygon2& dot = icon[1];
    ASSERT_EQ(dot.size(), 13u);
    const Bounds d = boundsOf(PolygonList{dot});
    EXPECT_NEAR(d.x1 - d.x0, 10.0, 0.1);
    EXPECT_GE(d.y0, 246.0);
    EXPECT_LE(d.y1, 258.0);
    const Bounds stem = boundsOf(PolygonList{icon[2]});
    EXPECT_EQ(icon[2].size(), 5u);
    EXPECT_DOUBLE_EQ(stem.y0, 200.0);
    EXPECT_LT(stem.y1, d.y0);
}

TEST(ErrorRasterTest, OutOfRangeKindIsAFailedAssertionAndChangesNothing)
{
    for (int kind : {-1, 12, 1000, INT32_MIN}) {
        AssertionCapture capture;
        auto r = makeRaster(Pix::RGB8_, 0, 9, 0, 9);
        const auto before = bytes(*r);
        ErrorRaster::render(*r, kind);
        EXPECT_EQ(bytes(*r), before);
        const std::string text = capture.text();
        EXPECT_NE(text.find("Assertion 'false' failed."), std::string::npos) << text;
        EXPECT_NE(text.find("ErrorRaster::render"), std::string::npos) << text;
        EXPECT_TRUE(ErrorRaster::outline(kind).empty());
        EXPECT_EQ(ErrorRaster::cachedRaster(kind), nullptr);
    }
}

// Worked placements: where the picture's box lands in the window.
TEST(ErrorRasterTest, FittingPlacesThePictureAsWorkedOut)
{
    struct Case {
        int kind;
        int x0, x1, y0, y1;
        double bx0, bx1, by0, by1;
    };
    const Case cases[] = {
        {ErrorRaster::SOURCE_A_, 0, 99, 0, 99, 8.59, 91.41, 5, 95},
        {ErrorRaster::SOURCE_A_, 100, 199, 50, 149, 108.59, 191.41, 55, 145},
        {ErrorRaster::MEDIA_MISSING_, 0, 1919, 0, 1079, 96, 1824, 404.2, 675.8},
        {ErrorRaster::AUDIO_, 0, 1919, 0, 1079, 776.7, 1143.3, 54, 1026},
        {ErrorRaster::FRAME_MISSING_, 0, 999, 0, 99, 225.32, 774.68, 5, 95},
        {ErrorRaster::AUDIO_, 0, 99, 0, 999, 5, 95, 380.68, 619.32},
        {ErrorRaster::AUDIO_, 0, 125, 0, 100, 45.86, 80.14, 5.05, 95.95},
        {ErrorRaster::MISSING_ICON_, 0, 119, 0, 89, 6, 114, 34.88, 55.12},
        {ErrorRaster::OPENGL_ERROR_, 0, 1919, 0, 1079, 96, 1824, 395.16, 684.84},
        {ErrorRaster::SOURCE_A_, 0, 0, 0, 0, 0.0845, 0.9155, 0.05, 0.95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " " << c.x1 - c.x0 + 1 << "x" << c.y1 - c.y0 + 1);
        PolygonList list = ErrorRaster::outline(c.kind);
        ErrorRaster::fitToWindow(list, c.x0, c.x1, c.y0, c.y1);
        const Bounds b = boundsOf(list);
        const double tolerance = 0.01 * std::max(1.0, (c.x1 - c.x0) / 100.0);
        EXPECT_NEAR(b.x0, c.bx0, tolerance);
        EXPECT_NEAR(b.x1, c.bx1, tolerance);
        EXPECT_NEAR(b.y0, c.by0, tolerance);
        EXPECT_NEAR(b.y1, c.by1, tolerance);
    }
}

// Every picture at several sizes, degenerate ones included: black outside
// the fitted box, the lettering inside it, with about the coverage of the
// outlines' area.
TEST(ErrorRasterTest, EveryPictureRendersAtSeveralSizes)
{
    struct Size {
        int x0, x1, y0, y1;
    };
    const Size sizes[] = {{0, 0, 0, 0},       {0, 0, 0, 199},   {0, 199, 0, 0}, {0, 6, 0, 4},
                          {0, 119, 0, 89},    {-40, 599, 10, 369}, {0, 91, 0, 68}};
    for (const PictureRow& row : pictures) {
        for (const Size& s : sizes) {
            const int W = s.x1 - s.x0 + 1;
            const int H = s.y1 - s.y0 + 1;
            SCOPED_TRACE(::testing::Message() << "kind " << row.kind << " " << W << "x" << H);
            auto r = makeRaster(Pix::RGB8_, s.x0, s.x1, s.y0, s.y1);
            ErrorRaster::render(*r, row.kind);

            PolygonList fitted = ErrorRaster::outline(row.kind);
            ErrorRaster::fitToWindow(fitted, s.x0, s.x1, s.y0, s.y1);
            const Bounds b = boundsOf(fitted);
            // 90 % of the window in the limiting direction, centred.
            const double fw = b.x1 - b.x0, fh = b.y1 - b.y0;
            EXPECT_TRUE(std::fabs(fw - 0.9 * W) < 1e-3 * W || std::fabs(fh - 0.9 * H) < 1e-3 * H);
            EXPECT_LE(fw, 0.9 * W + 1e-3 * W);
            EXPECT_LE(fh, 0.9 * H + 1e-3 * H);
            EXPECT_NEAR((b.x0 + b.x1) / 2, s.x0 + W / 2.0, 1e-3 * W);
            EXPECT_NEAR((b.y0 + b.y1) / 2, s.y0 + H / 2.0, 1e-3 * H);

            double sum = 0.0;
            int white = 0;
            for (int y = s.y0; y <= s.y1; ++y) {
                for (int x = s.x0; x <= s.x1; ++x) {
                    const uint8_t* p = r->pixelAddress(x, y);
                    ASSERT_EQ(p[0], p[1]);
                    ASSERT_EQ(p[0], p[2]);
                    if (p[0] == 0)
                        continue;
                    ASSERT_GE(x, std::floor(b.x0) - 1) << x << "," << y;
                    ASSERT_LE(x, std::ceil(b.x1) + 1) << x << "," << y;
                    ASSERT_GE(y, std::floor(b.y0) - 1) << x << "," << y;
                    ASSERT_LE(y, std::ceil(b.y1) + 1) << x << "," << y;
                    sum += p[0] / 255.0;
                    white += p[0] == 255;
                }
            }
            // Inverted holes or a missing fill would miss the area by far
            // more than the edge pixels can.
            const double area = filledArea(fitted);
            double edgeX, edgeY;
            edgeExtent(fitted, edgeX, edgeY);
            EXPECT_NEAR(sum, area, 0.4 * edgeY + 0.3 * edgeX + 1.0);
            if (W * H > 5000) {
                EXPECT_GT(white, 0);
            }
        }
    }
}

TEST(ErrorRasterTest, OnePixelTakesTheGreyOfTheCoveredPart)
{
    auto r = makeRaster(Pix::RGBF_, 0, 0, 0, 0);
    ErrorRaster::render(*r, ErrorRaster::SOURCE_A_);
    float cr, cg, cb;
    r->getRGB(0, 0, cr, cg, cb);
    // Sixteen samples, each span taking its end samples in full: coarse, but
    // a grey, neither black nor white.
    EXPECT_GT(cr, 0.05f);
    EXPECT_LT(cr, 0.95f);
    EXPECT_EQ(cr, cg);
    EXPECT_EQ(cr, cb);
}

TEST(ErrorRasterTest, PicturesStandUpright)
{
    // The apex of the A is at the top (greater rows), its legs at the bottom.
    auto a = makeRaster(Pix::A8_, 0, 99, 0, 99);
    ErrorRaster::render(*a, ErrorRaster::SOURCE_A_);
    auto count = [](const Raster& r, int y) {
        int n = 0;
        for (int x = r.extents().x0; x <= r.extents().x1; ++x)
            n += *r.pixelAddress(x, y) > 128;
        return n;
    };
    EXPECT_LT(count(*a, 92), count(*a, 8) / 2);

    // The clef's upper loop leans right, its tail with the ball lies left:
    // a picture turned upside down or mirrored has it the other way round.
    auto clef = makeRaster(Pix::A8_, 0, 99, 0, 199);
    ErrorRaster::render(*clef, ErrorRaster::AUDIO_);
    auto centreX = [&](int ya, int yb) {
        double sum = 0.0, weight = 0.0;
        for (int y = ya; y <= yb; ++y)
            for (int x = 0; x < 100; ++x) {
                sum += x * double(*clef->pixelAddress(x, y));
                weight += *clef->pixelAddress(x, y);
            }
        return sum / weight;
    };
    EXPECT_LT(centreX(10, 55), centreX(145, 190) - 5.0);
}

TEST(ErrorRasterTest, CacheIsKeptPerKindAndWindow)
{
    releaseErrorRasterCache();
    auto first = makeRaster(Pix::RGB8_, 0, 159, 0, 119);
    ErrorRaster::render(*first, ErrorRaster::MODEL_);
    const Raster* cached = ErrorRaster::cachedRaster(ErrorRaster::MODEL_);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->name(), "Error Raster");
    EXPECT_EQ(cached->pixelType(), Pix::RGB8_);
    EXPECT_EQ(cached->extents(), first->extents());
    EXPECT_EQ(bytes(*cached), bytes(*first));

    // The same window again, in another pixel type: the cached picture is
    // reused without drawing (a mark put into it comes through) and
    // converted.
    uint8_t* mark = const_cast<Raster*>(cached)->pixelAddress(0, 0);
    mark[0] = mark[1] = mark[2] = 255;
    auto second = makeRaster(Pix::RGBAF_, 0, 159, 0, 119);
    ErrorRaster::render(*second, ErrorRaster::MODEL_);
    EXPECT_EQ(ErrorRaster::cachedRaster(ErrorRaster::MODEL_), cached);
    float v[4];
    second->getRGBA(0, 0, v[0], v[1], v[2], v[3]);
    EXPECT_EQ(v[0], 1.0f);
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            if (x == 0 && y == 0)
                continue;
            float cr, cg, cb;
            first->getRGB(x, y, cr, cg, cb);
            second->getRGBA(x, y, v[0], v[1], v[2], v[3]);
            ASSERT_NEAR(v[0], cr, 1e-6) << x << "," << y;
            ASSERT_EQ(v[3], 1.0f);
        }
    }

    // Another window rebuilds the entry for that window; other kinds keep
    // entries of their own.
    auto other = makeRaster(Pix::RGB8_, 0, 79, 0, 59);
    ErrorRaster::render(*other, ErrorRaster::MODEL_);
    const Raster* rebuilt = ErrorRaster::cachedRaster(ErrorRaster::MODEL_);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->extents(), other->extents());
    EXPECT_EQ(ErrorRaster::cachedRaster(ErrorRaster::SCRIPT_), nullptr);
    ErrorRaster::render(*first, ErrorRaster::SCRIPT_);
    EXPECT_NE(ErrorRaster::cachedRaster(ErrorRaster::SCRIPT_), nullptr);

    // Release empties every entry, filled or not, and a later render works.
    releaseErrorRasterCache();
    for (int kind = 0; kind < ErrorRaster::NUM_KINDS; ++kind)
        EXPECT_EQ(ErrorRaster::cachedRaster(kind), nullptr);
    releaseErrorRasterCache();
    ErrorRaster::render(*other, ErrorRaster::MODEL_);
    EXPECT_NE(ErrorRaster::cachedRaster(ErrorRaster::MODEL_), nullptr);

    // A raster without pixels is left alone and touches no entry.
    std::unique_ptr<Raster> empty(createRaster("empty", Pix::RGB8_, 0, 9, 0, 9, false));
    ErrorRaster::render(*empty, ErrorRaster::AUDIO_);
    EXPECT_FALSE(empty->hasMemory());
    EXPECT_EQ(ErrorRaster::cachedRaster(ErrorRaster::AUDIO_), nullptr);
}

// The first render puts the cache's release on the exit clean-up list.
TEST(ErrorRasterTest, ExitCleanUpReleasesTheCache)
{
    auto r = makeRaster(Pix::RGB8_, 0, 31, 0, 23);
    ErrorRaster::render(*r, ErrorRaster::INVALID_TYPE_);
    ASSERT_NE(ErrorRaster::cachedRaster(ErrorRaster::INVALID_TYPE_), nullptr);
    runExitCleanups();
    for (int kind = 0; kind < ErrorRaster::NUM_KINDS; ++kind)
        EXPECT_EQ(ErrorRaster::cachedRaster(kind), nullptr);
}

TEST(ErrorRasterTest, EveryPixelTypeReceivesThePicture)
{
    auto reference = makeRaster(Pix::RGB8_, 0, 63, 0, 47);
    ErrorRaster::render(*reference, ErrorRaster::SOURCE_B_);
    for (int32_t type : {Pix::RGBA8_, Pix::A8_, Pix::RGB16_, Pix::RGBA16_, Pix::A16_, Pix::RGBF_, Pix::RGBAF_,
                         Pix::AF_, Pix::RGB10_, Pix::RGBA10_}) {
        SCOPED_TRACE(Pix::typeName(type));
        auto r = makeRaster(type, 0, 63, 0, 47);
        ErrorRaster::render(*r, ErrorRaster::SOURCE_B_);
        int full = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                float g, cr, cg, cb, a;
                reference->getRGB(x, y, g, cg, cb);
                r->getRGBA(x, y, cr, cg, cb, a);
                ASSERT_NEAR(cr, g, 1.0 / 255.0 + 1e-6) << x << "," << y;
                if (g == 0.0f) {
                    ASSERT_EQ(cr, 0.0f);
                }
                if (g == 1.0f) {
                    ASSERT_EQ(cr, 1.0f);
                    ++full;
                }
            }
        }
        EXPECT_GT(full, 100);
    }
}

// Renders of all kinds and of two windows per kind from many threads at
// once: each result equals the picture drawn alone.
TEST(ErrorRasterTest, ConcurrentRendersGiveTheSamePictures)
{
    const int windows[2][4] = {{0, 95, 0, 71}, {0, 63, 0, 47}};
    std::vector<std::vector<uint8_t>> expected(ErrorRaster::NUM_KINDS * 2);
    for (int kind = 0; kind < ErrorRaster::NUM_KINDS; ++kind) {
        for (int w = 0; w < 2; ++w) {
            auto r = makeRaster(Pix::RGB8_, windows[w][0], windows[w][1], windows[w][2], windows[w][3]);
            ErrorRaster::render(*r, kind);
            expected[size_t(kind * 2 + w)] = bytes(*r);
        }
    }
    releaseErrorRasterCache();

    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 48; ++i) {
                const int kind = (i + t) % ErrorRaster::NUM_KINDS;
                const int w = (i / ErrorRaster::NUM_KINDS + t) % 2;
                auto r = makeRaster(Pix::RGB8_, windows[w][0], windows[w][1], windows[w][2], windows[w][3]);
                ErrorRaster::render(*r, kind);
                if (bytes(*r) != expected[size_t(kind * 2 + w)])
                    ++failures[size_t(t)];
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

} // namespace
