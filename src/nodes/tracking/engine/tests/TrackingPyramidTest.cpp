#include "nodes/tracking/engine/TrackingPoint.h"
#include "nodes/tracking/engine/TrackingPyramid.h"
#include "nodes/tracking/engine/tests/ReferenceBytes.h"

#include "testsupport/AssertionCapture.h"
#include "testsupport/ScopedEnv.h"

#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/RasterType.h"

#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{

// A picture with structure at several scales and some noise, so that every
// level and gradient holds something to compare.
std::unique_ptr<RasterType<PixelRGBA8>> makePicture(int w, int h, int x0 = 0, int y0 = 0, unsigned seed = 7)
{
    auto raster = std::make_unique<RasterType<PixelRGBA8>>("picture", x0, x0 + w - 1, y0, y0 + h - 1, true);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = 0.5 + 0.5 * std::sin(x * 0.21 + y * 0.05) * std::cos(y * 0.17 - x * 0.03);
            const int noise = int(random() % 41) - 20;
            auto clampByte = [](int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); };
            PixelRGBA8* p = raster->pixel(x0 + x, y0 + y);
            p->r = clampByte(int(u * 230) + noise);
            p->g = clampByte(int((1.0 - u) * 200) + ((x / 9 + y / 7) % 2) * 40 + noise / 2);
            p->b = clampByte(int(random() % 256));
            p->a = uint8_t(random() % 256);
        }
    return raster;
}

struct PyramidCase
{
    const char* name;
    int width, height;
    int channels;
    bool blur, gradients;
    int maxLevels;
    Extents copy, size;
    float x, y;
    FloatRectangle window;
    int pointMaxLevels;
};

void PrintTo(const PyramidCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs the numpy transcription on the picture; empty on failure.
std::string runReference(const PyramidCase& c, const RasterType<PixelRGBA8>& picture)
{
    const QString python = ReferencePython::find("numpy");
    EXPECT_FALSE(python.isEmpty()) << "python3 with numpy is needed (scripts/install-deps.sh)";
    if (python.isEmpty())
        return {};
    std::string in;
    for (int32_t v : {c.width, c.height, c.channels, int(c.blur), int(c.gradients), c.maxLevels, c.copy.x0, c.copy.x1,
                      c.copy.y0, c.copy.y1, c.size.x0, c.size.x1, c.size.y0, c.size.y1, c.pointMaxLevels})
        appendBytes(in, v);
    appendBytes(in, 0.65);
    for (float v : {c.x, c.y, c.window.xmin, c.window.xmax, c.window.ymin, c.window.ymax})
        appendBytes(in, v);
    in.append(reinterpret_cast<const char*>(picture.data()), size_t(c.width) * size_t(c.height) * 4);
    return runReferenceScript(python, "tracking_reference.py", in);
}

void expectExtents(const Extents& got, ByteReader& ref, const std::string& what)
{
    const int32_t x0 = ref.get<int32_t>(), x1 = ref.get<int32_t>(), y0 = ref.get<int32_t>(), y1 = ref.get<int32_t>();
    EXPECT_EQ(got, Extents(x0, x1, y0, y1)) << what;
}

// Equal bytes, and where they differ the first place.
void expectBytes(const uint8_t* got, const char* expected, size_t n, const std::string& what)
{
    for (size_t i = 0; i < n; ++i)
        if (got[i] != uint8_t(expected[i])) {
            ADD_FAILURE() << what << ": byte " << i << " (pixel " << i / 4 << ", channel " << i % 4 << ") is "
                          << int(got[i]) << ", expected " << int(uint8_t(expected[i]));
            return;
        }
}

void expectFloats(const float* got, const char* expected, size_t n, float tolerance, const std::string& what)
{
    for (size_t i = 0; i < n; ++i) {
        float e = 0.0f;
        std::memcpy(&e, expected + i * 4, 4);
        if (!(std::fabs(got[i] - e) <= tolerance)) {
            ADD_FAILURE() << what << ": value " << i << " is " << got[i] << ", expected " << e;
            return;
        }
    }
}

const PyramidCase kCases[] = {
    {"defaults", 120, 90, 7, true, true, 0, Extents(10, 109, 5, 84), Extents(-40, 40, -30, 30), 60.3f, 44.7f,
     FloatRectangle(-12.4f, 12.4f, -8.2f, 8.2f), -1},
    {"clipped region, point at the border", 97, 71, 5, false, true, 0, Extents(-20, 50, 30, 200),
     Extents(-60, 60, -45, 45), 3.2f, 31.9f, FloatRectangle(-10.0f, 10.0f, -10.0f, 10.0f), -1},
    {"single level, red only", 64, 48, 1, true, true, 1, Extents(0, 63, 0, 47), Extents(-40, 40, -40, 40), 30.0f,
     20.0f, FloatRectangle(-5.5f, 5.5f, -5.5f, 5.5f), 3},
    {"zero-width window axis, green only", 80, 80, 2, true, true, 0, Extents(0, 79, 0, 79),
     Extents(-50, 50, -50, 50), 41.6f, 39.2f, FloatRectangle(0.0f, 0.0f, -6.0f, 6.0f), 2},
    {"no gradients, red and green", 70, 50, 3, true, false, 0, Extents(5, 64, 5, 44), Extents(-33, 33, -20, 20),
     35.5f, 25.5f, FloatRectangle(-7.0f, 7.0f, -3.0f, 3.0f), -1},
};

} // namespace

