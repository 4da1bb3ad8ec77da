#include "fileio/DPXRasterFileIO.h"

#include "testsupport/ImageToolDump.h"
#include "fileio/DPXFileHeader.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileTestFolder.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

auto* const testFolder = FileTestFolder::install();

std::unique_ptr<Raster> makeRaster(int type, int width, int height, unsigned seed = 1)
{
    std::unique_ptr<Raster> raster(createRaster("test", type, 0, width - 1, 0, height - 1, true));
    std::mt19937 random(seed);
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * uint64_t(Pix::bytesPerPixel(type));
    uint8_t* data = raster->data();
    for (uint64_t i = 0; i < bytes; ++i)
        data[i] = uint8_t(random());
    // Bytes that carry nothing stay zero so that rasters compare bytewise.
    if (type == Pix::RGB8_)
        for (uint64_t i = 3; i < bytes; i += 4)
            data[i] = 0;
    if (type == Pix::RGB10_)
        for (uint64_t i = 0; i < bytes; i += 4)
            data[i] &= 0xFC;
    return raster;
}

bool samePixels(const Raster& a, const Raster& b)
{
    return a.pixelType() == b.pixelType() && a.extents() == b.extents() &&
           std::memcmp(a.data(), b.data(), size_t(a.dataSize(false))) == 0;
}

std::string path(const std::string& name)
{
    return testFolder->work() + "/" + name;
}

std::string bytesOf(const std::string& file)
{
    return FileTestFolder::readFile(file);
}

uint32_t u32(const std::string& bytes, size_t offset, bool bigEndian)
{
    const auto b = [&](size_t i) { return uint32_t(uint8_t(bytes[offset + i])); };
    return bigEndian ? b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3) : b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0);
}

uint16_t u16(const std::string& bytes, size_t offset, bool bigEndian)
{
    const auto b = [&](size_t i) { return uint16_t(uint8_t(bytes[offset + i])); };
    return bigEndian ? uint16_t(b(0) << 8 | b(1)) : uint16_t(b(1) << 8 | b(0));
}

void put32(std::string& bytes, size_t offset, uint32_t v, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = char(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i));
}

void put16(std::string& bytes, size_t offset, uint16_t v, bool bigEndian)
{
    bytes[offset] = char(bigEndian ? v >> 8 : v);
    bytes[offset + 1] = char(bigEndian ? v : v >> 8);
}

// Offsets of element 0's fields.
constexpr size_t DESCRIPTOR = 780 + 20;
constexpr size_t BIT_SIZE = 780 + 23;
constexpr size_t PACKING = 780 + 24;
constexpr size_t ENCODING = 780 + 26;
constexpr size_t DATA_OFFSET = 780 + 28;
constexpr size_t ELEMENT1 = 780 + 72;

bool writeFile(const Raster& raster, const std::string& file, const MetadataMap& metadata = MetadataMap())
{
    DPXRasterFileIO dpx;
    const Extents& e = raster.extents();
    return dpx.writeRaster(SequenceFileName(file), raster, e.x0, e.x1, e.y0, e.y1, metadata);
}

std::unique_ptr<Raster> readFile(const std::string& file, int type)
{
    DPXRasterFileIO dpx;
    int channels, pixelType, bits, x0, x1, y0, y1;
    if (!dpx.readInfo(SequenceFileName(file), channels, pixelType, bits, x0, x1, y0, y1))
        return nullptr;
    std::unique_ptr<Raster> raster(createRaster("read", type, x0, x1, y0, y1, true));
    raster->clear();
    if (!dpx.readRaster(SequenceFileName(file), *raster, x0, x1, y0, y1, 0, 0))
        return nullptr;
    return raster;
}

TEST(DPXRasterFileIO, identityAndTypes)
{
    DPXRasterFileIO dpx;
    EXPECT_EQ(dpx.getName(), "DPX");
    EXPECT_EQ(dpx.getDescription(), "DPX File Format");
    EXPECT_EQ(dpx.getExtension(), "dpx");
    EXPECT_EQ(dpx.priority, 100);
    for (int bits : {8, 10, 12, 16})
        EXPECT_TRUE(dpx.supportsBitDepth(bits));
    EXPECT_FALSE(dpx.supportsBitDepth(32));
    for (int type : {Pix::RGBF_, Pix::RGBAF_, Pix::AF_, Pix::ANYF_, Pix::ANYRGB_, Pix::ANYRGBA_})
        EXPECT_FALSE(dpx.canReadPixelType(type)) << type;
    EXPECT_EQ(dpx.getReadPixelType(Pix::RGBF_), Pix::RGB16_);
    EXPECT_EQ(dpx.getWritePixelType(Pix::RGBA16_), Pix::RGBA16_);
}

