#include "raster/PixelTypes.h"

#include "utils/KvAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct TypeRow {
    int32_t code;
    const char* name;
    const char* description;
    int channels;
    int bits;
    int bytes;
    bool alpha;
};

const std::vector<TypeRow>& allCodes()
{
    static const std::vector<TypeRow> rows = {
        {1, "RGB8", "8-bit RGB Pixel", 3, 8, 4, false},
        {2, "RGBA8", "8-bit RGBA Pixel", 4, 8, 4, true},
        {3, "A8", "8-bit Alpha Pixel", 1, 8, 1, true},
        {17, "RGB16", "16-bit RGB Pixel", 3, 16, 6, false},
        {18, "RGBA16", "16-bit RGBA Pixel", 4, 16, 8, true},
        {19, "A16", "16-bit Alpha Pixel", 1, 16, 2, true},
        {33, "RGBF", "Floating-point RGB Pixel", 3, 32, 12, false},
        {34, "RGBAF", "Floating-point RGBA Pixel", 4, 32, 16, true},
        {35, "AF", "Floating-point Alpha Pixel", 1, 32, 4, true},
        {49, "RGB10", "10-bit RGB Pixel", 3, 10, 4, false},
        {50, "RGBA10", "10-bit RGBA Pixel", 4, 10, 4, true},
        {0, "ANY", "Any Pixel", 0, 0, 0, false},
        {16, "ANY8", "8-bit Pixel", 0, 0, 0, false},
        {32, "ANY16", "16-bit Pixel", 0, 0, 0, false},
        {48, "ANYF", "Floating-point Pixel", 0, 0, 0, false},
        {64, "ANY10", "10-bit Pixel", 0, 0, 0, false},
        {1024, "ANYRGB", "RGB Pixel", 3, 0, 0, false},
        {1040, "ANYRGBA", "RGBA Pixel", 4, 0, 0, false},
    };
    return rows;
}

// Collects assertion reports written while it lives.
class AssertionCapture {
public:
    AssertionCapture()
        : file_(std::tmpfile())
    {
        kvSetAssertionStream(&file_);
    }
    ~AssertionCapture()
    {
        kvSetAssertionStream(nullptr);
        std::fclose(file_);
    }
    std::string text()
    {
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file_)) > 0)
            out.append(buffer, n);
        return out;
    }

private:
    FILE* file_;
};

} // namespace

TEST(PixelTypesTest, EveryCodeAnswersItsTableRow)
{
    for (const TypeRow& row : allCodes()) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(Pix::typeName(row.code), row.name);
        EXPECT_STREQ(Pix::typeDescription(row.code), row.description);
        EXPECT_EQ(Pix::numChannels(row.code), row.channels);
        EXPECT_EQ(Pix::bitsPerChannel(row.code), row.bits);
        EXPECT_EQ(Pix::bytesPerPixel(row.code), row.bytes);
        EXPECT_EQ(Pix::hasAlpha(row.code), row.alpha);
        EXPECT_EQ(Pix::isPixelStructure(row.code), row.bytes > 0);
        EXPECT_EQ(Pix::typeFromName(row.name), row.code);
    }
}

TEST(PixelTypesTest, CodesOutsideTheTablesAreUnknown)
{
    for (int32_t code : {4, 5, 15, 20, 36, 51, 65, 1025, 65535, -1, -2147483647 - 1, 2147483647}) {
        SCOPED_TRACE(code);
        EXPECT_STREQ(Pix::typeName(code), "Unknown");
        EXPECT_STREQ(Pix::typeDescription(code), "Unknown");
        EXPECT_EQ(Pix::bytesPerPixel(code), 0);
        EXPECT_EQ(Pix::bitsPerChannel(code), 0);
        EXPECT_EQ(Pix::numChannels(code), 0);
        EXPECT_FALSE(Pix::hasAlpha(code));
        EXPECT_FALSE(Pix::isPixelStructure(code));
    }
}

