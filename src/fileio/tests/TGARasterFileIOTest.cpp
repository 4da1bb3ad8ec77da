#include "fileio/TGARasterFileIO.h"

#include "testsupport/ImageToolDump.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileTestFolder.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

static auto* const folder = FileTestFolder::install();

std::unique_ptr<Raster> makeRaster(int type, int x0, int x1, int y0, int y1)
{
    return std::unique_ptr<Raster>(createRaster("t", type, x0, x1, y0, y1, true));
}

// A recognisable value for channel c of pixel (x, y).
float pattern(int x, int y, int c)
{
    return float((x * 37 + y * 91 + c * 53) % 256) / 255.0f;
}

void paint(Raster& r)
{
    const Extents& e = r.extents();
    for (int y = e.y0; y <= e.y1; ++y)
        for (int x = e.x0; x <= e.x1; ++x)
            r.setRGBA(x, y, pattern(x, y, 0), pattern(x, y, 1), pattern(x, y, 2), pattern(x, y, 3));
}

std::string header(uint8_t imageType, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor,
                   uint16_t xOrigin = 0, uint16_t yOrigin = 0, uint8_t idLength = 0)
{
    std::string h(18, '\0');
    h[0] = char(idLength);
    h[2] = char(imageType);
    h[8] = char(xOrigin & 0xff);
    h[9] = char(xOrigin >> 8);
    h[10] = char(yOrigin & 0xff);
    h[11] = char(yOrigin >> 8);
    h[12] = char(width & 0xff);
    h[13] = char(width >> 8);
    h[14] = char(height & 0xff);
    h[15] = char(height >> 8);
    h[16] = char(depth);
    h[17] = char(descriptor);
    return h;
}

