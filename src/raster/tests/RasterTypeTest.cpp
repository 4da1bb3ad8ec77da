#include "raster/RasterType.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TypeFacts {
    int32_t code;
    int bytes;
    int glType;
    int glFormat;
    int channels; // 1 alpha-only, 3 RGB, 4 RGBA
    int bits;     // 8, 10, 16 or 32 (float)
};

const std::vector<TypeFacts>& allTypes()
{
    static const std::vector<TypeFacts> types = {
        {1, 4, 5121, 6408, 3, 8},      {2, 4, 5121, 6408, 4, 8},      {3, 1, 5121, 6406, 1, 8},
        {17, 6, 5123, 6407, 3, 16},    {18, 8, 5123, 6408, 4, 16},    {19, 2, 5123, 6406, 1, 16},
        {33, 12, 5126, 6407, 3, 32},   {34, 16, 5126, 6408, 4, 32},   {35, 4, 5126, 6406, 1, 32},
        {49, 4, 32822, 6408, 3, 10},   {50, 4, 32822, 6408, 4, 10},
    };
    return types;
}

std::unique_ptr<Raster> make(int32_t code, int32_t x0, int32_t x1, int32_t y0, int32_t y1, bool allocate = true)
{
    return std::unique_ptr<Raster>(createRaster("test", code, x0, x1, y0, y1, allocate));
}

// What reading back a stored value gives, written out from the rules of the
// channel depths rather than from the raster code.
float stored(float v, int bits)
{
    if (bits == 32)
        return v;
    const double m = bits == 8 ? 255.0 : bits == 10 ? 1023.0 : 65535.0;
    double c = std::floor(double(v) * m + 0.5);
    if (!(c > 0.0))
        c = 0.0;
    if (c > m)
        c = m;
    return float(c) * (1.0f / float(m));
}

float storedAlpha(float v, const TypeFacts& t)
{
    if (t.bits != 10)
        return stored(v, t.bits);
    // The 2-bit alpha: top bits of the 10-bit code, read as a x 341.
    double c = std::floor(double(v) * 1023.0 + 0.5);
    c = std::min(std::max(c, 0.0), 1023.0);
    return float((unsigned(c) >> 8) * 341u) * (1.0f / 1023.0f);
}

struct Rgba {
    float r, g, b, a;
};

Rgba read(const Raster& raster, int x, int y)
{
    Rgba c{-9, -9, -9, -9};
    raster.getRGBA(x, y, c.r, c.g, c.b, c.a);
    return c;
}

void expectSame(float actual, float expected, const std::string& what)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what;
    else
        EXPECT_EQ(actual, expected) << what;
}

const float VALUES[] = {-0.25f, 0.0f, 0.1f, 0.3333f, 0.5f, 0.999f, 1.0f, 1.5f};

} // namespace

TEST(RasterTypeTest, FactoryMakesEveryStructureWithItsFacts)
{
    for (const TypeFacts& t : allTypes()) {
        SCOPED_TRACE(t.code);
        auto raster = make(t.code, -3, 4, 10, 12);
        ASSERT_TRUE(raster);
        EXPECT_EQ(raster->pixelType(), t.code);
        EXPECT_EQ(raster->pixelSize(), t.bytes);
        EXPECT_EQ(raster->Raster::pixelSize(), t.bytes);
        EXPECT_EQ(raster->glType(), t.glType);
        EXPECT_EQ(raster->glFormat(), t.glFormat);
        int type = 0, format = 0;
        EXPECT_TRUE(raster->glTypeAndFormat(type, format));
        EXPECT_EQ(type, t.glType);
        EXPECT_EQ(format, t.glFormat);
        EXPECT_EQ(raster->extents(), Extents(-3, 4, 10, 12));
        EXPECT_EQ(raster->name(), "test");
        EXPECT_EQ(raster->flags(), uint32_t(Raster::EMPTY_));
        ASSERT_TRUE(raster->hasPixels());
        EXPECT_GE(raster->memorySize(), uint64_t(8 * 3 * t.bytes));

        std::unique_ptr<Raster> fromRect(createRasterFromRect("rect", t.code, Extents(-3, 4, 10, 12), false));
        ASSERT_TRUE(fromRect);
        EXPECT_TRUE(fromRect->sameLayout(*raster));
        EXPECT_FALSE(fromRect->hasMemory());
    }
}

