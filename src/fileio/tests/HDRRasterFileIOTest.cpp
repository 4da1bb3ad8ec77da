#include "fileio/HDRRasterFileIO.h"

#include "testsupport/ImageToolDump.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileTestFolder.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

static auto* const folder = FileTestFolder::install();

std::unique_ptr<Raster> makeRaster(int type, int x0, int x1, int y0, int y1)
{
    std::unique_ptr<Raster> r(createRaster("h", type, x0, x1, y0, y1, true));
    r->fill(-1.0f, -1.0f, -1.0f, -1.0f);
    return r;
}

PixelRGBF rgb(const Raster& r, int x, int y)
{
    return *reinterpret_cast<const PixelRGBF*>(r.pixelAddress(x, y));
}

std::string header(const std::string& resolution, const std::string& format = "32-bit_rle_rgbe")
{
    std::string h = "#?RADIANCE\n# made by hand\n";
    if (!format.empty())
        h += "FORMAT=" + format + "  \n";
    h += "EXPOSURE=2.0\n\n" + resolution + "\n";
    return h;
}

// Flat pixels whose red mantissa counts up from 1 and whose exponent is 136
// (scale 1): pixel n of the file reads as red n + 1.
std::string countingPixels(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::string{char(i + 1), 0, 0, char(136)};
    return s;
}

class HDRTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = folder->freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    SequenceFileName file(const std::string& name) const { return SequenceFileName(path(name)); }
    SequenceFileName put(const std::string& name, const std::string& bytes) const
    {
        imagetool::writeFile(path(name), bytes);
        return file(name);
    }

    std::string dir_;
    HDRRasterFileIO hdr_;
};

TEST_F(HDRTest, NamesTypesAndRecognition)
{
    EXPECT_EQ(hdr_.getName(), "HDR");
    EXPECT_EQ(hdr_.getDescription(), "High Dynamic Range Format");
    EXPECT_EQ(hdr_.getExtension(), "hdr");
    for (int t : {Pix::RGBF_, Pix::RGBAF_, Pix::ANY_, Pix::ANYF_})
        EXPECT_TRUE(hdr_.canReadPixelType(t)) << t;
    for (int t : {Pix::RGB8_, Pix::AF_, Pix::RGBA16_})
        EXPECT_FALSE(hdr_.canReadPixelType(t)) << t;
    EXPECT_FALSE(hdr_.canWritePixelType(Pix::RGBF_));
    EXPECT_TRUE(hdr_.isFormatFile(put("a.hdr", "#?RADIANCE\n"), nullptr, 0));
    EXPECT_FALSE(hdr_.isFormatFile(put("b.hdr", "#!RADIANCE\n"), nullptr, 0));
    EXPECT_FALSE(hdr_.isFormatFile(put("c.hdr", "#"), nullptr, 0));
    EXPECT_FALSE(hdr_.isFormatFile(file("missing.hdr"), nullptr, 0));
    const uint8_t given[] = {'#', '?'};
    EXPECT_TRUE(hdr_.isFormatFile(file("missing.hdr"), given, 2));

    auto r = makeRaster(Pix::RGBF_, 0, 1, 0, 1);
    EXPECT_FALSE(hdr_.writeRaster(file("w.hdr"), *r, 0, 1, 0, 1, MetadataMap()));
}

// The four scan orders of pictures stored row by row, and pictures stored
// column by column, which are read transposed.
TEST_F(HDRTest, ResolutionLinesPlacePixels)
{
    struct Case
    {
        const char* resolution;
        int width, height;
        // the red value (file order + 1) of raster pixels (0,0) (W-1,0) (0,H-1) (W-1,H-1)
        float corners[4];
    };
    for (const Case& c : {
             Case{"-Y 2 +X 3", 3, 2, {4, 6, 1, 3}},
             Case{"-Y 2 -X 3", 3, 2, {6, 4, 3, 1}},
             Case{"+Y 2 +X 3", 3, 2, {1, 3, 4, 6}},
             Case{"+Y 2 -X 3", 3, 2, {3, 1, 6, 4}},
             Case{"+X 3 -Y 2", 3, 2, {2, 6, 1, 5}},
             Case{"-X 3 +Y 2", 3, 2, {5, 1, 6, 2}},
         }) {
        SCOPED_TRACE(c.resolution);
        const SequenceFileName f = put("r.hdr", header(c.resolution) + countingPixels(6));
        int channels, type, depth, x0, x1, y0, y1;
        ASSERT_TRUE(hdr_.readInfo(f, channels, type, depth, x0, x1, y0, y1));
        EXPECT_EQ(channels, 0);
        EXPECT_EQ(type, Pix::RGBF_);
        EXPECT_EQ(depth, 4);
        EXPECT_EQ(x1, c.width - 1);
        EXPECT_EQ(y1, c.height - 1);
        auto r = makeRaster(Pix::RGBF_, 0, c.width - 1, 0, c.height - 1);
        ASSERT_TRUE(hdr_.readRaster(f, *r, 0, c.width - 1, 0, c.height - 1, 0, 0));
        EXPECT_EQ(rgb(*r, 0, 0).r, c.corners[0]);
        EXPECT_EQ(rgb(*r, c.width - 1, 0).r, c.corners[1]);
        EXPECT_EQ(rgb(*r, 0, c.height - 1).r, c.corners[2]);
        EXPECT_EQ(rgb(*r, c.width - 1, c.height - 1).r, c.corners[3]);
    }

    // 640 x 480: the first scan line is the top row.
    int channels, type, depth, x0, x1, y0, y1;
    ASSERT_TRUE(hdr_.readInfo(put("big.hdr", header("-Y 480 +X 640")), channels, type, depth, x0, x1, y0, y1));
    EXPECT_EQ(x1, 639);
    EXPECT_EQ(y1, 479);
}