class TGATest : public ::testing::Test
{
protected:
    void SetUp() override { dir_ = folder->freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    SequenceFileName file(const std::string& name) const { return SequenceFileName(path(name)); }

    std::string dir_;
    TGARasterFileIO tga_;
};

TEST_F(TGATest, NamesAndTypes)
{
    EXPECT_EQ(tga_.getName(), "TGA");
    EXPECT_EQ(tga_.getDescription(), "Truevision Targa File Format");
    EXPECT_EQ(tga_.getExtension(), "tga");
    for (int t : {Pix::RGB8_, Pix::RGBA8_, Pix::A8_, Pix::RGB16_, Pix::RGBA16_, Pix::A16_, Pix::ANY_, Pix::ANY8_,
                  Pix::ANY16_}) {
        EXPECT_TRUE(tga_.canReadPixelType(t)) << t;
        EXPECT_TRUE(tga_.canWritePixelType(t)) << t;
    }
    for (int t : {Pix::RGBF_, Pix::RGB10_, Pix::AF_, Pix::ANYF_, Pix::ANY10_})
        EXPECT_FALSE(tga_.canReadPixelType(t)) << t;
    EXPECT_EQ(tga_.getReadPixelType(Pix::RGBF_), Pix::RGB16_);
    std::unique_ptr<RasterFileIO> copy(tga_.clone());
    EXPECT_EQ(copy->getName(), "TGA");
}

// Every type written from a window away from the origin reads back into the
// same window: 8-bit values exactly, 16-bit values as their high bytes.
TEST_F(TGATest, EveryTypeRoundTripsWithItsWindow)
{
    struct Case
    {
        int type;
        int channels;
        int depth;
        int code;
    };
    for (const Case& c : {Case{Pix::RGB8_, 0, 24, Pix::RGB8_}, Case{Pix::RGBA8_, 0, 32, Pix::RGB8_},
                          Case{Pix::A8_, 2, 8, Pix::A8_}, Case{Pix::RGB16_, 0, 24, Pix::RGB8_},
                          Case{Pix::RGBA16_, 0, 32, Pix::RGB8_}, Case{Pix::A16_, 2, 8, Pix::A8_}}) {
        SCOPED_TRACE(c.type);
        auto source = makeRaster(c.type, 10, 16, 20, 24);
        paint(*source);
        const std::string name = std::string("w") + std::to_string(c.type) + ".tga";
        ASSERT_TRUE(tga_.writeRaster(file(name), *source, 10, 16, 20, 24, MetadataMap()));
        EXPECT_TRUE(tga_.isFormatFile(file(name), nullptr, 0));

        int channels, type, depth, x0, x1, y0, y1;
        ASSERT_TRUE(tga_.readInfo(file(name), channels, type, depth, x0, x1, y0, y1));
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(type, c.code);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(x0, 10);
        EXPECT_EQ(x1, 16);
        EXPECT_EQ(y0, 20);
        EXPECT_EQ(y1, 24);

        auto back = makeRaster(c.type, 10, 16, 20, 24);
        back->clear();
        ASSERT_TRUE(tga_.readRaster(file(name), *back, 10, 16, 20, 24, 10, 20));
        for (int y = 20; y <= 24; ++y) {
            for (int x = 10; x <= 16; ++x) {
                const uint8_t* a = source->pixelAddress(x, y);
                const uint8_t* b = back->pixelAddress(x, y);
                if (Pix::bitsPerChannel(c.type) == 8) {
                    EXPECT_EQ(std::memcmp(a, b, size_t(Pix::numChannels(c.type) == 1 ? 1 : 3)), 0) << x << "," << y;
                    if (c.type == Pix::RGBA8_) {
                        EXPECT_EQ(a[3], b[3]);
                    }
                } else {
                    const auto* sa = reinterpret_cast<const uint16_t*>(a);
                    const auto* sb = reinterpret_cast<const uint16_t*>(b);
                    for (int k = 0; k < Pix::numChannels(c.type); ++k)
                        EXPECT_EQ(sb[k], (sa[k] >> 8) * 257) << x << "," << y << " channel " << k;
                }
            }
        }
    }
}

TEST_F(TGATest, WrittenHeaderAndLayout)
{
    auto rgba = makeRaster(Pix::RGBA8_, 0, 1, 0, 1);
    rgba->setRGBA(0, 0, 10 / 255.f, 20 / 255.f, 30 / 255.f, 40 / 255.f);
    ASSERT_TRUE(tga_.writeRaster(file("a.tga"), *rgba, 0, 1, 0, 1, MetadataMap()));
    const std::string bytes = imagetool::readFile(path("a.tga"));
    ASSERT_EQ(bytes.size(), 18u + 16u);
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(uint8_t(bytes[16]), 32);
    EXPECT_EQ(bytes[17], 0);
    // Bottom line first, blue, green, red, alpha.
    EXPECT_EQ(bytes.substr(18, 4), std::string("\x1e\x14\x0a\x28", 4));

    auto grey = makeRaster(Pix::A8_, 0, 2, 0, 0);
    for (int x = 0; x < 3; ++x)
        grey->setValue(x, 0, float(x + 1) / 255.f);
    ASSERT_TRUE(tga_.writeRaster(file("g.tga"), *grey, 0, 2, 0, 0, MetadataMap()));
    const std::string g = imagetool::readFile(path("g.tga"));
    ASSERT_EQ(g.size(), 21u);
    EXPECT_EQ(g[2], 3);
    EXPECT_EQ(g[16], 8);
    EXPECT_EQ(g.substr(18), std::string("\x01\x02\x03", 3));
}

TEST_F(TGATest, WriterRefusesWhatItCannotWrite)
{
    auto raster = makeRaster(Pix::RGB8_, 0, 3, 0, 3);
    paint(*raster);
    EXPECT_FALSE(tga_.writeRaster(file("out.tga"), *raster, 0, 4, 0, 3, MetadataMap()));
    EXPECT_FALSE(tga_.writeRaster(file("out.tga"), *raster, 2, 1, 0, 3, MetadataMap()));
    auto floats = makeRaster(Pix::RGBF_, 0, 3, 0, 3);
    EXPECT_FALSE(tga_.writeRaster(file("out.tga"), *floats, 0, 3, 0, 3, MetadataMap()));
    EXPECT_FALSE(tga_.writeRaster(SequenceFileName(dir_ + "/missing/out.tga"), *raster, 0, 3, 0, 3, MetadataMap()));

    // A refused write leaves an earlier file as it was.
    ASSERT_TRUE(tga_.writeRaster(file("keep.tga"), *raster, 0, 3, 0, 3, MetadataMap()));
    const std::string before = imagetool::readFile(path("keep.tga"));
    EXPECT_FALSE(tga_.writeRaster(file("keep.tga"), *floats, 0, 3, 0, 3, MetadataMap()));
    EXPECT_EQ(imagetool::readFile(path("keep.tga")), before);
}

// Pixels of every stored depth, line orders and run-length packets, from
// hand-made files.
TEST_F(TGATest, DecodesDepthsOrdersAndPackets)
{
    // 16 bits: 0x7FFF white, 0x0001 blue 8; a 15-bit file reads the same.
    for (uint8_t depth : {uint8_t(16), uint8_t(15)}) {
        imagetool::writeFile(path("d.tga"), header(2, 2, 1, depth, 0) + std::string("\xff\x7f\x01\x00", 4));
        auto r = makeRaster(Pix::RGBA8_, 0, 1, 0, 0);
        ASSERT_TRUE(tga_.readRaster(file("d.tga"), *r, 0, 1, 0, 0, 0, 0));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(r->data()), 8),
                  std::string("\xff\xff\xff\xff\x00\x00\x08\xff", 8));
    }

    // Two lines of two 24-bit pixels: with descriptor 0 the first stored
    // line is the bottom row; bit 5 makes it the top; bit 4 mirrors lines.
    const std::string pixels("\x01\x02\x03" "\x04\x05\x06" "\x07\x08\x09" "\x0a\x0b\x0c", 12);
    struct Order
    {
        uint8_t descriptor;
        // red of raster pixels (0,0), (1,0), (0,1), (1,1)
        uint8_t reds[4];
    };
    for (const Order& o : {Order{0x00, {3, 6, 9, 12}}, Order{0x20, {9, 12, 3, 6}}, Order{0x10, {6, 3, 12, 9}},
                           Order{0x30, {12, 9, 6, 3}}}) {
        SCOPED_TRACE(int(o.descriptor));
        imagetool::writeFile(path("o.tga"), header(2, 2, 2, 24, o.descriptor) + pixels);
        auto r = makeRaster(Pix::RGB8_, 0, 1, 0, 1);
        ASSERT_TRUE(tga_.readRaster(file("o.tga"), *r, 0, 1, 0, 1, 0, 0));
        EXPECT_EQ(r->pixelAddress(0, 0)[0], o.reds[0]);
        EXPECT_EQ(r->pixelAddress(1, 0)[0], o.reds[1]);
        EXPECT_EQ(r->pixelAddress(0, 1)[0], o.reds[2]);
        EXPECT_EQ(r->pixelAddress(1, 1)[0], o.reds[3]);
    }

    // 0x81 repeats one pixel twice, 0x01 copies two; an image-ID field is
    // skipped.
    imagetool::writeFile(path("rle.tga"), header(10, 4, 1, 24, 0, 0, 0, 3) + "abc" +
                                              std::string("\x81\x01\x02\x03" "\x01\x04\x05\x06\x07\x08\x09", 11));
    auto r = makeRaster(Pix::RGB8_, 0, 3, 0, 0);
    ASSERT_TRUE(tga_.readRaster(file("rle.tga"), *r, 0, 3, 0, 0, 0, 0));
    EXPECT_EQ(r->pixelAddress(0, 0)[0], 3);
    EXPECT_EQ(r->pixelAddress(1, 0)[0], 3);
    EXPECT_EQ(r->pixelAddress(2, 0)[0], 6);
    EXPECT_EQ(r->pixelAddress(3, 0)[0], 9);
}