TEST(DPXRasterFileIO, everyTypeSurvivesItsOwnRoundTrip)
{
    for (int type : {Pix::RGB8_, Pix::RGBA8_, Pix::A8_, Pix::RGB16_, Pix::RGBA16_, Pix::A16_, Pix::RGB10_,
                     Pix::RGBA10_}) {
        for (int width : {1, 5, 7, 64}) {
            auto raster = makeRaster(type, width, 3, unsigned(type * 100 + width));
            const std::string file = path("own.dpx");
            ASSERT_TRUE(writeFile(*raster, file)) << type;
            auto back = readFile(file, type);
            ASSERT_TRUE(back) << type;
            EXPECT_TRUE(samePixels(*raster, *back)) << Pix::typeName(type) << " width " << width;
        }
    }
}

TEST(DPXRasterFileIO, writtenHeadersFollowTheRaster)
{
    // RGBA16: descriptor 51, 16 bits, packing 1, big-endian, 8wh + 2048 bytes.
    auto rgba16 = makeRaster(Pix::RGBA16_, 6, 4);
    ASSERT_TRUE(writeFile(*rgba16, path("rgba16.dpx")));
    std::string bytes = bytesOf(path("rgba16.dpx"));
    ASSERT_EQ(bytes.size(), size_t(8 * 6 * 4 + 2048));
    EXPECT_EQ(bytes.substr(0, 4), "SDPX");
    EXPECT_EQ(u32(bytes, 16, true), uint32_t(bytes.size()));
    EXPECT_EQ(uint8_t(bytes[DESCRIPTOR]), 51);
    EXPECT_EQ(uint8_t(bytes[BIT_SIZE]), 16);
    EXPECT_EQ(u16(bytes, PACKING, true), 1);
    EXPECT_EQ(u32(bytes, DATA_OFFSET, true), 2048u);
    EXPECT_EQ(bytes.substr(8, 4), "V2.0");
    EXPECT_EQ(std::string(bytes.data() + 36), "rgba16.dpx");
    EXPECT_EQ(std::string(bytes.data() + 1432), "rgba16");

    // 8-bit RGB five pixels wide: 15 data bytes and one zero byte a row.
    std::unique_ptr<Raster> rgb8(createRaster("rgb8", Pix::RGB8_, 0, 4, 0, 1, true));
    rgb8->fill(1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(writeFile(*rgb8, path("rgb8.dpx")));
    bytes = bytesOf(path("rgb8.dpx"));
    ASSERT_EQ(bytes.size(), size_t(2048 + 2 * 16));
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(bytes.substr(2048 + 16 * size_t(row), 15), std::string(15, '\xff'));
        EXPECT_EQ(bytes[2048 + 16 * size_t(row) + 15], '\0');
    }

    // A8: descriptor 4, 8 bits, the alpha bytes as they are (top row first).
    auto a8 = makeRaster(Pix::A8_, 4, 2);
    ASSERT_TRUE(writeFile(*a8, path("a8.dpx")));
    bytes = bytesOf(path("a8.dpx"));
    EXPECT_EQ(uint8_t(bytes[DESCRIPTOR]), 4);
    EXPECT_EQ(uint8_t(bytes[BIT_SIZE]), 8);
    EXPECT_EQ(bytes.substr(2048, 4), std::string(reinterpret_cast<const char*>(a8->pixelAddress(0, 1)), 4));
    EXPECT_EQ(bytes.substr(2052, 4), std::string(reinterpret_cast<const char*>(a8->pixelAddress(0, 0)), 4));
}

