#include "fileio/IFFRasterFileIO.h"

#include "testsupport/ImageToolDump.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/RasterType.h"
#include "testsupport/FileTestFolder.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

auto* const folder = FileTestFolder::install();

std::string scratch(const std::string& name)
{
    return FileTestFolder::get().work() + "/" + name;
}

IntRectangle whole(const Raster& raster)
{
    const Extents& e = raster.extents();
    return IntRectangle(e.x0, e.x1, e.y0, e.y1);
}

std::unique_ptr<Raster> makeRaster(int type, int width, int height)
{
    std::unique_ptr<Raster> r(createRaster("test", type, 0, width - 1, 0, height - 1, true));
    std::memset(r->data(), 0, r->dataSize(false));
    return r;
}

// --- A small writer of Maya IFF files, following the format. ---

std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string be16(uint16_t v)
{
    return {char(v >> 8), char(v)};
}

std::string chunk(const std::string& tag, const std::string& payload)
{
    std::string out = tag + be32(uint32_t(payload.size())) + payload;
    while (out.size() % 4)
        out.push_back('\0');
    return out;
}

std::string group(const std::string& form, const std::string& contents)
{
    return "FOR4" + be32(uint32_t(4 + contents.size())) + form + contents;
}

std::string imageHeader(uint32_t width, uint32_t height, uint32_t flags, uint16_t bytes, uint16_t tiles,
                        uint32_t compression = 1)
{
    return chunk("TBHD", be32(width) + be32(height) + be16(1) + be16(1) + be32(flags) + be16(bytes) + be16(tiles) +
                             be32(compression) + std::string(8, '\0'));
}

// Samples of one tile: planes[plane][pixel], pixels row by row from the
// tile's bottom row.
using Planes = std::vector<std::vector<uint32_t>>;

std::string plainData(const Planes& planes, int B)
{
    std::string out;
    const size_t n = planes[0].size();
    for (size_t pixel = 0; pixel < n; ++pixel)
        for (const auto& plane : planes)
            for (int j = B - 1; j >= 0; --j)
                out.push_back(char(plane[pixel] >> (8 * j)));
    return out;
}

// Byte planes (most significant first), each run-length coded greedily.
std::string runLengthData(const Planes& planes, int B)
{
    std::string bytes;
    for (int j = B - 1; j >= 0; --j)
        for (const auto& plane : planes)
            for (uint32_t v : plane)
                bytes.push_back(char(v >> (8 * j)));
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t run = 1;
        while (i + run < bytes.size() && run < 128 && bytes[i + run] == bytes[i])
            ++run;
        if (run >= 2) {
            out.push_back(char(0x80 | (run - 1)));
            out.push_back(bytes[i]);
            i += run;
            continue;
        }
        size_t lit = 1;
        while (i + lit < bytes.size() && lit < 128 &&
               !(i + lit + 1 < bytes.size() && bytes[i + lit] == bytes[i + lit + 1]))
            ++lit;
        out.push_back(char(lit - 1));
        out.append(bytes, i, lit);
        i += lit;
    }
    return out;
}

std::string tile(int x1, int y1, int x2, int y2, const std::string& data)
{
    return chunk("RGBA", be16(uint16_t(x1)) + be16(uint16_t(y1)) + be16(uint16_t(x2)) + be16(uint16_t(y2)) + data);
}

std::string iffFile(const std::string& header, const std::string& tiles)
{
    return group("CIMG", header + group("TBMP", tiles));
}

uint32_t floatBits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// Value of channel c at (x, y) of a test picture, fitting in 8 bits.
uint32_t value(int x, int y, int c)
{
    return uint32_t((x * 29 + y * 71 + c * 50) % 256);
}