// A run that crosses the end of a line is reported and its surplus starts
// the next line; nothing is written outside the raster's window.
TEST_F(TGATest, RunPastTheLineEndIsBounded)
{
    // Width 2, height 2: one run of 3 pixels, then one literal pixel.
    imagetool::writeFile(path("cross.tga"),
                         header(10, 2, 2, 24, 0) + std::string("\x82\x11\x22\x33" "\x00\x44\x55\x66", 8));
    auto r = makeRaster(Pix::RGB8_, 0, 1, 0, 2);
    r->clear();
    AssertionCapture assertions;
    ASSERT_TRUE(tga_.readRaster(file("cross.tga"), *r, 0, 1, 0, 1, 0, 0));
    EXPECT_EQ(assertions.reports(), 1);
    EXPECT_EQ(r->pixelAddress(0, 0)[0], 0x33);
    EXPECT_EQ(r->pixelAddress(1, 0)[0], 0x33);
    EXPECT_EQ(r->pixelAddress(0, 1)[0], 0x33);
    EXPECT_EQ(r->pixelAddress(1, 1)[0], 0x66);
    EXPECT_EQ(r->pixelAddress(0, 2)[0], 0); // row outside the window untouched

    // A huge run in a one-pixel line.
    imagetool::writeFile(path("huge.tga"), header(10, 1, 1, 24, 0) + std::string("\xff\x01\x02\x03", 4));
    auto one = makeRaster(Pix::RGB8_, 0, 0, 0, 0);
    EXPECT_TRUE(tga_.readRaster(file("huge.tga"), *one, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(one->pixelAddress(0, 0)[0], 3);
}

TEST_F(TGATest, HeadersRefusedAndTruncatedData)
{
    struct Bad
    {
        const char* what;
        std::string bytes;
    };
    for (const Bad& b : {Bad{"width 0", header(2, 0, 4, 24, 0)}, Bad{"height 8193", header(2, 4, 8193, 24, 0)},
                         Bad{"depth 12", header(2, 4, 4, 12, 0)}, Bad{"type 4", header(4, 4, 4, 24, 0)},
                         Bad{"colour depth 8", header(2, 4, 4, 8, 0)}, Bad{"short", std::string(10, '\0')}}) {
        SCOPED_TRACE(b.what);
        imagetool::writeFile(path("bad.tga"), b.bytes + std::string(64, '\0'));
        if (b.bytes.size() < 18)
            imagetool::writeFile(path("bad.tga"), b.bytes);
        int channels, type, depth, x0, x1, y0, y1;
        EXPECT_FALSE(tga_.isFormatFile(file("bad.tga"), nullptr, 0));
        EXPECT_FALSE(tga_.readInfo(file("bad.tga"), channels, type, depth, x0, x1, y0, y1));
        auto r = makeRaster(Pix::RGB8_, 0, 3, 0, 3);
        EXPECT_FALSE(tga_.readRaster(file("bad.tga"), *r, 0, 3, 0, 3, 0, 0));
    }
    // The 18 bytes given by the caller decide without opening the file.
    const std::string good = header(3, 8192, 1, 8, 0);
    EXPECT_TRUE(tga_.isFormatFile(file("nothing.tga"), reinterpret_cast<const uint8_t*>(good.data()), 18));

    // Pixel data that end early fail the read.
    imagetool::writeFile(path("cut.tga"), header(2, 4, 4, 24, 0) + std::string(20, '\x10'));
    auto r = makeRaster(Pix::RGB8_, 0, 3, 0, 3);
    EXPECT_FALSE(tga_.readRaster(file("cut.tga"), *r, 0, 3, 0, 3, 0, 0));
    EXPECT_FALSE(tga_.readRaster(file("missing.tga"), *r, 0, 3, 0, 3, 0, 0));
}

TEST_F(TGATest, RegionsAndOrigins)
{
    // Origin (100, 50), 3 x 2 pixels, bottom line first.
    std::string data;
    for (int i = 0; i < 6; ++i)
        data += std::string{char(0), char(0), char(10 * (i + 1))};
    imagetool::writeFile(path("org.tga"), header(2, 3, 2, 24, 0, 100, 50) + data);
    int channels, type, depth, x0, x1, y0, y1;
    ASSERT_TRUE(tga_.readInfo(file("org.tga"), channels, type, depth, x0, x1, y0, y1));
    EXPECT_EQ(x0, 100);
    EXPECT_EQ(y0, 50);
    EXPECT_EQ(x1, 102);
    EXPECT_EQ(y1, 51);

    auto r = makeRaster(Pix::RGB8_, 0, 2, 0, 1);
    r->clear();
    ASSERT_TRUE(tga_.readRaster(file("org.tga"), *r, 0, 2, 0, 1, 100, 50));
    EXPECT_EQ(r->pixelAddress(0, 0)[0], 10);
    EXPECT_EQ(r->pixelAddress(2, 1)[0], 60);

    // Partly outside: the first pixel of the clipped region lands on (x0, y0).
    r->clear();
    ASSERT_TRUE(tga_.readRaster(file("org.tga"), *r, 0, 2, 0, 1, 101, 49));
    EXPECT_EQ(r->pixelAddress(0, 0)[0], 20);
    EXPECT_EQ(r->pixelAddress(1, 0)[0], 30);
    EXPECT_EQ(r->pixelAddress(2, 0)[0], 0);
    EXPECT_EQ(r->pixelAddress(0, 1)[0], 0); // the clipped region has one row

    // Missing the picture: true, nothing touched.
    r->clear();
    EXPECT_TRUE(tga_.readRaster(file("org.tga"), *r, 0, 2, 0, 1, 0, 0));
    EXPECT_EQ(r->pixelAddress(0, 0)[0], 0);
}

// A grey file read into RGBA gets full alpha; a 32-bit file into RGBA keeps
// its alpha.
TEST_F(TGATest, AlphaOfGreyAndThirtyTwoBitFiles)
{
    imagetool::writeFile(path("g.tga"), header(3, 1, 1, 8, 0) + "\x40");
    auto r = makeRaster(Pix::RGBA16_, 0, 0, 0, 0);
    ASSERT_TRUE(tga_.readRaster(file("g.tga"), *r, 0, 0, 0, 0, 0, 0));
    const auto* p = reinterpret_cast<const PixelRGBA16*>(r->data());
    EXPECT_EQ(p->r, 0x40 * 257);
    EXPECT_EQ(p->a, 65535);
    auto a = makeRaster(Pix::A8_, 0, 0, 0, 0);
    ASSERT_TRUE(tga_.readRaster(file("g.tga"), *a, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(a->data()[0], 0x40);

    imagetool::writeFile(path("c.tga"), header(2, 1, 1, 32, 8) + std::string("\x01\x02\x03\x04", 4));
    int channels, type, depth, x0, x1, y0, y1;
    ASSERT_TRUE(tga_.readInfo(file("c.tga"), channels, type, depth, x0, x1, y0, y1));
    EXPECT_EQ(type, Pix::RGB8_);
    EXPECT_EQ(depth, 32);
    auto c = makeRaster(Pix::RGBA8_, 0, 0, 0, 0);
    ASSERT_TRUE(tga_.readRaster(file("c.tga"), *c, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c->data()), 4), std::string("\x03\x02\x01\x04", 4));
}

// Our files read by oiiotool give our values; oiiotool's files (run-length
// encoded, top-to-bottom, with alpha) read into what oiiotool decodes.
TEST_F(TGATest, IndependentReaderAndWriterAgree)
{
    if (imagetool::oiiotool().isEmpty())
        GTEST_SKIP() << "oiiotool not found";
    for (int t : {Pix::RGBA8_, Pix::RGB8_, Pix::A8_}) {
        SCOPED_TRACE(t);
        auto source = makeRaster(t, 0, 6, 0, 4);
        paint(*source);
        const std::string name = "ours" + std::to_string(t) + ".tga";
        ASSERT_TRUE(tga_.writeRaster(file(name), *source, 0, 6, 0, 4, MetadataMap()));
        imagetool::Dump d;
        ASSERT_TRUE(imagetool::dump(path(name), d));
        ASSERT_EQ(d.width, 7);
        ASSERT_EQ(d.height, 5);
        ASSERT_EQ(d.channels, Pix::numChannels(t));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                for (int c = 0; c < d.channels; ++c)
                    EXPECT_EQ(d.at(x, 4 - y, c), source->pixelAddress(x, y)[c]) << x << "," << y << "," << c;
    }

    const QString pattern = QStringLiteral("fill:topleft=0,0,0,1:topright=1,0,0,0.5:bottomleft=0,1,0,0:bottomright=0,0,1,1");
    struct Made
    {
        const char* name;
        QStringList options;
        int channels;
    };
    for (const Made& m :
         {Made{"rle3.tga", {QStringLiteral("--ch"), QStringLiteral("R,G,B"), QStringLiteral("--compression"),
                            QStringLiteral("rle")},
               3},
          Made{"rle4.tga", {QStringLiteral("--compression"), QStringLiteral("rle")}, 4},
          Made{"flat4.tga", {QStringLiteral("--compression"), QStringLiteral("none")}, 4}}) {
        SCOPED_TRACE(m.name);
        QStringList args{QStringLiteral("--pattern"), pattern, QStringLiteral("19x7"), QStringLiteral("4")};
        args << m.options << QStringLiteral("-d") << QStringLiteral("uint8") << QStringLiteral("-o")
             << QString::fromStdString(path(m.name));
        ASSERT_TRUE(imagetool::run(args));
        imagetool::Dump d;
        ASSERT_TRUE(imagetool::dump(path(m.name), d));
        ASSERT_EQ(d.channels, m.channels);
        auto r = makeRaster(Pix::RGBA8_, 0, 18, 0, 6);
        ASSERT_TRUE(tga_.readRaster(file(m.name), *r, 0, 18, 0, 6, 0, 0));
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 19; ++x)
                for (int c = 0; c < 4; ++c) {
                    const double expected = c < m.channels ? d.at(x, 6 - y, c) : 255.0;
                    EXPECT_EQ(r->pixelAddress(x, y)[c], expected) << x << "," << y << "," << c;
                }
    }
}

} // namespace
