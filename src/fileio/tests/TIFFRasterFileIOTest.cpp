#include "fileio/RasterFileIOManager.h"
#include "fileio/TIFFRasterFileIO.h"

#include "testsupport/ImageToolDump.h"
#include "geometry/EnumParam.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/FileTestFolder.h"
#include "testsupport/ScopedEnv.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

auto* const folder = FileTestFolder::install();

#define REQUIRE_OIIOTOOL()                                                                                             \
    if (imagetool::oiiotool().isEmpty())                                                                               \
    GTEST_SKIP() << "oiiotool not found"

std::string freshPath(const std::string& name)
{
    static int counter = 0;
    return FileTestFolder::get().freshFolder("tif" + std::to_string(++counter)) + "/" + name;
}

std::unique_ptr<Raster> makeRaster(int type, int x0, int x1, int y0, int y1)
{
    return std::unique_ptr<Raster>(createRaster("test", type, x0, x1, y0, y1, true));
}

struct Info
{
    int channels = -1, type = -1, depth = -1, x0 = -1, x1 = -1, y0 = -1, y1 = -1;
};

bool readInfo(TIFFRasterFileIO& tif, const std::string& path, Info& info)
{
    return tif.readInfo(SequenceFileName(path), info.channels, info.type, info.depth, info.x0, info.x1, info.y0,
                        info.y1);
}

// Channel c (0..3) of a raster pixel as its stored integer code.
uint32_t code(const Raster& raster, int x, int y, int c)
{
    const uint8_t* p = raster.pixelAddress(x, y);
    switch (raster.pixelType()) {
    case Pix::RGB8_:
    case Pix::RGBA8_:
        return p[c];
    case Pix::A8_:
        return p[0];
    case Pix::RGB16_:
    case Pix::RGBA16_: {
        uint16_t v;
        std::memcpy(&v, p + 2 * c, 2);
        return v;
    }
    case Pix::A16_: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    default:
        return 0xffffffffu;
    }
}

// A test file made with libtiff itself, for the interpretations oiiotool
// does not write: samples row by row from the top.
template <class S>
void writeTiff(const std::string& path, uint32_t width, uint32_t height, uint16_t samples, uint16_t photometric,
               const std::vector<S>& data, uint16_t sampleFormat = SAMPLEFORMAT_UINT)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(sizeof(S) * 8));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, sampleFormat);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(2));
    if (photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> map(size_t(1) << (sizeof(S) * 8), 0);
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }
    std::vector<S> row(size_t(width) * samples);
    for (uint32_t y = 0; y < height; ++y) {
        std::copy(data.begin() + y * row.size(), data.begin() + (y + 1) * row.size(), row.begin());
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    }
    TIFFClose(tif);
}

std::string describe(const std::string& path)
{
    std::string out;
    imagetool::run({QStringLiteral("--info"), QStringLiteral("-v"), QString::fromStdString(path)}, &out);
    return out;
}

QStringList cornerPattern(const char* size, int channels)
{
    const QString colours =
        channels == 4   ? QStringLiteral("fill:topleft=0.1,0.2,0.3,0.4:topright=1,0.5,0.25,1:"
                                         "bottomleft=0,1,0.6,0.5:bottomright=0.75,0,1,0")
        : channels == 3 ? QStringLiteral("fill:topleft=0.1,0.2,0.3:topright=1,0.5,0.25:"
                                         "bottomleft=0,1,0.6:bottomright=0.75,0,1")
                        : QStringLiteral("fill:topleft=0.1:topright=1:bottomleft=0.4:bottomright=0.75");
    return {QStringLiteral("--pattern"), colours, QString::fromLatin1(size), QString::number(channels)};
}

} // namespace

TEST(TIFFRasterFileIO, namesTypesDepthsAndParameter)
{
    TIFFRasterFileIO tif;
    EXPECT_EQ(tif.getName(), "TIF");
    EXPECT_EQ(tif.getDescription(), "Tag Image File Format");
    EXPECT_EQ(tif.getExtension(), "tiff");
    for (int type : {Pix::RGB8_, Pix::RGBA8_, Pix::A8_, Pix::RGB16_, Pix::RGBA16_, Pix::A16_, Pix::ANY_, Pix::ANY8_,
                     Pix::ANY16_})
        EXPECT_TRUE(tif.canReadPixelType(type) && tif.canWritePixelType(type)) << type;
    for (int type : {Pix::RGB10_, Pix::RGBA10_, Pix::RGBF_, Pix::AF_, Pix::ANYF_, Pix::ANY10_})
        EXPECT_FALSE(tif.canReadPixelType(type) || tif.canWritePixelType(type)) << type;
    EXPECT_EQ(tif.getReadPixelType(Pix::RGBF_), Pix::RGB16_);
    EXPECT_EQ(tif.getReadPixelType(Pix::RGB10_), Pix::RGB16_);
    for (int bits : {8, 12, 16})
        EXPECT_TRUE(tif.supportsBitDepth(bits)) << bits;
    for (int bits : {1, 10, 32})
        EXPECT_FALSE(tif.supportsBitDepth(bits)) << bits;

    ASSERT_EQ(tif.getNumParams(), 1);
    const RasterFileIOParam* param = tif.getParam(0);
    EXPECT_EQ(param->name(), "Compression");
    int value = -1;
    dynamic_cast<const EnumParam*>(param->param())->getValue(value);
    EXPECT_EQ(value, 2);
    std::unique_ptr<RasterFileIO> copy(tif.clone());
    EXPECT_NE(copy->getParam(0)->param(), param->param());
}