// Planes of a tile covering x1..x2, y1..y2 for C channels in the file's
// plane order (alpha first, then blue, green, red), scaled by factor.
Planes tilePlanes(int x1, int y1, int x2, int y2, int C, uint32_t factor = 1)
{
    // Picture channel (0 red .. 3 alpha) of each plane, by C.
    static const int order[5][4] = {{}, {0}, {3, 0}, {2, 1, 0}, {3, 2, 1, 0}};
    Planes planes(static_cast<size_t>(C));
    for (int k = 0; k < C; ++k)
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                planes[size_t(k)].push_back(value(x, y, order[C][k]) * factor);
    return planes;
}

uint32_t channelCode(const Raster& raster, int x, int y, int c)
{
    const uint8_t* p = raster.pixelAddress(x, y);
    switch (Pix::bitsPerChannel(raster.pixelType())) {
    case 8:
        return Pix::numChannels(raster.pixelType()) == 1 ? p[0] : p[c];
    case 16:
        return reinterpret_cast<const uint16_t*>(p)[Pix::numChannels(raster.pixelType()) == 1 ? 0 : c];
    default:
        return 0;
    }
}

float channelFloat(const Raster& raster, int x, int y, int c)
{
    const float* p = reinterpret_cast<const float*>(raster.pixelAddress(x, y));
    return Pix::numChannels(raster.pixelType()) == 1 ? p[0] : p[c];
}

// A 9 x 5 picture in two tiles (columns 0..4 and 5..8), with a depth chunk
// between them.
std::string twoTileFile(int C, int bytesCode, bool runLength, uint32_t factor = 1)
{
    const int B = bytesCode + 1;
    const uint32_t flags = C == 4 ? 3 : C == 3 ? 1 : C == 2 ? 2 : 18;
    auto data = [&](int x1, int x2) {
        const Planes planes = tilePlanes(x1, 0, x2, 4, C, factor);
        return runLength ? runLengthData(planes, B) : plainData(planes, B);
    };
    return iffFile(imageHeader(9, 5, flags, uint16_t(bytesCode), 2),
                   tile(0, 0, 4, 4, data(0, 4)) + chunk("ZBUF", std::string(20, '\x11')) + tile(5, 0, 8, 4, data(5, 8)));
}

TEST(IFFRasterFileIO, PlanesMapToChannelsInEveryLayout)
{
    IFFRasterFileIO format;
    for (int C : {1, 2, 3, 4}) {
        for (bool runLength : {false, true}) {
            for (int bytesCode : {0, 1}) {
                const std::string path = scratch("layout.iff");
                const uint32_t factor = bytesCode == 0 ? 1 : 257;
                imagetool::writeFile(path, twoTileFile(C, bytesCode, runLength, factor));
                SCOPED_TRACE(testing::Message() << "C " << C << " rle " << runLength << " bytes " << bytesCode);
                EXPECT_TRUE(format.isFormatFile(SequenceFileName(path), nullptr, 0));
                const int type = bytesCode == 0 ? Pix::RGBA8_ : Pix::RGBA16_;
                auto raster = makeRaster(type, 9, 5);
                ASSERT_TRUE(format.readRaster(SequenceFileName(path), *raster, whole(*raster), 0, 0));
                const uint32_t opaque = bytesCode == 0 ? 255 : 65535;
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 9; ++x) {
                        const uint32_t grey = value(x, y, 0) * factor;
                        const uint32_t r = C >= 3 ? value(x, y, 0) * factor : grey;
                        const uint32_t g = C >= 3 ? value(x, y, 1) * factor : grey;
                        const uint32_t b = C >= 3 ? value(x, y, 2) * factor : grey;
                        const uint32_t a = C == 3 ? opaque : C == 1 ? grey : value(x, y, 3) * factor;
                        ASSERT_EQ(channelCode(*raster, x, y, 0), r) << x << "," << y;
                        ASSERT_EQ(channelCode(*raster, x, y, 1), g) << x << "," << y;
                        ASSERT_EQ(channelCode(*raster, x, y, 2), b) << x << "," << y;
                        ASSERT_EQ(channelCode(*raster, x, y, 3), a) << x << "," << y;
                    }
            }
        }
    }
}

