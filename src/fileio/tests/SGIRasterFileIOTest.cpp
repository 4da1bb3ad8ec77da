#include "fileio/SGIRasterFileIO.h"

#include "testsupport/ImageToolDump.h"
#include "fileio/SGIImage.h"
#include "geometry/Param.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileTestFolder.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include <csignal>

#include <cstring>
#include <memory>
#include <random>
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

std::unique_ptr<Raster> makeRaster(int type, int x0, int x1, int y0, int y1)
{
    return std::unique_ptr<Raster>(createRaster("test", type, x0, x1, y0, y1, true));
}

// A picture where every channel of every pixel differs: value from position
// and channel, in the range of the type's channels.
uint32_t patternValue(int x, int y, int c, uint32_t max)
{
    return uint32_t((x * 37 + y * 101 + c * 53 + x * y * 7) % (max + 1));
}

void fillPattern(Raster& raster)
{
    const Extents& e = raster.extents();
    for (int y = e.y0; y <= e.y1; ++y)
        for (int x = e.x0; x <= e.x1; ++x) {
            uint8_t* p = raster.pixelAddress(x, y);
            switch (raster.pixelType()) {
            case Pix::RGB8_: {
                auto* px = reinterpret_cast<PixelRGB8*>(p);
                px->r = uint8_t(patternValue(x, y, 0, 255)), px->g = uint8_t(patternValue(x, y, 1, 255));
                px->b = uint8_t(patternValue(x, y, 2, 255)), px->pad = 0;
                break;
            }
            case Pix::RGBA8_: {
                auto* px = reinterpret_cast<PixelRGBA8*>(p);
                px->r = uint8_t(patternValue(x, y, 0, 255)), px->g = uint8_t(patternValue(x, y, 1, 255));
                px->b = uint8_t(patternValue(x, y, 2, 255)), px->a = uint8_t(patternValue(x, y, 3, 255));
                break;
            }
            case Pix::A8_:
                reinterpret_cast<PixelA8*>(p)->a = uint8_t(patternValue(x, y, 3, 255));
                break;
            case Pix::RGB16_: {
                auto* px = reinterpret_cast<PixelRGB16*>(p);
                px->r = uint16_t(patternValue(x, y, 0, 65535) * 97), px->g = uint16_t(patternValue(x, y, 1, 65535) * 89);
                px->b = uint16_t(patternValue(x, y, 2, 65535) * 83);
                break;
            }
            case Pix::RGBA16_: {
                auto* px = reinterpret_cast<PixelRGBA16*>(p);
                px->r = uint16_t(patternValue(x, y, 0, 65535) * 97), px->g = uint16_t(patternValue(x, y, 1, 65535) * 89);
                px->b = uint16_t(patternValue(x, y, 2, 65535) * 83), px->a = uint16_t(patternValue(x, y, 3, 65535) * 79);
                break;
            }
            case Pix::A16_:
                reinterpret_cast<PixelA16*>(p)->a = uint16_t(patternValue(x, y, 3, 65535) * 79);
                break;
            default:
                break;
            }
        }
}

// Channel c (0..3) of a pixel as its integer code; alpha of RGB types is
// left out by the callers.
uint32_t channelOf(const Raster& raster, int x, int y, int c)
{
    const uint8_t* p = raster.pixelAddress(x, y);
    switch (raster.pixelType()) {
    case Pix::RGB8_:
        return p[c];
    case Pix::RGBA8_:
        return p[c];
    case Pix::A8_:
        return p[0];
    case Pix::RGB16_:
    case Pix::RGBA16_:
        return reinterpret_cast<const uint16_t*>(p)[c];
    case Pix::A16_:
        return reinterpret_cast<const uint16_t*>(p)[0];
    default:
        return 0;
    }
}

void setCompression(SGIRasterFileIO& format, int value)
{
    format.getParam(0)->param()->setComponent(0, value);
}

struct Header
{
    bool bigEndian = true;
    int storage = 0, bpc = 0, dimension = 0, xsize = 0, ysize = 0, zsize = 0;
    uint32_t pixmin = 0, pixmax = 0;
    std::string name;
};

