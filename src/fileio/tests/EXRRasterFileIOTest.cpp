#include "fileio/EXRCameraInfo.h"
#include "fileio/EXRRasterFileIO.h"
#include "fileio/RasterFileIOManager.h"

#include "testsupport/ImageToolDump.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/FileTestFolder.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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
    return FileTestFolder::get().freshFolder("exr" + std::to_string(++counter)) + "/" + name;
}

std::unique_ptr<Raster> makeRaster(int type, int x0, int x1, int y0, int y1)
{
    return std::unique_ptr<Raster>(createRaster("test", type, x0, x1, y0, y1, true));
}

// A picture whose every channel differs from pixel to pixel and channel to
// channel, with values beyond 0..1.
float pattern(int x, int y, int channel)
{
    return float(x) * 0.25f - float(y) * 1.5f + float(channel) * 0.125f + 0.5f;
}

void paint(Raster& raster)
{
    const Extents& e = raster.extents();
    const int channels = Pix::numChannels(raster.pixelType());
    for (int y = e.y0; y <= e.y1; ++y) {
        for (int x = e.x0; x <= e.x1; ++x) {
            float* p = reinterpret_cast<float*>(raster.pixelAddress(x, y));
            for (int c = 0; c < channels; ++c)
                p[c] = pattern(x, y, c);
        }
    }
}

float channel(const Raster& raster, int x, int y, int c)
{
    return reinterpret_cast<const float*>(raster.pixelAddress(x, y))[c];
}

struct Info
{
    int channels = -1, type = -1, depth = -1, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

bool readInfo(EXRRasterFileIO& exr, const std::string& path, Info& info)
{
    return exr.readInfo(SequenceFileName(path), info.channels, info.type, info.depth, info.x0, info.x1, info.y0,
                        info.y1);
}

// The header listing oiiotool prints for a file.
std::string describe(const std::string& path)
{
    std::string out;
    imagetool::run({QStringLiteral("--info"), QStringLiteral("-v"), QString::fromStdString(path)}, &out);
    return out;
}

// A gradient with four different corners, so flips and shifts show.
QStringList cornerPattern(const char* size, int channels)
{
    const QString colours = channels == 4 ? QStringLiteral("fill:topleft=0.1,0.2,0.3,0.4:topright=1,0.5,0.25,1:"
                                                           "bottomleft=0,1,2,0.5:bottomright=0.75,0,4,0")
                                          : QStringLiteral("fill:topleft=0.1,0.2,0.3:topright=1,0.5,0.25:"
                                                           "bottomleft=0,1,2:bottomright=0.75,0,4");
    return {QStringLiteral("--pattern"), colours, QString::fromLatin1(size), QString::number(channels)};
}

// Reads the whole file into a raster of readInfo's type and extents and
// compares it with oiiotool's decoding of the same file.
void expectSameAsOiiotool(const std::string& path, int expectedType)
{
    EXRRasterFileIO exr;
    Info info;
    ASSERT_TRUE(readInfo(exr, path, info));
    ASSERT_EQ(info.type, expectedType);
    EXPECT_EQ(info.depth, 4);
    auto raster = makeRaster(info.type, info.x0, info.x1, info.y0, info.y1);
    ASSERT_TRUE(exr.readRaster(SequenceFileName(path), *raster, info.x0, info.x1, info.y0, info.y1, 0, 0));

    imagetool::Dump dump;
    ASSERT_TRUE(imagetool::dump(path, dump));
    ASSERT_EQ(dump.width, raster->width());
    ASSERT_EQ(dump.height, raster->height());
    const int channels = Pix::numChannels(info.type);
    ASSERT_EQ(dump.channels, channels);
    for (int row = 0; row < dump.height; ++row) {
        for (int column = 0; column < dump.width; ++column) {
            for (int c = 0; c < channels; ++c) {
                const double expected = dump.at(column, row, c);
                EXPECT_NEAR(channel(*raster, info.x0 + column, info.y1 - row, c), expected,
                            1e-6 * std::max(1.0, std::fabs(expected)))
                    << path << " column " << column << " row " << row << " channel " << c;
            }
        }
    }
}

} // namespace