TEST_F(HDRTest, BadResolutionLines)
{
    for (const char* line : {"-Y 0 +X 3", "-Y 2 +X", "Y 2 X 3", "-Y 2 +Y 3", "*Y 2 +X 3", "-Z 2 +X 3",
                             "-Y 2000000000 +X 3", "-Y -2 +X 3", ""}) {
        SCOPED_TRACE(line);
        const SequenceFileName f = put("bad.hdr", header(line) + countingPixels(6));
        int channels, type, depth, x0, x1, y0, y1;
        EXPECT_FALSE(hdr_.readInfo(f, channels, type, depth, x0, x1, y0, y1));
        auto r = makeRaster(Pix::RGBF_, 0, 2, 0, 1);
        EXPECT_FALSE(hdr_.readRaster(f, *r, 0, 2, 0, 1, 0, 0));
    }
}

TEST_F(HDRTest, PixelValuesAndAlpha)
{
    const std::string pixels = std::string("\x80\x40\x20\x88", 4) + std::string("\x01\x01\x01\x80", 4) +
                               std::string("\x20\x30\x40\x00", 4);
    const SequenceFileName f = put("v.hdr", header("-Y 1 +X 3") + pixels);
    auto r = makeRaster(Pix::RGBF_, 0, 2, 0, 0);
    ASSERT_TRUE(hdr_.readRaster(f, *r, 0, 2, 0, 0, 0, 0));
    EXPECT_EQ(rgb(*r, 0, 0).r, 128.0f);
    EXPECT_EQ(rgb(*r, 0, 0).g, 64.0f);
    EXPECT_EQ(rgb(*r, 0, 0).b, 32.0f);
    EXPECT_EQ(rgb(*r, 1, 0).r, 0.00390625f);
    EXPECT_EQ(rgb(*r, 2, 0).r, 0.0f);
    EXPECT_EQ(rgb(*r, 2, 0).b, 0.0f);

    auto a = makeRaster(Pix::RGBAF_, 0, 2, 0, 0);
    ASSERT_TRUE(hdr_.readRaster(f, *a, 0, 2, 0, 0, 0, 0));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(reinterpret_cast<const PixelRGBAF*>(a->pixelAddress(x, 0))->a, 1.0f);

    auto wrong = makeRaster(Pix::RGB16_, 0, 2, 0, 0);
    EXPECT_FALSE(hdr_.readRaster(f, *wrong, 0, 2, 0, 0, 0, 0));
}

TEST_F(HDRTest, RunLengthScanLines)
{
    // Width 8: each component as one run (0x88) or literals (0x02 + 2
    // bytes, then a run of 6).
    std::string line = std::string("\x02\x02\x00\x08", 4);
    line += std::string("\x88\x05", 2);                              // red: 5 x 8
    line += std::string("\x02\x07\x09\x86\x01", 5);                  // green: 7, 9, then 1 x 6
    line += std::string("\x88\x00", 2);                              // blue: 0
    line += std::string("\x88\x88", 2);                              // exponent 136
    const SequenceFileName f = put("rle.hdr", header("-Y 1 +X 8") + line);
    auto r = makeRaster(Pix::RGBF_, 0, 7, 0, 0);
    ASSERT_TRUE(hdr_.readRaster(f, *r, 0, 7, 0, 0, 0, 0));
    EXPECT_EQ(rgb(*r, 0, 0).r, 5.0f);
    EXPECT_EQ(rgb(*r, 7, 0).r, 5.0f);
    EXPECT_EQ(rgb(*r, 0, 0).g, 7.0f);
    EXPECT_EQ(rgb(*r, 1, 0).g, 9.0f);
    EXPECT_EQ(rgb(*r, 2, 0).g, 1.0f);

    // 2, 2, 0x80 ... is a flat line (the width's high byte cannot be 128).
    std::string flat = std::string("\x02\x02\x80\x88", 4) + countingPixels(1);
    auto two = makeRaster(Pix::RGBF_, 0, 1, 0, 0);
    ASSERT_TRUE(hdr_.readRaster(put("flat.hdr", header("-Y 1 +X 2") + flat), *two, 0, 1, 0, 0, 0, 0));
    EXPECT_EQ(rgb(*two, 0, 0).r, 2.0f);
    EXPECT_EQ(rgb(*two, 1, 0).r, 1.0f);
}