TEST(RasterTypeTest, FactoryRefusesCodesThatAreNoStructure)
{
    for (int32_t code : {0, 16, 32, 48, 64, 1024, 1040, 4, 5, 65535, -1})
        for (bool allocate : {false, true}) {
            EXPECT_EQ(createRaster("x", code, 0, 9, 0, 9, allocate), nullptr) << code;
            EXPECT_EQ(createRasterFromRect("x", code, Extents(0, 0, 0, 0), allocate), nullptr) << code;
        }
}

// Every structure written through each setter and read back, against the
// depth and layout rules.
TEST(RasterTypeTest, EveryStructureStoresAndReadsBackByItsDepthAndLayout)
{
    for (const TypeFacts& t : allTypes()) {
        SCOPED_TRACE(t.code);
        auto raster = make(t.code, 5, 12, -2, 5);
        ASSERT_TRUE(raster);
        const int n = int(std::size(VALUES));

        // setRGBA: every pixel a different combination.
        for (int y = -2; y <= 5; ++y)
            for (int x = 5; x <= 12; ++x) {
                const int i = (y + 2) * 8 + (x - 5);
                raster->setRGBA(x, y, VALUES[i % n], VALUES[(i / n) % n], VALUES[(i + 3) % n], VALUES[(i + 5) % n]);
            }
        for (int y = -2; y <= 5; ++y)
            for (int x = 5; x <= 12; ++x) {
                const int i = (y + 2) * 8 + (x - 5);
                const float r = VALUES[i % n], g = VALUES[(i / n) % n], b = VALUES[(i + 3) % n], a = VALUES[(i + 5) % n];
                const Rgba c = read(*raster, x, y);
                const std::string where = std::to_string(x) + "," + std::to_string(y);
                if (t.channels == 1) {
                    for (float v : {c.r, c.g, c.b, c.a})
                        expectSame(v, stored(a, t.bits), where);
                } else {
                    expectSame(c.r, stored(r, t.bits), where);
                    expectSame(c.g, stored(g, t.bits), where);
                    expectSame(c.b, stored(b, t.bits), where);
                    expectSame(c.a, t.channels == 3 ? 1.0f : storedAlpha(a, t), where);
                }
                float alpha = -9;
                raster->getAlpha(x, y, alpha);
                EXPECT_EQ(alpha, c.a) << where;
                float r3 = -9, g3 = -9, b3 = -9;
                raster->getRGB(x, y, r3, g3, b3);
                EXPECT_EQ(r3, c.r);
                EXPECT_EQ(g3, c.g);
                EXPECT_EQ(b3, c.b);
            }

        // setRGB: alpha goes to full; alpha-only types take the mean.
        for (float v : VALUES) {
            raster->setRGB(7, 1, v, 0.5f, 1.0f);
            const Rgba c = read(*raster, 7, 1);
            if (t.channels == 1) {
                float expected;
                if (t.bits == 32)
                    expected = (v + 0.5f + 1.0f) / 3.0f;
                else
                    expected = stored((stored(v, t.bits) + stored(0.5f, t.bits) + stored(1.0f, t.bits)) / 3.0f, t.bits);
                EXPECT_EQ(c.a, expected) << v;
            } else {
                EXPECT_EQ(c.r, stored(v, t.bits));
                EXPECT_EQ(c.g, stored(0.5f, t.bits));
                EXPECT_EQ(c.b, 1.0f);
                EXPECT_EQ(c.a, 1.0f);
            }
        }

        // Single channels and setValue.
        raster->setRGBA(6, 0, 0.2f, 0.4f, 0.6f, 0.8f);
        raster->setGreen(6, 0, 1.0f);
        Rgba c = read(*raster, 6, 0);
        if (t.channels == 1) {
            EXPECT_EQ(c.a, 1.0f);
        } else {
            EXPECT_EQ(c.r, stored(0.2f, t.bits));
            EXPECT_EQ(c.g, 1.0f);
            EXPECT_EQ(c.b, stored(0.6f, t.bits));
        }
        raster->setValue(6, 0, 0.25f);
        c = read(*raster, 6, 0);
        if (t.channels == 4) {
            // Alpha only.
            EXPECT_EQ(c.r, stored(0.2f, t.bits));
            EXPECT_EQ(c.g, 1.0f);
            EXPECT_EQ(c.a, storedAlpha(0.25f, t));
        } else {
            // Grey for RGB, the value for alpha-only.
            EXPECT_EQ(c.r, stored(0.25f, t.bits));
            EXPECT_EQ(c.g, stored(0.25f, t.bits));
            EXPECT_EQ(c.b, stored(0.25f, t.bits));
            EXPECT_EQ(c.a, t.channels == 3 ? 1.0f : stored(0.25f, t.bits));
        }
    }
}