TEST(EXRRasterFileIO, namesAndTypes)
{
    EXRRasterFileIO exr;
    EXPECT_EQ(exr.getName(), "EXR");
    EXPECT_EQ(exr.getDescription(), "OpenEXR File Format");
    EXPECT_EQ(exr.getExtension(), "exr");
    for (int type : {Pix::ANY_, Pix::RGBF_, Pix::RGBAF_, Pix::AF_, Pix::ANYF_}) {
        EXPECT_TRUE(exr.canReadPixelType(type)) << type;
        EXPECT_TRUE(exr.canWritePixelType(type)) << type;
    }
    for (int type : {Pix::RGB8_, Pix::RGBA16_, Pix::A8_, Pix::RGB10_, Pix::ANY16_})
        EXPECT_FALSE(exr.canReadPixelType(type)) << type;
    EXPECT_EQ(exr.getReadPixelType(Pix::RGBA8_), Pix::RGBAF_);
    EXPECT_TRUE(exr.supportsBitDepth(32));
    EXPECT_FALSE(exr.supportsBitDepth(16));
    EXPECT_FALSE(exr.supportsBitDepth(8));
    std::unique_ptr<RasterFileIO> copy(exr.clone());
    EXPECT_EQ(copy->getName(), "EXR");
    EXPECT_EQ(copy->getNumParams(), 0);
}