Header parseHeader(const std::string& bytes)
{
    Header h;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    h.bigEndian = p[0] == 0x01;
    auto g16 = [&](int o) { return h.bigEndian ? p[o] << 8 | p[o + 1] : p[o + 1] << 8 | p[o]; };
    auto g32 = [&](int o) {
        return h.bigEndian ? uint32_t(p[o]) << 24 | uint32_t(p[o + 1]) << 16 | uint32_t(p[o + 2]) << 8 | p[o + 3]
                           : uint32_t(p[o + 3]) << 24 | uint32_t(p[o + 2]) << 16 | uint32_t(p[o + 1]) << 8 | p[o];
    };
    h.storage = g16(2) >> 8;
    h.bpc = g16(2) & 0xFF;
    h.dimension = g16(4);
    h.xsize = g16(6);
    h.ysize = g16(8);
    h.zsize = g16(10);
    h.pixmin = g32(12);
    h.pixmax = g32(16);
    h.name = bytes.substr(24, 80);
    return h;
}

// An SGI file built byte by byte: verbatim rows in either byte order.
std::string verbatimFile(bool bigEndian, int bpc, int dimension, int xsize, int ysize, int zsize,
                         const std::vector<uint16_t>& samples)
{
    std::string out(512, '\0');
    auto p16 = [&](size_t o, int v) {
        out[o] = char(bigEndian ? v >> 8 : v);
        out[o + 1] = char(bigEndian ? v : v >> 8);
    };
    p16(0, 474);
    p16(2, bpc);
    p16(4, dimension);
    p16(6, xsize);
    p16(8, ysize);
    p16(10, zsize);
    for (uint16_t s : samples) {
        if (bpc == 1) {
            out.push_back(char(s));
        } else {
            out.push_back(char(bigEndian ? s >> 8 : s));
            out.push_back(char(bigEndian ? s : s >> 8));
        }
    }
    return out;
}

TEST(SGIRunLength, CodesFollowTheClassicLayout)
{
    // 300 equal samples: runs of 126, 126 and 48, then the terminator.
    std::vector<uint16_t> same(300, 7);
    std::vector<uint8_t> out(SGIImage::rowBufferSize(300));
    ASSERT_EQ(rle_compact(same.data(), 2, out.data(), 1, same.size(), out.size(), true), 7u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 7), (std::vector<uint8_t>{126, 7, 126, 7, 48, 7, 0}));

    // No three equal neighbours: literal pieces of at most 126, the last
    // two items as runs of one.
    std::vector<uint16_t> ramp(200);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint16_t(i);
    const size_t n = rle_compact(ramp.data(), 2, out.data(), 1, ramp.size(), out.size(), true);
    ASSERT_EQ(n, 1u + 126 + 1 + 72 + 2 + 2 + 1);
    EXPECT_EQ(out[0], 0x80 | 126);
    EXPECT_EQ(out[127], 0x80 | 72);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 200, out.begin() + 205), (std::vector<uint8_t>{1, 198, 1, 199, 0}));
}

TEST(SGIRunLength, EncodedRowsDecodeToTheSameSamples)
{
    std::mt19937 random(5);
    for (int width : {1, 2, 3, 64, 127, 1000}) {
        for (int bpc : {1, 2}) {
            std::vector<uint16_t> row(static_cast<size_t>(width));
            for (int i = 0; i < width; ++i)
                row[size_t(i)] = uint16_t((random() % 3 == 0 ? 5 : random()) & (bpc == 1 ? 0xFF : 0xFFFF));
            std::vector<uint8_t> encoded(SGIImage::rowBufferSize(uint16_t(width)));
            const size_t items = rle_compact(row.data(), 2, encoded.data(), bpc, row.size(), encoded.size(), false);
            ASSERT_GT(items, 0u) << width;
            std::vector<uint16_t> decoded(size_t(width), 0xDEAD);
            ASSERT_EQ(rle_expand(encoded.data(), items * size_t(bpc), bpc, false, decoded.data(), decoded.size()),
                      width);
            EXPECT_EQ(decoded, row) << width << " " << bpc;
        }
    }
}

TEST(SGIRunLength, DecodingStopsAtItsBounds)
{
    std::vector<uint16_t> out(4);
    // A run longer than the row.
    const uint8_t longRun[] = {10, 1, 0};
    EXPECT_EQ(rle_expand(longRun, sizeof longRun, 1, true, out.data(), out.size()), -1);
    // A literal that claims more items than the data hold.
    const uint8_t shortLiteral[] = {0x83, 1};
    EXPECT_EQ(rle_expand(shortLiteral, sizeof shortLiteral, 1, true, out.data(), out.size()), -1);
    // A run code at the very end with no item.
    const uint8_t noItem[] = {2};
    EXPECT_EQ(rle_expand(noItem, sizeof noItem, 1, true, out.data(), out.size()), -1);
    EXPECT_EQ(rle_expand(longRun, sizeof longRun, 3, true, out.data(), out.size()), -1);
}

struct WriteCase
{
    int type;
    int compression; // 0 On, 1 Off, 2 Auto
    int depth;       // 0 the raster's own
};