TEST(RasterTypeTest, FloatStructuresStoreAnyValueUnchanged)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t code : {33, 34, 35}) {
        auto raster = make(code, 0, 0, 0, 0);
        for (float v : {-3.5f, 7.25f, inf, -inf, nan, 1e-30f}) {
            raster->setRGBA(0, 0, v, v, v, v);
            float r, g, b, a;
            raster->getRGBA(0, 0, r, g, b, a);
            expectSame(r, v, std::to_string(code));
            expectSame(a, code == 33 ? 1.0f : v, std::to_string(code));
        }
    }
}

TEST(RasterTypeTest, IntegerChannelsTakeZeroForNotANumber)
{
    for (int32_t code : {1, 2, 3, 17, 18, 19, 49, 50}) {
        auto raster = make(code, 0, 0, 0, 0);
        raster->setRGBA(0, 0, 1.0f, 1.0f, 1.0f, 1.0f);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        raster->setRGBA(0, 0, nan, nan, nan, nan);
        float r, g, b, a;
        raster->getRGBA(0, 0, r, g, b, a);
        EXPECT_EQ(r, 0.0f) << code;
        if (code != 1 && code != 17 && code != 49) {
            EXPECT_EQ(a, 0.0f) << code;
        }
    }
}

TEST(RasterTypeTest, WorkedValuesInMemory)
{
    {
        RasterType<PixelRGBA16> raster("r", 4, 4, true);
        raster.setRGB(1, 2, 1.0f, 0.5f, -0.2f);
        const PixelRGBA16& p = *raster.pixel(1, 2);
        EXPECT_EQ(p.r, 65535);
        EXPECT_EQ(p.g, 32768);
        EXPECT_EQ(p.b, 0);
        EXPECT_EQ(p.a, 65535);
        std::string text;
        raster.pixelText(1, 2, text);
        EXPECT_EQ(text, "RGBA16(65535, 32768, 0, 65535)");
    }
    {
        // The fourth byte of RGB8 is never written by the per-pixel setters.
        RasterType<PixelRGB8> raster("r", 2, 1, true);
        raster.pixel(0, 0)->pad = 0xA5;
        raster.setValue(0, 0, 0.5f);
        const PixelRGB8& p = *raster.pixel(0, 0);
        EXPECT_EQ(p.r, 128);
        EXPECT_EQ(p.g, 128);
        EXPECT_EQ(p.b, 128);
        EXPECT_EQ(p.pad, 0xA5);
        raster.setRGBA(0, 0, 0.0f, 1.0f, 0.0f, 0.0f);
        raster.setRGB(0, 0, 0.0f, 1.0f, 0.0f);
        raster.setRed(0, 0, 1.0f);
        raster.setAlpha(0, 0, 0.0f);
        EXPECT_EQ(p.pad, 0xA5);
        EXPECT_EQ(p.r, 0);
    }
    {
        RasterType<PixelRGBA8> raster("r", 1, 1, true);
        raster.setRGBA(0, 0, 0.1f, 0.2f, 0.3f, 1.0f);
        raster.setValue(0, 0, 0.5f);
        const PixelRGBA8& p = *raster.pixel(0, 0);
        EXPECT_EQ(p.r, 26);
        EXPECT_EQ(p.g, 51);
        EXPECT_EQ(p.b, 77);
        EXPECT_EQ(p.a, 128);
    }
    {
        // Alpha 0.5 is code 512, whose top two bits are 2.
        RasterType<PixelRGBA10> raster("r", 1, 1, true);
        raster.setRGBA(0, 0, 0.0f, 0.0f, 0.0f, 0.5f);
        EXPECT_EQ(raster.pixel(0, 0)->word, 2u);
        float a;
        raster.getAlpha(0, 0, a);
        EXPECT_EQ(a, 682.0f / 1023.0f);
        std::string text;
        raster.pixelText(0, 0, text);
        EXPECT_EQ(text, "RGBA10(0, 0, 0, 682)");
        raster.setRGBA(0, 0, 0.0f, 0.0f, 0.0f, 0.25f);
        raster.getAlpha(0, 0, a);
        EXPECT_EQ(a, 0.33333334f);
        raster.pixelText(0, 0, text);
        EXPECT_EQ(text, "RGBA10(0, 0, 0, 341)");
        raster.setRGBA(0, 0, 1.0f, 0.5f, 0.0f, 0.24f);
        EXPECT_EQ(raster.pixel(0, 0)->word, (1023u << 22) | (512u << 12));
        raster.setRGB(0, 0, 1.0f, 0.5f, 0.0f);
        EXPECT_EQ(raster.pixel(0, 0)->word, (1023u << 22) | (512u << 12) | 3u);
        raster.setAlpha(0, 0, 0.0f);
        EXPECT_EQ(raster.pixel(0, 0)->word, (1023u << 22) | (512u << 12));
    }
    {
        RasterType<PixelRGB10> raster("r", 1, 1, true);
        raster.setRGB(0, 0, 0.0f, 1.0f, 0.0f);
        raster.setRed(0, 0, 1.0f);
        EXPECT_EQ(raster.pixel(0, 0)->green(), 1023u);
        EXPECT_EQ(raster.pixel(0, 0)->red(), 1023u);
        raster.setBlue(0, 0, 0.5f);
        EXPECT_EQ(raster.pixel(0, 0)->word, (1023u << 22) | (1023u << 12) | (512u << 2));
        raster.setValue(0, 0, 0.5f);
        EXPECT_EQ(raster.pixel(0, 0)->word, (512u << 22) | (512u << 12) | (512u << 2));
        raster.setRGBA(0, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        EXPECT_EQ(raster.pixel(0, 0)->word, 1023u << 2);
    }
    {
        RasterType<PixelA8> a8("r", 1, 1, true);
        a8.setRGB(0, 0, 1.0f, 0.5f, 0.0f);
        EXPECT_EQ(a8.pixel(0, 0)->a, 128);
        a8.setRGB(0, 0, 1.0f, 0.0f, 0.0f);
        EXPECT_EQ(a8.pixel(0, 0)->a, 85);
        a8.setRGBA(0, 0, 1.0f, 1.0f, 1.0f, 0.2f);
        EXPECT_EQ(a8.pixel(0, 0)->a, 51);
        a8.setBlue(0, 0, 1.0f);
        EXPECT_EQ(a8.pixel(0, 0)->a, 255);

        RasterType<PixelA16> a16("r", 1, 1, true);
        a16.setRGB(0, 0, 1.0f, 0.0f, 0.0f);
        EXPECT_EQ(a16.pixel(0, 0)->a, 21845);

        RasterType<PixelAF> af("r", 1, 1, true);
        af.setRGB(0, 0, 1.0f, 0.5f, 0.0f);
        EXPECT_EQ(af.pixel(0, 0)->a, 0.5f);
        af.setValue(0, 0, 0.25f);
        std::string text;
        af.pixelText(0, 0, text);
        EXPECT_EQ(text, "AF(0.25)");
    }
}

TEST(RasterTypeTest, PixelTextOfEveryStructure)
{
    struct Case {
        int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {1, "RGB8(255, 128, 0)"},
        {2, "RGBA8(255, 128, 0, 64)"},
        {3, "A8(64)"},
        {17, "RGB16(65535, 32768, 0)"},
        {18, "RGBA16(65535, 32768, 0, 16384)"},
        {19, "A16(16384)"},
        {33, "RGBF(1, 0.5, -0.125)"},
        {34, "RGBAF(1, 0.5, -0.125, 0.25)"},
        {35, "AF(0.25)"},
        {49, "RGB10(1023, 512, 0)"},
        {50, "RGBA10(1023, 512, 0, 341)"},
    };
    for (const Case& c : cases) {
        auto raster = make(c.code, 0, 1, 0, 1);
        raster->setRGBA(1, 1, 1.0f, 0.5f, -0.125f, 0.25f);
        std::string text = "previous content";
        raster->pixelText(1, 1, text);
        EXPECT_EQ(text, c.text);
    }
    // Small and large floats print as %g does.
    RasterType<PixelRGBF> f("f", 1, 1, true);
    f.setRGB(0, 0, 1e-7f, 1234567.0f, 0.1f);
    std::string text;
    f.pixelText(0, 0, text);
    char expected[128];
    std::snprintf(expected, sizeof expected, "RGBF(%g, %g, %g)", double(1e-7f), double(1234567.0f), double(0.1f));
    EXPECT_EQ(text, expected);
}

TEST(RasterTypeTest, PixelTextIgnoresTheLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 not installed";
    RasterType<PixelRGBAF> raster("r", 1, 1, true);
    raster.setRGBA(0, 0, 0.25f, 1.5f, 0.0f, 0.75f);
    std::string text;
    raster.pixelText(0, 0, text);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(text, "RGBAF(0.25, 1.5, 0, 0.75)");
}

TEST(RasterTypeTest, PixelsLieRowAfterRowInWindowCoordinates)
{
    for (const TypeFacts& t : allTypes()) {
        SCOPED_TRACE(t.code);
        auto raster = make(t.code, 10, 19, 5, 9);
        ASSERT_TRUE(raster);
        EXPECT_EQ(raster->width(), 10);
        EXPECT_EQ(raster->height(), 5);
        uint8_t* base = raster->data();
        EXPECT_EQ(raster->pixelAddress(10, 5), base);
        EXPECT_EQ(raster->rowAddress(5), base);
        EXPECT_EQ(raster->pixelAddress(19, 9), base + (4 * 10 + 9) * t.bytes);
        EXPECT_EQ(raster->rowAddress(7), base + 2 * 10 * t.bytes);
        const Raster& constant = *raster;
        EXPECT_EQ(constant.pixelAddress(13, 6), base + (10 + 3) * t.bytes);
        EXPECT_EQ(constant.rowAddress(9), base + 40 * t.bytes);

        // A write through the address lands where the getter reads.
        raster->setRGBA(12, 8, 1.0f, 1.0f, 1.0f, 1.0f);
        std::vector<uint8_t> white(size_t(t.bytes));
        std::memcpy(white.data(), raster->pixelAddress(12, 8), white.size());
        raster->setRGBA(12, 8, 0.0f, 0.0f, 0.0f, 0.0f);
        std::memcpy(raster->pixelAddress(11, 6), white.data(), white.size());
        float r, g, b, a;
        raster->getRGBA(11, 6, r, g, b, a);
        EXPECT_EQ(r, 1.0f);
        EXPECT_EQ(a, 1.0f);
    }
}

TEST(RasterTypeTest, PixelIndexIsSixtyFourBit)
{
    // No block needed: the index is arithmetic on the window alone.
    RasterType<PixelRGBAF> raster("big", -65536, 65535, -20000, 20000, false);
    EXPECT_EQ(raster.pixelIndex(-65536, -20000), 0);
    EXPECT_EQ(raster.pixelIndex(65535, 20000), int64_t(131072) * 40001 - 1);
    EXPECT_GT(raster.pixelIndex(65535, 20000) * raster.pixelSize(), int64_t(1) << 32);
}

TEST(RasterTypeTest, CloneKeepsLayoutAndCopiesPixelsOnlyWhenAsked)
{
    for (const TypeFacts& t : allTypes()) {
        SCOPED_TRACE(t.code);
        auto source = make(t.code, 2, 5, 3, 4);
        source->setFlags(Raster::EMPTY_ | Raster::CACHED_);
        source->setPixelAspect(2.0f);
        for (int y = 3; y <= 4; ++y)
            for (int x = 2; x <= 5; ++x)
                source->setRGBA(x, y, x * 0.1f, y * 0.1f, 0.5f, 1.0f);

        std::unique_ptr<Raster> bare(source->clone(false));
        EXPECT_TRUE(bare->sameLayout(*source));
        EXPECT_FALSE(bare->hasMemory());
        EXPECT_EQ(bare->flags(), uint32_t(Raster::EMPTY_));
        EXPECT_EQ(bare->pixelAspect(), 2.0f);
        EXPECT_EQ(bare->name(), "test");

        std::unique_ptr<Raster> full(source->clone(true));
        ASSERT_TRUE(full->hasPixels());
        EXPECT_EQ(std::memcmp(full->data(), source->data(), size_t(source->dataSize(false))), 0);

        // A clone of a raster without a block is allocated, its pixels undefined.
        std::unique_ptr<Raster> fromBare(bare->clone(true));
        EXPECT_TRUE(fromBare->hasPixels());
        source->setFlags(0);
    }
}

TEST(RasterTypeTest, ConstructionFromAnotherTypeConvertsThePixels)
{
    RasterType<PixelRGB16> source("source", 3, 2, true);
    source.setRGB(0, 0, 1.0f, 0.0f, 0.5f);
    source.setRGB(2, 1, 0.25f, 0.75f, 0.0f);
    RasterType<PixelRGBA8> converted(source, true);
    ASSERT_TRUE(converted.hasPixels());
    EXPECT_EQ(converted.pixelType(), Pix::RGBA8_);
    const PixelRGBA8& p = *converted.pixel(0, 0);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, source.pixel(0, 0)->b >> 8);
    EXPECT_EQ(p.a, 255);
    EXPECT_EQ(converted.pixel(2, 1)->g, source.pixel(2, 1)->g >> 8);

    RasterType<PixelRGBA8> withoutPixels(source, false);
    EXPECT_FALSE(withoutPixels.hasMemory());
    EXPECT_EQ(withoutPixels.pixelType(), Pix::RGBA8_);
}

TEST(RasterTypeTest, CopyFromWithoutABlockOnEitherSideDoesNothing)
{
    RasterType<PixelRGBA8> withPixels("a", 2, 2, true);
    withPixels.setRGBA(0, 0, 1, 1, 1, 1);
    RasterType<PixelRGBA8> noBlock("b", 2, 2, false);
    withPixels.copyFrom(noBlock);
    EXPECT_EQ(withPixels.pixel(0, 0)->r, 255);
    noBlock.copyFrom(withPixels);
    EXPECT_FALSE(noBlock.hasMemory());
}
