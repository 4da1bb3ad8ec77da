#include "fileio/RasterFileIO.h"

#include "fileio/CineonRasterFileIO.h"
#include "fileio/DPXRasterFileIO.h"
#include "fileio/HDRRasterFileIO.h"
#include "fileio/IFFRasterFileIO.h"
#include "fileio/JPEGRasterFileIO.h"
#include "geometry/EnumParam.h"
#include "geometry/OnOffAutoEnumParam.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileTestFolder.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <set>

// Raster blocks come from aligned_alloc. This program takes it over to see
// the largest block asked for, and refuses blocks larger than any test here
// needs, so that a read that sizes a picture from a false claim shows at once
// instead of taking the machine's memory. Sanitizer builds keep their own
// allocator and skip the checks of sizes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_TEST_COUNTS_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KV_TEST_COUNTS_BLOCKS 0
#endif
#endif
#ifndef KV_TEST_COUNTS_BLOCKS
#define KV_TEST_COUNTS_BLOCKS 1
#endif

namespace
{
std::atomic<uint64_t> largestBlock{0};
constexpr uint64_t REFUSED_BLOCK = uint64_t(1) << 30;
} // namespace

#if KV_TEST_COUNTS_BLOCKS
extern "C" void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    uint64_t seen = largestBlock.load();
    while (size > seen && !largestBlock.compare_exchange_weak(seen, size)) {
    }
    if (size > REFUSED_BLOCK)
        return nullptr;
    void* block = nullptr;
    const size_t a = alignment < sizeof(void*) ? sizeof(void*) : alignment;
    return posix_memalign(&block, a, size) == 0 ? block : nullptr;
}
#endif

