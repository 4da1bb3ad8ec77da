#include "fileio/CineonRasterFileIO.h"

#include "testsupport/ImageToolDump.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/FileTestFolder.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

static auto* const folder = FileTestFolder::install();

std::unique_ptr<Raster> makeRaster(int type, int x0, int x1, int y0, int y1)
{
    std::unique_ptr<Raster> r(createRaster("c", type, x0, x1, y0, y1, true));
    std::memset(r->data(), 0xAB, size_t(r->dataSize(false)));
    return r;
}

uint32_t be32(const std::string& s, size_t at)
{
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// A hand-made Cineon file: the fields the reader uses, in either byte
// order, followed by the given pixel bytes.
struct CineonFile
{
    bool littleEndian = false;
    uint8_t orientation = 0;
    uint8_t channels = 3;
    uint8_t bits = 10;
    uint32_t perLine = 1;
    uint32_t lines = 1;
    uint32_t offset = 2048;
    std::string pixels;

    std::string bytes() const
    {
        std::string h(2048, '\xff');
        auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                h[at + size_t(i)] = char(littleEndian ? (v >> (8 * i)) : (v >> (24 - 8 * i)));
        };
        put(0, 0x802A5FD7);
        put(4, offset);
        h[192] = char(orientation);
        h[193] = char(channels);
        h[196 + 2] = char(bits);
        put(196 + 4, perLine);
        put(196 + 8, lines);
        std::string out = h;
        if (offset > 2048 && offset < 65536)
            out += std::string(offset - 2048, '\0');
        return out + pixels;
    }
};

// Big-endian 10-bit RGB words.
std::string words(const std::vector<uint32_t>& rgb)
{
    std::string s;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const uint32_t w = (rgb[i] << 22) | (rgb[i + 1] << 12) | (rgb[i + 2] << 2) | 3u;
        s += std::string{char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
    }
    return s;
}

class CineonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = folder->freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    SequenceFileName file(const std::string& name) const { return SequenceFileName(path(name)); }
    SequenceFileName put(const std::string& name, const CineonFile& c) const
    {
        imagetool::writeFile(path(name), c.bytes());
        return file(name);
    }

    std::string dir_;
    CineonRasterFileIO cin_;
};

TEST_F(CineonTest, NamesTypesAndDepths)
{
    EXPECT_EQ(cin_.getName(), "CIN");
    EXPECT_EQ(cin_.getDescription(), "Cineon File Format");
    EXPECT_EQ(cin_.getExtension(), "cin");
    for (int t : {Pix::RGB8_, Pix::RGBA8_, Pix::A8_, Pix::RGB16_, Pix::RGBA16_, Pix::A16_, Pix::RGB10_, Pix::RGBA10_,
                  Pix::ANY8_, Pix::ANY16_, Pix::ANY10_}) {
        EXPECT_TRUE(cin_.canReadPixelType(t)) << t;
        EXPECT_TRUE(cin_.canWritePixelType(t)) << t;
    }
    EXPECT_FALSE(cin_.canReadPixelType(Pix::ANY_));
    EXPECT_TRUE(cin_.canWritePixelType(Pix::ANY_));
    for (int t : {Pix::RGBF_, Pix::AF_, Pix::ANYF_})
        EXPECT_FALSE(cin_.canReadPixelType(t)) << t;
    EXPECT_TRUE(cin_.supportsBitDepth(10));
    EXPECT_FALSE(cin_.supportsBitDepth(8));
    EXPECT_TRUE(cin_.setBitDepth(10));
    std::unique_ptr<RasterFileIO> copy(cin_.clone());
    EXPECT_EQ(copy->getBitDepth(), 10);
}