TEST(PixelTypesTest, NamesParseExactlyAndCaseSensitively)
{
    for (const char* text : {"rgb8", "RGB8 ", " RGB8", "RGB", "", "Unknown", "RGBA8\n", "8-bit RGB Pixel"})
        EXPECT_EQ(Pix::typeFromName(text), Pix::INVALID_) << '"' << text << '"';
    EXPECT_EQ(Pix::typeFromName("ANYRGBA"), 1040);
    EXPECT_EQ(Pix::typeFromName(std::string("RGB8\0X", 6)), Pix::INVALID_);
}

TEST(PixelTypesTest, TypeFromChannelsPicksTheFirstBoundNotExceeded)
{
    struct Case {
        int channels, bits;
        int32_t expected;
    };
    const Case cases[] = {
        {1, 10, Pix::A16_},   {3, 12, Pix::RGB16_},  {4, 0, Pix::RGBA8_},   {2, 8, Pix::INVALID_},
        {3, 64, Pix::INVALID_}, {1, -5, Pix::A8_},   {1, 8, Pix::A8_},      {1, 9, Pix::A16_},
        {1, 16, Pix::A16_},   {1, 17, Pix::AF_},     {1, 32, Pix::AF_},     {1, 33, Pix::INVALID_},
        {3, 8, Pix::RGB8_},   {3, 9, Pix::RGB10_},   {3, 10, Pix::RGB10_},  {3, 11, Pix::RGB16_},
        {3, 32, Pix::RGBF_},  {4, 10, Pix::RGBA10_}, {4, 16, Pix::RGBA16_}, {4, 24, Pix::RGBAF_},
        {0, 8, Pix::INVALID_}, {5, 8, Pix::INVALID_}, {-1, 8, Pix::INVALID_},
        // A group has no depth, so it reads as 8 bits.
        {4, Pix::bitsPerChannel(Pix::ANY16_), Pix::RGBA8_},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pix::typeFromChannels(c.channels, c.bits), c.expected) << c.channels << " channels, " << c.bits
                                                                         << " bits";
}

TEST(PixelTypesTest, ChannelsAndDepthOfEveryTypeRebuildIt)
{
    for (const TypeRow& row : allCodes()) {
        if (row.bytes > 0) {
            EXPECT_EQ(Pix::typeFromChannels(row.channels, row.bits), row.code) << row.name;
        }
    }
}

// Every pair of a concrete source and a group target, against the layout
// and depth tables written out independently.
TEST(PixelTypesTest, ConvertTypeResolvesEveryGroupForEverySource)
{
    struct Expect {
        int32_t source;
        int32_t any8, any16, anyF, any10, anyRGB, anyRGBA;
    };
    const Expect table[] = {
        {1, 1, 17, 33, 49, 1, 2},     {2, 2, 18, 34, 50, 1, 2},     {3, 3, 19, 35, 50, 1, 2},
        {17, 1, 17, 33, 49, 17, 18},  {18, 2, 18, 34, 50, 17, 18},  {19, 3, 19, 35, 50, 17, 18},
        {33, 1, 17, 33, 49, 33, 34},  {34, 2, 18, 34, 50, 33, 34},  {35, 3, 19, 35, 50, 33, 34},
        {49, 1, 17, 33, 49, 49, 50},  {50, 2, 18, 34, 50, 49, 50},
    };
    for (const Expect& e : table) {
        SCOPED_TRACE(e.source);
        EXPECT_EQ(Pix::convertType(e.source, Pix::ANY8_), e.any8);
        EXPECT_EQ(Pix::convertType(e.source, Pix::ANY16_), e.any16);
        EXPECT_EQ(Pix::convertType(e.source, Pix::ANYF_), e.anyF);
        EXPECT_EQ(Pix::convertType(e.source, Pix::ANY10_), e.any10);
        EXPECT_EQ(Pix::convertType(e.source, Pix::ANYRGB_), e.anyRGB);
        EXPECT_EQ(Pix::convertType(e.source, Pix::ANYRGBA_), e.anyRGBA);
        // ANY keeps the source, a concrete target wins outright.
        EXPECT_EQ(Pix::convertType(e.source, Pix::ANY_), e.source);
        for (const TypeRow& target : allCodes()) {
            if (target.bytes > 0) {
                EXPECT_EQ(Pix::convertType(e.source, target.code), target.code);
            }
        }
    }
}