class PyramidReference : public ::testing::TestWithParam<PyramidCase>
{
};

// The pyramid, its gradients and search extents, and a point's windows,
// weights, reference and gradient windows, against the numpy transcription.
TEST_P(PyramidReference, MatchesTranscription)
{
    const PyramidCase& c = GetParam();
    auto picture = makePicture(c.width, c.height);
    ByteReader ref{runReference(c, *picture)};
    ASSERT_FALSE(ref.bytes.empty());

    Extents copy = c.copy;
    TrackingPyramid pyramid(*picture, c.channels, copy, c.size, c.blur, c.gradients, c.maxLevels, 0.65);
    ASSERT_EQ(pyramid.levels(), ref.get<int32_t>());
    EXPECT_EQ(pyramid.originX(), ref.get<int32_t>());
    EXPECT_EQ(pyramid.originY(), ref.get<int32_t>());
    for (int L = 0; L < pyramid.levels(); ++L) {
        const std::string level = "level " + std::to_string(L);
        ASSERT_EQ(pyramid.width(L), ref.get<int32_t>()) << level;
        ASSERT_EQ(pyramid.height(L), ref.get<int32_t>()) << level;
        expectExtents(pyramid.searchExtents(L), ref, level + " search extents");
        const size_t pixels = size_t(pyramid.width(L)) * size_t(pyramid.height(L));
        expectBytes(pyramid.image(L)->data(), ref.take(pixels * 4), pixels * 4, level + " image");
        if (c.gradients)
            expectFloats(reinterpret_cast<const float*>(pyramid.gradient(L)->data()), ref.take(pixels * 12),
                         pixels * 3, 0.0f, level + " gradient");
        else
            EXPECT_EQ(pyramid.gradient(L), nullptr);
    }

    TrackingPoint point(pyramid, c.x, c.y, c.window, c.pointMaxLevels);
    std::vector<Raster*> references, gradients;
    point.grabReferenceWindows(pyramid, references);
    if (c.gradients)
        point.grabGradientWindows(pyramid, gradients);
    ASSERT_EQ(point.levels_, ref.get<int32_t>());
    ASSERT_EQ(references.size(), size_t(point.levels_));
    for (int L = 0; L < point.levels_; ++L) {
        const std::string level = "point level " + std::to_string(L);
        const Extents& window = point.windows_[size_t(L)];
        expectExtents(window, ref, level + " window");
        EXPECT_EQ(window.width() % 2, 1) << level;
        EXPECT_EQ(window.height() % 2, 1) << level;
        const size_t n = size_t(window.width()) * size_t(window.height());
        ASSERT_EQ(point.weights_[size_t(L)].size(), n);
        expectFloats(point.weights_[size_t(L)].data(), ref.take(n * 4), n, 1e-6f, level + " weights");
        EXPECT_EQ(references[size_t(L)]->name(), "reference_window");
        expectBytes(references[size_t(L)]->data(), ref.take(n * 4), n * 4, level + " reference window");
        if (c.gradients) {
            EXPECT_EQ(gradients[size_t(L)]->name(), "gradient_window");
            expectFloats(reinterpret_cast<const float*>(gradients[size_t(L)]->data()), ref.take(n * 12), n * 3,
                         1e-4f, level + " gradient window");
        }
    }
    EXPECT_FALSE(ref.overrun());
    EXPECT_EQ(ref.at, ref.bytes.size());
    for (Raster* r : references)
        delete r;
    for (Raster* r : gradients)
        delete r;
}