TEST(DPXRasterFileIO, alphaElementCarriesTheTopBitOfAlpha)
{
    std::unique_ptr<Raster> raster(createRaster("a", Pix::RGBA8_, 0, 10, 0, 2, true));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 11; ++x) {
            PixelRGBA8* p = reinterpret_cast<PixelRGBA8*>(raster->pixelAddress(x, y));
            *p = PixelRGBA8{uint8_t(x * 20), uint8_t(y * 80), 7, uint8_t(x * 25 + y)};
        }
    ASSERT_TRUE(writeFile(*raster, path("alpha.dpx"), {{"dpx+a", "true"}}));
    const std::string bytes = bytesOf(path("alpha.dpx"));
    EXPECT_EQ(u16(bytes, 770, true), 2);
    EXPECT_EQ(uint8_t(bytes[DESCRIPTOR]), 50);
    EXPECT_EQ(uint8_t(bytes[ELEMENT1 + 20]), 4);
    EXPECT_EQ(uint8_t(bytes[ELEMENT1 + 23]), 1);
    EXPECT_EQ(std::string(bytes.data() + ELEMENT1 + 40), "InfraRed");
    const uint32_t colourEnd = 2048 + 3 * 36;
    EXPECT_EQ(u32(bytes, ELEMENT1 + 28, true), colourEnd);
    ASSERT_EQ(bytes.size(), size_t(colourEnd + 3 * 2));
    // Top row (y = 2) first; bit x of the row set where alpha >= 128.
    const uint16_t top = uint16_t(uint8_t(bytes[colourEnd]) | uint8_t(bytes[colourEnd + 1]) << 8);
    for (int x = 0; x < 11; ++x)
        EXPECT_EQ((top >> x) & 1, (x * 25 + 2) >= 128 ? 1 : 0) << x;

    DPXRasterFileIO dpx;
    int channels, type, bits, x0, x1, y0, y1;
    ASSERT_TRUE(dpx.readInfo(SequenceFileName(path("alpha.dpx")), channels, type, bits, x0, x1, y0, y1));
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(type, Pix::RGBA8_);
    EXPECT_EQ(dpx.getMetadataValue(SequenceFileName(path("alpha.dpx")), "dpx+a"), "true");
    auto back = readFile(path("alpha.dpx"), Pix::RGBA8_);
    ASSERT_TRUE(back);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 11; ++x) {
            const PixelRGBA8* p = reinterpret_cast<const PixelRGBA8*>(back->pixelAddress(x, y));
            EXPECT_EQ(p->r, x * 20);
            EXPECT_EQ(p->g, y * 80);
            EXPECT_EQ(p->a, (x * 25 + y) >= 128 ? 255 : 0);
        }
}

TEST(DPXRasterFileIO, tenBitWordsKeepTheirColourBits)
{
    auto raster = makeRaster(Pix::RGB10_, 9, 4);
    ASSERT_TRUE(writeFile(*raster, path("ten.dpx")));
    auto rgb10 = readFile(path("ten.dpx"), Pix::RGB10_);
    auto rgba10 = readFile(path("ten.dpx"), Pix::RGBA10_);
    ASSERT_TRUE(rgb10 && rgba10);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) {
            uint32_t w, a, b;
            std::memcpy(&w, raster->pixelAddress(x, y), 4);
            std::memcpy(&a, rgb10->pixelAddress(x, y), 4);
            std::memcpy(&b, rgba10->pixelAddress(x, y), 4);
            EXPECT_EQ(a, w & ~3u);
            EXPECT_EQ(b, (w & ~3u) | 3u);
        }
    // The direct path agrees with the general one (16-bit, then back).
    auto rgb16 = readFile(path("ten.dpx"), Pix::RGB16_);
    ASSERT_TRUE(rgb16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) {
            uint32_t w;
            std::memcpy(&w, raster->pixelAddress(x, y), 4);
            const PixelRGB16* p = reinterpret_cast<const PixelRGB16*>(rgb16->pixelAddress(x, y));
            const uint32_t r = (w >> 22) & 0x3FF;
            EXPECT_EQ(p->r, uint16_t(r << 6 | r >> 4));
        }
}

// Patches a field of a written file and checks what readInfo and readRaster
// then answer.
TEST(DPXRasterFileIO, layoutsTheReaderRefusesOrTakes)
{
    struct Case
    {
        const char* what;
        int type;
        int bitSize;
        int packing;
        int encoding;
        bool infoOk;
        int infoType;
        bool readOk;
    };
    const Case cases[] = {
        {"10-bit packing 0", Pix::RGB10_, 10, 0, 0, false, Pix::INVALID_, false},
        {"12-bit packing 0", Pix::RGB16_, 12, 0, 0, false, Pix::INVALID_, false},
        {"16-bit packing 0", Pix::RGB16_, 16, 0, 0, true, Pix::RGB16_, true},
        {"32-bit float", Pix::RGBA16_, 32, 1, 0, true, Pix::RGBAF_, false},
        {"run-length", Pix::RGB16_, 16, 1, 1, false, Pix::INVALID_, false},
        {"bit size 7", Pix::RGB8_, 7, 1, 0, false, Pix::INVALID_, false},
    };
    for (const Case& c : cases) {
        auto raster = makeRaster(c.type, 6, 2);
        const std::string file = path("layout.dpx");
        ASSERT_TRUE(writeFile(*raster, file));
        std::string bytes = bytesOf(file);
        bytes[BIT_SIZE] = char(c.bitSize);
        put16(bytes, PACKING, uint16_t(c.packing), true);
        put16(bytes, ENCODING, uint16_t(c.encoding), true);
        // Room for the deepest layout.
        bytes.resize(bytes.size() + 256, '\0');
        FileTestFolder::writeFile(file, bytes);

        DPXRasterFileIO dpx;
        int channels, type, bits, x0, x1, y0, y1;
        EXPECT_EQ(dpx.readInfo(SequenceFileName(file), channels, type, bits, x0, x1, y0, y1), c.infoOk) << c.what;
        EXPECT_EQ(type, c.infoType) << c.what;
        EXPECT_EQ(bits, c.bitSize) << c.what;
        std::unique_ptr<Raster> target(createRaster("t", c.type == Pix::RGBA16_ ? Pix::RGBA16_ : c.type, 0, 5, 0, 1,
                                                    true));
        EXPECT_EQ(dpx.readRaster(SequenceFileName(file), *target, 0, 5, 0, 1, 0, 0), c.readOk) << c.what;
        if (c.readOk) {
            EXPECT_TRUE(samePixels(*raster, *target)) << c.what;
        }
    }
}