namespace
{

auto* const folder = FileTestFolder::install();

// A format that reads and writes a given set of types and pretends its files
// are a filled picture of a given size.
class StubFormat : public RasterFileIO
{
public:
    StubFormat(std::initializer_list<int> readable = {}, int width = 0, int height = 0)
        : RasterFileIO(2)
        , readable_(readable)
        , width_(width)
        , height_(height)
    {
    }
    RasterFileIO* clone() const override { return new StubFormat(*this); }
    std::string getName() const override { return "STB"; }
    std::string getDescription() const override { return "Stub File Format"; }
    std::string getExtension() const override { return "stb"; }
    bool canReadPixelType(int t) const override { return readable_.count(t) != 0; }
    bool canWritePixelType(int t) const override { return readable_.count(t) != 0; }
    bool isFormatFile(const SequenceFileName&, const uint8_t*, unsigned) const override { return false; }
    bool readInfo(const SequenceFileName&, int& channels, int& pixelType, int& bitDepth, int& x0, int& x1, int& y0,
                  int& y1) override
    {
        if (width_ <= 0)
            return false;
        channels = 0;
        pixelType = Pix::RGB8_;
        bitDepth = 8;
        x0 = 0;
        x1 = width_ - 1;
        y0 = 0;
        y1 = height_ - 1;
        return true;
    }
    bool readRaster(const SequenceFileName&, Raster& raster, int x0, int x1, int y0, int y1, int, int) override
    {
        raster.fill(1.0f, 1.0f, 1.0f, Extents(x0, x1, y0, y1));
        return true;
    }
    using RasterFileIO::defineParam;

private:
    std::set<int> readable_;
    int width_;
    int height_;
};

TEST(RasterFileIO, nearestPixelTypePrefersDeeperThenShallower)
{
    struct Case
    {
        std::initializer_list<int> readable;
        int requested;
        int expected;
    };
    const Case cases[] = {
        {{Pix::RGBA8_, Pix::RGB8_}, Pix::RGBA8_, Pix::RGBA8_},
        {{Pix::RGBA16_}, Pix::RGBA8_, Pix::RGBA16_},
        {{}, Pix::RGBA8_, Pix::INVALID_},
        {{Pix::RGB16_, Pix::RGBF_}, Pix::RGB8_, Pix::RGB16_},
        {{Pix::RGB8_, Pix::RGB10_, Pix::RGB16_}, Pix::RGBF_, Pix::RGB16_},
        {{Pix::RGB8_}, Pix::RGBF_, Pix::RGB8_},
        {{Pix::RGB10_, Pix::RGBF_}, Pix::ANYRGB_, Pix::RGB10_},
        {{Pix::RGBA16_}, Pix::ANYRGBA_, Pix::RGBA16_},
        {{Pix::A16_}, Pix::A8_, Pix::A16_},
        // RGB types never answer for an alpha request.
        {{Pix::RGB8_}, Pix::A8_, Pix::INVALID_},
        // Codes without a channel count answer themselves or nothing.
        {{Pix::ANY_}, Pix::ANY_, Pix::ANY_},
        {{Pix::RGB8_}, Pix::ANY8_, Pix::INVALID_},
    };
    for (const Case& c : cases) {
        StubFormat format(c.readable);
        EXPECT_EQ(format.getReadPixelType(c.requested), c.expected) << "requested " << c.requested;
        EXPECT_EQ(format.getWritePixelType(c.requested), c.expected) << "requested " << c.requested;
    }
}

TEST(RasterFileIO, bitDepthKeepsOldValueWhenRefused)
{
    StubFormat format;
    EXPECT_TRUE(format.setBitDepth(8));
    EXPECT_EQ(format.getBitDepth(), 8);
    EXPECT_FALSE(format.setBitDepth(12));
    EXPECT_EQ(format.getBitDepth(), 8);
    EXPECT_TRUE(format.setBitDepth(0));
    EXPECT_EQ(format.getBitDepth(), 0);

    // A clone carries its own depth.
    format.setBitDepth(8);
    format.priority = 1000;
    std::unique_ptr<RasterFileIO> copy(format.clone());
    EXPECT_EQ(copy->getBitDepth(), 8);
    EXPECT_EQ(copy->priority, 1000);
    copy->setBitDepth(0);
    EXPECT_EQ(format.getBitDepth(), 8);
}

TEST(RasterFileIO, baseMetadataFillsOnlyKeysAskedFor)
{
    StubFormat format;
    const SequenceFileName file("/some/dir/shot_0012.stb");

    EXPECT_FALSE(format.hasMetadata("fileFormat"));
    EXPECT_TRUE(format.hasMetadata("filename"));
    const MetadataMap keys = format.getMetadataKeys();
    EXPECT_EQ(keys, (MetadataMap{{"fileFormat", ""}, {"filename", ""}}));

    MetadataMap empty;
    EXPECT_EQ(format.getMetadata(file, empty), 0);
    EXPECT_TRUE(empty.empty());

    MetadataMap some{{"filename", ""}, {"other", ""}};
    EXPECT_EQ(format.getMetadata(file, some), 1);
    EXPECT_EQ(some["filename"], "/some/dir/shot_0012.stb");
    EXPECT_EQ(some["other"], "");

    MetadataMap all = keys;
    EXPECT_EQ(format.getMetadata(file, all), 2);
    EXPECT_EQ(all["fileFormat"], "Stub File Format");

    EXPECT_EQ(format.getMetadataValue(file, "filename"), "/some/dir/shot_0012.stb");
    EXPECT_EQ(format.getMetadataValue(file, "nothing"), "");
}

TEST(RasterFileIO, parametersAreClonedAndCopiedDeeply)
{
    AssertionCapture capture;
    StubFormat format;
    EXPECT_EQ(format.getNumParams(), 2);
    EXPECT_EQ(format.getParam(1)->param(), nullptr);
    EXPECT_EQ(format.getParam(2), nullptr);
    EXPECT_EQ(format.getParam(-1), nullptr);

    OnOffAutoEnumParam prototype(OnOffAutoEnumParam::Auto);
    EXPECT_TRUE(format.defineParam(0, "Compression", prototype, false, true));
    EXPECT_EQ(capture.reports(), 0);
    const RasterFileIOParam* entry = format.getParam(0);
    EXPECT_EQ(entry->name(), "Compression");
    ASSERT_NE(entry->param(), nullptr);
    ASSERT_NE(entry->defaultParam(), nullptr);
    EXPECT_NE(entry->param(), static_cast<const Param*>(&prototype));
    EXPECT_NE(entry->param(), entry->defaultParam());
    EXPECT_FALSE(entry->isAdvanced());
    EXPECT_TRUE(entry->isVisible());

    std::unique_ptr<RasterFileIO> copy(format.clone());
    const RasterFileIOParam* copied = copy->getParam(0);
    EXPECT_EQ(copied->name(), "Compression");
    ASSERT_NE(copied->param(), nullptr);
    EXPECT_NE(copied->param(), entry->param());
    int value = -1;
    static_cast<EnumParam*>(copied->param())->getValue(value);
    EXPECT_EQ(value, int(OnOffAutoEnumParam::Auto));

    // Outside the list: reported, nothing written.
    EXPECT_FALSE(format.defineParam(2, "Beyond", prototype, false, true));
    EXPECT_FALSE(format.defineParam(-1, "Before", prototype, false, true));
    EXPECT_EQ(capture.reports(), 2);
    EXPECT_NE(capture.text().find("(idx >= 0) && (idx < nParam_)"), std::string::npos);

    // Defining an entry twice is reported and replaces it.
    EXPECT_TRUE(format.defineParam(0, "Again", prototype, true, false));
    EXPECT_EQ(capture.reports(), 4);
    EXPECT_EQ(format.getParam(0)->name(), "Again");

    RasterFileIOParam assigned;
    assigned = *format.getParam(0);
    RasterFileIOParam& same = assigned;
    assigned = same;
    EXPECT_EQ(assigned.name(), "Again");
    EXPECT_NE(assigned.param(), nullptr);
    EXPECT_NE(assigned.param(), format.getParam(0)->param());
}

TEST(RasterFileIO, scaledReadKeepingAspectFillsCentredBand)
{
    StubFormat format({}, 200, 100);
    std::unique_ptr<Raster> raster(createRaster("dest", Pix::RGB8_, 0, 99, 0, 99, true));
    raster->clear();
    ASSERT_TRUE(format.readScaledRaster(SequenceFileName("/x.stb"), *raster, true));
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            float r, g, b;
            raster->getRGB(x, y, r, g, b);
            const bool inside = y >= 25 && y <= 74;
            ASSERT_EQ(r, inside ? 1.0f : 0.0f) << x << "," << y;
        }
    }
}