// Files oiiotool writes in the storage forms met in practice read into the
// values oiiotool decodes, upright.
TEST(EXRRasterFileIO, readsWhatOiiotoolWrites)
{
    REQUIRE_OIIOTOOL();
    struct Case
    {
        const char* name;
        int channels;
        QStringList options;
        int type;
    };
    const std::vector<Case> cases = {
        {"half_zip.exr", 4, {"-d", "half"}, Pix::RGBAF_},
        {"half_piz.exr", 4, {"-d", "half", "--compression", "piz"}, Pix::RGBAF_},
        {"half_none.exr", 3, {"-d", "half", "--compression", "none"}, Pix::RGBF_},
        {"float_none.exr", 4, {"-d", "float", "--compression", "none"}, Pix::RGBAF_},
        {"float_piz.exr", 3, {"-d", "float", "--compression", "piz"}, Pix::RGBF_},
        {"half_tiled.exr", 4, {"-d", "half", "--tile", "16", "8"}, Pix::RGBAF_},
        {"float_tiled_rle.exr", 3, {"-d", "float", "--tile", "8", "8", "--compression", "rle"}, Pix::RGBF_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = freshPath(c.name);
        QStringList arguments = cornerPattern("37x21", c.channels);
        arguments << c.options << "-o" << QString::fromStdString(path);
        ASSERT_TRUE(imagetool::run(arguments));
        expectSameAsOiiotool(path, c.type);
    }
}

// A data window away from the origin is reported as it is and read whole;
// a request shifted by (fileX, fileY) lands flipped in the raster's window.
TEST(EXRRasterFileIO, dataWindowOffTheOriginAndPartialRequests)
{
    REQUIRE_OIIOTOOL();
    const std::string path = freshPath("offset.exr");
    QStringList arguments = cornerPattern("9x7", 3);
    arguments << "-d" << "float" << "--origin" << "+5+3" << "--fullsize" << "20x20+0+0" << "-o"
              << QString::fromStdString(path);
    ASSERT_TRUE(imagetool::run(arguments));
    const std::string tiled = freshPath("offset_tiled.exr");
    ASSERT_TRUE(imagetool::run({QString::fromStdString(path), "--tile", "4", "4", "-o", QString::fromStdString(tiled)}));
    const std::string atOrigin = freshPath("origin.exr");
    ASSERT_TRUE(imagetool::run({QString::fromStdString(path), "--origin", "+0+0", "--fullsize", "9x7+0+0", "-o",
                                QString::fromStdString(atOrigin)}));
    imagetool::Dump dump;
    ASSERT_TRUE(imagetool::dump(atOrigin, dump));

    EXRRasterFileIO exr;
    Info info;
    ASSERT_TRUE(readInfo(exr, path, info));
    EXPECT_EQ(info.x0, 5);
    EXPECT_EQ(info.x1, 13);
    EXPECT_EQ(info.y0, 3);
    EXPECT_EQ(info.y1, 9);

    auto whole = makeRaster(Pix::RGBF_, info.x0, info.x1, info.y0, info.y1);
    whole->fill(-7.0f);
    ASSERT_TRUE(exr.readRaster(SequenceFileName(path), *whole, info.x0, info.x1, info.y0, info.y1, 0, 0));
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 9; ++column)
            for (int c = 0; c < 3; ++c)
                ASSERT_FLOAT_EQ(channel(*whole, 5 + column, 9 - row, c), float(dump.at(column, row, c)));

    // Raster window (0..3, 0..2) shifted by (6, 4): data-window columns 6..9
    // and lines 4..6, line 4 landing on the raster's top row; nothing around
    // the window is touched, from scan-line and tiled files alike.
    auto part = makeRaster(Pix::RGBF_, -2, 5, -1, 4);
    for (const std::string& file : {path, tiled}) {
        SCOPED_TRACE(file);
        part->fill(-7.0f);
        ASSERT_TRUE(exr.readRaster(SequenceFileName(file), *part, 0, 3, 0, 2, 6, 4));
        for (int y = -1; y <= 4; ++y) {
            for (int x = -2; x <= 5; ++x) {
                const bool inside = x >= 0 && x <= 3 && y >= 0 && y <= 2;
                const int line = 4 + (2 - y); // data-window line
                const int column = x + 6;
                for (int c = 0; c < 3; ++c) {
                    const float expected = inside ? float(dump.at(column - 5, line - 3, c)) : -7.0f;
                    EXPECT_FLOAT_EQ(channel(*part, x, y, c), expected) << x << "," << y;
                }
            }
        }
    }

    // A request that misses the data window reads nothing.
    part->fill(-7.0f);
    EXPECT_FALSE(exr.readRaster(SequenceFileName(path), *part, 0, 3, 0, 2, 100, 0));
    EXPECT_FLOAT_EQ(channel(*part, 0, 0, 0), -7.0f);
}

TEST(EXRRasterFileIO, missingChannelsTakeTheirFillValues)
{
    REQUIRE_OIIOTOOL();
    const std::string rgb = freshPath("rgb.exr");
    ASSERT_TRUE(imagetool::run({"--pattern", "constant:color=0.5,0.25,2", "4x3", "3", "-d", "half", "-o",
                                QString::fromStdString(rgb)}));
    EXRRasterFileIO exr;
    auto raster = makeRaster(Pix::RGBAF_, 0, 3, 0, 2);
    ASSERT_TRUE(exr.readRaster(SequenceFileName(rgb), *raster, 0, 3, 0, 2, 0, 0));
    for (int y = 0; y <= 2; ++y)
        for (int x = 0; x <= 3; ++x) {
            EXPECT_FLOAT_EQ(channel(*raster, x, y, 0), 0.5f);
            EXPECT_FLOAT_EQ(channel(*raster, x, y, 2), 2.0f);
            EXPECT_FLOAT_EQ(channel(*raster, x, y, 3), 1.0f);
        }
}