TEST(IFFRasterFileIO, SampleConversions)
{
    IFFRasterFileIO format;
    // Float samples: 1.0, 0.5, -0.2 and 3.0 into 8 bits; NaN gives 0.
    const std::string path = scratch("float.iff");
    Planes planes = {{floatBits(1.0f), floatBits(std::numeric_limits<float>::quiet_NaN())},
                     {floatBits(0.5f), floatBits(0.25f)},
                     {floatBits(-0.2f), floatBits(0.75f)},
                     {floatBits(3.0f), floatBits(2.0f)}};
    for (bool runLength : {false, true}) {
        imagetool::writeFile(path, iffFile(imageHeader(2, 1, 3, 3, 1),
                                           tile(0, 0, 1, 0, runLength ? runLengthData(planes, 4) : plainData(planes, 4))));
        auto rgba8 = makeRaster(Pix::RGBA8_, 2, 1);
        ASSERT_TRUE(format.readRaster(SequenceFileName(path), *rgba8, whole(*rgba8), 0, 0));
        // Planes alpha, blue, green, red.
        EXPECT_EQ(channelCode(*rgba8, 0, 0, 0), 255u);
        EXPECT_EQ(channelCode(*rgba8, 0, 0, 1), 0u);
        EXPECT_EQ(channelCode(*rgba8, 0, 0, 2), 127u);
        EXPECT_EQ(channelCode(*rgba8, 0, 0, 3), 255u);
        EXPECT_EQ(channelCode(*rgba8, 1, 0, 3), 0u);
        auto rgbaf = makeRaster(Pix::RGBAF_, 2, 1);
        ASSERT_TRUE(format.readRaster(SequenceFileName(path), *rgbaf, whole(*rgbaf), 0, 0));
        EXPECT_EQ(channelFloat(*rgbaf, 0, 0, 0), 3.0f);
        EXPECT_EQ(channelFloat(*rgbaf, 0, 0, 1), -0.2f);
        EXPECT_EQ(channelFloat(*rgbaf, 1, 0, 2), 0.25f);
        auto rgb16 = makeRaster(Pix::RGB16_, 2, 1);
        ASSERT_TRUE(format.readRaster(SequenceFileName(path), *rgb16, whole(*rgb16), 0, 0));
        EXPECT_EQ(channelCode(*rgb16, 1, 0, 1), uint32_t(0.75 * 65535.9));
        auto rgba10 = makeRaster(Pix::RGBA10_, 2, 1);
        ASSERT_TRUE(format.readRaster(SequenceFileName(path), *rgba10, whole(*rgba10), 0, 0));
        const uint32_t word = *reinterpret_cast<const uint32_t*>(rgba10->pixelAddress(1, 0));
        EXPECT_EQ(word >> 22, 1023u);
        EXPECT_EQ((word >> 12) & 1023u, uint32_t(0.75 * 1023.9));
        EXPECT_EQ(word & 3u, 0u);
    }

    // 8-bit samples into 16, 10 and float; a 3-channel file gives opaque
    // alpha in every depth.
    imagetool::writeFile(path, twoTileFile(3, 0, true));
    auto rgbaf = makeRaster(Pix::RGBAF_, 9, 5);
    ASSERT_TRUE(format.readRaster(SequenceFileName(path), *rgbaf, whole(*rgbaf), 0, 0));
    EXPECT_EQ(channelFloat(*rgbaf, 6, 2, 0), float(double(value(6, 2, 0)) / 255.0));
    EXPECT_EQ(channelFloat(*rgbaf, 6, 2, 3), 1.0f);
    auto rgba16 = makeRaster(Pix::RGBA16_, 9, 5);
    ASSERT_TRUE(format.readRaster(SequenceFileName(path), *rgba16, whole(*rgba16), 0, 0));
    EXPECT_EQ(channelCode(*rgba16, 6, 2, 2), value(6, 2, 2) * 257);
    EXPECT_EQ(channelCode(*rgba16, 6, 2, 3), 65535u);
    auto rgb10 = makeRaster(Pix::RGB10_, 9, 5);
    ASSERT_TRUE(format.readRaster(SequenceFileName(path), *rgb10, whole(*rgb10), 0, 0));
    const uint32_t s = value(3, 1, 0);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(rgb10->pixelAddress(3, 1)) >> 22, (s << 2) | (s >> 6));
}