TEST_F(CineonTest, RecognitionAndInfo)
{
    const uint8_t big[] = {0x80, 0x2A, 0x5F, 0xD7};
    const uint8_t little[] = {0xD7, 0x5F, 0x2A, 0x80};
    const uint8_t other[] = {0x53, 0x44, 0x50, 0x58};
    EXPECT_TRUE(cin_.isFormatFile(file("none"), big, 4));
    EXPECT_TRUE(cin_.isFormatFile(file("none"), little, 4));
    EXPECT_FALSE(cin_.isFormatFile(file("none"), other, 4));
    imagetool::writeFile(path("short.cin"), std::string(reinterpret_cast<const char*>(big), 4) + std::string(100, '\0'));
    EXPECT_FALSE(cin_.isFormatFile(file("short.cin"), nullptr, 0));

    struct Case
    {
        uint8_t channels, bits;
        int code, type;
    };
    for (const Case& c : {Case{3, 10, 0, Pix::RGB10_}, Case{3, 8, 0, Pix::RGB8_}, Case{3, 12, 0, Pix::RGB16_},
                          Case{3, 16, 0, Pix::RGB16_}, Case{4, 10, 1, Pix::RGBA10_}, Case{4, 8, 1, Pix::RGBA8_},
                          Case{1, 10, 2, Pix::A16_}, Case{1, 8, 2, Pix::A8_}, Case{2, 10, 3, Pix::INVALID_},
                          Case{3, 32, 0, Pix::INVALID_}, Case{3, 7, 0, Pix::INVALID_}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.bits));
        for (bool little : {false, true}) {
            CineonFile f;
            f.littleEndian = little;
            f.channels = c.channels;
            f.bits = c.bits;
            f.perLine = 640;
            f.lines = 480;
            const SequenceFileName name = put("i.cin", f);
            EXPECT_TRUE(cin_.isFormatFile(name, nullptr, 0));
            int channels = -1, type = -1, depth = -1, x0, x1, y0, y1;
            EXPECT_EQ(cin_.readInfo(name, channels, type, depth, x0, x1, y0, y1), c.type != Pix::INVALID_);
            EXPECT_EQ(channels, c.code);
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(depth, c.bits);
            EXPECT_EQ(x1, 639);
            EXPECT_EQ(y1, 479);
        }
    }
    // No pixels, or more than a raster can hold: nothing to read.
    for (uint32_t lines : {0u, 0x7fffffffu}) {
        CineonFile empty;
        empty.lines = lines;
        int channels, type, depth, x0, x1, y0, y1;
        EXPECT_FALSE(cin_.readInfo(put("e.cin", empty), channels, type, depth, x0, x1, y0, y1)) << lines;
    }

    // Stored column by column, the sides swap.
    CineonFile f;
    f.orientation = 5;
    f.perLine = 480;
    f.lines = 640;
    int channels, type, depth, x0, x1, y0, y1;
    ASSERT_TRUE(cin_.readInfo(put("o.cin", f), channels, type, depth, x0, x1, y0, y1));
    EXPECT_EQ(x1, 639);
    EXPECT_EQ(y1, 479);
}

// A 3 x 2 picture stored in each of the eight orientations reads into the
// same raster; the header's byte order does not change the pixels.
TEST_F(CineonTest, EveryOrientationReadsThePicture)
{
    // picture[y][x] (y = 0 the bottom row): red = 100 + 10 y + x.
    auto red = [](int x, int y) { return uint32_t(100 + 10 * y + x); };
    for (int orientation = 0; orientation < 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const bool columns = orientation >= 4;
        const int perLine = columns ? 2 : 3, lines = columns ? 3 : 2;
        std::vector<uint32_t> samples;
        for (int line = 0; line < lines; ++line) {
            for (int pixel = 0; pixel < perLine; ++pixel) {
                int x, y;
                switch (orientation) {
                case 0: x = pixel; y = 1 - line; break;
                case 1: x = pixel; y = line; break;
                case 2: x = 2 - pixel; y = 1 - line; break;
                case 3: x = 2 - pixel; y = line; break;
                case 4: x = line; y = 1 - pixel; break;
                case 5: x = 2 - line; y = 1 - pixel; break;
                case 6: x = line; y = pixel; break;
                default: x = 2 - line; y = pixel; break;
                }
                samples.insert(samples.end(), {red(x, y), 7, 1023});
            }
        }
        for (bool little : {false, true}) {
            CineonFile f;
            f.littleEndian = little;
            f.orientation = uint8_t(orientation);
            f.perLine = uint32_t(perLine);
            f.lines = uint32_t(lines);
            f.pixels = words(samples);
            const SequenceFileName name = put("o.cin", f);
            auto r = makeRaster(Pix::RGB10_, 0, 2, 0, 1);
            ASSERT_TRUE(cin_.readRaster(name, *r, 0, 2, 0, 1, 0, 0));
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x) {
                    const auto* p = reinterpret_cast<const PixelRGB10*>(r->pixelAddress(x, y));
                    EXPECT_EQ(p->word, (red(x, y) << 22) | (7u << 12) | (1023u << 2)) << x << "," << y;
                }
        }
    }
    CineonFile f;
    f.orientation = 9;
    f.pixels = words({1, 2, 3});
    auto r = makeRaster(Pix::RGB10_, 0, 0, 0, 0);
    EXPECT_FALSE(cin_.readRaster(put("bad.cin", f), *r, 0, 0, 0, 0, 0, 0));
}