// Single-channel files: luminance alone reads as AF from "Y", with "A"
// present "A" wins; a depth-only file is unsupported as colour but its "Z"
// reads through readChannelRaster.
TEST(EXRRasterFileIO, singleChannelFiles)
{
    REQUIRE_OIIOTOOL();
    EXRRasterFileIO exr;
    Info info;

    const std::string y = freshPath("y.exr");
    ASSERT_TRUE(imagetool::run(
        {"--pattern", "constant:color=0.75", "3x2", "1", "--chnames", "Y", "-d", "float", "-o", QString::fromStdString(y)}));
    ASSERT_TRUE(readInfo(exr, y, info));
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.type, Pix::AF_);
    auto alpha = makeRaster(Pix::AF_, 0, 2, 0, 1);
    ASSERT_TRUE(exr.readRaster(SequenceFileName(y), *alpha, 0, 2, 0, 1, 0, 0));
    EXPECT_FLOAT_EQ(channel(*alpha, 1, 1, 0), 0.75f);

    const std::string ya = freshPath("ya.exr");
    ASSERT_TRUE(imagetool::run({"--pattern", "constant:color=0.75,0.125", "3x2", "2", "--chnames", "Y,A", "-d", "float",
                                "-o", QString::fromStdString(ya)}));
    ASSERT_TRUE(readInfo(exr, ya, info));
    EXPECT_EQ(info.type, Pix::AF_);
    ASSERT_TRUE(exr.readRaster(SequenceFileName(ya), *alpha, 0, 2, 0, 1, 0, 0));
    EXPECT_FLOAT_EQ(channel(*alpha, 0, 0, 0), 0.125f);

    const std::string z = freshPath("z.exr");
    ASSERT_TRUE(imagetool::run({"--pattern", "fill:top=1:bottom=9", "3x5", "1", "--chnames", "Z", "-d", "float", "-o",
                                QString::fromStdString(z)}));
    ASSERT_TRUE(readInfo(exr, z, info));
    EXPECT_EQ(info.channels, 3);
    EXPECT_EQ(info.type, Pix::RGBF_);
    auto colour = makeRaster(Pix::RGBF_, 0, 2, 0, 4);
    colour->fill(5.0f);
    ASSERT_TRUE(exr.readRaster(SequenceFileName(z), *colour, 0, 2, 0, 4, 0, 0));
    EXPECT_FLOAT_EQ(channel(*colour, 1, 2, 1), 0.0f);
    EXPECT_TRUE(exr.hasChannel("Z", SequenceFileName(z)));
    EXPECT_FALSE(exr.hasChannel("R", SequenceFileName(z)));
    EXPECT_FALSE(exr.hasChannel("z", SequenceFileName(z)));

    imagetool::Dump dump;
    ASSERT_TRUE(imagetool::dump(z, dump));
    auto depth = makeRaster(Pix::AF_, 0, 2, 0, 4);
    ASSERT_TRUE(exr.readChannelRaster("Z", SequenceFileName(z), *depth, 0, 2, 0, 4, 0, 0));
    auto rgba = makeRaster(Pix::RGBAF_, 0, 2, 0, 4);
    rgba->fill(0.5f);
    ASSERT_TRUE(exr.readChannelRaster("Z", SequenceFileName(z), *rgba, 0, 2, 0, 4, 0, 0));
    for (int row = 0; row < 5; ++row) {
        EXPECT_FLOAT_EQ(channel(*depth, 1, 4 - row, 0), float(dump.at(1, row, 0)));
        EXPECT_FLOAT_EQ(channel(*rgba, 1, 4 - row, 3), float(dump.at(1, row, 0)));
        EXPECT_FLOAT_EQ(channel(*rgba, 1, 4 - row, 0), 0.5f); // colour left alone
    }
    EXPECT_FALSE(exr.readChannelRaster("Q", SequenceFileName(z), *depth, 0, 2, 0, 4, 0, 0));
}