class SGIWrite : public ::testing::TestWithParam<WriteCase>
{
};

// Files written here are big-endian SGI files that oiiotool reads to the
// same pixel values.
TEST_P(SGIWrite, OiiotoolReadsTheWrittenValues)
{
    const WriteCase c = GetParam();
    auto raster = makeRaster(c.type, 3, 3 + 12, -2, -2 + 9);
    fillPattern(*raster);
    SGIRasterFileIO format;
    setCompression(format, c.compression);
    ASSERT_TRUE(format.setBitDepth(c.depth));
    const std::string path = scratch("write_" + std::to_string(c.type) + "_" + std::to_string(c.compression) + "_" +
                                     std::to_string(c.depth) + ".sgi");
    ASSERT_TRUE(format.writeRaster(SequenceFileName(path), *raster, whole(*raster), MetadataMap()));

    const std::string bytes = imagetool::readFile(path);
    ASSERT_GE(bytes.size(), 512u);
    EXPECT_EQ(uint8_t(bytes[0]), 0x01);
    EXPECT_EQ(uint8_t(bytes[1]), 0xDA);
    const Header h = parseHeader(bytes);
    const int channels = Pix::numChannels(c.type);
    const int bits = c.depth ? c.depth : Pix::bitsPerChannel(c.type);
    const int bpc = bits / 8;
    EXPECT_EQ(h.storage, c.compression == 1 ? 0 : 1);
    EXPECT_EQ(h.bpc, bpc);
    EXPECT_EQ(h.xsize, 13);
    EXPECT_EQ(h.ysize, 10);
    EXPECT_EQ(h.zsize, channels);
    EXPECT_EQ(h.dimension, channels == 1 ? 2 : 3);
    EXPECT_EQ(h.pixmin, 0u);
    EXPECT_EQ(h.pixmax, bpc == 1 ? 255u : 65535u);
    if (c.compression == 1) {
        EXPECT_EQ(bytes.size(), 512u + 13u * 10u * unsigned(channels * bpc));
    }

    imagetool::Dump dump;
    ASSERT_TRUE(imagetool::dump(path, dump)) << "oiiotool cannot read " << path;
    ASSERT_EQ(dump.width, 13);
    ASSERT_EQ(dump.height, 10);
    ASSERT_EQ(dump.channels, channels);
    const bool raster16 = Pix::bitsPerChannel(c.type) == 16;
    for (int y = -2; y <= 7; ++y)
        for (int x = 3; x <= 15; ++x)
            for (int ch = 0; ch < channels; ++ch) {
                const int rc = channels == 1 ? 3 : ch;
                uint32_t expected = channelOf(*raster, x, y, rc);
                if (raster16 && bpc == 1)
                    expected >>= 8;
                else if (!raster16 && bpc == 2)
                    expected *= 257;
                ASSERT_EQ(dump.at(x - 3, 7 - y, ch), double(expected)) << x << "," << y << " ch " << ch;
            }

    // And it reads back into the raster it came from.
    auto back = makeRaster(c.type, 0, 12, 0, 9);
    ASSERT_TRUE(format.readRaster(SequenceFileName(path), *back, whole(*back), 0, 0));
    if (c.depth == 0 || c.depth == Pix::bitsPerChannel(c.type)) {
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 13; ++x)
                for (int ch = 0; ch < channels; ++ch) {
                    const int rc = channels == 1 ? 3 : ch;
                    ASSERT_EQ(channelOf(*back, x, y, rc), channelOf(*raster, x + 3, y - 2, rc));
                }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, SGIWrite,
                         ::testing::Values(WriteCase{Pix::RGB8_, 2, 0}, WriteCase{Pix::RGB8_, 1, 0},
                                           WriteCase{Pix::RGBA8_, 0, 0}, WriteCase{Pix::RGBA8_, 1, 0},
                                           WriteCase{Pix::A8_, 2, 0}, WriteCase{Pix::A8_, 1, 0},
                                           WriteCase{Pix::RGB16_, 2, 0}, WriteCase{Pix::RGBA16_, 1, 0},
                                           WriteCase{Pix::RGBA16_, 2, 0}, WriteCase{Pix::A16_, 2, 0},
                                           WriteCase{Pix::RGB16_, 1, 8}, WriteCase{Pix::RGB8_, 2, 16},
                                           WriteCase{Pix::RGBA8_, 1, 16}),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                             return std::string(Pix::typeName(info.param.type)) + "_c" + std::to_string(info.param.compression)
                                 + "_d" + std::to_string(info.param.depth);
                         });