// Files oiiotool writes in its usual storage forms read into the codes
// oiiotool decodes, upright, whatever the strip, tile or plane layout.
TEST(TIFFRasterFileIO, readsWhatOiiotoolWrites)
{
    REQUIRE_OIIOTOOL();
    struct Case
    {
        const char* name;
        int channels;
        QStringList options;
        int readInfoType;
        int readAs;
        // The raster code expected from oiiotool's value (its code for
        // integer files, the float for float files).
        std::function<uint32_t(double)> expected;
    };
    auto same = [](double v) { return uint32_t(v); };
    auto widen = [](double v) { return uint32_t(v) * 257u; };
    auto float16 = [](double v) { return uint32_t(std::trunc(float(v) * 65535.9f)); };
    auto float8 = [](double v) { return uint32_t(std::trunc(float(v) * 255.9f)); };
    const std::vector<Case> cases = {
        {"rgb8.tif", 3, {"-d", "uint8"}, Pix::RGB8_, Pix::RGB8_, same},
        {"rgba8_lzw.tif", 4, {"-d", "uint8", "--compression", "lzw"}, Pix::RGBA8_, Pix::RGBA8_, same},
        {"rgb8_as16.tif", 3, {"-d", "uint8", "--compression", "none"}, Pix::RGB8_, Pix::RGB16_, widen},
        {"rgb16.tif", 3, {"-d", "uint16"}, Pix::RGB16_, Pix::RGB16_, same},
        {"rgba16_none.tif", 4, {"-d", "uint16", "--compression", "none"}, Pix::RGBA16_, Pix::RGBA16_, same},
        {"rgb16_tiled.tif", 3, {"-d", "uint16", "--tile", "16", "16"}, Pix::RGB16_, Pix::RGB16_, same},
        {"rgba8_planar.tif", 4, {"-d", "uint8", "--planarconfig", "separate"}, Pix::RGBA8_, Pix::RGBA8_, same},
        {"rgb16_planar_lzw.tif", 3, {"-d", "uint16", "--planarconfig", "separate", "--compression", "lzw"},
         Pix::RGB16_, Pix::RGB16_, same},
        {"rgb12.tif", 3, {"-d", "uint12"}, Pix::RGB16_, Pix::RGB16_, same},
        {"rgba8_tiled_zip.tif", 4, {"-d", "uint8", "--tile", "16", "32", "--compression", "zip"}, Pix::RGBA8_,
         Pix::RGBA8_, same},
        {"grey8.tif", 1, {"-d", "uint8"}, Pix::A8_, Pix::A8_, same},
        {"grey16.tif", 1, {"-d", "uint16"}, Pix::A16_, Pix::A16_, same},
        {"float.tif", 3, {"-d", "float"}, Pix::RGBF_, Pix::RGB16_, float16},
        {"float_as8.tif", 4, {"-d", "float", "--compression", "none"}, Pix::RGBAF_, Pix::RGBA8_, float8},
    };
    TIFFRasterFileIO tif;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = freshPath(c.name);
        QStringList arguments = cornerPattern("37x21", c.channels);
        arguments << c.options << "-o" << QString::fromStdString(path);
        ASSERT_TRUE(imagetool::run(arguments));

        Info info;
        ASSERT_TRUE(readInfo(tif, path, info));
        EXPECT_EQ(info.type, c.readInfoType);
        EXPECT_EQ(info.x0, 0);
        EXPECT_EQ(info.x1, 36);
        EXPECT_EQ(info.y0, 0);
        EXPECT_EQ(info.y1, 20);
        auto raster = makeRaster(c.readAs, 0, 36, 0, 20);
        ASSERT_TRUE(tif.readRaster(SequenceFileName(path), *raster, 0, 36, 0, 20, 0, 0));

        imagetool::Dump dump;
        ASSERT_TRUE(imagetool::dump(path, dump));
        ASSERT_EQ(dump.channels, c.channels);
        for (int row = 0; row < 21; ++row)
            for (int column = 0; column < 37; ++column)
                for (int ch = 0; ch < Pix::numChannels(c.readAs); ++ch) {
                    // 12-bit samples are widened by repeating their top bits,
                    // oiiotool scales and truncates: they may differ by one.
                    const int64_t difference =
                        int64_t(code(*raster, column, 20 - row, ch)) - int64_t(c.expected(dump.at(column, row, ch)));
                    ASSERT_LE(std::abs(difference), info.depth == 2 && std::string(c.name).find("12") != std::string::npos ? 1 : 0)
                        << "column " << column << " row " << row << " channel " << ch;
                }
    }
}

