// Rectangle copies (plain, converted, scaled, flipped) and quadrilateral
// copies (nearest and bilinear) between rasters.

#include "raster/CopyRectParam.h"
#include "raster/PixelConvert.h"
#include "raster/Quad.h"
#include "raster/RasterSampler.h"
#include "raster/RasterType.h"
#include "utils/KvAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

const int32_t allCodes[] = {Pix::RGB8_,  Pix::RGBA8_, Pix::A8_,  Pix::RGB16_, Pix::RGBA16_, Pix::A16_,
                            Pix::RGBF_, Pix::RGBAF_, Pix::AF_, Pix::RGB10_, Pix::RGBA10_};

std::unique_ptr<Raster> make(int32_t code, int32_t x0, int32_t x1, int32_t y0, int32_t y1, bool allocate = true)
{
    return std::unique_ptr<Raster>(createRaster("test", code, x0, x1, y0, y1, allocate));
}

std::string textAt(const Raster& raster, int x, int y)
{
    std::string text;
    raster.pixelText(x, y, text);
    return text;
}

std::vector<uint8_t> bytesOf(const Raster& raster)
{
    return std::vector<uint8_t>(raster.data(), raster.data() + raster.dataSize(false));
}

// Random bytes; float structures get finite values in -0.25..1.25.
void scramble(Raster& raster, unsigned seed)
{
    std::mt19937 random(seed);
    if (Pix::bitsPerChannel(raster.pixelType()) == 32)
    {
        float* f = reinterpret_cast<float*>(raster.data());
        for (uint64_t i = 0; i < raster.dataSize(false) / 4; ++i)
            f[i] = float(random() % 1501) / 1000.0f - 0.25f;
    }
    else
    {
        for (uint64_t i = 0; i < raster.dataSize(false); ++i)
            raster.data()[i] = uint8_t(random());
    }
}

// A raster whose pixel (x, y) is recognisable: grey code 10x + y (8-bit).
std::unique_ptr<Raster> numbered(int32_t code, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    auto raster = make(code, x0, x1, y0, y1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const float v = float(10 * (x - x0) + (y - y0)) / 255.0f;
            raster->setRGBA(x, y, v, v, v, v);
        }
    return raster;
}

// The 8-bit grey number a numbered raster holds at (x, y), or -1 for a pixel
// holding the background 255.
int numberAt(const Raster& raster, int x, int y)
{
    float r, g, b, a;
    raster.getRGBA(x, y, r, g, b, a);
    const int v = int(std::lround(r * 255.0f));
    return v == 255 ? -1 : v;
}

// Whether a numbered source's grey survives into a destination: a
// single-channel destination takes the source's alpha, which must then carry
// the number (not full, not two bits).
bool carriesNumber(int32_t from, int32_t to)
{
    return Pix::numChannels(to) != 1 || (Pix::hasAlpha(from) && from != Pix::RGBA10_);
}