TEST(PixelTypesTest, ConvertTypeOnlyAssertsForAGroupTargetWithoutAConcreteSource)
{
    AssertionCapture capture;
    EXPECT_EQ(Pix::convertType(Pix::ANY16_, Pix::ANY_), Pix::ANY16_);
    EXPECT_EQ(Pix::convertType(Pix::INVALID_, Pix::ANY_), Pix::INVALID_);
    EXPECT_EQ(Pix::convertType(Pix::RGB8_, Pix::RGBA16_), Pix::RGBA16_);
    EXPECT_EQ(Pix::convertType(Pix::ANY_, 12345), 12345);
    EXPECT_EQ(capture.text(), "");

    EXPECT_EQ(Pix::convertType(Pix::ANY_, Pix::ANY16_), Pix::ANY16_);
    const std::string report = capture.text();
    EXPECT_NE(report.find("PixelTypes"), std::string::npos) << report;
    EXPECT_NE(report.find("Pix::convertType"), std::string::npos) << report;
    EXPECT_NE(report.find("Assertion 'false' failed."), std::string::npos) << report;

    for (int32_t bad : {int32_t(Pix::ANY8_), int32_t(Pix::ANYRGBA_), int32_t(Pix::INVALID_), 4, -1}) {
        for (int32_t group : {Pix::ANY8_, Pix::ANY16_, Pix::ANYF_, Pix::ANY10_, Pix::ANYRGB_, Pix::ANYRGBA_})
            EXPECT_EQ(Pix::convertType(bad, group), group) << bad;
    }
}

TEST(PixelTypesTest, AverageOfThreeEightBitMatchesRoundedIntegerMean)
{
    EXPECT_EQ(Pix::averageOfThree(uint8_t(255), uint8_t(0), uint8_t(0)), 85);
    EXPECT_EQ(Pix::averageOfThree(uint8_t(255), uint8_t(255), uint8_t(254)), 255);
    EXPECT_EQ(Pix::averageOfThree(uint8_t(255), uint8_t(128), uint8_t(0)), 128);
    // Over the integer codes the mean is floor((r + g + b) / 3 + 0.5): the
    // sum over three never falls on a half, so single precision cannot tip it.
    int mismatches = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const int expected = (2 * (r + g + b) + 3) / 6;
                if (Pix::averageOfThree(uint8_t(r), uint8_t(g), uint8_t(b)) != expected && ++mismatches < 5)
                    ADD_FAILURE() << r << ' ' << g << ' ' << b;
            }
    EXPECT_EQ(mismatches, 0);
}

TEST(PixelTypesTest, AverageOfThreeSixteenBitOnASpreadOfCodes)
{
    EXPECT_EQ(Pix::averageOfThree(uint16_t(65535), uint16_t(0), uint16_t(0)), 21845);
    EXPECT_EQ(Pix::averageOfThree(uint16_t(65535), uint16_t(65535), uint16_t(65535)), 65535);
    EXPECT_EQ(Pix::averageOfThree(uint16_t(0), uint16_t(0), uint16_t(0)), 0);
    const float k = 1.0f / 65535.0f;
    for (uint32_t r = 0; r < 65536; r += 251)
        for (uint32_t g = 7; g < 65536; g += 4093)
            for (uint32_t b : {0u, 1u, 32767u, 65534u, 65535u}) {
                const float m = (float(r) * k + float(g) * k + float(b) * k) / 3.0f;
                const double expected = std::floor(double(m) * 65535.0 + 0.5);
                ASSERT_EQ(Pix::averageOfThree(uint16_t(r), uint16_t(g), uint16_t(b)), uint16_t(expected))
                    << r << ' ' << g << ' ' << b;
                // Never far from the exact integer mean.
                ASSERT_NEAR(expected, (r + g + b) / 3.0, 1.0);
            }
}