// Sample conversions into every raster type, from files of 8, 10, 12 and
// 16 bits and of one, three and four channels.
TEST_F(CineonTest, SamplesConvertIntoEveryType)
{
    // 10-bit RGB: s = 0x2A5 red.
    CineonFile ten;
    ten.pixels = words({0x2A5, 0x001, 0x3FF});
    const SequenceFileName t = put("ten.cin", ten);
    {
        auto r = makeRaster(Pix::RGB16_, 0, 0, 0, 0);
        ASSERT_TRUE(cin_.readRaster(t, *r, 0, 0, 0, 0, 0, 0));
        const auto* p = reinterpret_cast<const PixelRGB16*>(r->data());
        EXPECT_EQ(p->r, (0x2A5 << 6) + (0x2A5 >> 4));
        EXPECT_EQ(p->g, (1 << 6) + 0);
        EXPECT_EQ(p->b, 65535);
    }
    {
        auto r = makeRaster(Pix::RGBA8_, 0, 0, 0, 0);
        ASSERT_TRUE(cin_.readRaster(t, *r, 0, 0, 0, 0, 0, 0));
        EXPECT_EQ(r->data()[0], 0x2A5 >> 2);
        EXPECT_EQ(r->data()[3], 255); // three channels give full alpha
    }
    {
        auto r = makeRaster(Pix::RGBA10_, 0, 0, 0, 0);
        ASSERT_TRUE(cin_.readRaster(t, *r, 0, 0, 0, 0, 0, 0));
        EXPECT_EQ(reinterpret_cast<const PixelRGBA10*>(r->data())->word, (0x2A5u << 22) | (1u << 12) | (0x3FFu << 2) | 3u);
    }

    // 8-bit RGB into RGB10 widens (s << 2) + (s >> 6).
    CineonFile eight;
    eight.bits = 8;
    eight.pixels = std::string("\xC1\x02\xFF", 3);
    {
        auto r = makeRaster(Pix::RGB10_, 0, 0, 0, 0);
        ASSERT_TRUE(cin_.readRaster(put("eight.cin", eight), *r, 0, 0, 0, 0, 0, 0));
        const auto* p = reinterpret_cast<const PixelRGB10*>(r->data());
        EXPECT_EQ(p->red(), (0xC1u << 2) + (0xC1u >> 6));
        EXPECT_EQ(p->green(), 8u);
        EXPECT_EQ(p->blue(), 1023u);
    }

    // 16-bit samples are the bytes of each channel.
    CineonFile sixteen;
    sixteen.bits = 16;
    sixteen.channels = 4;
    sixteen.pixels = std::string("\x12\x34\x56\x78\x9a\xbc\xde\xf0", 8);
    {
        auto r = makeRaster(Pix::RGBA16_, 0, 0, 0, 0);
        ASSERT_TRUE(cin_.readRaster(put("sixteen.cin", sixteen), *r, 0, 0, 0, 0, 0, 0));
        const auto* p = reinterpret_cast<const PixelRGBA16*>(r->data());
        EXPECT_EQ(p->r, 0x1234);
        EXPECT_EQ(p->g, 0x5678);
        EXPECT_EQ(p->b, 0x9abc);
        EXPECT_EQ(p->a, 0xdef0);
    }

    // 12 bits, three channels: 36 bits in 5 bytes, most significant first.
    CineonFile twelve;
    twelve.bits = 12;
    twelve.pixels = std::string("\xAB\xC1\x23\xFF\xF0", 5);
    {
        auto r = makeRaster(Pix::RGB16_, 0, 0, 0, 0);
        ASSERT_TRUE(cin_.readRaster(put("twelve.cin", twelve), *r, 0, 0, 0, 0, 0, 0));
        const auto* p = reinterpret_cast<const PixelRGB16*>(r->data());
        EXPECT_EQ(p->r, (0xABC << 4) + (0xABC >> 8));
        EXPECT_EQ(p->g, (0x123 << 4) + (0x123 >> 8));
        EXPECT_EQ(p->b, 0xFFFF);
    }

    // One 10-bit channel: a 16-bit word with the sample on top.
    CineonFile one;
    one.channels = 1;
    one.pixels = std::string("\xA9\x40", 2); // 0x2A5 << 6
    {
        auto a = makeRaster(Pix::A16_, 0, 0, 0, 0);
        ASSERT_TRUE(cin_.readRaster(put("one.cin", one), *a, 0, 0, 0, 0, 0, 0));
        EXPECT_EQ(reinterpret_cast<const PixelA16*>(a->data())->a, (0x2A5 << 6) + (0x2A5 >> 4));
        auto a8 = makeRaster(Pix::A8_, 0, 0, 0, 0);
        ASSERT_TRUE(cin_.readRaster(file("one.cin"), *a8, 0, 0, 0, 0, 0, 0));
        EXPECT_EQ(a8->data()[0], 0x2A5 >> 2);
    }

    auto floats = makeRaster(Pix::RGBF_, 0, 0, 0, 0);
    EXPECT_FALSE(cin_.readRaster(t, *floats, 0, 0, 0, 0, 0, 0));
}