struct ReadCase
{
    const char* type; // oiiotool -d
    int channels;
    const char* compression;
};

class SGIReadOiiotool : public ::testing::TestWithParam<ReadCase>
{
};

// Files oiiotool writes read into the values oiiotool decodes.
TEST_P(SGIReadOiiotool, ReadsTheSameValues)
{
    const ReadCase c = GetParam();
    const std::string path =
        scratch(std::string("oiio_") + c.type + "_" + std::to_string(c.channels) + "_" + c.compression + ".sgi");
    const QString pattern = c.channels == 4 ? QStringLiteral("fill:top=0.1,0.7,0.3,1:bottom=0.9,0.2,0.6,0.25")
                                            : QStringLiteral("fill:top=0.1,0.7,0.3:bottom=0.9,0.2,0.6");
    ASSERT_TRUE(imagetool::run({"--pattern", pattern, "37x21", QString::number(c.channels), "--pattern", "noise",
                                "37x21", QString::number(c.channels), "--add", "-d", c.type, "--attrib",
                                "compression", c.compression, "-o", QString::fromStdString(path)}));
    imagetool::Dump dump;
    ASSERT_TRUE(imagetool::dump(path, dump));

    SGIRasterFileIO format;
    EXPECT_TRUE(format.isFormatFile(SequenceFileName(path), nullptr, 0));
    int channels = 0, type = 0, depth = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    ASSERT_TRUE(format.readInfo(SequenceFileName(path), channels, type, depth, x0, x1, y0, y1));
    const bool twoBytes = std::string(c.type) == "uint16";
    EXPECT_EQ(type, Pix::typeFromChannels(c.channels, twoBytes ? 16 : 8));
    EXPECT_EQ(channels, c.channels == 4 ? 1 : 0);
    EXPECT_EQ(depth, twoBytes ? 2 : 1);
    EXPECT_EQ(x1, 36);
    EXPECT_EQ(y1, 20);

    // Read into 16-bit RGBA: 8-bit codes come out times 257, a 3-channel
    // file gives opaque alpha.
    auto raster = makeRaster(Pix::RGBA16_, 0, 36, 0, 20);
    ASSERT_TRUE(format.readRaster(SequenceFileName(path), *raster, whole(*raster), 0, 0));
    for (int y = 0; y <= 20; ++y)
        for (int x = 0; x <= 36; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                const double expected =
                    ch < c.channels ? dump.at(x, 20 - y, ch) * (twoBytes ? 1 : 257) : 65535.0;
                ASSERT_EQ(double(channelOf(*raster, x, y, ch)), expected) << x << "," << y << " ch " << ch;
            }
    auto raster8 = makeRaster(Pix::RGBA8_, 0, 36, 0, 20);
    ASSERT_TRUE(format.readRaster(SequenceFileName(path), *raster8, whole(*raster8), 0, 0));
    EXPECT_EQ(channelOf(*raster8, 5, 5, 3), c.channels == 4 ? uint32_t(dump.at(5, 15, 3)) >> (twoBytes ? 8 : 0) : 255u);
}

INSTANTIATE_TEST_SUITE_P(Files, SGIReadOiiotool,
                         ::testing::Values(ReadCase{"uint8", 3, "rle"}, ReadCase{"uint8", 4, "none"},
                                           ReadCase{"uint16", 3, "none"}, ReadCase{"uint16", 4, "rle"},
                                           ReadCase{"uint8", 4, "rle"}),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             return std::string(info.param.type) + "_" + std::to_string(info.param.channels) + "_"
                                 + info.param.compression;
                         });

TEST(SGIRasterFileIO, BothByteOrdersReadAlike)
{
    const int w = 5, h = 3;
    std::vector<uint16_t> samples;
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                samples.push_back(uint16_t(1000 * z + 100 * y + x * 7 + 0x0102));
    const std::string little = scratch("little.sgi"), big = scratch("big.sgi");
    imagetool::writeFile(little, verbatimFile(false, 2, 3, w, h, 3, samples));
    imagetool::writeFile(big, verbatimFile(true, 2, 3, w, h, 3, samples));
    EXPECT_EQ(imagetool::readFile(little).substr(0, 2), "\xDA\x01");

    SGIRasterFileIO format;
    for (const std::string& path : {little, big}) {
        const std::string bytes = imagetool::readFile(path);
        EXPECT_TRUE(format.isFormatFile(SequenceFileName(path), reinterpret_cast<const uint8_t*>(bytes.data()), 128));
    }
    auto a = makeRaster(Pix::RGB16_, 0, w - 1, 0, h - 1);
    auto b = makeRaster(Pix::RGB16_, 0, w - 1, 0, h - 1);
    ASSERT_TRUE(format.readRaster(SequenceFileName(little), *a, whole(*a), 0, 0));
    ASSERT_TRUE(format.readRaster(SequenceFileName(big), *b, whole(*b), 0, 0));
    EXPECT_EQ(std::memcmp(a->data(), b->data(), a->dataSize(false)), 0);
    EXPECT_EQ(channelOf(*a, 2, 1, 1), 1000u + 100 + 14 + 0x0102);

    // oiiotool (which reads only big-endian files) agrees.
    imagetool::Dump dump;
    ASSERT_TRUE(imagetool::dump(big, dump));
    EXPECT_EQ(dump.at(2, h - 1 - 1, 1), 1000.0 + 100 + 14 + 0x0102);
}