TEST(IFFRasterFileIO, InfoAndRecognition)
{
    IFFRasterFileIO format;
    const std::string path = scratch("info.iff");
    struct Case
    {
        uint32_t flags;
        uint16_t bytes;
        int channels, type, depth;
    };
    for (const Case& c : {Case{3, 0, 1, Pix::RGBA8_, 1}, Case{7, 1, 1, Pix::RGBA16_, 2}, Case{1, 3, 0, Pix::RGBF_, 4},
                          Case{2, 0, 1, Pix::RGBA8_, 1}, Case{18, 0, 2, Pix::A8_, 1}, Case{5, 0, 0, Pix::RGB8_, 1},
                          Case{8, 0, 3, Pix::INVALID_, 1}, Case{3, 2, 1, Pix::RGBAF_, 3}}) {
        imagetool::writeFile(path, iffFile(imageHeader(640, 480, c.flags, c.bytes, 0), ""));
        int channels, type, depth, x0, x1, y0, y1;
        ASSERT_TRUE(format.readInfo(SequenceFileName(path), channels, type, depth, x0, x1, y0, y1));
        EXPECT_EQ(channels, c.channels) << c.flags;
        EXPECT_EQ(type, c.type) << c.flags << " " << c.bytes;
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(x1, 639);
        EXPECT_EQ(y1, 479);
    }
    // Compression 0 and 1 are recognised, others not; the first bytes must
    // be the group "FOR4" of form "CIMG".
    for (uint32_t compression : {0u, 1u, 2u}) {
        imagetool::writeFile(path, iffFile(imageHeader(4, 4, 3, 0, 0, compression), ""));
        const std::string bytes = imagetool::readFile(path);
        EXPECT_EQ(format.isFormatFile(SequenceFileName(path), reinterpret_cast<const uint8_t*>(bytes.data()),
                                      unsigned(bytes.size())),
                  compression < 2);
    }
    const uint8_t other[12] = {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'I', 'L', 'B', 'M'};
    EXPECT_FALSE(format.isFormatFile(SequenceFileName(path), other, sizeof other));
    EXPECT_FALSE(format.isFormatFile(SequenceFileName(scratch("missing.iff")), nullptr, 0));

    // Float header with bytes 2 is reported but its tiles are skipped.
    imagetool::writeFile(path, twoTileFile(4, 2, false));
    auto raster = makeRaster(Pix::RGBA8_, 9, 5);
    ASSERT_TRUE(format.readRaster(SequenceFileName(path), *raster, whole(*raster), 0, 0));
    EXPECT_EQ(channelCode(*raster, 3, 3, 0), 0u);

    // Read only.
    EXPECT_FALSE(format.canWritePixelType(Pix::RGBA8_));
    EXPECT_FALSE(format.writeRaster(SequenceFileName(scratch("out.iff")), *raster, whole(*raster), MetadataMap()));
    EXPECT_TRUE(format.canReadPixelType(Pix::ANYF_));
    EXPECT_FALSE(format.canReadPixelType(Pix::ANY10_));
}