TEST(TIFFRasterFileIO, readInfoReportsTheFilesLayout)
{
    REQUIRE_OIIOTOOL();
    struct Case
    {
        int channels;
        const char* type;
        int code;
        int pixelType;
        int depth;
    };
    const std::vector<Case> cases = {
        {3, "uint16", 0, Pix::RGB16_, 2}, {4, "uint8", 1, Pix::RGBA8_, 1}, {1, "uint8", 2, Pix::A8_, 1},
        {2, "uint8", 1, Pix::RGBA8_, 1},  {3, "float", 0, Pix::RGBF_, 4},  {1, "uint16", 2, Pix::A16_, 2},
    };
    TIFFRasterFileIO tif;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + c.type);
        const std::string path = freshPath("info.tif");
        QStringList arguments = cornerPattern("7x5", c.channels == 2 ? 1 : c.channels);
        if (c.channels == 2)
            arguments = {"--pattern", "constant:color=0.5,0.25", "7x5", "2"};
        arguments << "-d" << c.type << "-o" << QString::fromStdString(path);
        ASSERT_TRUE(imagetool::run(arguments));
        Info info;
        ASSERT_TRUE(readInfo(tif, path, info));
        EXPECT_EQ(info.channels, c.code);
        EXPECT_EQ(info.type, c.pixelType);
        EXPECT_EQ(info.depth, c.depth);
        EXPECT_EQ(info.x1, 6);
        EXPECT_EQ(info.y1, 4);
    }
}