TEST_F(CineonTest, RegionsAndDamagedFiles)
{
    // 4 x 3, orientation 0: red = 10 * row-from-bottom + column.
    CineonFile f;
    f.perLine = 4;
    f.lines = 3;
    std::vector<uint32_t> s;
    for (int line = 0; line < 3; ++line)
        for (int x = 0; x < 4; ++x)
            s.insert(s.end(), {uint32_t(10 * (2 - line) + x), 0, 0});
    f.pixels = words(s);
    const SequenceFileName name = put("r.cin", f);

    // The whole picture: the file's first line is the raster's top row.
    auto whole = makeRaster(Pix::RGB10_, 0, 3, 0, 2);
    ASSERT_TRUE(cin_.readRaster(name, *whole, 0, 3, 0, 2, 0, 0));
    EXPECT_EQ(reinterpret_cast<const PixelRGB10*>(whole->pixelAddress(0, 2))->red(), 20u);

    // Partly outside: clipped, first pixel on (x0, y0), the rest untouched.
    auto r = makeRaster(Pix::RGB10_, 5, 7, 5, 7);
    ASSERT_TRUE(cin_.readRaster(name, *r, 5, 7, 5, 7, 2, 1));
    EXPECT_EQ(reinterpret_cast<const PixelRGB10*>(r->pixelAddress(5, 5))->red(), 12u);
    EXPECT_EQ(reinterpret_cast<const PixelRGB10*>(r->pixelAddress(6, 6))->red(), 23u);
    EXPECT_EQ(reinterpret_cast<const PixelRGB10*>(r->pixelAddress(7, 5))->word, 0xABABABABu);
    EXPECT_EQ(reinterpret_cast<const PixelRGB10*>(r->pixelAddress(5, 7))->word, 0xABABABABu);

    // Missing the picture: true, nothing touched.
    auto miss = makeRaster(Pix::RGB10_, 0, 1, 0, 1);
    EXPECT_TRUE(cin_.readRaster(name, *miss, 0, 1, 0, 1, 10, 10));
    EXPECT_EQ(reinterpret_cast<const PixelRGB10*>(miss->data())->word, 0xABABABABu);

    struct Bad
    {
        const char* what;
        CineonFile file;
    };
    CineonFile cut = f;
    cut.pixels.resize(cut.pixels.size() - 1);
    CineonFile huge = f;
    huge.perLine = 0x7fffffff;
    CineonFile noLines = f;
    noLines.lines = 0;
    CineonFile farOffset = f;
    farOffset.offset = 0xfffffff0;
    CineonFile floats = f;
    floats.bits = 32;
    CineonFile twoChannels = f;
    twoChannels.channels = 2;
    for (const Bad& b : {Bad{"pixels cut short", cut}, Bad{"huge lines", huge}, Bad{"no lines", noLines},
                         Bad{"offset past the end", farOffset}, Bad{"float samples", floats},
                         Bad{"two channels", twoChannels}}) {
        SCOPED_TRACE(b.what);
        auto x = makeRaster(Pix::RGB10_, 0, 3, 0, 2);
        EXPECT_FALSE(cin_.readRaster(put("bad.cin", b.file), *x, 0, 3, 0, 2, 0, 0));
    }
    imagetool::writeFile(path("header.cin"), f.bytes().substr(0, 1000));
    int channels, type, depth, x0, x1, y0, y1;
    EXPECT_FALSE(cin_.readInfo(file("header.cin"), channels, type, depth, x0, x1, y0, y1));
    EXPECT_FALSE(cin_.readRaster(file("header.cin"), *whole, 0, 3, 0, 2, 0, 0));
    EXPECT_FALSE(cin_.readRaster(file("missing.cin"), *whole, 0, 3, 0, 2, 0, 0));
}