INSTANTIATE_TEST_SUITE_P(Cases, PyramidReference, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PyramidCase>& info) {
                             return caseTestName(info.param.name);
                         });

// A copy region wholly off the raster used to be copied as given, reading
// outside the pixels; now the pyramid is empty and says so.
TEST(TrackingPyramid, RegionOffTheRasterGivesAnEmptyPyramid)
{
    auto picture = makePicture(40, 30, 100, 200);
    for (const Extents& region : {Extents(0, 50, 0, 50), Extents(140, 160, 200, 229), Extents(100, 139, 230, 260)}) {
        AssertionCapture capture;
        Extents copy = region;
        TrackingPyramid pyramid(*picture, 7, copy, Extents(-40, 40, -40, 40), true, true, 0, 0.65);
        EXPECT_TRUE(pyramid.isEmpty());
        EXPECT_EQ(pyramid.levels(), 0);
        EXPECT_EQ(pyramid.image(0), nullptr);
        EXPECT_EQ(pyramid.gradient(0), nullptr);
        EXPECT_EQ(copy, region);
        EXPECT_NE(capture.text().find("'rv'"), std::string::npos);

        TrackingPoint point(pyramid, 120.0f, 210.0f, FloatRectangle(-5, 5, -5, 5), -1);
        EXPECT_EQ(point.levels_, 0);
        std::vector<Raster*> windows{new RasterType<PixelRGBA8>("old", 2, 2, false)};
        point.grabReferenceWindows(pyramid, windows);
        EXPECT_TRUE(windows.empty());
    }
}

// A region that overlaps in part covers only the overlap, in raster
// coordinates of a raster whose window does not start at 0.
TEST(TrackingPyramid, PartialRegionIsClippedToTheRaster)
{
    auto picture = makePicture(40, 30, 100, 200);
    Extents copy(90, 119, 220, 260);
    TrackingPyramid pyramid(*picture, 7, copy, Extents(-10, 10, -10, 10), false, false, 0, 0.65);
    EXPECT_EQ(copy, Extents(100, 119, 220, 229));
    ASSERT_EQ(pyramid.levels(), 1);
    EXPECT_EQ(pyramid.originX(), 100);
    EXPECT_EQ(pyramid.originY(), 220);
    const PixelRGBA8* in = picture->pixel(105, 223);
    const auto* out = reinterpret_cast<const PixelRGBA8*>(pyramid.image(0)->pixelAddress(5, 3));
    EXPECT_EQ(out->r, in->r);
    EXPECT_EQ(out->g, in->g);
    EXPECT_EQ(out->b, in->b);
    EXPECT_EQ(out->a, (79 * in->r + 156 * in->g + 20 * in->b) >> 8);
}