TEST(SGIRasterFileIO, ConversionsIntoEveryReadableType)
{
    // One 8-bit sample 0xC5 in every channel and a 16-bit 0xC5A3.
    for (int bpc : {1, 2}) {
        const uint16_t v = bpc == 1 ? 0xC5 : 0xC5A3;
        std::vector<uint16_t> samples = {v, v, v, uint16_t(bpc == 1 ? 0x80 : 0x8000)};
        const std::string path = scratch("conv" + std::to_string(bpc) + ".sgi");
        imagetool::writeFile(path, verbatimFile(true, bpc, 3, 1, 1, 4, samples));
        SGIRasterFileIO format;
        struct Expect
        {
            int type;
            uint32_t colour, alpha;
        };
        const uint32_t c10 = bpc == 1 ? (0xC5u << 2 | 0xC5u >> 6) : 0xC5A3u >> 6;
        for (const Expect& e : {Expect{Pix::RGBA8_, 0xC5, 0x80}, Expect{Pix::RGBA16_, bpc == 1 ? 0xC5C5u : 0xC5A3u,
                                                                         0x8080u * (bpc == 1) + 0x8000u * (bpc == 2)},
                                Expect{Pix::A8_, 0, 0x80}}) {
            auto r = makeRaster(e.type, 0, 0, 0, 0);
            ASSERT_TRUE(format.readRaster(SequenceFileName(path), *r, whole(*r), 0, 0));
            if (e.type != Pix::A8_) {
                EXPECT_EQ(channelOf(*r, 0, 0, 0), e.colour) << e.type;
            }
            EXPECT_EQ(channelOf(*r, 0, 0, 3), e.alpha) << e.type;
        }
        auto r10 = makeRaster(Pix::RGBA10_, 0, 0, 0, 0);
        ASSERT_TRUE(format.readRaster(SequenceFileName(path), *r10, whole(*r10), 0, 0));
        const uint32_t word = *reinterpret_cast<const uint32_t*>(r10->pixelAddress(0, 0));
        EXPECT_EQ(word >> 22, c10);
        EXPECT_EQ(word & 3u, 2u); // top two bits of alpha 0x80 / 0x8000
        auto rgb10 = makeRaster(Pix::RGB10_, 0, 0, 0, 0);
        ASSERT_TRUE(format.readRaster(SequenceFileName(path), *rgb10, whole(*rgb10), 0, 0));
        EXPECT_EQ(*reinterpret_cast<const uint32_t*>(rgb10->pixelAddress(0, 0)) & 3u, 0u);

        // Float rasters are refused, not silently left unread.
        AssertionCapture capture;
        auto f = makeRaster(Pix::RGBF_, 0, 0, 0, 0);
        EXPECT_FALSE(format.readRaster(SequenceFileName(path), *f, whole(*f), 0, 0));
        EXPECT_NE(capture.text().find("Assertion"), std::string::npos);
    }
}