// Rasters of every float type, at windows away from the origin, written and
// read by oiiotool as the same floats with the top row first; the header is
// the fixed one.
TEST(EXRRasterFileIO, writtenFilesReadByOiiotool)
{
    REQUIRE_OIIOTOOL();
    EXRRasterFileIO exr;
    for (int type : {Pix::RGBF_, Pix::RGBAF_, Pix::AF_}) {
        SCOPED_TRACE(type);
        auto raster = makeRaster(type, -4, 6, 10, 16);
        paint(*raster);
        const std::string path = freshPath("out.exr");
        // A window inside the raster: columns -2..5, rows 11..15.
        ASSERT_TRUE(exr.writeRaster(SequenceFileName(path), *raster, -2, 5, 11, 15, MetadataMap()));
        EXPECT_FALSE(std::filesystem::exists(path + ".new"));

        imagetool::Dump dump;
        ASSERT_TRUE(imagetool::dump(path, dump));
        ASSERT_EQ(dump.width, 8);
        ASSERT_EQ(dump.height, 5);
        const int channels = Pix::numChannels(type);
        ASSERT_EQ(dump.channels, channels);
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 8; ++column)
                for (int c = 0; c < channels; ++c)
                    ASSERT_FLOAT_EQ(float(dump.at(column, row, c)), pattern(-2 + column, 15 - row, c));

        const std::string header = describe(path);
        EXPECT_NE(header.find("compression: \"zip\""), std::string::npos) << header;
        EXPECT_NE(header.find("float openexr"), std::string::npos) << header;
        EXPECT_EQ(header.find("origin"), std::string::npos) << header; // data window at (0, 0)
        EXPECT_NE(header.find(type == Pix::AF_ ? "channel list: A" : type == Pix::RGBF_ ? "channel list: R, G, B"
                                                                                     : "channel list: R, G, B, A"),
                  std::string::npos)
            << header;

        // And our own reader gives the window back in place.
        auto back = makeRaster(type, 0, 7, 0, 4);
        ASSERT_TRUE(exr.readRaster(SequenceFileName(path), *back, 0, 7, 0, 4, 0, 0));
        for (int y = 0; y <= 4; ++y)
            for (int x = 0; x <= 7; ++x)
                for (int c = 0; c < channels; ++c)
                    ASSERT_FLOAT_EQ(channel(*back, x, y, c), pattern(x - 2, y + 11, c));
    }
}