TEST_F(CineonTest, WrittenHeader)
{
    auto r = makeRaster(Pix::RGB16_, 0, 1, 0, 0);
    ASSERT_TRUE(cin_.writeRaster(SequenceFileName(dir_ + "/shot.0042.cin"), *r, 0, 1, 0, 0, MetadataMap()));
    const std::string b = imagetool::readFile(dir_ + "/shot.0042.cin");
    ASSERT_EQ(b.size(), 2056u);
    EXPECT_EQ(be32(b, 0), 0x802A5FD7u);
    EXPECT_EQ(be32(b, 4), 2048u);
    EXPECT_EQ(be32(b, 20), 2056u);
    EXPECT_EQ(b.substr(24, 8), std::string("V4.5\0\0\0\0", 8));
    EXPECT_EQ(b.substr(32, 13), "shot.0042.cin");
    EXPECT_EQ(b[32 + 13], '\0');
    EXPECT_EQ(b[132 + 4], ':');
    EXPECT_EQ(b.substr(132 + 10, 2), "  ");
    EXPECT_EQ(b[144 + 2], ':');
    EXPECT_EQ(b[192], 0);
    EXPECT_EQ(b[193], 3);
    for (int i = 0; i < 3; ++i) {
        const size_t c = 196 + 28 * size_t(i);
        EXPECT_EQ(b[c], 0);
        EXPECT_EQ(b[c + 1], i + 1);
        EXPECT_EQ(b[c + 2], 10);
        EXPECT_EQ(be32(b, c + 4), 2u);
        EXPECT_EQ(be32(b, c + 8), 1u);
        EXPECT_EQ(be32(b, c + 20), 0x447FC000u);
        EXPECT_EQ(be32(b, c + 24), 0x4003126Fu);
    }
    EXPECT_EQ(be32(b, 196 + 28 * 3 + 4), 0xFFFFFFFFu); // unused record stays undefined
    EXPECT_EQ(uint8_t(b[681]), 5);
    EXPECT_EQ(b.substr(720, 10), std::string("shot0042\0\0", 10));
    EXPECT_EQ(b.substr(820, 10), "yyyy:mm:dd");
    EXPECT_EQ(b.substr(832, 11), "hh:mm:ssLTZ");
    // No edge code: the film section stays all ones.
    EXPECT_EQ(be32(b, 1024), 0xFFFFFFFFu);
    EXPECT_EQ(be32(b, 1032), 0xFFFFFFFFu);
}

TEST_F(CineonTest, EdgeCodeFillsTheFilmSection)
{
    auto r = makeRaster(Pix::RGB10_, 0, 0, 0, 0);
    MetadataMap m;
    m["edgecode"] = "12 34 567890 0123 45";
    ASSERT_TRUE(cin_.writeRaster(file("e.cin"), *r, 0, 0, 0, 0, m));
    std::string b = imagetool::readFile(path("e.cin"));
    EXPECT_EQ(b[1024], 12);
    EXPECT_EQ(b[1025], 34);
    EXPECT_EQ(b[1026], 45);
    EXPECT_EQ(be32(b, 1028), 567890u);
    EXPECT_EQ(be32(b, 1032), 123u);

    for (const char* bad : {"12 34 567890 0123 4x", "12 34 567890 0123 4"}) {
        m["edgecode"] = bad;
        ASSERT_TRUE(cin_.writeRaster(file("e.cin"), *r, 0, 0, 0, 0, m));
        b = imagetool::readFile(path("e.cin"));
        EXPECT_EQ(be32(b, 1024), 0xFFFFFFFFu) << bad;
        EXPECT_EQ(be32(b, 1028), 0xFFFFFFFFu) << bad;
    }
}