class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value)
        : name_(name)
    {
        if (const char* old = std::getenv(name))
        {
            had_ = true;
            old_ = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// --- copyRect ---

TEST(CopyRect, RectanglesMustLieInsideTheirWindows)
{
    auto source = numbered(Pix::RGBA8_, 0, 9, 0, 9);
    struct Case
    {
        Extents s, d;
    };
    const std::vector<Case> refused = {
        {Extents(0, 10, 0, 9), Extents(0, 10, 0, 9)}, // one column beyond the source
        {Extents(0, 9, -1, 8), Extents(0, 9, 0, 9)},
        {Extents(0, 9, 0, 9), Extents(1, 10, 0, 9)},  // beyond the destination
        {Extents(5, 2, 0, 3), Extents(5, 2, 0, 3)},   // inverted: negative-length rows
        {Extents(0, 3, 4, 1), Extents(0, 3, 4, 1)},
        {Extents(0, 3, 0, 3), Extents(4, 1, 0, 3)},
        {Extents(), Extents()},
    };
    for (const Case& c : refused)
    {
        for (int32_t code : {Pix::RGBA8_, Pix::RGBA16_})
        {
            auto destination = make(code, 0, 9, 0, 9);
            destination->fill(1.0f);
            const std::vector<uint8_t> before = bytesOf(*destination);
            destination->copyRect(*source, c.s, c.d);
            destination->copyRectFlipped(*source, c.s, c.d);
            source->copyRectTo(*destination, c.s, c.d);
            EXPECT_EQ(bytesOf(*destination), before) << c.s.x0 << " " << c.s.x1 << " " << c.d.x0 << " " << c.d.x1;
        }
    }

    // Rasters without a block take part in nothing.
    auto empty = make(Pix::RGBA8_, 0, 9, 0, 9, false);
    empty->copyRect(*source, Extents(0, 3, 0, 3), Extents(0, 3, 0, 3));
    EXPECT_FALSE(empty->hasMemory());
    auto destination = make(Pix::RGBA8_, 0, 9, 0, 9);
    destination->fill(1.0f);
    destination->copyRect(*empty, Extents(0, 3, 0, 3), Extents(0, 1, 0, 1));
    EXPECT_EQ(numberAt(*destination, 0, 0), -1);
}

TEST(CopyRect, SameTypeCopiesWholePixels)
{
    for (int32_t code : allCodes)
    {
        auto source = make(code, -20, -5, 100, 111);
        scramble(*source, unsigned(code));
        auto destination = make(code, 0, 30, 0, 20);
        scramble(*destination, 7);
        auto untouched = destination->clone(true);
        const Extents s(-18, -8, 101, 109);
        const Extents d(3, 13, 5, 13);
        destination->copyRect(*source, s, d);
        const int size = destination->pixelSize();
        for (int y = 0; y <= 20; ++y)
            for (int x = 0; x <= 30; ++x)
            {
                const bool inside = x >= d.x0 && x <= d.x1 && y >= d.y0 && y <= d.y1;
                const uint8_t* expected =
                    inside ? source->pixelAddress(s.x0 + x - d.x0, s.y0 + y - d.y0) : untouched->pixelAddress(x, y);
                ASSERT_EQ(std::memcmp(destination->pixelAddress(x, y), expected, size), 0)
                    << Pix::typeName(code) << " at " << x << "," << y;
            }
        delete untouched;
    }
}

// Same size, different types: the RGB and RGBA structures convert directly by
// the pixel rules; pairs with a single-channel structure go through
// getRGBA/setRGBA, so a single-channel destination takes the alpha.
TEST(CopyRect, ConvertsEveryPairOfTypes)
{
    for (int32_t from : allCodes)
        for (int32_t to : allCodes)
        {
            if (from == to)
                continue;
            auto source = make(from, 0, 7, 0, 5);
            scramble(*source, unsigned(from * 100 + to));
            auto destination = make(to, 10, 17, 20, 25);
            scramble(*destination, 3);
            auto expected = std::unique_ptr<Raster>(destination->clone(true));
            if (Pix::numChannels(from) != 1 && Pix::numChannels(to) != 1)
            {
                // The pixel rules, as copyFrom applies them to the same
                // pixels moved onto the destination's window.
                auto moved = make(from, 10, 17, 20, 25);
                std::memcpy(moved->data(), source->data(), size_t(source->dataSize(false)));
                expected->copyFrom(*moved);
            }
            else
            {
                for (int y = 0; y <= 5; ++y)
                    for (int x = 0; x <= 7; ++x)
                    {
                        float r, g, b, a;
                        source->getRGBA(x, y, r, g, b, a);
                        expected->setRGBA(x + 10, y + 20, r, g, b, a);
                    }
            }
            destination->copyRect(*source, Extents(0, 7, 0, 5), Extents(10, 17, 20, 25));
            ASSERT_EQ(bytesOf(*destination), bytesOf(*expected)) << Pix::typeName(from) << " -> " << Pix::typeName(to);
        }
}

TEST(CopyRect, WorkedConversions)
{
    const Extents one(0, 0, 0, 0);

    auto rgb8 = make(Pix::RGB8_, 0, 0, 0, 0);
    *reinterpret_cast<PixelRGB8*>(rgb8->data()) = PixelRGB8{10, 20, 30, 99};
    auto a8 = make(Pix::A8_, 0, 0, 0, 0);
    a8->copyRect(*rgb8, one, one);
    EXPECT_EQ(textAt(*a8, 0, 0), "A8(255)");

    a8->fill(77.0f / 255.0f);
    rgb8->copyRect(*a8, one, one);
    EXPECT_EQ(textAt(*rgb8, 0, 0), "RGB8(77, 77, 77)");
    EXPECT_EQ(reinterpret_cast<PixelRGB8*>(rgb8->data())->pad, 99);

    auto rgb10 = make(Pix::RGB10_, 0, 0, 0, 0);
    rgb10->fill(512.0f / 1023.0f);
    auto rgb16 = make(Pix::RGB16_, 0, 0, 0, 0);
    rgb16->copyRect(*rgb10, one, one);
    EXPECT_EQ(textAt(*rgb16, 0, 0), "RGB16(32800, 32800, 32800)");
    auto rgba10 = make(Pix::RGBA10_, 0, 0, 0, 0);
    rgba10->copyRect(*rgb10, one, one);
    EXPECT_EQ(textAt(*rgba10, 0, 0), "RGBA10(512, 512, 512, 1023)");

    // RGB8 onto RGB8 of one size copies the fourth byte as well.
    auto other = make(Pix::RGB8_, 0, 0, 0, 0);
    std::memset(other->data(), 0, 4);
    other->copyRect(*rgb8, one, one);
    EXPECT_EQ(reinterpret_cast<PixelRGB8*>(other->data())->pad, 99);
}

// Nearest-neighbour scaling: the source column of destination pixel i is
// s.x0 + floor((i + 0.5) x step), rows likewise.
TEST(CopyRect, ScalesByNearestNeighbour)
{
    struct Case
    {
        Extents s, d;
        std::vector<int> columns; // source columns, relative to s.x0
        std::vector<int> rows;    // source rows, relative to s.y0
    };
    const std::vector<Case> cases = {
        {Extents(2, 5, 3, 6), Extents(0, 1, 0, 1), {1, 3}, {1, 3}},
        {Extents(2, 3, 3, 4), Extents(0, 3, 0, 3), {0, 0, 1, 1}, {0, 0, 1, 1}},
        {Extents(0, 2, 0, 0), Extents(0, 5, 0, 1), {0, 0, 1, 1, 2, 2}, {0, 0}},
        {Extents(1, 8, 0, 1), Extents(0, 2, 0, 0), {1, 4, 6}, {1}},
        // Negative source coordinates sample the same way.
        {Extents(-10, -9, -4, -3), Extents(0, 3, 0, 3), {0, 0, 1, 1}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases)
    {
        for (int32_t from : {Pix::RGBA8_, Pix::RGB16_, Pix::A8_, Pix::RGBAF_})
            for (int32_t to : {Pix::RGBA8_, Pix::RGBAF_, Pix::A16_})
            {
                if (!carriesNumber(from, to))
                    continue;
                auto source = numbered(from, -10, 9, -4, 9);
                auto destination = make(to, 0, 5, 0, 3);
                destination->fill(1.0f);
                destination->copyRect(*source, c.s, c.d);
                for (size_t j = 0; j < c.rows.size(); ++j)
                    for (size_t i = 0; i < c.columns.size(); ++i)
                    {
                        const int sx = c.s.x0 + c.columns[i] - (-10);
                        const int sy = c.s.y0 + c.rows[j] - (-4);
                        EXPECT_EQ(numberAt(*destination, c.d.x0 + int(i), c.d.y0 + int(j)), 10 * sx + sy)
                            << Pix::typeName(from) << " -> " << Pix::typeName(to) << " case " << (&c - &cases[0])
                            << " pixel " << i << "," << j;
                    }
                // Outside the destination rectangle nothing changes.
                EXPECT_EQ(numberAt(*destination, 5, 3), -1);
            }
    }
}

// The column walk never leaves the source rectangle, however wide the row.
TEST(CopyRect, WideScaledRowsStayInsideTheSource)
{
    const int32_t width = 200000;
    auto source = make(Pix::RGBA8_, 0, width - 1, 0, 0);
    source->fill(0.0f);
    source->fill(1.0f, Extents(width - 3, width - 1, 0, 0));
    auto destination = make(Pix::RGBA8_, 0, width * 3 - 1, 0, 0);
    destination->fill(0.5f);
    // Source columns 0..width-4 (zeros) stretched over the whole destination.
    destination->copyRect(*source, Extents(0, width - 4, 0, 0), Extents(0, width * 3 - 1, 0, 0));
    for (int x = 0; x < width * 3; ++x)
        ASSERT_EQ(reinterpret_cast<const PixelRGBA8*>(destination->data())[x].r, 0) << x;
}

TEST(CopyRectFlipped, TakesTheSourceRowsBottomUp)
{
    // Equal sizes: rows (a, b, c) become (c, b, a); columns keep their order.
    for (int32_t from : allCodes)
        for (int32_t to : {Pix::RGBA8_, Pix::RGB10_, Pix::RGBA10_, Pix::AF_, Pix::RGB16_})
        {
            if (!carriesNumber(from, to))
                continue;
            auto source = numbered(from, 0, 1, 0, 2);
            auto destination = make(to, 0, 1, 0, 2);
            destination->copyRectFlipped(*source, Extents(0, 1, 0, 2), Extents(0, 1, 0, 2));
            for (int y = 0; y <= 2; ++y)
                for (int x = 0; x <= 1; ++x)
                    EXPECT_EQ(numberAt(*destination, x, y), 10 * x + (2 - y))
                        << Pix::typeName(from) << " -> " << Pix::typeName(to);
        }

    // Scaled, 4 rows into 2: the bottom destination row reads s.y0 + 3, the
    // top one s.y0 + 1.
    for (int32_t from : {Pix::RGBA8_, Pix::RGB16_, Pix::AF_})
        for (int32_t to : {Pix::RGBA8_, Pix::A16_, Pix::RGBF_})
        {
            if (!carriesNumber(from, to))
                continue;
            auto source = numbered(from, 0, 3, 0, 3);
            auto destination = make(to, 0, 1, 0, 1);
            destination->copyRectFlipped(*source, Extents(0, 3, 0, 3), Extents(0, 1, 0, 1));
            EXPECT_EQ(numberAt(*destination, 0, 0), 10 * 1 + 3);
            EXPECT_EQ(numberAt(*destination, 1, 0), 10 * 3 + 3);
            EXPECT_EQ(numberAt(*destination, 0, 1), 10 * 1 + 1);
        }

    // The copy called on the source forwards.
    auto source = numbered(Pix::RGBA8_, 0, 0, 0, 2);
    auto destination = make(Pix::RGBA8_, 0, 0, 0, 2);
    source->copyRectFlippedTo(*destination, Extents(0, 0, 0, 2), Extents(0, 0, 0, 2));
    EXPECT_EQ(numberAt(*destination, 0, 0), 2);
}

// Same-size flipped conversions use the pixel rules for these pairs
// (destination from source) and go through getRGBA/setRGBA for all others.
bool directWhenFlipped(int32_t from, int32_t to)
{
    const std::vector<std::pair<int32_t, int32_t>> pairs = {
        {Pix::RGB8_, Pix::RGBA10_},  {Pix::RGBA8_, Pix::RGBA10_}, {Pix::RGB10_, Pix::RGBA10_},
        {Pix::RGBA10_, Pix::RGB8_},  {Pix::RGBA10_, Pix::RGBA8_}, {Pix::RGBA10_, Pix::RGB10_},
        {Pix::RGB16_, Pix::RGBA16_}, {Pix::RGBA16_, Pix::RGB16_}};
    for (const auto& pair : pairs)
        if (pair.first == from && pair.second == to)
            return true;
    return false;
}

TEST(CopyRectFlipped, ConvertsEveryPairOfTypes)
{
    for (int32_t from : allCodes)
        for (int32_t to : allCodes)
        {
            if (from == to)
                continue;
            auto source = make(from, 0, 5, 0, 3);
            scramble(*source, unsigned(from + 7 * to));
            auto destination = make(to, 0, 5, 0, 3);
            scramble(*destination, 1);

            // The source upside down, converted by the route of the pair.
            auto upsideDown = std::unique_ptr<Raster>(source->clone(true));
            upsideDown->flipVertical();
            auto expected = std::unique_ptr<Raster>(destination->clone(true));
            if (directWhenFlipped(from, to))
                expected->copyFrom(*upsideDown);
            else
                for (int y = 0; y <= 3; ++y)
                    for (int x = 0; x <= 5; ++x)
                    {
                        float r, g, b, a;
                        upsideDown->getRGBA(x, y, r, g, b, a);
                        expected->setRGBA(x, y, r, g, b, a);
                    }

            destination->copyRectFlipped(*source, Extents(0, 5, 0, 3), Extents(0, 5, 0, 3));
            ASSERT_EQ(bytesOf(*destination), bytesOf(*expected)) << Pix::typeName(from) << " -> " << Pix::typeName(to);
        }
}

TEST(CopyRect, OverlappingCopiesWithinOneRaster)
{
    for (int32_t code : {Pix::RGBA8_, Pix::RGBF_})
    {
        for (bool flipped : {false, true})
            for (const auto& [s, d] : std::vector<std::pair<Extents, Extents>>{
                     {Extents(0, 7, 0, 7), Extents(1, 8, 1, 8)},   // shifted by one
                     {Extents(2, 9, 2, 9), Extents(0, 7, 0, 7)},   // shifted back
                     {Extents(0, 9, 0, 4), Extents(0, 9, 3, 9)},   // scaled over itself
                 })
            {
                auto raster = make(code, 0, 9, 0, 9);
                scramble(*raster, 11);
                auto expected = std::unique_ptr<Raster>(raster->clone(true));
                auto snapshot = std::unique_ptr<Raster>(raster->clone(true));
                if (flipped)
                {
                    expected->copyRectFlipped(*snapshot, s, d);
                    raster->copyRectFlipped(*raster, s, d);
                }
                else
                {
                    expected->copyRect(*snapshot, s, d);
                    raster->copyRect(*raster, s, d);
                }
                EXPECT_EQ(bytesOf(*raster), bytesOf(*expected)) << Pix::typeName(code) << " flipped " << flipped;
            }
    }
}

// --- copyRotate ---

Quad square(double x0, double y0, double x1, double y1)
{
    return Quad(x0, y0, x1, y0, x1, y1, x0, y1);
}

TEST(CopyRotate, IdenticalQuadsCopyExactly)
{
    for (int32_t code : allCodes)
    {
        auto source = make(code, 0, 9, 0, 9);
        scramble(*source, unsigned(code));
        auto destination = make(code, 0, 9, 0, 9);
        testing::internal::CaptureStdout();
        destination->copyRotate(*source, square(0, 0, 9, 9), square(0, 0, 9, 9), false);
        testing::internal::GetCapturedStdout();
        if (code == Pix::RGBF_ || code == Pix::RGBAF_ || code == Pix::AF_ || code == Pix::A16_)
        {
            // Through getRGBA/setRGBA, which gives the same codes back.
            for (int y = 0; y <= 9; ++y)
                for (int x = 0; x <= 9; ++x)
                    ASSERT_EQ(textAt(*destination, x, y), textAt(*source, x, y)) << Pix::typeName(code);
        }
        else
            EXPECT_EQ(bytesOf(*destination), bytesOf(*source)) << Pix::typeName(code);
    }
}

// Small rotations, mirrors and scales, each with the source pixel that every
// destination pixel must take (or none).
TEST(CopyRotate, MapsQuadrilateralsByNearestPixel)
{
    struct Case
    {
        const char* name;
        Quad sourceQuad, destinationQuad;
        std::function<bool(int x, int y, int& sx, int& sy)> expect;
    };
    const std::vector<Case> cases = {
        {"shift right by 2", square(0, 0, 9, 9), square(2, 0, 11, 9),
         [](int x, int y, int& sx, int& sy) {
             sx = x - 2;
             sy = y;
             return sx >= 0;
         }},
        {"shift up by 3", square(0, 0, 9, 9), square(0, 3, 9, 12),
         [](int x, int y, int& sx, int& sy) {
             sx = x;
             sy = y - 3;
             return sy >= 0;
         }},
        {"quarter turn", square(0, 0, 9, 9), Quad(9, 0, 9, 9, 0, 9, 0, 0),
         [](int x, int y, int& sx, int& sy) {
             sx = y;
             sy = 9 - x;
             return true;
         }},
        {"half turn", square(0, 0, 9, 9), Quad(9, 9, 0, 9, 0, 0, 9, 0),
         [](int x, int y, int& sx, int& sy) {
             sx = 9 - x;
             sy = 9 - y;
             return true;
         }},
        {"mirror", square(0, 0, 9, 9), Quad(9, 0, 0, 0, 0, 9, 9, 9),
         [](int x, int y, int& sx, int& sy) {
             sx = 9 - x;
             sy = y;
             return true;
         }},
        {"double size", square(0, 0, 4, 4), square(0, 0, 8, 8),
         [](int x, int y, int& sx, int& sy) {
             sx = x / 2;
             sy = y / 2;
             return y <= 8; // the rows of the destination quadrilateral
         }},
        {"rows outside the destination", square(0, 0, 9, 9), square(0, 20, 9, 29),
         [](int, int, int&, int&) { return false; }},
    };
    for (const Case& c : cases)
        for (int32_t code : {Pix::RGBA8_, Pix::RGBAF_})
        {
            auto source = numbered(code, 0, 9, 0, 9);
            auto destination = make(code, 0, 9, 0, 9);
            destination->fill(1.0f);
            testing::internal::CaptureStdout();
            source->copyRotateTo(*destination, c.sourceQuad, c.destinationQuad, false);
            testing::internal::GetCapturedStdout();
            for (int y = 0; y <= 9; ++y)
                for (int x = 0; x <= 9; ++x)
                {
                    int sx = 0, sy = 0;
                    const int expected = c.expect(x, y, sx, sy) ? 10 * sx + sy : -1;
                    ASSERT_EQ(numberAt(*destination, x, y), expected)
                        << c.name << " " << Pix::typeName(code) << " at " << x << "," << y;
                }
        }
}

TEST(CopyRotate, WarnsOnceForEveryUnoptimisedNearestCopy)
{
    struct Case
    {
        int32_t from, to;
        bool filter;
        const char* output;
    };
    const std::vector<Case> cases = {
        {Pix::RGBF_, Pix::RGBF_, false, "Warning: copyRotateFunc() unoptimised: RGBF --> RGBF\n"},
        {Pix::RGBA8_, Pix::RGBA16_, false, "Warning: copyRotateFunc() unoptimised: RGBA8 --> RGBA16\n"},
        {Pix::A16_, Pix::A16_, false, "Warning: copyRotateFunc() unoptimised: A16 --> A16\n"},
        {Pix::RGBA8_, Pix::RGBA8_, false, ""},
        {Pix::RGB10_, Pix::RGB10_, false, ""},
        {Pix::A8_, Pix::A8_, false, ""},
        {Pix::RGBF_, Pix::RGBF_, true, ""},
    };
    for (const Case& c : cases)
    {
        auto source = numbered(c.from, 0, 3, 0, 3);
        auto destination = make(c.to, 0, 3, 0, 3);
        destination->fill(1.0f);
        testing::internal::CaptureStdout();
        destination->copyRotate(*source, square(0, 0, 3, 3), square(0, 0, 3, 3), c.filter);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        // The copy is made all the same.
        EXPECT_EQ(numberAt(*destination, 1, 2), 12) << Pix::typeName(c.from) << " -> " << Pix::typeName(c.to);
    }
}

TEST(CopyRotate, BilinearIdentityKeepsTheLastRowAndColumn)
{
    auto source = make(Pix::RGBA8_, 0, 9, 0, 9);
    scramble(*source, 21);
    auto destination = make(Pix::RGBA8_, 0, 9, 0, 9);
    destination->fill(0.0f, 0.0f, 1.0f, 0.0f);
    auto before = std::unique_ptr<Raster>(destination->clone(true));
    destination->copyRotate(*source, square(0, 0, 9, 9), square(0, 0, 9, 9), true);
    for (int y = 0; y <= 9; ++y)
        for (int x = 0; x <= 9; ++x)
        {
            const Raster& expected = (x == 9 || y == 9) ? *before : *source;
            ASSERT_EQ(textAt(*destination, x, y), textAt(expected, x, y)) << x << "," << y;
        }

    // An identity copy through the 16-bit fast write keeps every code, though
    // the code went through float on its way.
    auto source16 = make(Pix::RGBA16_, 0, 9, 0, 9);
    source16->fill(257.0f / 65535.0f);
    auto destination16 = make(Pix::RGBA16_, 0, 9, 0, 9);
    destination16->fill(0.0f);
    destination16->copyRotate(*source16, square(0, 0, 9, 9), square(0, 0, 9, 9), true);
    EXPECT_EQ(textAt(*destination16, 4, 4), "RGBA16(257, 257, 257, 257)");
    EXPECT_EQ(textAt(*destination16, 9, 4), "RGBA16(0, 0, 0, 0)");

    // Half a pixel across: the mean of two neighbours.
    auto ramp = make(Pix::RGBAF_, 0, 3, 0, 0);
    for (int x = 0; x <= 3; ++x)
        ramp->setRGBA(x, 0, float(x), 0, 0, 1);
    auto tall = make(Pix::RGBAF_, 0, 3, 0, 1);
    tall->fill(0.0f);
    tall->copyFrom(*ramp);
    auto halfway = make(Pix::RGBAF_, 0, 2, 0, 0);
    halfway->fill(-1.0f);
    halfway->copyRotate(*tall, square(0.5, 0, 3.5, 1), square(0, 0, 3, 1), true);
    float r, g, b, a;
    halfway->getRGBA(0, 0, r, g, b, a);
    EXPECT_FLOAT_EQ(r, 0.5f);
    halfway->getRGBA(2, 0, r, g, b, a);
    EXPECT_FLOAT_EQ(r, 2.5f);
}

// Float values outside 0..1 clamp in the filtered fast writes instead of
// wrapping or spilling into the next field of the packed word.
TEST(CopyRotate, BilinearFastWritesClamp)
{
    auto source = make(Pix::RGBAF_, 0, 4, 0, 4);
    source->fill(1.5f, -0.5f, 2.0f, 1.25f);
    for (const auto& [code, expected] : std::vector<std::pair<int32_t, std::string>>{
             {Pix::RGBA8_, "RGBA8(255, 0, 255, 255)"},
             {Pix::RGBA16_, "RGBA16(65535, 0, 65535, 65535)"},
             {Pix::RGBA10_, "RGBA10(1023, 0, 1023, 1023)"},
             {Pix::RGB8_, "RGB8(255, 0, 255)"}})
    {
        auto destination = make(code, 0, 4, 0, 4);
        destination->fill(0.5f);
        destination->copyRotate(*source, square(0, 0, 4, 4), square(0, 0, 4, 4), true);
        EXPECT_EQ(textAt(*destination, 2, 2), expected);
    }
}

TEST(CopyRotate, OntoItself)
{
    for (bool filter : {false, true})
    {
        auto raster = make(Pix::RGBA8_, 0, 15, 0, 15);
        scramble(*raster, 5);
        auto snapshot = std::unique_ptr<Raster>(raster->clone(true));
        auto expected = std::unique_ptr<Raster>(raster->clone(true));
        const Quad from = square(0, 0, 15, 15);
        const Quad to = Quad(15, 0, 15, 15, 0, 15, 0, 0);
        expected->copyRotate(*snapshot, from, to, filter);
        raster->copyRotate(*raster, from, to, filter);
        EXPECT_EQ(bytesOf(*raster), bytesOf(*expected)) << filter;
    }
}

// Degenerate and non-finite quadrilaterals report and copy nothing harmful.
TEST(CopyRotate, DegenerateQuadrilaterals)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    kvSetAssertionStream(&stream);
    const double nan = std::nan("");
    auto source = numbered(Pix::RGBA8_, 0, 9, 0, 9);
    auto destination = make(Pix::RGBA8_, 0, 9, 0, 9);
    destination->fill(1.0f);
    // Three destination corners on one line, a NaN corner, a far corner.
    destination->copyRotate(*source, square(0, 0, 9, 9), Quad(0, 3, 2, 0, 4, 0, 6, 0), false);
    destination->copyRotate(*source, square(0, 0, 9, 9), Quad(0, 0, 9, 0, 9, 9, 0, 9), false);
    destination->copyRotate(*source, square(0, 0, 9, 9), Quad(nan, 0, 9, 0, 9, 9, 0, 9), true);
    destination->copyRotate(*source, square(0, 0, 9, 9), Quad(0, 0, 1e300, 0, 9, 9, 0, 9), false);
    destination->copyRotate(*source, Quad(0, 0, 0, 0, 0, 0, 0, 0), square(0, 0, 9, 9), true);
    kvSetAssertionStream(nullptr);
    std::fclose(stream);
    const std::string reports(text, size);
    std::free(text);
    EXPECT_NE(reports.find("Assertion 'fabs(del) > 1e-6' failed."), std::string::npos) << reports;
    EXPECT_NE(reports.find("MatrixUnitSquareToQuad"), std::string::npos) << reports;
}

TEST(Quad, MatrixMapsCornersOntoCorners)
{
    const std::vector<std::pair<Quad, Quad>> cases = {
        {square(0, 0, 9, 9), square(3, 4, 12, 13)},
        {square(0, 0, 1, 1), Quad(10, 10, 30, 12, 28, 40, 8, 35)},   // projective
        {Quad(-5, 2, 7, -1, 9, 8, -2, 11), Quad(0, 0, 100, 0, 100, 50, 0, 50)},
    };
    for (const auto& [from, to] : cases)
    {
        const QuadMatrix m = quadToQuadMatrix(from, to);
        EXPECT_DOUBLE_EQ(m[8], 1.0);
        for (int i = 0; i < 4; ++i)
        {
            const double x = from.corner[i].x, y = from.corner[i].y;
            const double w = m[6] * x + m[7] * y + m[8];
            EXPECT_NEAR((m[0] * x + m[1] * y + m[2]) / w, to.corner[i].x, 1e-9);
            EXPECT_NEAR((m[3] * x + m[4] * y + m[5]) / w, to.corner[i].y, 1e-9);
        }
    }
}

// --- Fast paths against the per-pixel rules ---

// Scaled nearest copies of every pair of structures give what reading each
// chosen source pixel (the floor of the stepped position, kept inside the
// source rectangle) with getRGBA and writing it with setRGBA gives (or the
// whole pixel, for the structures copied raw), over windows that do not start
// at 0 and scales either way.
TEST(CopyRect, ScaledCopiesMatchThePerPixelRule)
{
    struct Case
    {
        Extents s, d;
    };
    const Case cases[] = {
        {Extents(-7, 12, -3, 9), Extents(-4, 40, 2, 30)}, // enlarged
        {Extents(-7, 12, -3, 9), Extents(0, 6, 3, 6)},    // shrunk
        {Extents(-6, 11, 0, 1), Extents(-4, 2, 2, 20)},   // narrower and taller
    };
    for (const Case& c : cases)
        for (int32_t from : allCodes)
            for (int32_t to : allCodes)
            {
                auto source = make(from, -7, 12, -3, 9);
                scramble(*source, 3);
                auto destination = make(to, -4, 40, -2, 30);
                scramble(*destination, 4);
                auto expected = std::unique_ptr<Raster>(destination->clone(true));
                destination->copyRect(*source, c.s, c.d);

                const float stepX = float(c.s.width()) / float(c.d.width());
                const float stepY = float(c.s.height()) / float(c.d.height());
                const float startX = stepX * 0.5f + float(c.s.x0);
                const float startY = stepY * 0.5f + float(c.s.y0);
                const bool raw = from == to && (from == Pix::RGBA8_ || from == Pix::RGBA10_ ||
                                                from == Pix::RGBA16_ || from == Pix::A8_);
                for (int y = c.d.y0; y <= c.d.y1; ++y)
                {
                    const int sy = std::clamp(int(std::floor(float(y - c.d.y0) * stepY + startY)), c.s.y0, c.s.y1);
                    float sx = startX;
                    for (int x = c.d.x0; x <= c.d.x1; ++x, sx += stepX)
                    {
                        const int ix = std::clamp(int(std::floor(sx)), c.s.x0, c.s.x1);
                        if (raw)
                            std::memcpy(expected->pixelAddress(x, y), source->pixelAddress(ix, sy),
                                        size_t(source->pixelSize()));
                        else
                        {
                            float r, g, b, a;
                            source->getRGBA(ix, sy, r, g, b, a);
                            expected->setRGBA(x, y, r, g, b, a);
                        }
                    }
                }
                ASSERT_EQ(bytesOf(*destination), bytesOf(*expected))
                    << Pix::typeName(from) << " -> " << Pix::typeName(to) << " case " << (&c - cases);
            }
}

// A filtered copyRotate worked pixel by pixel as its rule says: the source
// position stepped along each row from the matrix, a bilinear sample at
// (sx + 0.5, sy + 0.5) with no edge handling, truncating writes (allowing a
// hundredth of a code) for RGBA8, RGBA16 and RGBA10, setRGBA otherwise.
void bilinearByTheRule(Raster& destination, const Raster& source, const Quad& sourceQuad, const Quad& destinationQuad)
{
    const QuadMatrix m = quadToQuadMatrix(destinationQuad, sourceQuad);
    const Extents& de = destination.extents();
    double low = destinationQuad.corner[0].y, high = low;
    for (const Quad::Corner& c : destinationQuad.corner)
    {
        low = std::min(low, c.y);
        high = std::max(high, c.y);
    }
    const int first = std::max(int(std::trunc(low)), de.y0);
    const int last = std::min(int(std::trunc(high)), de.y1);
    RasterSampler sampler;
    sampler.setFilter(RasterSampler::BILINEAR);
    sampler.setEdgeMode(RasterSampler::EDGE_NONE);
    auto code = [](float v, double max) {
        const double f = std::floor(double(v) * max + 0.01);
        return uint32_t(f <= 0.0 ? 0.0 : std::min(f, max));
    };
    for (int y = first; y <= last; ++y)
    {
        double sx = m[0] * de.x0 + m[1] * y + m[2];
        double sy = m[3] * de.x0 + m[4] * y + m[5];
        for (int x = de.x0; x <= de.x1; ++x, sx += m[0], sy += m[3])
        {
            float r, g, b, a;
            if (!sampler.sampleRGBA(source, float(sx + 0.5), float(sy + 0.5), r, g, b, a))
                continue;
            uint8_t* q = destination.pixelAddress(x, y);
            switch (destination.pixelType())
            {
            case Pix::RGBA8_: {
                const uint8_t v[4] = {uint8_t(code(r, 255)), uint8_t(code(g, 255)), uint8_t(code(b, 255)),
                                      uint8_t(code(a, 255))};
                std::memcpy(q, v, 4);
                break;
            }
            case Pix::RGBA16_: {
                const uint16_t v[4] = {uint16_t(code(r, 65535)), uint16_t(code(g, 65535)),
                                       uint16_t(code(b, 65535)), uint16_t(code(a, 65535))};
                std::memcpy(q, v, 8);
                break;
            }
            case Pix::RGBA10_: {
                const uint32_t word =
                    (code(r, 1023) << 22) | (code(g, 1023) << 12) | (code(b, 1023) << 2) | (code(a, 1023) >> 8);
                std::memcpy(q, &word, 4);
                break;
            }
            default: destination.setRGBA(x, y, r, g, b, a);
            }
        }
    }
}

// Bilinear copies without rotation (the bilinear scaler's case) give the
// per-pixel rule's bytes for every pair of structures: enlarged, shrunk,
// shifted by fractions, mirrored, and reaching past the source window.
TEST(CopyRotate, BilinearWithoutRotationMatchesThePerPixelRule)
{
    struct Case
    {
        const char* name;
        Quad from, to;
    };
    const Case cases[] = {
        {"enlarged", square(-7, -3, 12, 9), square(-4, -2, 40, 30)},
        {"shrunk", square(-7, -3, 12, 9), square(0, 3, 6, 6)},
        {"fractional", square(-6.3, -2.6, 11.9, 8.2), square(-3, -1, 33.5, 27.25)},
        {"mirrored", Quad(12, -3, -7, -3, -7, 9, 12, 9), square(-4, -2, 30, 20)},
        {"past the source", square(-10, -5, 15, 12), square(-4, -2, 40, 30)},
        {"one row", square(-7, 2, 12, 2), square(-4, 5, 40, 5)},
    };
    for (const Case& c : cases)
        for (int32_t from : allCodes)
            for (int32_t to : allCodes)
            {
                auto source = make(from, -7, 12, -3, 9);
                scramble(*source, 7);
                auto destination = make(to, -4, 40, -2, 30);
                scramble(*destination, 8);
                auto expected = std::unique_ptr<Raster>(destination->clone(true));
                testing::internal::CaptureStderr();
                destination->copyRotate(*source, c.from, c.to, true);
                bilinearByTheRule(*expected, *source, c.from, c.to);
                testing::internal::GetCapturedStderr();
                ASSERT_EQ(bytesOf(*destination), bytesOf(*expected))
                    << Pix::typeName(from) << " -> " << Pix::typeName(to) << " " << c.name;
            }
}

// --- Thread counts ---

// Every copy gives the same bytes on 1 and on 16 threads.
TEST(Copies, SameResultOnOneAndSixteenThreads)
{
    struct Job
    {
        const char* name;
        std::function<void(Raster& destination, const Raster& source)> run;
        int32_t from, to;
    };
    const Quad sourceQuad(3.2, 1.7, 400.5, 20.25, 380.0, 250.75, -10.0, 230.0);
    const Quad destinationQuad = square(0, 0, 319, 239);
    const std::vector<Job> jobs = {
        {"copyRect", [](Raster& d, const Raster& s) { d.copyRect(s, Extents(0, 319, 0, 239), Extents(0, 319, 0, 239)); },
         Pix::RGBA16_, Pix::RGBA16_},
        {"copyRect scaled",
         [](Raster& d, const Raster& s) { d.copyRect(s, Extents(7, 390, 3, 290), Extents(0, 319, 0, 239)); },
         Pix::RGBA8_, Pix::RGBAF_},
        {"copyRect scaled raw",
         [](Raster& d, const Raster& s) { d.copyRect(s, Extents(7, 390, 3, 290), Extents(0, 319, 0, 239)); },
         Pix::RGBA10_, Pix::RGBA10_},
        {"copyRectFlipped scaled",
         [](Raster& d, const Raster& s) { d.copyRectFlipped(s, Extents(0, 399, 0, 299), Extents(10, 300, 5, 200)); },
         Pix::RGB16_, Pix::RGBA8_},
        {"copyRotate",
         [&](Raster& d, const Raster& s) { d.copyRotate(s, sourceQuad, destinationQuad, false); },
         Pix::RGBA8_, Pix::RGBA8_},
        {"copyRotate converted",
         [&](Raster& d, const Raster& s) { d.copyRotate(s, sourceQuad, destinationQuad, false); },
         Pix::RGB10_, Pix::RGBAF_},
        {"copyRotate filtered",
         [&](Raster& d, const Raster& s) { d.copyRotate(s, sourceQuad, destinationQuad, true); },
         Pix::RGBAF_, Pix::RGBA10_},
        {"copyRotate filtered enlarging without rotation",
         [&](Raster& d, const Raster& s) { d.copyRotate(s, square(5, 3, 200.5, 150), destinationQuad, true); },
         Pix::RGBA8_, Pix::RGBA8_},
        {"copyRotate filtered shrinking without rotation",
         [&](Raster& d, const Raster& s) { d.copyRotate(s, square(0, 0, 399, 299), square(10, 10, 100, 80), true); },
         Pix::RGB16_, Pix::RGBA16_},
    };
    for (const Job& job : jobs)
    {
        std::vector<uint8_t> results[2];
        int i = 0;
        for (const char* threads : {"1", "16"})
        {
            ScopedEnv env("MULTI_THREADER_NUM_THREADS", threads);
            auto source = make(job.from, 0, 399, 0, 299);
            scramble(*source, 17);
            auto destination = make(job.to, 0, 319, 0, 239);
            scramble(*destination, 18);
            testing::internal::CaptureStdout();
            job.run(*destination, *source);
            testing::internal::GetCapturedStdout();
            results[i++] = bytesOf(*destination);
        }
        EXPECT_EQ(results[0], results[1]) << job.name;
    }
}

} // namespace