// Runs that would pass the end of their component, a zero count, a width
// that does not match: the read fails after the report, writing nothing
// outside the picture; a truncated file keeps what it could not read.
TEST_F(HDRTest, BadRunsAndTruncatedFiles)
{
    struct Bad
    {
        const char* what;
        std::string line;
        int reports;
    };
    for (const Bad& b : {Bad{"run too long", std::string("\x02\x02\x00\x08\xff\x01", 6), 1},
                         Bad{"literal too long", std::string("\x02\x02\x00\x08\x80", 5) + std::string(128, 'x'), 1},
                         Bad{"zero count", std::string("\x02\x02\x00\x08\x00\x00\x00", 7), 1},
                         Bad{"other width", std::string("\x02\x02\x00\x09", 4) + std::string(64, '\x81'), 0}}) {
        SCOPED_TRACE(b.what);
        const SequenceFileName f = put("bad.hdr", header("-Y 2 +X 8") + b.line);
        auto r = makeRaster(Pix::RGBF_, 0, 7, 0, 2);
        AssertionCapture assertions;
        EXPECT_FALSE(hdr_.readRaster(f, *r, 0, 7, 0, 1, 0, 0));
        EXPECT_EQ(assertions.reports(), b.reports);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(rgb(*r, x, 2).r, -1.0f);
    }

    // Two scan lines announced, one and a half stored: the top row is read,
    // the bottom row keeps its values, and the read succeeds.
    const SequenceFileName cut = put("cut.hdr", header("-Y 2 +X 3") + countingPixels(4) + "xy");
    auto r = makeRaster(Pix::RGBF_, 0, 2, 0, 1);
    ASSERT_TRUE(hdr_.readRaster(cut, *r, 0, 2, 0, 1, 0, 0));
    EXPECT_EQ(rgb(*r, 0, 1).r, 1.0f);
    EXPECT_EQ(rgb(*r, 2, 1).r, 3.0f);
    EXPECT_EQ(rgb(*r, 0, 0).r, -1.0f);
}

TEST_F(HDRTest, FormatLineAndRegions)
{
    int channels, type, depth, x0, x1, y0, y1;
    for (const char* format : {"32-bit_rle_xyze", ""}) {
        SCOPED_TRACE(format);
        const SequenceFileName f = put("x.hdr", header("-Y 2 +X 3", format) + countingPixels(6));
        EXPECT_TRUE(hdr_.readInfo(f, channels, type, depth, x0, x1, y0, y1));
        auto r = makeRaster(Pix::RGBF_, 0, 2, 0, 1);
        EXPECT_FALSE(hdr_.readRaster(f, *r, 0, 2, 0, 1, 0, 0));
    }

    const SequenceFileName f = put("r.hdr", header("-Y 2 +X 3") + countingPixels(6));
    auto r = makeRaster(Pix::RGBF_, 10, 12, 20, 21);
    // Region partly outside: its first pixel lands on the window's corner.
    ASSERT_TRUE(hdr_.readRaster(f, *r, 10, 12, 20, 21, 1, 1));
    EXPECT_EQ(rgb(*r, 10, 20).r, 2.0f);
    EXPECT_EQ(rgb(*r, 11, 20).r, 3.0f);
    EXPECT_EQ(rgb(*r, 12, 20).r, -1.0f);
    EXPECT_EQ(rgb(*r, 10, 21).r, -1.0f);
    // A region that misses the picture fails.
    EXPECT_FALSE(hdr_.readRaster(f, *r, 10, 12, 20, 21, 5, 5));
}

// Files oiiotool writes (run-length lines of 40 pixels) read into the values
// oiiotool decodes.
TEST_F(HDRTest, ReadsWhatTheIndependentWriterWrites)
{
    if (imagetool::oiiotool().isEmpty())
        GTEST_SKIP() << "oiiotool not found";
    const std::string out = path("made.hdr");
    ASSERT_TRUE(imagetool::run({QStringLiteral("--pattern"),
                                QStringLiteral("fill:topleft=0,0,0:topright=40,0,0.5:bottomleft=0,1,0:bottomright=0.001,0,2"),
                                QStringLiteral("40x9"), QStringLiteral("3"), QStringLiteral("-o"),
                                QString::fromStdString(out)}));
    // The lines really are run-length encoded.
    const std::string bytes = imagetool::readFile(out);
    EXPECT_NE(bytes.find(std::string("\x02\x02\x00\x28", 4)), std::string::npos);

    imagetool::Dump d;
    ASSERT_TRUE(imagetool::dump(out, d));
    ASSERT_EQ(d.width, 40);
    ASSERT_EQ(d.height, 9);
    auto r = makeRaster(Pix::RGBF_, 0, 39, 0, 8);
    ASSERT_TRUE(hdr_.readRaster(file("made.hdr"), *r, 0, 39, 0, 8, 0, 0));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 40; ++x) {
            const PixelRGBF p = rgb(*r, x, y);
            const float v[3] = {p.r, p.g, p.b};
            for (int c = 0; c < 3; ++c) {
                const double e = d.at(x, 8 - y, c);
                EXPECT_NEAR(v[c], e, 1e-6 * std::max(1.0, std::fabs(e))) << x << "," << y << "," << c;
            }
        }
}

} // namespace