TEST(SGIRasterFileIO, InfoAndRecognitionByChannels)
{
    SGIRasterFileIO format;
    auto rgba = makeRaster(Pix::RGBA8_, 0, 3, 0, 2);
    auto alpha = makeRaster(Pix::A8_, 0, 3, 0, 2);
    fillPattern(*rgba);
    fillPattern(*alpha);
    const std::string rgbaPath = scratch("info_rgba.sgi"), alphaPath = scratch("info_a.sgi");
    ASSERT_TRUE(format.writeRaster(SequenceFileName(rgbaPath), *rgba, whole(*rgba), MetadataMap()));
    ASSERT_TRUE(format.writeRaster(SequenceFileName(alphaPath), *alpha, whole(*alpha), MetadataMap()));
    int channels, type, depth, x0, x1, y0, y1;
    ASSERT_TRUE(format.readInfo(SequenceFileName(alphaPath), channels, type, depth, x0, x1, y0, y1));
    EXPECT_EQ(channels, 0);
    EXPECT_EQ(type, Pix::RGB8_);
    // The grey file reads back into the alpha raster it was written from
    // and into all three colours of an RGB raster.
    auto alphaBack = makeRaster(Pix::A8_, 0, 3, 0, 2);
    auto greyBack = makeRaster(Pix::RGB8_, 0, 3, 0, 2);
    ASSERT_TRUE(format.readRaster(SequenceFileName(alphaPath), *alphaBack, whole(*alphaBack), 0, 0));
    ASSERT_TRUE(format.readRaster(SequenceFileName(alphaPath), *greyBack, whole(*greyBack), 0, 0));
    EXPECT_EQ(std::memcmp(alphaBack->data(), alpha->data(), alpha->dataSize(false)), 0);
    EXPECT_EQ(channelOf(*greyBack, 2, 1, 1), channelOf(*alpha, 2, 1, 3));

    // One row of one channel is a one-dimensional file; it reads back as
    // one row.
    auto row = makeRaster(Pix::A16_, 0, 6, 4, 4);
    fillPattern(*row);
    const std::string rowPath = scratch("row.sgi");
    ASSERT_TRUE(format.writeRaster(SequenceFileName(rowPath), *row, whole(*row), MetadataMap()));
    EXPECT_EQ(parseHeader(imagetool::readFile(rowPath)).dimension, 1);
    ASSERT_TRUE(format.readInfo(SequenceFileName(rowPath), channels, type, depth, x0, x1, y0, y1));
    EXPECT_EQ(type, Pix::RGB16_);
    EXPECT_EQ(x1, 6);
    EXPECT_EQ(y1, 0);
    auto rowBack = makeRaster(Pix::A16_, 0, 6, 0, 0);
    ASSERT_TRUE(format.readRaster(SequenceFileName(rowPath), *rowBack, whole(*rowBack), 0, 0));
    EXPECT_EQ(channelOf(*rowBack, 5, 0, 3), channelOf(*row, 5, 4, 3));

    // A clone keeps the compression choice.
    SGIRasterFileIO verbatim;
    setCompression(verbatim, 1);
    std::unique_ptr<RasterFileIO> copy(verbatim.clone());
    const std::string copyPath = scratch("clone.sgi");
    ASSERT_TRUE(copy->writeRaster(SequenceFileName(copyPath), *rgba, whole(*rgba), MetadataMap()));
    EXPECT_EQ(parseHeader(imagetool::readFile(copyPath)).storage, 0);
    EXPECT_EQ(copy->getName(), "SGI");

    // Two channels: not recognised, no pixel type.
    const std::string two = scratch("two.sgi");
    imagetool::writeFile(two, verbatimFile(true, 1, 3, 2, 2, 2, std::vector<uint16_t>(8, 9)));
    const std::string bytes = imagetool::readFile(two);
    EXPECT_FALSE(format.isFormatFile(SequenceFileName(two), reinterpret_cast<const uint8_t*>(bytes.data()), 128));
    EXPECT_FALSE(format.isFormatFile(SequenceFileName(two), nullptr, 0));
    ASSERT_TRUE(format.readInfo(SequenceFileName(two), channels, type, depth, x0, x1, y0, y1));
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(type, Pix::INVALID_);
    EXPECT_TRUE(format.isFormatFile(SequenceFileName(rgbaPath), nullptr, 0));
    EXPECT_FALSE(format.isFormatFile(SequenceFileName(scratch("missing.sgi")), nullptr, 0));
    const uint8_t png[] = {0x89, 'P', 'N', 'G'};
    EXPECT_FALSE(format.isFormatFile(SequenceFileName(rgbaPath), png, sizeof png));
}