TEST(TrackingPyramid, LevelCountFollowsTheSizeRegion)
{
    struct Row
    {
        Extents size;
        int maxLevels;
        int levels;
    };
    const Row rows[] = {
        {Extents(31, 31), 0, 1},         {Extents(32, 20), 0, 2},        {Extents(20, 32), 0, 2},
        {Extents(100000, 100000), 0, 11}, {Extents(500, 500), 1, 1},      {Extents(500, 500), 3, 3},
        {Extents(33, 33), 0, 2},         {Extents(50, 50), 0, 3},
    };
    auto picture = makePicture(64, 64);
    for (const Row& row : rows) {
        Extents copy(0, 63, 0, 63);
        TrackingPyramid pyramid(*picture, 7, copy, row.size, false, false, row.maxLevels, 0.65);
        EXPECT_EQ(pyramid.levels(), row.levels) << row.size.width() << "x" << row.size.height() << " max "
                                                << row.maxLevels;
    }
}

// A factor that does not shrink the levels would never reach the stopping
// size: such a pyramid keeps level 0 alone.
TEST(TrackingPyramid, ScaleThatDoesNotShrinkGivesOneLevel)
{
    auto picture = makePicture(64, 64);
    for (const double scale : {1.0, 1.5, 0.0, -0.65}) {
        AssertionCapture capture;
        Extents copy(0, 63, 0, 63);
        TrackingPyramid pyramid(*picture, 7, copy, Extents(500, 500), false, true, 0, scale);
        EXPECT_EQ(pyramid.levels(), 1) << scale;
        EXPECT_NE(pyramid.gradient(0), nullptr);
        EXPECT_NE(capture.text().find("'shrinks'"), std::string::npos);
    }
}

TEST(TrackingPyramid, LuminanceWeightsByChannelMask)
{
    const int32_t table[8][3] = {{0, 0, 0},   {255, 0, 0}, {0, 255, 0}, {85, 170, 0},
                                 {0, 0, 255}, {203, 0, 51}, {0, 227, 28}, {79, 156, 20}};
    for (int mask = 0; mask < 8; ++mask) {
        int32_t r = -1, g = -1, b = -1;
        TrackingPyramid::luminanceWeights(mask, r, g, b);
        EXPECT_EQ(r, table[mask][0]) << mask;
        EXPECT_EQ(g, table[mask][1]) << mask;
        EXPECT_EQ(b, table[mask][2]) << mask;
    }
    // Red alone: a red of 255 gives 254.
    RasterType<PixelRGBA8> red("red", 4, 4, true);
    red.fill(1.0f, 0.0f, 0.0f, 1.0f);
    Extents copy(0, 3, 0, 3);
    TrackingPyramid pyramid(red, 1, copy, Extents(4, 4), false, false, 0, 0.65);
    EXPECT_EQ(reinterpret_cast<const PixelRGBA8*>(pyramid.image(0)->data())->a, 254);
}

// 16-bit, 10-bit and float sources reduce to the same 8-bit level 0 as the
// 8-bit picture of their top bits.
TEST(TrackingPyramid, DeepSourcesReduceToTheirTopEightBits)
{
    const int w = 37, h = 23;
    auto picture = makePicture(w, h);
    RasterType<PixelRGBA16> deep("deep", w, h, true);
    RasterType<PixelRGBA10> packed("packed", w, h, true);
    RasterType<PixelRGBF> floats("floats", w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const PixelRGBA8* p = picture->pixel(x, y);
            const uint16_t low = uint16_t((x * 37 + y * 11) & 255);
            *deep.pixel(x, y) = PixelRGBA16{uint16_t(p->r << 8 | low), uint16_t(p->g << 8 | (255 - low)),
                                            uint16_t(p->b << 8 | low), 7};
            const uint32_t lo2 = uint32_t(x + y) & 3u;
            packed.pixel(x, y)->word = (uint32_t(p->r) << 2 | lo2) << 22 | (uint32_t(p->g) << 2 | lo2) << 12 |
                                       (uint32_t(p->b) << 2 | lo2) << 2 | 3u;
            *floats.pixel(x, y) = PixelRGBF{(p->r + 0.5f) / 255.0f, (p->g + 0.25f) / 255.0f, (p->b + 0.75f) / 255.0f};
        }
    auto level0 = [&](const Raster& source) {
        Extents copy(0, w - 1, 0, h - 1);
        TrackingPyramid pyramid(source, 7, copy, Extents(-40, 40, -40, 40), true, true, 0, 0.65);
        std::vector<uint8_t> bytes;
        for (int L = 0; L < pyramid.levels(); ++L)
            bytes.insert(bytes.end(), pyramid.image(L)->data(),
                         pyramid.image(L)->data() + size_t(pyramid.width(L)) * size_t(pyramid.height(L)) * 4);
        return bytes;
    };
    const std::vector<uint8_t> expected = level0(*picture);
    EXPECT_EQ(level0(deep), expected);
    EXPECT_EQ(level0(packed), expected);
    EXPECT_EQ(level0(floats), expected);
}