TEST(RasterFileIO, scaledReadWithoutAspectFillsAlmostEverything)
{
    StubFormat format({}, 200, 100);
    std::unique_ptr<Raster> raster(createRaster("dest", Pix::RGBA16_, 0, 49, 0, 19, true));
    raster->clear();
    ASSERT_TRUE(format.readScaledRaster(SequenceFileName("/x.stb"), *raster, false));
    // Factors 49/200 and 19/100: columns 0..49 and rows 0..19, rounded by truncation.
    float r, g, b, a;
    raster->getRGBA(0, 0, r, g, b, a);
    EXPECT_EQ(r, 1.0f);
    raster->getRGBA(49, 19, r, g, b, a);
    EXPECT_EQ(r, 1.0f);

    StubFormat unreadable;
    EXPECT_FALSE(unreadable.readScaledRaster(SequenceFileName("/x.stb"), *raster, false));
}

// The destination's window need not start at (0, 0): the picture lands at
// the same place counted from the raster's own origin.
TEST(RasterFileIO, scaledReadCountsFromTheRasterOrigin)
{
    StubFormat format({}, 200, 100);
    std::unique_ptr<Raster> atOrigin(createRaster("dest", Pix::RGB8_, 0, 99, 0, 99, true));
    std::unique_ptr<Raster> moved(createRaster("dest", Pix::RGB8_, 10, 109, -50, 49, true));
    atOrigin->clear();
    moved->clear();
    ASSERT_TRUE(format.readScaledRaster(SequenceFileName("/x.stb"), *atOrigin, true));
    ASSERT_TRUE(format.readScaledRaster(SequenceFileName("/x.stb"), *moved, true));
    int filled = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(std::memcmp(atOrigin->pixelAddress(x, y), moved->pixelAddress(x + 10, y - 50), 4), 0)
                << x << "," << y;
            filled += atOrigin->pixelAddress(x, y)[0] != 0;
        }
    EXPECT_EQ(filled, 100 * 50);
}