TEST(DPXRasterFileIO, regionsAreClippedAndPlacedAtTheWindowStart)
{
    auto raster = makeRaster(Pix::RGBA16_, 8, 6);
    ASSERT_TRUE(writeFile(*raster, path("region.dpx")));
    DPXRasterFileIO dpx;
    const SequenceFileName file(path("region.dpx"));

    // Entirely outside: true, nothing touched.
    std::unique_ptr<Raster> target(createRaster("t", Pix::RGBA16_, -2, 9, -3, 4, true));
    target->fill(0.5f, 0.5f, 0.5f, 0.5f);
    auto before = std::unique_ptr<Raster>(target->clone(true));
    EXPECT_TRUE(dpx.readRaster(file, *target, -2, 1, -3, 0, 8, 0));
    EXPECT_TRUE(dpx.readRaster(file, *target, -2, 1, -3, 0, 0, -10));
    EXPECT_TRUE(samePixels(*before, *target));

    // A 3x2 region at file (4, 3) lands at raster (-2, -3).
    ASSERT_TRUE(dpx.readRaster(file, *target, -2, 0, -3, -2, 4, 3));
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 3; ++dx)
            EXPECT_EQ(std::memcmp(target->pixelAddress(-2 + dx, -3 + dy), raster->pixelAddress(4 + dx, 3 + dy), 8), 0)
                << dx << "," << dy;
    // Clipped at the file's right and top edges.
    target->fill(0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(dpx.readRaster(file, *target, 0, 9, 0, 4, 6, 4));
    EXPECT_EQ(std::memcmp(target->pixelAddress(0, 0), raster->pixelAddress(6, 4), 8), 0);
    EXPECT_EQ(std::memcmp(target->pixelAddress(1, 1), raster->pixelAddress(7, 5), 8), 0);
    float r, g, b, a;
    target->getRGBA(2, 0, r, g, b, a);
    EXPECT_EQ(a, 0.0f);

    // Bottom-up files (orientation 2) give the same picture.
    std::string bytes = bytesOf(path("region.dpx"));
    std::string flipped = bytes;
    put16(flipped, 768, 2, true);
    const size_t row = 8 * 8;
    for (size_t y = 0; y < 6; ++y)
        flipped.replace(2048 + y * row, row, bytes.substr(2048 + (5 - y) * row, row));
    FileTestFolder::writeFile(path("flipped.dpx"), flipped);
    auto back = readFile(path("flipped.dpx"), Pix::RGBA16_);
    ASSERT_TRUE(back);
    EXPECT_TRUE(samePixels(*raster, *back));

    // The window must lie inside the raster.
    EXPECT_FALSE(dpx.readRaster(file, *target, -3, 0, 0, 0, 0, 0));
    std::unique_ptr<Raster> floats(createRaster("f", Pix::RGBF_, 0, 7, 0, 5, true));
    AssertionCapture capture;
    EXPECT_FALSE(dpx.readRaster(file, *floats, 0, 7, 0, 5, 0, 0));
}