TEST(IFFRasterFileIO, RegionsAndTileEdges)
{
    IFFRasterFileIO format;
    const std::string path = scratch("region.iff");
    imagetool::writeFile(path, twoTileFile(4, 0, true));
    // fileX -2, fileY 1: file column 0 and row 1 land on raster (10, 20).
    std::unique_ptr<Raster> raster(createRaster("r", Pix::RGBA8_, 10, 19, 20, 23, true));
    std::memset(raster->data(), 0, raster->dataSize(false));
    ASSERT_TRUE(format.readRaster(SequenceFileName(path), *raster, 10, 19, 20, 23, -2, 1));
    for (int y = 20; y <= 23; ++y)
        for (int x = 10; x <= 16; ++x)
            ASSERT_EQ(channelCode(*raster, x, y, 0), value(x - 10, y - 20 + 1, 0)) << x << "," << y;
    EXPECT_EQ(channelCode(*raster, 18, 20, 3), 0u);

    // A tile whose x2 equals the width passes; its last column is outside
    // the picture and is not written.
    const Planes planes = tilePlanes(1, 0, 3, 0, 4);
    imagetool::writeFile(path, iffFile(imageHeader(3, 1, 3, 0, 1), tile(1, 0, 3, 0, plainData(planes, 1))));
    auto small = makeRaster(Pix::RGBA8_, 4, 1);
    ASSERT_TRUE(format.readRaster(SequenceFileName(path), *small, whole(*small), 0, 0));
    EXPECT_EQ(channelCode(*small, 0, 0, 1), 0u);
    EXPECT_EQ(channelCode(*small, 2, 0, 1), value(2, 0, 1));
    EXPECT_EQ(channelCode(*small, 3, 0, 1), 0u);
}

struct OiioCase
{
    const char* type;
    int channels;
};

class IFFReadOiiotool : public ::testing::TestWithParam<OiioCase>
{
};

// Files oiiotool writes (run-length tiles of 64 x 64) read into the values
// oiiotool decodes.
TEST_P(IFFReadOiiotool, ReadsTheSameValues)
{
    const OiioCase c = GetParam();
    const std::string path = scratch(std::string("oiio_") + c.type + std::to_string(c.channels) + ".iff");
    const QString pattern = c.channels == 4 ? QStringLiteral("fill:top=0.1,0.7,0.3,1:bottom=0.9,0.2,0.6,0.25")
                                            : QStringLiteral("fill:top=0.1,0.7,0.3:bottom=0.9,0.2,0.6");
    ASSERT_TRUE(imagetool::run({"--pattern", pattern, "70x67", QString::number(c.channels), "--pattern", "noise",
                                "70x67", QString::number(c.channels), "--add", "-d", c.type, "-o",
                                QString::fromStdString(path)}));
    imagetool::Dump dump;
    ASSERT_TRUE(imagetool::dump(path, dump));
    ASSERT_EQ(dump.width, 70);
    ASSERT_EQ(dump.height, 67);

    IFFRasterFileIO format;
    EXPECT_TRUE(format.isFormatFile(SequenceFileName(path), nullptr, 0));
    const bool twoBytes = std::string(c.type) == "uint16";
    auto raster = makeRaster(twoBytes ? Pix::RGBA16_ : Pix::RGBA8_, 70, 67);
    ASSERT_TRUE(format.readRaster(SequenceFileName(path), *raster, whole(*raster), 0, 0));
    for (int y = 0; y < 67; ++y)
        for (int x = 0; x < 70; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                const double expected = ch < c.channels ? dump.at(x, 66 - y, ch) : (twoBytes ? 65535.0 : 255.0);
                ASSERT_EQ(double(channelCode(*raster, x, y, ch)), expected) << x << "," << y << " ch " << ch;
            }
}

INSTANTIATE_TEST_SUITE_P(Files, IFFReadOiiotool,
                         ::testing::Values(OiioCase{"uint8", 4}, OiioCase{"uint8", 3}, OiioCase{"uint16", 4},
                                           OiioCase{"uint16", 3}),
                         [](const ::testing::TestParamInfo<OiioCase>& info) {
                             return std::string(info.param.type) + "_" + std::to_string(info.param.channels);
                         });