TEST(TrackingPyramid, LevelMappingRoundTrips)
{
    auto picture = makePicture(300, 200);
    Extents copy(0, 299, 0, 199);
    TrackingPyramid pyramid(*picture, 7, copy, Extents(300, 200), false, false, 0, 0.65);
    ASSERT_GT(pyramid.levels(), 4);
    for (int L = 0; L < pyramid.levels(); ++L)
        for (const float v : {0.0f, 13.25f, 150.5f, 299.0f}) {
            float lx = 0, ly = 0, bx = 0, by = 0;
            pyramid.toLevel(L, v, v * 0.5f, lx, ly);
            pyramid.fromLevel(L, lx, ly, bx, by);
            EXPECT_NEAR(bx, v, 1e-4f * (1.0f + v));
            EXPECT_NEAR(by, v * 0.5f, 1e-4f * (1.0f + v));
            const Point2 p = pyramid.toLevelPoint(L, Point2(v, v * 0.5));
            EXPECT_FLOAT_EQ(float(p.x), lx);
        }
}

// Every job splits rows over the workers; the levels do not depend on how
// many there are.
TEST(TrackingPyramid, BitIdenticalOnOneAndManyThreads)
{
    auto picture = makePicture(640, 360);
    auto build = [&]() {
        Extents copy(0, 639, 0, 359);
        TrackingPyramid pyramid(*picture, 7, copy, Extents(640, 360), true, true, 0, 0.65);
        std::vector<uint8_t> bytes;
        for (int L = 0; L < pyramid.levels(); ++L) {
            const size_t n = size_t(pyramid.width(L)) * size_t(pyramid.height(L));
            bytes.insert(bytes.end(), pyramid.image(L)->data(), pyramid.image(L)->data() + n * 4);
            bytes.insert(bytes.end(), pyramid.gradient(L)->data(), pyramid.gradient(L)->data() + n * 12);
        }
        return bytes;
    };
    std::vector<uint8_t> serial, parallel;
    {
        ScopedEnv one("MULTI_THREADER_NUM_THREADS", "1");
        serial = build();
    }
    {
        ScopedEnv many("MULTI_THREADER_NUM_THREADS", "7");
        parallel = build();
    }
    ASSERT_FALSE(serial.empty());
    EXPECT_TRUE(serial == parallel);
}

TEST(TrackingPyramid, ComputeGradientChecksItsRasters)
{
    auto picture = makePicture(20, 10, 5, 5);
    RasterType<PixelRGBF> fits("g", 5, 24, 5, 14, true);
    EXPECT_TRUE(TrackingPyramid::computeGradient(*picture, fits));
    RasterType<PixelRGBF> other("g", 0, 19, 0, 9, true);
    EXPECT_FALSE(TrackingPyramid::computeGradient(*picture, other));
    RasterType<PixelRGBA8> wrongType("g", 5, 24, 5, 14, true);
    EXPECT_FALSE(TrackingPyramid::computeGradient(*picture, wrongType));
}