// A tall picture of floats whose whole raster would take 36 MB, a little
// more than a band: each pixel
// holds its column and row.
class PatternFormat : public StubFormat
{
public:
    PatternFormat()
        : StubFormat({Pix::RGBAF_}, 1024, 2304)
    {
    }
    bool readRaster(const SequenceFileName&, Raster& raster, int x0, int x1, int y0, int y1, int fileX,
                    int fileY) override
    {
        ++reads;
        for (int y = y0; y <= y1; ++y) {
            float* p = reinterpret_cast<float*>(raster.pixelAddress(x0, y));
            const float row = float(fileY + (y - y0));
            for (int x = x0; x <= x1; ++x, p += 4) {
                p[0] = float(fileX + (x - x0));
                p[1] = row;
                p[2] = 0.5f;
                p[3] = 1.0f;
            }
        }
        return true;
    }
    int reads = 0;
};

// A picture larger than a band is read band by band: the destination gets
// exactly what scaling the whole picture gives, and no block near the size
// of the whole picture is ever asked for.
TEST(RasterFileIO, largeScaledReadsGoInBands)
{
    PatternFormat format;
    std::unique_ptr<Raster> whole(createRaster("whole", Pix::RGBAF_, 0, 1023, 0, 2303, true));
    ASSERT_TRUE(whole && whole->hasPixels());
    ASSERT_TRUE(format.readRaster(SequenceFileName("/x.stb"), *whole, 0, 1023, 0, 2303, 0, 0));

    for (bool keepAspect : {false, true}) {
        SCOPED_TRACE(keepAspect);
        std::unique_ptr<Raster> expected(createRaster("expected", Pix::RGBAF_, 0, 63, 0, 47, true));
        std::unique_ptr<Raster> banded(createRaster("banded", Pix::RGBAF_, 5, 68, -7, 40, true));
        expected->clear();
        banded->clear();
        // The whole picture copied as the scaled read places it: the smaller
        // factor on both axes and centred when keeping the aspect.
        const double W = 64, H = 48, w = 1024, h = 2304;
        float sx = float((W - 1.0) / w), sy = float((H - 1.0) / h);
        if (keepAspect)
            sx = sy = std::min(sx, sy);
        const Extents target(int32_t((W - w * sx) * 0.5), int32_t((W + w * sx) * 0.5), int32_t((H - h * sy) * 0.5),
                             int32_t((H + h * sy) * 0.5));
        expected->copyRect(*whole, whole->extents(), target);

        format.reads = 0;
        largestBlock.store(0);
        ASSERT_TRUE(format.readScaledRaster(SequenceFileName("/x.stb"), *banded, keepAspect));
        if (KV_TEST_COUNTS_BLOCKS) {
            EXPECT_LE(largestBlock.load(), uint64_t(33) << 20);
        }
        EXPECT_GT(format.reads, 1);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(std::memcmp(expected->pixelAddress(x, y), banded->pixelAddress(x + 5, y - 7), 16), 0)
                    << x << "," << y;
    }
}

// --- Headers that claim more than their files hold ---

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void put32(std::string& bytes, size_t at, uint32_t v, bool bigEndian)
{
    for (int k = 0; k < 4; ++k)
        bytes[at + size_t(k)] = char(bigEndian ? v >> (24 - 8 * k) : v >> (8 * k));
}

void put16(std::string& bytes, size_t at, uint32_t v)
{
    bytes[at] = char(v >> 8);
    bytes[at + 1] = char(v);
}

// A small picture written by the format itself, for its header to be altered.
std::string smallFile(RasterFileIO& format, const std::string& path)
{
    const int type = format.getWritePixelType(Pix::RGB8_);
    std::unique_ptr<Raster> r(createRaster("small", type, 0, 15, 0, 15, true));
    r->clear();
    EXPECT_TRUE(format.writeRaster(SequenceFileName(path), *r, 0, 15, 0, 15, MetadataMap())) << format.getName();
    return readBytes(path);
}