// Damaged files read what they can and never crash or read out of bounds.
TEST(IFFRasterFileIO, MalformedFilesAreBounded)
{
    IFFRasterFileIO format;
    const std::string good = twoTileFile(4, 1, true, 257);
    const std::string path = scratch("bad.iff");
    auto raster = makeRaster(Pix::RGBA16_, 9, 5);
    int channels, type, depth, x0, x1, y0, y1;
    for (size_t n = 0; n < good.size(); ++n) {
        imagetool::writeFile(path, good.substr(0, n));
        format.isFormatFile(SequenceFileName(path), nullptr, 0);
        format.readInfo(SequenceFileName(path), channels, type, depth, x0, x1, y0, y1);
        format.readRaster(SequenceFileName(path), *raster, whole(*raster), 0, 0);
    }

    // A tile payload shorter than its header is skipped whole: the next
    // tile is still read.
    const Planes second = tilePlanes(5, 0, 8, 4, 4);
    auto readBack = [&](const std::string& bytes) {
        imagetool::writeFile(path, bytes);
        auto r = makeRaster(Pix::RGBA8_, 9, 5);
        EXPECT_TRUE(format.readRaster(SequenceFileName(path), *r, whole(*r), 0, 0));
        return r;
    };
    auto r = readBack(iffFile(imageHeader(9, 5, 3, 0, 2),
                              chunk("RGBA", std::string(3, '\0')) + tile(5, 0, 8, 4, plainData(second, 1))));
    EXPECT_EQ(channelCode(*r, 6, 2, 1), value(6, 2, 1));

    // Plain data shorter than the tile needs stops the tiles.
    r = readBack(iffFile(imageHeader(9, 5, 3, 0, 2),
                         tile(0, 0, 4, 4, std::string(7, '\x40')) + tile(5, 0, 8, 4, plainData(second, 1))));
    EXPECT_EQ(channelCode(*r, 1, 1, 0), 0u);
    EXPECT_EQ(channelCode(*r, 6, 2, 1), 0u);

    // Tile bounds outside the picture stop the tiles.
    r = readBack(iffFile(imageHeader(9, 5, 3, 0, 1), tile(0, 0, 4, 9, plainData(tilePlanes(0, 0, 4, 9, 4), 1))));
    EXPECT_EQ(channelCode(*r, 1, 1, 0), 0u);

    // A chunk claiming more bytes than the file holds, and more tiles than
    // there are.
    r = readBack(iffFile(imageHeader(9, 5, 3, 0, 9), tile(5, 0, 8, 4, plainData(second, 1))) + "RGBA" +
                 be32(0xFFFFFFF0u) + std::string(16, '\0'));
    EXPECT_EQ(channelCode(*r, 6, 2, 1), value(6, 2, 1));

    // A header chunk longer than 32 bytes is skipped whole; a shorter one
    // reads as zeros past its end.
    const std::string longHeader = chunk("TBHD", be32(9) + be32(5) + be16(1) + be16(1) + be32(3) + be16(0) + be16(1) +
                                                     be32(1) + std::string(8, '\0') + "RGBAextra-bytes");
    r = readBack(group("CIMG", longHeader + group("TBMP", tile(5, 0, 8, 4, plainData(second, 1)))));
    EXPECT_EQ(channelCode(*r, 7, 3, 2), value(7, 3, 2));
    imagetool::writeFile(path, group("CIMG", chunk("TBHD", be32(9) + be32(5) + be32(0) + be32(3))));
    ASSERT_TRUE(format.readInfo(SequenceFileName(path), channels, type, depth, x0, x1, y0, y1));
    EXPECT_EQ(type, Pix::RGBA8_);
    EXPECT_EQ(x1, 8);

    // Sides no raster can have.
    imagetool::writeFile(path, iffFile(imageHeader(0xFFFFFFFFu, 5, 3, 0, 0), ""));
    EXPECT_FALSE(format.readInfo(SequenceFileName(path), channels, type, depth, x0, x1, y0, y1));
    // No channels, no width: nothing to read.
    imagetool::writeFile(path, iffFile(imageHeader(9, 5, 8, 0, 1), tile(5, 0, 8, 4, plainData(second, 1))));
    EXPECT_FALSE(format.readRaster(SequenceFileName(path), *raster, whole(*raster), 0, 0));
    imagetool::writeFile(path, "CIMG" + be32(0) + "junk");
    EXPECT_FALSE(format.readInfo(SequenceFileName(path), channels, type, depth, x0, x1, y0, y1));
}

} // namespace