// Interpretations and targets of the conversion table: grey with and
// without alpha, white-is-zero, CMYK, float scaling and the grey mean.
TEST(TIFFRasterFileIO, conversionsByInterpretation)
{
    TIFFRasterFileIO tif;
    Info info;

    // Grey and alpha, two samples: grey in the colours, alpha as alpha.
    const std::string greyAlpha = freshPath("ga.tif");
    writeTiff<uint8_t>(greyAlpha, 2, 1, 2, PHOTOMETRIC_MINISBLACK, {10, 200, 30, 40});
    ASSERT_TRUE(readInfo(tif, greyAlpha, info));
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.type, Pix::RGBA8_);
    auto rgba = makeRaster(Pix::RGBA8_, 0, 1, 0, 0);
    ASSERT_TRUE(tif.readRaster(SequenceFileName(greyAlpha), *rgba, 0, 1, 0, 0, 0, 0));
    EXPECT_EQ(code(*rgba, 0, 0, 0), 10u);
    EXPECT_EQ(code(*rgba, 0, 0, 2), 10u);
    EXPECT_EQ(code(*rgba, 0, 0, 3), 200u);
    EXPECT_EQ(code(*rgba, 1, 0, 1), 30u);

    // One grey sample is the alpha too.
    const std::string grey = freshPath("g.tif");
    writeTiff<uint8_t>(grey, 2, 1, 1, PHOTOMETRIC_MINISBLACK, {77, 0});
    ASSERT_TRUE(tif.readRaster(SequenceFileName(grey), *rgba, 0, 1, 0, 0, 0, 0));
    EXPECT_EQ(code(*rgba, 0, 0, 0), 77u);
    EXPECT_EQ(code(*rgba, 0, 0, 3), 77u);

    // White is zero: every sample inverted, alpha included; 16-bit targets
    // widen.
    const std::string white = freshPath("w.tif");
    writeTiff<uint8_t>(white, 1, 1, 2, PHOTOMETRIC_MINISWHITE, {0, 55});
    ASSERT_TRUE(tif.readRaster(SequenceFileName(white), *rgba, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(code(*rgba, 0, 0, 0), 255u);
    EXPECT_EQ(code(*rgba, 0, 0, 3), 200u);
    auto rgba16 = makeRaster(Pix::RGBA16_, 0, 0, 0, 0);
    ASSERT_TRUE(tif.readRaster(SequenceFileName(white), *rgba16, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(code(*rgba16, 0, 0, 0), 65535u);
    EXPECT_EQ(code(*rgba16, 0, 0, 3), 200u * 257u);

    // Floats scale by 255.9 and truncate; values outside 0..1 are clamped.
    const std::string floats = freshPath("f.tif");
    writeTiff<float>(floats, 2, 1, 3, PHOTOMETRIC_RGB, {1.0f, 0.5f, 0.0f, -3.0f, 7.0f, NAN}, SAMPLEFORMAT_IEEEFP);
    auto rgb = makeRaster(Pix::RGB8_, 0, 1, 0, 0);
    ASSERT_TRUE(tif.readRaster(SequenceFileName(floats), *rgb, 0, 1, 0, 0, 0, 0));
    EXPECT_EQ(code(*rgb, 0, 0, 0), 255u);
    EXPECT_EQ(code(*rgb, 0, 0, 1), 127u);
    EXPECT_EQ(code(*rgb, 0, 0, 2), 0u);
    EXPECT_EQ(code(*rgb, 1, 0, 0), 0u);
    EXPECT_EQ(code(*rgb, 1, 0, 1), 255u);
    EXPECT_EQ(code(*rgb, 1, 0, 2), 0u);

    // RGB into a single channel: the rounded mean.
    const std::string colour = freshPath("c.tif");
    writeTiff<uint8_t>(colour, 1, 1, 3, PHOTOMETRIC_RGB, {10, 20, 31});
    auto a8 = makeRaster(Pix::A8_, 0, 0, 0, 0);
    ASSERT_TRUE(tif.readRaster(SequenceFileName(colour), *a8, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(code(*a8, 0, 0, 0), 20u);

    // CMYK: C = 0, M = 255, Y = 0, K = 0 is red 254, green 0, blue 254 in
    // eight bits; alpha is full.
    const std::string cmyk = freshPath("cmyk.tif");
    writeTiff<uint8_t>(cmyk, 1, 1, 4, PHOTOMETRIC_SEPARATED, {0, 255, 0, 0});
    ASSERT_TRUE(readInfo(tif, cmyk, info));
    EXPECT_EQ(info.channels, 0);
    EXPECT_EQ(info.type, Pix::RGB8_);
    ASSERT_TRUE(tif.readRaster(SequenceFileName(cmyk), *rgba, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(code(*rgba, 0, 0, 0), 254u);
    EXPECT_EQ(code(*rgba, 0, 0, 1), 0u);
    EXPECT_EQ(code(*rgba, 0, 0, 2), 254u);
    EXPECT_EQ(code(*rgba, 0, 0, 3), 255u);
    ASSERT_TRUE(tif.readRaster(SequenceFileName(cmyk), *rgba16, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(code(*rgba16, 0, 0, 0), 65025u);
}

// Tiles that overhang the picture, one plane per sample: every pixel lands
// where an interleaved strip file would put it.
TEST(TIFFRasterFileIO, planarTilesOverhangingThePicture)
{
    const uint32_t width = 20, height = 18, tile = 16;
    const auto value = [](uint32_t x, uint32_t storedRow, int sample) {
        return uint16_t(x * 1000 + storedRow * 10 + uint32_t(sample));
    };
    const std::string path = freshPath("planar_tiles.tif");
    {
        TIFF* out = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(out, nullptr);
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
        TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(out, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(out, TIFFTAG_TILELENGTH, tile);
        std::vector<uint16_t> buffer(tile * tile);
        for (int sample = 0; sample < 3; ++sample)
            for (uint32_t ty = 0; ty < height; ty += tile)
                for (uint32_t tx = 0; tx < width; tx += tile) {
                    for (uint32_t r = 0; r < tile; ++r)
                        for (uint32_t c = 0; c < tile; ++c)
                            buffer[r * tile + c] = value(tx + c, ty + r, sample);
                    ASSERT_GT(TIFFWriteTile(out, buffer.data(), tx, ty, 0, uint16_t(sample)), 0);
                }
        TIFFClose(out);
    }
    TIFFRasterFileIO tif;
    auto raster = makeRaster(Pix::RGB16_, 0, int(width) - 1, 0, int(height) - 1);
    ASSERT_TRUE(tif.readRaster(SequenceFileName(path), *raster, 0, int(width) - 1, 0, int(height) - 1, 0, 0));
    for (uint32_t stored = 0; stored < height; ++stored)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(code(*raster, int(x), int(height - 1 - stored), c), value(x, stored, c))
                    << x << "," << stored << "," << c;
}

// readRaster refuses what readInfo refuses or cannot type, instead of
// reading it as something else.
TEST(TIFFRasterFileIO, unsupportedFilesAreRefusedByBothReads)
{
    TIFFRasterFileIO tif;
    Info info;
    auto raster = makeRaster(Pix::RGBA8_, 0, 1, 0, 1);

    const std::string palette = freshPath("palette.tif");
    writeTiff<uint8_t>(palette, 2, 2, 1, PHOTOMETRIC_PALETTE, {0, 1, 2, 3});
    ASSERT_TRUE(readInfo(tif, palette, info));
    EXPECT_EQ(info.channels, 3);
    EXPECT_EQ(info.type, Pix::INVALID_);
    EXPECT_FALSE(tif.readRaster(SequenceFileName(palette), *raster, 0, 1, 0, 1, 0, 0));

    const std::string int32 = freshPath("int32.tif");
    writeTiff<uint32_t>(int32, 2, 2, 3, PHOTOMETRIC_RGB, std::vector<uint32_t>(12, 7));
    EXPECT_FALSE(readInfo(tif, int32, info));
    EXPECT_FALSE(tif.readRaster(SequenceFileName(int32), *raster, 0, 1, 0, 1, 0, 0));

    const std::string twoRgb = freshPath("two.tif");
    writeTiff<uint8_t>(twoRgb, 2, 2, 2, PHOTOMETRIC_RGB, std::vector<uint8_t>(8, 7));
    ASSERT_TRUE(readInfo(tif, twoRgb, info));
    EXPECT_EQ(info.channels, 3);
    EXPECT_FALSE(tif.readRaster(SequenceFileName(twoRgb), *raster, 0, 1, 0, 1, 0, 0));

    const std::string three = freshPath("cmy.tif");
    writeTiff<uint8_t>(three, 2, 2, 3, PHOTOMETRIC_SEPARATED, std::vector<uint8_t>(12, 7));
    EXPECT_FALSE(tif.readRaster(SequenceFileName(three), *raster, 0, 1, 0, 1, 0, 0));

    // Not a raster type this format reads.
    const std::string good = freshPath("good.tif");
    writeTiff<uint8_t>(good, 2, 2, 3, PHOTOMETRIC_RGB, std::vector<uint8_t>(12, 7));
    AssertionCapture capture;
    auto floats = makeRaster(Pix::RGBF_, 0, 1, 0, 1);
    EXPECT_FALSE(tif.readRaster(SequenceFileName(good), *floats, 0, 1, 0, 1, 0, 0));
    EXPECT_EQ(capture.reports(), 1);
    // A window outside the raster.
    EXPECT_FALSE(tif.readRaster(SequenceFileName(good), *raster, 0, 2, 0, 1, 0, 0));
}

// The region read is (fileX, fileY) upwards, clipped to the picture; its
// first column and row land on x0, y0.
TEST(TIFFRasterFileIO, regionsAndClipping)
{
    TIFFRasterFileIO tif;
    // 4 x 3 picture; sample = 10 * column + row counted from the bottom.
    std::vector<uint8_t> data;
    for (int stored = 0; stored < 3; ++stored)
        for (int x = 0; x < 4; ++x)
            data.push_back(uint8_t(10 * x + (2 - stored)));
    const std::string path = freshPath("region.tif");
    writeTiff<uint8_t>(path, 4, 3, 1, PHOTOMETRIC_MINISBLACK, data);

    auto raster = makeRaster(Pix::A8_, -5, 5, -5, 5);
    raster->fill(1.0f);
    // Window 3 x 3 at (-1, 2) reading from image (2, 1): columns 2..3 and rows
    // 1..2 exist.
    ASSERT_TRUE(tif.readRaster(SequenceFileName(path), *raster, -1, 1, 2, 4, 2, 1));
    for (int y = -5; y <= 5; ++y)
        for (int x = -5; x <= 5; ++x) {
            const bool inside = x >= -1 && x <= 0 && y >= 2 && y <= 3;
            const uint32_t expected = inside ? uint32_t(10 * (x + 3) + (y - 1)) : 255u;
            EXPECT_EQ(code(*raster, x, y, 0), expected) << x << "," << y;
        }
    // A region that misses the picture.
    EXPECT_FALSE(tif.readRaster(SequenceFileName(path), *raster, 0, 1, 0, 1, 4, 0));
    EXPECT_FALSE(tif.readRaster(SequenceFileName(path), *raster, 0, 1, 0, 1, -2, 0));
}

// Headers claiming far more pixels than their few bytes could code, even
// compressed, are refused by readInfo, so that no caller sizes the claim;
// a scaled read fails before reading anything.
TEST(TIFFRasterFileIO, claimsBeyondTheFileAreRefused)
{
    TIFFRasterFileIO tif;
    struct Claim
    {
        uint32_t width, height;
        uint16_t compression;
    };
    for (const Claim c : {Claim{30000, 30000, COMPRESSION_ADOBE_DEFLATE}, Claim{65535, 65535, COMPRESSION_LZW},
                          Claim{100000, 100000, COMPRESSION_ADOBE_DEFLATE}, Claim{30000, 30000, COMPRESSION_NONE}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " compression " << c.compression);
        const std::string path = freshPath("claim.tif");
        TIFF* out = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(out, nullptr);
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, c.width);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, c.height);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(out, TIFFTAG_COMPRESSION, c.compression);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, c.height);
        std::vector<uint8_t> coded(4000, 0x55);
        TIFFWriteRawStrip(out, 0, coded.data(), tmsize_t(coded.size()));
        TIFFClose(out);

        int channels, type, depth, x0, x1, y0, y1;
        EXPECT_FALSE(tif.readInfo(SequenceFileName(path), channels, type, depth, x0, x1, y0, y1));
        auto small = makeRaster(Pix::RGBA8_, 0, 63, 0, 63);
        EXPECT_FALSE(tif.readScaledRaster(SequenceFileName(path), *small, true));
    }
}

// A region that starts left of or below the picture: the clipped region's
// first column and row still land on x0, y0, as in every other format.
TEST(TIFFRasterFileIO, regionsStartingOutsideLandOnTheWindowOrigin)
{
    TIFFRasterFileIO tif;
    // 4 x 3 picture; sample = 10 * column + row counted from the bottom.
    std::vector<uint8_t> data;
    for (int stored = 0; stored < 3; ++stored)
        for (int x = 0; x < 4; ++x)
            data.push_back(uint8_t(10 * x + (2 - stored)));
    const std::string path = freshPath("outside.tif");
    writeTiff<uint8_t>(path, 4, 3, 1, PHOTOMETRIC_MINISBLACK, data);

    struct Case
    {
        int fileX, fileY;
    };
    for (const Case c : {Case{-1, -1}, Case{-2, 0}, Case{1, -2}}) {
        SCOPED_TRACE(::testing::Message() << "from (" << c.fileX << ", " << c.fileY << ")");
        auto raster = makeRaster(Pix::A8_, 0, 2, 0, 2);
        raster->fill(1.0f);
        ASSERT_TRUE(tif.readRaster(SequenceFileName(path), *raster, 0, 2, 0, 2, c.fileX, c.fileY));
        const int xmin = std::max(c.fileX, 0), xmax = std::min(c.fileX + 2, 3);
        const int ymin = std::max(c.fileY, 0), ymax = std::min(c.fileY + 2, 2);
        for (int y = 0; y <= 2; ++y)
            for (int x = 0; x <= 2; ++x) {
                const bool read = x <= xmax - xmin && y <= ymax - ymin;
                const uint32_t expected = read ? uint32_t(10 * (xmin + x) + (ymin + y)) : 255u;
                EXPECT_EQ(code(*raster, x, y, 0), expected) << x << "," << y;
            }
    }
}

// Rasters of every writable type, written from a window off the origin and
// read by oiiotool to the expected samples, top row first.
TEST(TIFFRasterFileIO, writtenFilesReadByOiiotool)
{
    REQUIRE_OIIOTOOL();
    struct Case
    {
        int type;
        int bitDepth;
        const char* oiioType;
        // The sample the file should hold for a raster channel.
        std::function<uint32_t(const Raster&, int, int, int)> expected;
    };
    auto own = [](const Raster& r, int x, int y, int c) { return code(r, x, y, c); };
    auto to8 = [](const Raster& r, int x, int y, int c) { return code(r, x, y, c) >> 8; };
    auto to12 = [](const Raster& r, int x, int y, int c) { return code(r, x, y, c) >> 4; };
    auto tenBit = [](const Raster& r, int x, int y, int c) {
        uint32_t word;
        std::memcpy(&word, r.pixelAddress(x, y), 4);
        return c == 0 ? word >> 22 : c == 1 ? (word >> 12) & 1023u : c == 2 ? (word >> 2) & 1023u : (word & 3u) * 341u;
    };
    const std::vector<Case> cases = {
        {Pix::RGB8_, 0, "uint8", own},       {Pix::RGBA8_, 0, "uint8", own},    {Pix::A8_, 0, "uint8", own},
        {Pix::RGB16_, 0, "uint16", own},     {Pix::RGBA16_, 0, "uint16", own},  {Pix::A16_, 0, "uint16", own},
        {Pix::RGB16_, 8, "uint8", to8},      {Pix::RGBA16_, 12, "uint12", to12}, {Pix::RGB10_, 0, "uint10", tenBit},
        {Pix::RGBA10_, 0, "uint10", tenBit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Pix::typeName(c.type)) + " at " + std::to_string(c.bitDepth));
        auto raster = makeRaster(c.type, 5, 30, 10, 25);
        for (int y = 10; y <= 25; ++y)
            for (int x = 5; x <= 30; ++x)
                raster->setRGBA(x, y, float(x) / 30.0f, float(y) / 25.0f, float(x * y % 17) / 16.0f,
                                float((x + y) % 4) / 3.0f);
        TIFFRasterFileIO tif;
        ASSERT_TRUE(tif.setBitDepth(c.bitDepth) || c.bitDepth == 0);
        const std::string path = freshPath("out.tif");
        ASSERT_TRUE(tif.writeRaster(SequenceFileName(path), *raster, 10, 30, 12, 25, MetadataMap()));
        EXPECT_FALSE(std::filesystem::exists(path + ".new"));

        imagetool::Dump dump;
        ASSERT_TRUE(imagetool::dump(path, dump)) << describe(path);
        ASSERT_EQ(dump.width, 21);
        ASSERT_EQ(dump.height, 14);
        const int channels = Pix::numChannels(c.type);
        ASSERT_EQ(dump.channels, channels);
        EXPECT_NE(describe(path).find(c.oiioType), std::string::npos) << describe(path);
        for (int row = 0; row < 14; ++row)
            for (int column = 0; column < 21; ++column)
                for (int ch = 0; ch < channels; ++ch) {
                    // oiiotool lists 10- and 12-bit samples widened to 16 bits.
                    const double listed = dump.at(column, row, ch);
                    const int bits = c.bitDepth ? c.bitDepth : Pix::bitsPerChannel(c.type);
                    const uint32_t sample = bits == 10 || bits == 12
                                                ? uint32_t(std::lround(listed * double((1 << bits) - 1) / 65535.0))
                                                : uint32_t(listed);
                    ASSERT_EQ(sample, c.expected(*raster, 10 + column, 25 - row, ch))
                        << "column " << column << " row " << row << " channel " << ch;
                }
    }
}

TEST(TIFFRasterFileIO, writtenFilesReadBackByThisReader)
{
    TIFFRasterFileIO tif;
    for (int type : {Pix::RGB8_, Pix::RGBA16_, Pix::A8_}) {
        auto raster = makeRaster(type, -3, 9, 2, 8);
        for (int y = 2; y <= 8; ++y)
            for (int x = -3; x <= 9; ++x)
                raster->setRGBA(x, y, float(x + 3) / 12.0f, float(y) / 8.0f, 0.25f, float(x + y + 1) / 18.0f);
        const std::string path = freshPath("back.tif");
        ASSERT_TRUE(tif.writeRaster(SequenceFileName(path), *raster, -3, 9, 2, 8, MetadataMap()));
        Info info;
        ASSERT_TRUE(readInfo(tif, path, info));
        EXPECT_EQ(info.type, type);
        auto back = makeRaster(type, 0, 12, 0, 6);
        ASSERT_TRUE(tif.readRaster(SequenceFileName(path), *back, 0, 12, 0, 6, 0, 0));
        for (int y = 0; y <= 6; ++y)
            for (int x = 0; x <= 12; ++x)
                for (int c = 0; c < Pix::numChannels(type); ++c)
                    ASSERT_EQ(code(*back, x, y, c), code(*raster, x - 3, y + 2, c)) << x << "," << y;
    }
}

// "Off" writes uncompressed strips, "On" and "Auto" PackBits; one strip per
// row; the description is the file name.
TEST(TIFFRasterFileIO, compressionParameterAndTags)
{
    auto raster = makeRaster(Pix::RGB8_, 0, 9, 0, 4);
    raster->fill(0.5f, 0.25f, 1.0f);
    for (int choice : {0, 1, 2}) {
        SCOPED_TRACE(choice);
        TIFFRasterFileIO tif;
        dynamic_cast<EnumParam*>(tif.getParam(0)->param())->setValue(choice);
        const std::string path = freshPath("shot_0042.tif");
        ASSERT_TRUE(tif.writeRaster(SequenceFileName(path), *raster, 0, 9, 0, 4, MetadataMap()));
        TIFF* file = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(file, nullptr);
        uint16_t compression = 0, photometric = 0, maxSample = 0;
        uint32_t rowsPerStrip = 0;
        char* description = nullptr;
        TIFFGetField(file, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(file, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(file, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        TIFFGetField(file, TIFFTAG_MAXSAMPLEVALUE, &maxSample);
        ASSERT_TRUE(TIFFGetField(file, TIFFTAG_IMAGEDESCRIPTION, &description));
        EXPECT_EQ(compression, choice == 1 ? COMPRESSION_NONE : COMPRESSION_PACKBITS);
        EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
        EXPECT_EQ(rowsPerStrip, 1u);
        EXPECT_EQ(maxSample, 255);
        EXPECT_STREQ(description, "shot0042.tif"); // base name, frame and extension
        TIFFClose(file);
    }
}

// Writing refuses what it cannot write instead of leaving a file that no
// reader understands, and a failed write keeps the earlier file.
TEST(TIFFRasterFileIO, failedWritesAreReportedAndKeepTheOldFile)
{
    TIFFRasterFileIO tif;
    auto raster = makeRaster(Pix::RGB8_, 0, 7, 0, 7);
    raster->fill(0.5f, 0.5f, 0.5f);
    const std::string path = freshPath("keep.tif");
    ASSERT_TRUE(tif.writeRaster(SequenceFileName(path), *raster, 0, 7, 0, 7, MetadataMap()));
    const std::string before = imagetool::readFile(path);

    auto floats = makeRaster(Pix::RGBF_, 0, 7, 0, 7);
    floats->fill(0.5f);
    EXPECT_FALSE(tif.writeRaster(SequenceFileName(path), *floats, 0, 7, 0, 7, MetadataMap()));
    EXPECT_FALSE(tif.writeRaster(SequenceFileName(path), *raster, 20, 30, 0, 7, MetadataMap()));
    {
        // Writes that fail part way, as on a full disk.
        FileSizeLimit limit(64);
        EXPECT_FALSE(tif.writeRaster(SequenceFileName(path), *raster, 0, 7, 0, 7, MetadataMap()));
    }
    EXPECT_EQ(imagetool::readFile(path), before);
    EXPECT_FALSE(tif.writeRaster(SequenceFileName("/nonexistent/folder/x.tif"), *raster, 0, 7, 0, 7, MetadataMap()));

    // A window reaching past the raster: the missing part is written as zeros.
    const std::string wide = freshPath("wide.tif");
    ASSERT_TRUE(tif.writeRaster(SequenceFileName(wide), *raster, 4, 11, 0, 9, MetadataMap()));
    auto back = makeRaster(Pix::RGB8_, 0, 7, 0, 9);
    ASSERT_TRUE(tif.readRaster(SequenceFileName(wide), *back, 0, 7, 0, 9, 0, 0));
    EXPECT_EQ(code(*back, 0, 0, 0), 128u);
    EXPECT_EQ(code(*back, 4, 0, 0), 0u);
    EXPECT_EQ(code(*back, 0, 9, 0), 0u);
}

// Damaged files give false: a cut header, strips cut short, sizes beyond
// any raster. libtiff's complaints stay quiet unless asked for.
TEST(TIFFRasterFileIO, damagedFilesAreRefused)
{
    TIFFRasterFileIO tif;
    auto raster = makeRaster(Pix::RGB16_, 0, 63, 0, 31);
    for (int y = 0; y <= 31; ++y)
        for (int x = 0; x <= 63; ++x)
            raster->setRGB(x, y, float(x) / 63.0f, float(y) / 31.0f, 0.5f);
    dynamic_cast<EnumParam*>(tif.getParam(0)->param())->setValue(1);
    const std::string good = freshPath("good.tif");
    ASSERT_TRUE(tif.writeRaster(SequenceFileName(good), *raster, 0, 63, 0, 31, MetadataMap()));
    const std::string bytes = imagetool::readFile(good);
    auto target = makeRaster(Pix::RGB16_, 0, 63, 0, 31);
    Info info;

    const std::string path = freshPath("bad.tif");
    // Pixel data cut short: the strips after the cut cannot be read. (The
    // directory of a file written by libtiff follows the pixel data, so keep
    // it and drop the pixel bytes in the middle.)
    {
        TIFF* file = TIFFOpen(good.c_str(), "r");
        ASSERT_NE(file, nullptr);
        uint64_t* offsets = nullptr;
        ASSERT_TRUE(TIFFGetField(file, TIFFTAG_STRIPOFFSETS, &offsets));
        const uint64_t firstStrip = offsets[0];
        TIFFClose(file);
        std::string damaged = bytes;
        // Point every strip past the end of the file by moving the data
        // away: overwrite the file's header offset checks are libtiff's.
        damaged.resize(size_t(firstStrip) + 100);
        imagetool::writeFile(path, damaged);
    }
    testing::internal::CaptureStderr();
    const bool infoOk = readInfo(tif, path, info);
    const bool readOk = infoOk && tif.readRaster(SequenceFileName(path), *target, 0, 63, 0, 31, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(readOk);

    {
        ScopedEnv show("RASTERFILEIO_TIFF_SHOW_ERRORS", "1");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(tif.readRaster(SequenceFileName(path), *target, 0, 63, 0, 31, 0, 0));
        EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    }

    for (size_t length : {size_t(0), size_t(3), size_t(8), size_t(20)}) {
        imagetool::writeFile(path, bytes.substr(0, length));
        EXPECT_FALSE(readInfo(tif, path, info)) << length;
        EXPECT_FALSE(tif.readRaster(SequenceFileName(path), *target, 0, 63, 0, 31, 0, 0)) << length;
        EXPECT_FALSE(tif.isFormatFile(SequenceFileName(path), nullptr, 0)) << length;
    }

    // A picture wider than any raster may be.
    const std::string huge = freshPath("huge.tif");
    {
        TIFF* file = TIFFOpen(huge.c_str(), "w");
        ASSERT_NE(file, nullptr);
        TIFFSetField(file, TIFFTAG_IMAGEWIDTH, uint32_t(1) << 30);
        TIFFSetField(file, TIFFTAG_IMAGELENGTH, uint32_t(1));
        TIFFSetField(file, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(file, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(file, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(file, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
        TIFFWriteDirectory(file);
        TIFFClose(file);
    }
    EXPECT_FALSE(readInfo(tif, huge, info));
    EXPECT_FALSE(tif.readRaster(SequenceFileName(huge), *target, 0, 63, 0, 31, 0, 0));
    EXPECT_FALSE(readInfo(tif, "/nonexistent/x.tif", info));
}

TEST(TIFFRasterFileIO, formatTest)
{
    TIFFRasterFileIO tif;
    auto raster = makeRaster(Pix::RGBA8_, 0, 3, 0, 3);
    raster->fill(0.5f);
    const std::string path = freshPath("fmt.tif");
    ASSERT_TRUE(tif.writeRaster(SequenceFileName(path), *raster, 0, 3, 0, 3, MetadataMap()));
    const std::string bytes = imagetool::readFile(path);
    const auto* header = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_TRUE(tif.isFormatFile(SequenceFileName(path), header, 4));
    EXPECT_TRUE(tif.isFormatFile(SequenceFileName(path), nullptr, 0));
    const uint8_t exr[4] = {0x76, 0x2f, 0x31, 0x01};
    EXPECT_FALSE(tif.isFormatFile(SequenceFileName(path), exr, 4));

    const std::string palette = freshPath("palette.tif");
    writeTiff<uint8_t>(palette, 2, 2, 1, PHOTOMETRIC_PALETTE, {0, 1, 2, 3});
    EXPECT_FALSE(tif.isFormatFile(SequenceFileName(palette), nullptr, 0));
}

TEST(TIFFRasterFileIO, registeredWithTheManager)
{
    ASSERT_TRUE(initialiseTIFFRasterFileIO());
    EXPECT_EQ(RasterFileIOManager::instance()->findFormat("tiff"), nullptr);
    RasterFileIO* format = RasterFileIOManager::instance()->findFormat("tif");
    ASSERT_NE(format, nullptr);
    std::unique_ptr<RasterFileIO> mine(format->clone());
    auto raster = makeRaster(Pix::RGB16_, 0, 3, 0, 3);
    raster->fill(0.25f, 0.5f, 0.75f);
    const std::string path = freshPath("managed.tif");
    ASSERT_TRUE(mine->writeRaster(SequenceFileName(path), *raster, IntRectangle(0, 3, 0, 3), MetadataMap()));
    EXPECT_EQ(RasterFileIOManager::instance()->findFormatForFile(SequenceFileName(path))->getName(), "TIF");
}