// A header claiming a picture far larger than its file: a scaled read fails
// at once, sizing nothing from the claim; beyond the raster limit (1e10
// pixels) readInfo refuses it too.
TEST(RasterFileIO, claimsBeyondTheFileAreRefusedBeforeSizing)
{
    const std::string dir = folder->freshFolder("claims");
    struct Claim
    {
        uint32_t width, height;
        bool beyondRasters;
    };
    const Claim claims[] = {{30000, 30000, false}, {65535, 65535, false}, {100000, 100000, true}};
    struct Maker
    {
        std::unique_ptr<RasterFileIO> format;
        std::function<std::string(const Claim&)> bytes;
    };
    std::vector<Maker> makers;

    makers.push_back({std::make_unique<DPXRasterFileIO>(), nullptr});
    {
        std::string dpx = smallFile(*makers.back().format, dir + "/small.dpx");
        makers.back().bytes = [dpx](const Claim& c) {
            std::string b = dpx;
            const bool big = b[0] == 'S';
            put32(b, 772, c.width, big);
            put32(b, 776, c.height, big);
            return b;
        };
    }
    makers.push_back({std::make_unique<CineonRasterFileIO>(), nullptr});
    {
        std::string cin = smallFile(*makers.back().format, dir + "/small.cin");
        makers.back().bytes = [cin](const Claim& c) {
            std::string b = cin;
            const bool big = uint8_t(b[0]) == 0x80;
            put32(b, 200, c.width, big);
            put32(b, 204, c.height, big);
            return b;
        };
    }
    makers.push_back({std::make_unique<JPEGRasterFileIO>(), nullptr});
    {
        std::string jpg = smallFile(*makers.back().format, dir + "/small.jpg");
        makers.back().bytes = [jpg](const Claim& c) {
            std::string b = jpg;
            if (c.width > 65500 || c.height > 65500)
                return std::string();
            const size_t sof = b.find("\xff\xc0");
            put16(b, sof + 5, c.height);
            put16(b, sof + 7, c.width);
            return b;
        };
    }
    makers.push_back({std::make_unique<HDRRasterFileIO>(), [](const Claim& c) {
                          return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(c.height) + " +X " +
                                 std::to_string(c.width) + "\n" + std::string(1000, '\x01');
                      }});
    makers.push_back({std::make_unique<IFFRasterFileIO>(), [](const Claim& c) {
                          auto be32 = [](uint32_t v) {
                              return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
                          };
                          const std::string header = be32(c.width) + be32(c.height) + std::string("\0\1\0\1", 4) +
                                                     be32(1) + std::string("\0\0\0\1", 4) + be32(1) +
                                                     std::string(8, '\0');
                          std::string body = "CIMGTBHD" + be32(uint32_t(header.size())) + header +
                                             std::string(2000, '\x7f');
                          return "FOR4" + be32(uint32_t(body.size())) + body;
                      }});

    for (Maker& m : makers) {
        for (const Claim& c : claims) {
            const std::string bytes = m.bytes(c);
            if (bytes.empty())
                continue;
            SCOPED_TRACE(::testing::Message() << m.format->getName() << " " << c.width << "x" << c.height << " in "
                                              << bytes.size() << " bytes");
            const std::string path = dir + "/claim." + m.format->getExtension();
            writeBytes(path, bytes);
            int channels, type, depth, x0, x1, y0, y1;
            ::testing::internal::CaptureStderr();
            const bool info = m.format->readInfo(SequenceFileName(path), channels, type, depth, x0, x1, y0, y1);
            ::testing::internal::GetCapturedStderr();
            if (c.beyondRasters) {
                EXPECT_FALSE(info);
            }

            const int readType = m.format->getReadPixelType(Pix::RGBA8_);
            std::unique_ptr<Raster> small(createRaster("small", readType, 0, 63, 0, 63, true));
            largestBlock.store(0);
            ::testing::internal::CaptureStderr();
            EXPECT_FALSE(m.format->readScaledRaster(SequenceFileName(path), *small, true));
            ::testing::internal::GetCapturedStderr();
            if (KV_TEST_COUNTS_BLOCKS) {
                EXPECT_LT(largestBlock.load(), uint64_t(1) << 20);
            }
        }
    }
}

} // namespace