TEST(DPXRasterFileIO, damagedFilesFailCleanly)
{
    auto raster = makeRaster(Pix::RGB10_, 16, 8);
    ASSERT_TRUE(writeFile(*raster, path("good.dpx")));
    const std::string good = bytesOf(path("good.dpx"));
    struct Case
    {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"empty", [](std::string& b) { b.clear(); }},
        {"header only", [](std::string& b) { b.resize(2048); }},
        {"half the rows", [](std::string& b) { b.resize(2048 + 16 * 4 * 4); }},
        {"wrong magic", [](std::string& b) { b[0] = 'Q'; }},
        {"huge width", [](std::string& b) { put32(b, 772, 0xFFFFFFF0u, true); }},
        {"huge height", [](std::string& b) { put32(b, 776, 0x7FFFFFFFu, true); }},
        {"zero width", [](std::string& b) { put32(b, 772, 0, true); }},
        {"too many pixels", [](std::string& b) {
             put32(b, 772, 1u << 20, true);
             put32(b, 776, 1u << 20, true);
         }},
        {"data beyond the end", [](std::string& b) { put32(b, DATA_OFFSET, 0xFFFFFF00u, true); }},
        {"image offset beyond the end", [](std::string& b) { put32(b, 4, 0xFFFFFF00u, true); }},
        {"alpha element beyond the end", [](std::string& b) {
             put16(b, 770, 2, true);
             b[ELEMENT1 + 20] = 4;
             b[ELEMENT1 + 23] = 1;
             put32(b, ELEMENT1 + 28, 0x7FFFFFFFu, true);
         }},
        {"orientation 5", [](std::string& b) { put16(b, 768, 5, true); }},
    };
    AssertionCapture capture;
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        FileTestFolder::writeFile(path("bad.dpx"), bytes);
        DPXRasterFileIO dpx;
        const SequenceFileName file(path("bad.dpx"));
        int channels = 0, type = 0, bits = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        const bool info = dpx.readInfo(file, channels, type, bits, x0, x1, y0, y1);
        if (info) {
            EXPECT_GE(x1, x0) << c.what;
            EXPECT_GE(y1, y0) << c.what;
        }
        std::unique_ptr<Raster> target(createRaster("t", Pix::RGB10_, 0, 15, 0, 7, true));
        EXPECT_FALSE(dpx.readRaster(file, *target, 0, 15, 0, 7, 0, 0)) << c.what;
        MetadataMap keys = dpx.getMetadataKeys();
        dpx.getMetadata(file, keys);
    }
    DPXRasterFileIO dpx;
    int channels, type, bits, x0, x1, y0, y1;
    EXPECT_FALSE(dpx.readInfo(SequenceFileName(path("missing.dpx")), channels, type, bits, x0, x1, y0, y1));
}

TEST(DPXRasterFileIO, recognisesBothMagics)
{
    DPXRasterFileIO dpx;
    const SequenceFileName none(path("none.dpx"));
    EXPECT_TRUE(dpx.isFormatFile(none, reinterpret_cast<const uint8_t*>("SDPX...."), 8));
    EXPECT_TRUE(dpx.isFormatFile(none, reinterpret_cast<const uint8_t*>("XPDS"), 4));
    EXPECT_FALSE(dpx.isFormatFile(none, reinterpret_cast<const uint8_t*>("SDPQ"), 4));
    // Too few bytes given: the file itself is read (768 bytes at least).
    auto raster = makeRaster(Pix::RGB8_, 4, 4);
    ASSERT_TRUE(writeFile(*raster, path("magic.dpx")));
    EXPECT_TRUE(dpx.isFormatFile(SequenceFileName(path("magic.dpx")), reinterpret_cast<const uint8_t*>("SD"), 2));
    FileTestFolder::writeFile(path("short.dpx"), "SDPX");
    EXPECT_FALSE(dpx.isFormatFile(SequenceFileName(path("short.dpx")), nullptr, 0));
    EXPECT_FALSE(dpx.isFormatFile(none, nullptr, 0));
}

TEST(DPXRasterFileIO, failedWriteLeavesTheOldFile)
{
    auto raster = makeRaster(Pix::RGB8_, 4, 4);
    ASSERT_TRUE(writeFile(*raster, path("keep.dpx")));
    const std::string before = bytesOf(path("keep.dpx"));
    std::unique_ptr<Raster> floats(createRaster("f", Pix::RGBF_, 0, 3, 0, 3, true));
    floats->fill(0.5f, 0.5f, 0.5f);
    EXPECT_FALSE(writeFile(*floats, path("keep.dpx")));
    DPXRasterFileIO dpx;
    EXPECT_FALSE(dpx.writeRaster(SequenceFileName(path("keep.dpx")), *raster, 0, 4, 0, 3, MetadataMap()));
    EXPECT_FALSE(writeFile(*raster, testFolder->work() + "/no/such/folder/x.dpx"));
    EXPECT_EQ(bytesOf(path("keep.dpx")), before);
    EXPECT_FALSE(std::filesystem::exists(path("keep.dpx.new")));
}

// --- Round trips against oiiotool ---

class DPXWithImageTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (imagetool::oiiotool().isEmpty())
            GTEST_SKIP() << "oiiotool not found";
    }
};