TEST(SGIRasterFileIO, RegionsLandAtTheWindowOrigin)
{
    SGIRasterFileIO format;
    auto source = makeRaster(Pix::RGB8_, 0, 19, 0, 9);
    fillPattern(*source);
    const std::string path = scratch("region.sgi");
    ASSERT_TRUE(format.writeRaster(SequenceFileName(path), *source, whole(*source), MetadataMap()));

    // fileX = -10: file column 0 lands on raster column x0.
    auto target = makeRaster(Pix::RGB8_, 100, 129, 50, 54);
    target->fill(0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(format.readRaster(SequenceFileName(path), *target, 105, 129, 51, 53, -10, 4));
    for (int y = 51; y <= 53; ++y)
        for (int x = 105; x <= 119; ++x)
            ASSERT_EQ(channelOf(*target, x, y, 1), channelOf(*source, x - 105, y - 51 + 4, 1)) << x << "," << y;
    EXPECT_EQ(channelOf(*target, 120, 51, 0), 0u);
    EXPECT_EQ(channelOf(*target, 104, 51, 0), 0u);
    EXPECT_EQ(channelOf(*target, 110, 54, 0), 0u);

    // A region that misses the picture reads nothing and succeeds; a
    // window outside the raster is refused.
    EXPECT_TRUE(format.readRaster(SequenceFileName(path), *target, 100, 110, 50, 52, 500, 0));
    EXPECT_FALSE(format.readRaster(SequenceFileName(path), *target, 90, 110, 50, 52, 0, 0));

    // Writing a window larger than the raster writes the whole window with
    // black outside the raster; the file reads back whole.
    const std::string wide = scratch("wide.sgi");
    ASSERT_TRUE(format.writeRaster(SequenceFileName(wide), *source, -2, 21, 0, 11, MetadataMap()));
    auto back = makeRaster(Pix::RGBA8_, 0, 23, 0, 11);
    ASSERT_TRUE(format.readRaster(SequenceFileName(wide), *back, whole(*back), 0, 0));
    EXPECT_EQ(channelOf(*back, 0, 0, 0), 0u);
    EXPECT_EQ(channelOf(*back, 5, 11, 0), 0u);
    EXPECT_EQ(channelOf(*back, 5, 3, 2), channelOf(*source, 3, 3, 2));
    EXPECT_EQ(channelOf(*back, 5, 3, 3), 255u);
}

TEST(SGIRasterFileIO, ScaledReadCentresABlock)
{
    SGIRasterFileIO format;
    auto source = makeRaster(Pix::RGB8_, 0, 199, 0, 99);
    fillPattern(*source);
    const std::string path = scratch("scaled.sgi");
    ASSERT_TRUE(format.writeRaster(SequenceFileName(path), *source, whole(*source), MetadataMap()));

    // 200 x 100 into 101 x 101 keeping the aspect: factor 2, a 100 x 50
    // block at columns 0..99 and rows 25..74, counted from the window's
    // own origin.
    auto target = makeRaster(Pix::RGB8_, 10, 110, -20, 80);
    target->fill(1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(format.readScaledRaster(SequenceFileName(path), *target, true));
    for (int i = 0; i < 101; ++i)
        for (int j = 0; j < 101; ++j) {
            const bool inside = j <= 99 && i >= 25 && i <= 74;
            const uint32_t got = channelOf(*target, 10 + j, -20 + i, 0);
            if (inside) {
                ASSERT_EQ(got, channelOf(*source, j * 2, (i - 25) * 2, 0)) << j << "," << i;
            } else {
                ASSERT_EQ(got, 255u) << j << "," << i;
            }
        }

    // A raster one pixel high gets nothing and the read still succeeds.
    auto thin = makeRaster(Pix::RGB8_, 0, 49, 0, 0);
    thin->fill(1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(format.readScaledRaster(SequenceFileName(path), *thin, false));
    EXPECT_EQ(channelOf(*thin, 3, 0, 0), 255u);
}

TEST(SGIRasterFileIO, LongNamesFillTheNameField)
{
    SGIRasterFileIO format;
    auto raster = makeRaster(Pix::RGB8_, 0, 1, 0, 1);
    fillPattern(*raster);
    const std::string base(90, 'n');
    const std::string path = scratch(base + ".sgi");
    ASSERT_TRUE(format.writeRaster(SequenceFileName(path), *raster, whole(*raster), MetadataMap()));
    EXPECT_EQ(parseHeader(imagetool::readFile(path)).name, std::string(80, 'n'));
    const std::string shortPath = scratch("shot_0042.sgi");
    ASSERT_TRUE(format.writeRaster(SequenceFileName(shortPath), *raster, whole(*raster), MetadataMap()));
    // The base name, frame number and extension.
    EXPECT_EQ(parseHeader(imagetool::readFile(shortPath)).name.c_str(), std::string("shot0042.sgi"));
}

TEST(SGIRasterFileIO, FailedWritesReportFailureAndKeepTheOldFile)
{
    SGIRasterFileIO format;
    auto raster = makeRaster(Pix::RGB8_, 0, 3, 0, 3);
    fillPattern(*raster);
    EXPECT_FALSE(format.writeRaster(SequenceFileName(scratch("no/such/folder/x.sgi")), *raster, whole(*raster),
                                    MetadataMap()));
    // Types the format cannot write and windows beyond 16-bit sizes.
    auto floats = makeRaster(Pix::RGBF_, 0, 3, 0, 3);
    EXPECT_FALSE(format.writeRaster(SequenceFileName(scratch("f.sgi")), *floats, whole(*floats), MetadataMap()));
    EXPECT_FALSE(format.writeRaster(SequenceFileName(scratch("big.sgi")), *raster, 0, 70000, 0, 3, MetadataMap()));

    // A disk that fills up part-way through the rows: the write fails and
    // the file written before stays as it was. Run in a child process
    // whose file-size limit stops the writes.
    const std::string kept = scratch("kept.sgi");
    ASSERT_TRUE(format.writeRaster(SequenceFileName(kept), *raster, raster->extents().x0, raster->extents().x1,
                                   raster->extents().y0, raster->extents().y1, MetadataMap()));
    const std::string before = imagetool::readFile(kept);
    auto large = makeRaster(Pix::RGBA16_, 0, 99, 0, 99);
    fillPattern(*large);
    for (int compression : {0, 1}) {
        setCompression(format, compression);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            const bool written = format.writeRaster(SequenceFileName(kept), *large, whole(*large), MetadataMap());
            _exit(written ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a write that did not reach the disk answered true";
        EXPECT_EQ(imagetool::readFile(kept), before);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(kept + ".new")));
    }

    // The library reports a device that takes no data.
    SGIImage* image = iopen("/dev/full", "w", 0x0101, 3, 4, 4, 3);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(iopen(scratch("x.sgi").c_str(), "r+"), nullptr);
}

// Damaged files give false (or a short read), never a crash.
TEST(SGIRasterFileIO, MalformedFilesAreRefused)
{
    SGIRasterFileIO format;
    auto source = makeRaster(Pix::RGBA8_, 0, 9, 0, 5);
    fillPattern(*source);
    const std::string good = scratch("good.sgi");
    ASSERT_TRUE(format.writeRaster(SequenceFileName(good), *source, whole(*source), MetadataMap()));
    const std::string bytes = imagetool::readFile(good);
    auto target = makeRaster(Pix::RGBA8_, 0, 9, 0, 5);
    const std::string bad = scratch("bad.sgi");
    int channels, type, depth, x0, x1, y0, y1;

    // Every truncation.
    for (size_t n = 0; n < bytes.size(); ++n) {
        imagetool::writeFile(bad, bytes.substr(0, n));
        format.isFormatFile(SequenceFileName(bad), nullptr, 0);
        const bool info = format.readInfo(SequenceFileName(bad), channels, type, depth, x0, x1, y0, y1);
        EXPECT_FALSE(format.readRaster(SequenceFileName(bad), *target, whole(*target), 0, 0)) << n;
        if (n < 512) {
            EXPECT_FALSE(info);
        }
    }

    auto patched = [&](size_t offset, std::initializer_list<uint8_t> values) {
        std::string b = bytes;
        size_t o = offset;
        for (uint8_t v : values)
            b[o++] = char(v);
        imagetool::writeFile(bad, b);
        return format.readRaster(SequenceFileName(bad), *target, whole(*target), 0, 0);
    };
    const size_t tables = 512, entries = 6 * 4;
    // A row longer than the row buffer, a row starting past the end, a
    // negative length, a row whose codes run past the width.
    EXPECT_FALSE(patched(tables + entries * 4, {0x00, 0x10, 0x00, 0x00}));
    EXPECT_FALSE(patched(tables, {0x7F, 0x00, 0x00, 0x00}));
    EXPECT_FALSE(patched(tables + entries * 4, {0xFF, 0xFF, 0xFF, 0xF0}));
    {
        std::string b = bytes;
        const Header h = parseHeader(b);
        ASSERT_EQ(h.xsize, 10);
        const uint32_t start = uint32_t(uint8_t(b[tables]) << 24 | uint8_t(b[tables + 1]) << 16 |
                                        uint8_t(b[tables + 2]) << 8 | uint8_t(b[tables + 3]));
        b[start] = char(100); // a run of 100 into a row of 10
        imagetool::writeFile(bad, b);
        EXPECT_FALSE(format.readRaster(SequenceFileName(bad), *target, whole(*target), 0, 0));
    }
    // Tables far larger than the file, a bad magic, a weird sample width.
    EXPECT_FALSE(patched(8, {0xFF, 0xFF, 0x00, 0xFF}));
    EXPECT_FALSE(patched(0, {0x12, 0x34}));
    EXPECT_FALSE(patched(2, {0x01, 0x04}));
    EXPECT_FALSE(patched(2, {0x05, 0x01}));
    EXPECT_FALSE(patched(4, {0x00, 0x09}));
}

} // namespace