// The channel sets of the depth, UV and motion writers, as oiiotool lists
// them.
TEST(EXRRasterFileIO, channelSetsOfTheSpecialWriters)
{
    REQUIRE_OIIOTOOL();
    EXRRasterFileIO exr;
    auto rgba = makeRaster(Pix::RGBAF_, 0, 3, 0, 2);
    auto rgb = makeRaster(Pix::RGBF_, 0, 3, 0, 2);
    auto alpha = makeRaster(Pix::AF_, 0, 3, 0, 2);
    auto uv = makeRaster(Pix::RGBF_, 0, 3, 0, 2);
    auto backward = makeRaster(Pix::RGBAF_, 0, 3, 0, 2);
    for (Raster* r : {rgba.get(), rgb.get(), alpha.get(), uv.get(), backward.get()})
        paint(*r);

    auto channelList = [](const std::string& path) {
        const std::string text = describe(path);
        const size_t at = text.find("channel list: ");
        return at == std::string::npos ? std::string() : text.substr(at + 14, text.find('\n', at) - at - 14);
    };

    struct Case
    {
        const char* name;
        std::function<bool(const SequenceFileName&)> write;
        const char* channels;
    };
    const MetadataMap none;
    const MetadataMap z{{"alphaChannel", "Z"}};
    const MetadataMap lowerZ{{"alphaChannel", "z"}};
    const std::vector<Case> cases = {
        {"alpha as Z", [&](const SequenceFileName& f) { return exr.writeRaster(f, *alpha, 0, 3, 0, 2, z); }, "Z"},
        {"alpha as z", [&](const SequenceFileName& f) { return exr.writeRaster(f, *alpha, 0, 3, 0, 2, lowerZ); }, "A"},
        {"rgba with Z", [&](const SequenceFileName& f) { return exr.writeRaster(f, *rgba, 0, 3, 0, 2, z); },
         "R, G, B, Z"},
        {"rgbaz", [&](const SequenceFileName& f) { return exr.writeRGBAZRaster(f, *rgba, *alpha, 0, 3, 0, 2, z, nullptr); },
         "R, G, B, A, Z"},
        {"rgbaz without AF depth",
         [&](const SequenceFileName& f) { return exr.writeRGBAZRaster(f, *rgb, *uv, 0, 3, 0, 2, none, nullptr); },
         "R, G, B"},
        {"uv drops alpha", [&](const SequenceFileName& f) { return exr.writeUVRaster(f, rgba.get(), uv.get(), 0, 3, 0, 2, none); },
         "R, G, B, U, V"},
        {"motion", [&](const SequenceFileName& f) {
             return exr.writeMotionRasters(f, rgba.get(), uv.get(), backward.get(), 0, 3, 0, 2, none);
         },
         "R, G, B, backward.u, backward.v, forward.u, forward.v"},
        {"forward only", [&](const SequenceFileName& f) {
             return exr.writeMotionRasters(f, nullptr, uv.get(), nullptr, 0, 3, 0, 2, none);
         },
         "forward.u, forward.v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = freshPath("special.exr");
        ASSERT_TRUE(c.write(SequenceFileName(path)));
        // oiiotool lists R, G, B, A first and the rest as the file does,
        // sorted by name.
        std::string listed = channelList(path);
        EXPECT_EQ(listed, c.channels);
    }

    // The vectors come from the first two floats of the motion rasters.
    const std::string path = freshPath("uv.exr");
    ASSERT_TRUE(exr.writeUVRaster(SequenceFileName(path), nullptr, uv.get(), 0, 3, 0, 2, none));
    auto back = makeRaster(Pix::AF_, 0, 3, 0, 2);
    ASSERT_TRUE(exr.readChannelRaster("V", SequenceFileName(path), *back, 0, 3, 0, 2, 0, 0));
    EXPECT_FLOAT_EQ(channel(*back, 2, 1, 0), pattern(2, 1, 1));
}

TEST(EXRRasterFileIO, mismatchedWindowsAreReportedAndStillWritten)
{
    EXRRasterFileIO exr;
    auto rgb = makeRaster(Pix::RGBF_, 0, 7, 0, 5);
    auto depth = makeRaster(Pix::AF_, 0, 3, 0, 2);
    paint(*rgb);
    paint(*depth);
    const std::string path = freshPath("mismatch.exr");
    AssertionCapture capture;
    ASSERT_TRUE(exr.writeRGBAZRaster(SequenceFileName(path), *rgb, *depth, 0, 3, 0, 2, MetadataMap(), nullptr));
    EXPECT_NE(capture.text().find("rgbRaster.extents() == zRaster.extents()"), std::string::npos);
    EXPECT_TRUE(exr.hasChannel("Z", SequenceFileName(path)));

    AssertionCapture motion;
    EXPECT_TRUE(exr.writeMotionRasters(SequenceFileName(path), rgb.get(), depth.get(), rgb.get(), 0, 3, 0, 2,
                                       MetadataMap()));
    EXPECT_EQ(motion.reports(), 2);
}

TEST(EXRRasterFileIO, cameraAttributesInTheHeader)
{
    REQUIRE_OIIOTOOL();
    EXRRasterFileIO exr;
    auto raster = makeRaster(Pix::RGBF_, 0, 3, 0, 2);
    paint(*raster);
    EXRCameraInfo camera;
    camera.trans[0] = 1.5;
    camera.trans[1] = -2;
    camera.trans[2] = 3;
    camera.rot[1] = 90;
    camera.focal = 35;
    camera.asp = 1.5f;
    camera.near = 0.25f;
    camera.far = 1000;
    const std::string path = freshPath("camera.exr");
    ASSERT_TRUE(exr.writeRaster(SequenceFileName(path), *raster, 0, 3, 0, 2, MetadataMap(), &camera));
    const std::string header = describe(path);
    for (const char* line : {"near: 0.25", "far: 1000", "trans: 1.5, -2, 3", "rot: 0, 90, 0", "focal: 35", "asp: 1.5"})
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;

    const std::string plain = freshPath("plain.exr");
    ASSERT_TRUE(exr.writeRaster(SequenceFileName(plain), *raster, 0, 3, 0, 2, MetadataMap()));
    EXPECT_EQ(describe(plain).find("focal"), std::string::npos);
}

TEST(EXRRasterFileIO, magicTest)
{
    EXRRasterFileIO exr;
    const uint8_t magic[4] = {0x76, 0x2f, 0x31, 0x01};
    const uint8_t other[4] = {'I', 'I', 42, 0};
    // Four bytes given: the file is never opened (this one does not exist).
    EXPECT_TRUE(exr.isFormatFile(SequenceFileName("/nonexistent/a.exr"), magic, 4));
    EXPECT_FALSE(exr.isFormatFile(SequenceFileName("/nonexistent/a.exr"), other, 4));
    // Fewer: the file's own first bytes decide.
    const std::string path = freshPath("magic.exr");
    imagetool::writeFile(path, std::string("\x76\x2f\x31\x01rest", 8));
    EXPECT_TRUE(exr.isFormatFile(SequenceFileName(path), other, 3));
    EXPECT_TRUE(exr.isFormatFile(SequenceFileName(path), nullptr, 0));
    imagetool::writeFile(path, std::string("\x76\x2f\x31", 3));
    EXPECT_FALSE(exr.isFormatFile(SequenceFileName(path), nullptr, 0));
    EXPECT_FALSE(exr.isFormatFile(SequenceFileName("/nonexistent/a.exr"), nullptr, 0));
}

// Damaged and hostile files are refused, never read past.
TEST(EXRRasterFileIO, malformedFilesAreRefused)
{
    EXRRasterFileIO exr;
    auto raster = makeRaster(Pix::RGBAF_, 0, 15, 0, 15);
    paint(*raster);
    const std::string good = freshPath("good.exr");
    ASSERT_TRUE(exr.writeRaster(SequenceFileName(good), *raster, 0, 15, 0, 15, MetadataMap()));
    const std::string bytes = imagetool::readFile(good);

    Info info;
    auto target = makeRaster(Pix::RGBAF_, 0, 15, 0, 15);
    const std::string path = freshPath("bad.exr");
    // Cut anywhere in the header or the pixel data.
    for (size_t length : {size_t(0), size_t(4), size_t(8), size_t(40), size_t(200), bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(length);
        imagetool::writeFile(path, bytes.substr(0, length));
        if (readInfo(exr, path, info))
            EXPECT_FALSE(exr.readRaster(SequenceFileName(path), *target, 0, 15, 0, 15, 0, 0));
        else
            EXPECT_FALSE(exr.readRaster(SequenceFileName(path), *target, 0, 15, 0, 15, 0, 0));
        EXPECT_FALSE(exr.hasChannel("Q", SequenceFileName(path)));
    }

    // A data window far larger than any raster: refused before the library
    // sizes its buffers from it.
    std::string huge = bytes;
    const size_t at = huge.find("dataWindow");
    ASSERT_NE(at, std::string::npos);
    const size_t value = at + std::string("dataWindow").size() + 1 + std::string("box2i").size() + 1 + 4;
    const int32_t box[4] = {0, 0, 0x7ffffff0, 15};
    std::memcpy(&huge[value], box, sizeof(box));
    imagetool::writeFile(path, huge);
    EXPECT_FALSE(readInfo(exr, path, info));
    EXPECT_FALSE(exr.readRaster(SequenceFileName(path), *target, 0, 15, 0, 15, 0, 0));

    EXPECT_FALSE(readInfo(exr, "/nonexistent/file.exr", info));
}

// Callers' mistakes: a window outside the raster, a raster without pixels or
// of a type the format does not read.
TEST(EXRRasterFileIO, windowsOutsideTheRasterAreRefused)
{
    EXRRasterFileIO exr;
    auto raster = makeRaster(Pix::RGBF_, 0, 7, 0, 7);
    paint(*raster);
    const std::string path = freshPath("w.exr");
    EXPECT_FALSE(exr.writeRaster(SequenceFileName(path), *raster, 0, 8, 0, 7, MetadataMap()));
    EXPECT_FALSE(exr.writeRaster(SequenceFileName(path), *raster, 4, 3, 0, 7, MetadataMap()));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(exr.writeRaster(SequenceFileName(path), *raster, 0, 7, 0, 7, MetadataMap()));

    auto small = makeRaster(Pix::RGBF_, 0, 3, 0, 3);
    EXPECT_FALSE(exr.readRaster(SequenceFileName(path), *small, 0, 7, 0, 7, 0, 0));
    std::unique_ptr<Raster> empty(createRaster("empty", Pix::RGBF_, 0, 7, 0, 7, false));
    EXPECT_FALSE(exr.readRaster(SequenceFileName(path), *empty, 0, 7, 0, 7, 0, 0));

    AssertionCapture capture;
    auto bytes = makeRaster(Pix::RGB8_, 0, 7, 0, 7);
    EXPECT_FALSE(exr.readRaster(SequenceFileName(path), *bytes, 0, 7, 0, 7, 0, 0));
    EXPECT_EQ(capture.reports(), 1);
    // The report names the format's own reader, not a shared helper.
    const std::string report = capture.text();
    EXPECT_NE(report.find("EXRRasterFileIO.cpp:"), std::string::npos) << report;
    EXPECT_NE(report.find("readRaster"), std::string::npos) << report;
}

// A write that fails leaves the earlier file as it was.
TEST(EXRRasterFileIO, failedWriteKeepsTheOldFile)
{
    EXRRasterFileIO exr;
    auto raster = makeRaster(Pix::RGBF_, 0, 7, 0, 7);
    paint(*raster);
    const std::string path = freshPath("keep.exr");
    ASSERT_TRUE(exr.writeRaster(SequenceFileName(path), *raster, 0, 7, 0, 7, MetadataMap()));
    const std::string before = imagetool::readFile(path);
    raster->fill(0.0f);
    {
        // Writes that fail part way, as on a full disk.
        FileSizeLimit limit(64);
        EXPECT_FALSE(exr.writeRaster(SequenceFileName(path), *raster, 0, 7, 0, 7, MetadataMap()));
    }
    EXPECT_EQ(imagetool::readFile(path), before);
    EXPECT_FALSE(exr.writeRaster(SequenceFileName("/nonexistent/folder/x.exr"), *raster, 0, 7, 0, 7, MetadataMap()));
}

// The format as the manager hands it out writes files too.
TEST(EXRRasterFileIO, registeredWithTheManager)
{
    ASSERT_TRUE(initialiseEXRRasterFileIO());
    RasterFileIO* format = RasterFileIOManager::instance()->findFormat("exr");
    ASSERT_NE(format, nullptr);
    std::unique_ptr<RasterFileIO> mine(format->clone());
    EXPECT_EQ(mine->getName(), "EXR");
    auto raster = makeRaster(Pix::RGBAF_, 0, 3, 0, 3);
    paint(*raster);
    const std::string path = freshPath("managed.exr");
    ASSERT_TRUE(mine->writeRaster(SequenceFileName(path), *raster, IntRectangle(0, 3, 0, 3), MetadataMap()));
    EXPECT_EQ(RasterFileIOManager::instance()->findFormatForFile(SequenceFileName(path))->getName(), "EXR");
}