TEST_F(DPXWithImageTool, filesWeWriteReadTheSameInOiiotool)
{
    struct Case
    {
        int type;
        int channels;
        double scale; // of oiiotool's listed codes to our stored values
    };
    for (const Case& c : {Case{Pix::RGB8_, 3, 1}, Case{Pix::RGBA8_, 4, 1}, Case{Pix::RGB16_, 3, 1},
                          Case{Pix::RGBA16_, 4, 1}, Case{Pix::RGB10_, 3, 1}, Case{Pix::A16_, 1, 1}}) {
        // Rows of whole words: oiiotool takes 8-bit rows unpadded, where this
        // format pads each row to a multiple of four bytes.
        auto raster = makeRaster(c.type, 8, 5, unsigned(c.type));
        const std::string file = path("ours.dpx");
        ASSERT_TRUE(writeFile(*raster, file));
        imagetool::Dump dump;
        ASSERT_TRUE(imagetool::dump(file, dump)) << Pix::typeName(c.type);
        ASSERT_EQ(dump.width, 8);
        ASSERT_EQ(dump.height, 5);
        ASSERT_EQ(dump.channels, c.channels);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint8_t* p = raster->pixelAddress(x, 4 - y);
                for (int ch = 0; ch < c.channels; ++ch) {
                    double expected = 0;
                    switch (c.type) {
                    case Pix::RGB8_:
                    case Pix::RGBA8_:
                        expected = p[ch];
                        break;
                    case Pix::RGB16_:
                    case Pix::RGBA16_:
                    case Pix::A16_: {
                        uint16_t v;
                        std::memcpy(&v, p + 2 * ch, 2);
                        expected = v;
                        break;
                    }
                    case Pix::RGB10_: {
                        uint32_t w;
                        std::memcpy(&w, p, 4);
                        const uint32_t v = (w >> (22 - 10 * ch)) & 0x3FF;
                        // oiiotool lists 10-bit codes widened to 16 bits.
                        expected = double(v << 6 | v >> 4);
                        break;
                    }
                    }
                    ASSERT_EQ(dump.at(x, y, ch), expected) << Pix::typeName(c.type) << " " << x << "," << y << " " << ch;
                }
            }
    }
}

TEST_F(DPXWithImageTool, filesOiiotoolWritesReadAsItDecodesThem)
{
    struct Case
    {
        const char* format;
        int channels;
        const char* endian;
        int type;
    };
    const Case cases[] = {
        {"uint10", 3, "little", Pix::RGB16_}, {"uint10", 3, "big", Pix::RGB16_},
        {"uint8", 3, "little", Pix::RGB8_},   {"uint8", 3, "big", Pix::RGB8_},
        {"uint8", 4, "little", Pix::RGBA8_},  {"uint16", 3, "little", Pix::RGB16_},
        {"uint16", 4, "big", Pix::RGBA16_},   {"uint16", 1, "big", Pix::RGB16_},
        {"uint8", 1, "little", Pix::RGB8_},
    };
    for (const Case& c : cases) {
        const std::string file = path(std::string("tool_") + c.format + "_" + std::to_string(c.channels) + c.endian +
                                      ".dpx");
        // 12 wide: whole words per 8-bit row (see above).
        ASSERT_TRUE(imagetool::run({"--pattern",
                                    "fill:topleft=0,0.3,1,1:topright=1,0,0.2,0.5:bottomleft=0,1,0.6,0:bottomright=0.2,0.4,"
                                    "0.6,0.8",
                                    "12x6", QString::number(c.channels), "--noise:type=uniform:min=0:max=0.1", "-d",
                                    c.format, "--attrib", "oiio:Endian", c.endian, "-o", QString::fromStdString(file)}))
            << file;
        const std::string bytes = bytesOf(file);
        ASSERT_EQ(bytes.substr(0, 4), std::string(c.endian[0] == 'b' ? "SDPX" : "XPDS")) << file;
        imagetool::Dump dump;
        ASSERT_TRUE(imagetool::dump(file, dump));
        auto raster = readFile(file, c.type);
        ASSERT_TRUE(raster) << file;
        ASSERT_EQ(raster->width(), 12);
        ASSERT_EQ(raster->height(), 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x) {
                const uint8_t* p = raster->pixelAddress(x, 5 - y);
                const int ours = Pix::numChannels(c.type);
                for (int ch = 0; ch < ours; ++ch) {
                    const int from = c.channels == 1 ? 0 : ch;
                    const double v = Pix::bitsPerChannel(c.type) == 8 ? double(p[ch])
                                                                      : double(reinterpret_cast<const uint16_t*>(p)[ch]);
                    ASSERT_EQ(v, dump.at(x, y, from)) << file << " " << x << "," << y << " " << ch;
                }
            }
    }
}