// Every writable type read back as itself, within what 10-bit samples keep.
TEST_F(CineonTest, EveryTypeRoundTrips)
{
    for (int t : {Pix::RGB8_, Pix::RGBA8_, Pix::A8_, Pix::RGB16_, Pix::RGBA16_, Pix::A16_, Pix::RGB10_,
                  Pix::RGBA10_}) {
        SCOPED_TRACE(t);
        auto source = makeRaster(t, -2, 4, 3, 6);
        for (int y = 3; y <= 6; ++y)
            for (int x = -2; x <= 4; ++x)
                source->setRGBA(x, y, float(x + 2) / 6.f, float(y - 3) / 3.f, 0.3f, float((x + y) & 3) / 3.f);
        ASSERT_TRUE(cin_.writeRaster(file("rt.cin"), *source, -2, 4, 3, 6, MetadataMap()));
        const int64_t expectedSize = 2048 + int64_t(7 * 4) * ((Pix::numChannels(t) * 10 + 7) / 8);
        EXPECT_EQ(int64_t(imagetool::readFile(path("rt.cin")).size()), expectedSize);
        auto back = makeRaster(t, 0, 6, 0, 3);
        ASSERT_TRUE(cin_.readRaster(file("rt.cin"), *back, 0, 6, 0, 3, 0, 0));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x) {
                float a[4], b[4];
                source->getRGBA(x - 2, y + 3, a[0], a[1], a[2], a[3]);
                back->getRGBA(x, y, b[0], b[1], b[2], b[3]);
                const float tolerance = Pix::bitsPerChannel(t) == 8 ? 0.5f / 255 : 1.0f / 1023;
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(a[c], b[c], tolerance) << x << "," << y << "," << c;
            }
    }
    // A window outside the raster, or a float raster, writes nothing.
    auto r = makeRaster(Pix::RGB10_, 0, 1, 0, 1);
    EXPECT_FALSE(cin_.writeRaster(file("no.cin"), *r, 0, 2, 0, 1, MetadataMap()));
    auto f = makeRaster(Pix::RGBF_, 0, 1, 0, 1);
    EXPECT_FALSE(cin_.writeRaster(file("no.cin"), *f, 0, 1, 0, 1, MetadataMap()));
}

// Files we write read by oiiotool into our values.
TEST_F(CineonTest, IndependentReaderReadsOurFiles)
{
    if (imagetool::oiiotool().isEmpty())
        GTEST_SKIP() << "oiiotool not found";
    auto source = makeRaster(Pix::RGB10_, 0, 8, 0, 4);
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x <= 8; ++x)
            reinterpret_cast<PixelRGB10*>(source->pixelAddress(x, y))->word =
                (uint32_t(x * 113 + y) << 22) | (uint32_t(y * 200 + 3) << 12) | (uint32_t(1023 - x * 50) << 2);
    ASSERT_TRUE(cin_.writeRaster(file("ours.cin"), *source, 0, 8, 0, 4, MetadataMap()));
    imagetool::Dump d;
    ASSERT_TRUE(imagetool::dump(path("ours.cin"), d));
    ASSERT_EQ(d.width, 9);
    ASSERT_EQ(d.height, 5);
    ASSERT_EQ(d.channels, 3);
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x <= 8; ++x) {
            const auto* p = reinterpret_cast<const PixelRGB10*>(source->pixelAddress(x, y));
            const uint32_t v[3] = {p->red(), p->green(), p->blue()};
            for (int c = 0; c < 3; ++c) {
                // oiiotool lists 10-bit samples widened to 16 bits.
                const double got = d.at(x, 4 - y, c);
                EXPECT_TRUE(got == v[c] || got == ((v[c] << 6) | (v[c] >> 4)))
                    << x << "," << y << "," << c << ": " << got << " for " << v[c];
            }
        }
}

} // namespace