TEST_F(DPXWithImageTool, bothByteOrdersGiveTheSameRaster)
{
    for (const char* endian : {"little", "big"})
        ASSERT_TRUE(imagetool::run({"--pattern", "checker:width=3:height=2:color1=0.1,0.7,0.3:color2=0.9,0.2,0.5",
                                    "17x9", "3", "-d", "uint10", "--attrib", "oiio:Endian", endian, "-o",
                                    QString::fromStdString(path(std::string("order_") + endian + ".dpx"))}));
    auto little = readFile(path("order_little.dpx"), Pix::RGBA10_);
    auto big = readFile(path("order_big.dpx"), Pix::RGBA10_);
    ASSERT_TRUE(little && big);
    EXPECT_TRUE(samePixels(*little, *big));
}

} // namespace

namespace
{

// A header template of the given layout for a picture of width x height:
// written for RGBA16 first, then its element 0 fields changed.
std::string layoutTemplate(int width, int height, bool bigEndian, int descriptor, int bitSize, int packing)
{
    auto raster = makeRaster(Pix::RGBA16_, width, height);
    EXPECT_TRUE(writeFile(*raster, path("layout_seed.dpx")));
    std::string bytes = bytesOf(path("layout_seed.dpx")).substr(0, 2048);
    bytes[DESCRIPTOR] = char(descriptor);
    bytes[BIT_SIZE] = char(bitSize);
    put16(bytes, PACKING, uint16_t(packing), true);
    if (!bigEndian) {
        DPXFileHeader h;
        std::memcpy(&h, bytes.data(), 2048);
        h.reorder(DPXFileHeader::MAGIC);
        h.reorder(DPXFileHeader::magicFor(false));
        bytes.assign(reinterpret_cast<const char*>(&h), 2048);
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (char c : bytes) {
        hex += digits[uint8_t(c) >> 4];
        hex += digits[uint8_t(c) & 15];
    }
    return hex;
}

uint16_t widen(uint16_t v, int bits)
{
    return uint16_t(v << (16 - bits) | v >> (2 * bits - 16));
}

// Layouts the writer only produces from a template: every one reads back
// what was written, quantised to its depth, in both byte orders.
TEST(DPXRasterFileIO, templateLayoutsReadBackWhatWasWritten)
{
    struct Case
    {
        int descriptor;
        int bitSize;
        int packing;
    };
    const Case cases[] = {
        {50, 12, 1}, {50, 12, 2}, {51, 12, 1}, {6, 12, 1}, {6, 12, 2}, {4, 12, 1},
        {50, 10, 2}, {51, 10, 1}, {51, 10, 2}, {6, 10, 1}, {4, 10, 2}, {52, 16, 0},
        {53, 8, 1},  {6, 8, 1},   {6, 16, 1},
    };
    for (bool bigEndian : {true, false}) {
        for (const Case& c : cases) {
            // Odd widths leave part-filled words at the row ends.
            for (int width : {5, 6}) {
                const std::string what = std::to_string(c.descriptor) + "/" + std::to_string(c.bitSize) + "/" +
                                         std::to_string(c.packing) + (bigEndian ? " big " : " little ") +
                                         std::to_string(width);
                auto raster = makeRaster(Pix::RGBA16_, width, 3, unsigned(c.descriptor * 7 + width));
                const std::string hex = layoutTemplate(width, 3, bigEndian, c.descriptor, c.bitSize, c.packing);
                ASSERT_TRUE(writeFile(*raster, path("layout_out.dpx"), {{"fileHeader", hex}})) << what;
                const std::string bytes = bytesOf(path("layout_out.dpx"));
                EXPECT_EQ(bytes.substr(0, 4), bigEndian ? "SDPX" : "XPDS") << what;
                auto back = readFile(path("layout_out.dpx"), Pix::RGBA16_);
                ASSERT_TRUE(back) << what;
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < width; ++x) {
                        const auto* in = reinterpret_cast<const PixelRGBA16*>(raster->pixelAddress(x, y));
                        const auto* out = reinterpret_cast<const PixelRGBA16*>(back->pixelAddress(x, y));
                        const int b = c.bitSize;
                        const uint16_t full = 65535;
                        auto q = [b](uint16_t v) { return widen(uint16_t(v >> (16 - b)), b); };
                        uint16_t r = q(in->r), g = q(in->g), bl = q(in->b), a = full;
                        if (c.descriptor == 4) {
                            r = g = bl = 0;
                            a = q(in->a);
                        } else if (c.descriptor == 6) {
                            r = bl = g;
                        } else if (c.descriptor == 51 || c.descriptor == 52) {
                            a = q(in->a);
                        }
                        ASSERT_EQ(out->r, r) << what << " at " << x << "," << y;
                        ASSERT_EQ(out->g, g) << what << " at " << x << "," << y;
                        ASSERT_EQ(out->b, bl) << what << " at " << x << "," << y;
                        ASSERT_EQ(out->a, a) << what << " at " << x << "," << y;
                    }
            }
        }
    }
}

TEST(DPXRasterFileIO, knownWordLayouts)
{
    // 10-bit method A and B in one word, and the reversed order of a
    // big-endian single-component element, checked bit by bit.
    struct Case
    {
        bool bigEndian;
        int descriptor;
        int packing;
        uint32_t word; // of samples 1, 2, 3 (and 0 in the unused place)
    };
    const Case cases[] = {
        {true, 50, 1, 1u << 22 | 2u << 12 | 3u << 2},
        {true, 50, 2, 1u << 20 | 2u << 10 | 3u},
        {false, 50, 1, 1u << 22 | 2u << 12 | 3u << 2},
        {true, 6, 1, 3u << 22 | 2u << 12 | 1u << 2},
        {false, 6, 1, 1u << 22 | 2u << 12 | 3u << 2},
    };
    for (const Case& c : cases) {
        const int width = c.descriptor == 6 ? 3 : 1;
        const std::string hex = layoutTemplate(width, 1, c.bigEndian, c.descriptor, 10, c.packing);
        auto raster = makeRaster(Pix::RGBA16_, width, 1);
        ASSERT_TRUE(writeFile(*raster, path("word.dpx"), {{"fileHeader", hex}}));
        std::string bytes = bytesOf(path("word.dpx"));
        ASSERT_EQ(bytes.size(), size_t(2052));
        put32(bytes, 2048, c.word, c.bigEndian);
        FileTestFolder::writeFile(path("word.dpx"), bytes);
        auto back = readFile(path("word.dpx"), Pix::RGB16_);
        ASSERT_TRUE(back);
        const auto* p = reinterpret_cast<const PixelRGB16*>(back->pixelAddress(0, 0));
        if (c.descriptor == 6) {
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(reinterpret_cast<const PixelRGB16*>(back->pixelAddress(x, 0))->g, widen(uint16_t(x + 1), 10))
                    << c.bigEndian << " " << x;
        } else {
            EXPECT_EQ(p->r, widen(1, 10));
            EXPECT_EQ(p->g, widen(2, 10));
            EXPECT_EQ(p->b, widen(3, 10));
        }
    }
}

} // namespace

namespace
{

TEST(DPXRasterFileIO, windowOfARasterWithItsOwnOrigin)
{
    // The window (-3..1, 4..6) of a raster whose window starts at (-5, 2).
    std::unique_ptr<Raster> raster(createRaster("w", Pix::RGB16_, -5, 4, 2, 9, true));
    for (int y = 2; y <= 9; ++y)
        for (int x = -5; x <= 4; ++x)
            raster->setRGB(x, y, float(x + 5) / 9.0f, float(y - 2) / 7.0f, 0.5f);
    DPXRasterFileIO dpx;
    ASSERT_TRUE(dpx.writeRaster(SequenceFileName(path("window.dpx")), *raster, IntRectangle(-3, 1, 4, 6), {}));
    int channels, type, bits, x0, x1, y0, y1;
    ASSERT_TRUE(dpx.readInfo(SequenceFileName(path("window.dpx")), channels, type, bits, x0, x1, y0, y1));
    EXPECT_EQ(x1, 4);
    EXPECT_EQ(y1, 2);
    auto back = readFile(path("window.dpx"), Pix::RGB16_);
    ASSERT_TRUE(back);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(std::memcmp(back->pixelAddress(x, y), raster->pixelAddress(x - 3, y + 4), 6), 0) << x << "," << y;
    // A window reaching outside the raster is refused.
    EXPECT_FALSE(dpx.writeRaster(SequenceFileName(path("outside.dpx")), *raster, -6, 1, 4, 6, {}));
    EXPECT_FALSE(std::filesystem::exists(path("outside.dpx")));
}

TEST(DPXRasterFileIO, directIOFlagIsProcessWide)
{
    EXPECT_TRUE(DPXRasterFileIO::directIO());
    DPXRasterFileIO::setDirectIO(false);
    EXPECT_FALSE(DPXRasterFileIO::directIO());
    DPXRasterFileIO::setDirectIO(true);
    EXPECT_TRUE(DPXRasterFileIO::directIO());
}

} // namespace
