#include "fileio/JPEGRasterFileIO.h"

#include "testsupport/ImageToolDump.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/FileTestFolder.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

static auto* const folder = FileTestFolder::install();

std::unique_ptr<Raster> makeRaster(int type, int x0, int x1, int y0, int y1)
{
    std::unique_ptr<Raster> r(createRaster("j", type, x0, x1, y0, y1, true));
    std::memset(r->data(), 0x5A, size_t(r->dataSize(false)));
    return r;
}

// Smooth colours that survive compression closely.
void paint(Raster& r)
{
    const Extents& e = r.extents();
    for (int y = e.y0; y <= e.y1; ++y)
        for (int x = e.x0; x <= e.x1; ++x)
            r.setRGBA(x, y, float(x - e.x0) / float(e.width()), float(y - e.y0) / float(e.height()), 0.5f, 0.25f);
}

// A JPEG in the RGB colour space (no YCbCr transform), made with the library.
void writeRgbColourSpaceJpeg(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = 8;
    cinfo.image_height = 8;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_RGB);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(8 * 3, 100);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

int countLines(const std::string& text, const std::string& start)
{
    int n = 0;
    size_t at = 0;
    while ((at = text.find(start, at)) != std::string::npos) {
        ++n;
        at += start.size();
    }
    return n;
}

class JPEGTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = folder->freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    SequenceFileName file(const std::string& name) const { return SequenceFileName(path(name)); }

    // Makes a picture with oiiotool; false when it is not installed.
    bool make(const std::string& name, int channels, const QStringList& extra = {})
    {
        if (imagetool::oiiotool().isEmpty())
            return false;
        QStringList args{QStringLiteral("--pattern"),
                         QStringLiteral("fill:topleft=0.1,0.2,0.9:topright=1,0.5,0:bottomleft=0,1,0.3:bottomright=0.6,0.1,1"),
                         QStringLiteral("24x10"), QString::number(channels)};
        args << extra << QStringLiteral("-d") << QStringLiteral("uint8") << QStringLiteral("-o")
             << QString::fromStdString(path(name));
        return imagetool::run(args);
    }

    std::string dir_;
    JPEGRasterFileIO jpeg_;
};

TEST_F(JPEGTest, NamesTypesAndRecognition)
{
    EXPECT_EQ(jpeg_.getName(), "JPG");
    EXPECT_EQ(jpeg_.getDescription(), "Joint Photographic Experts Group");
    EXPECT_EQ(jpeg_.getExtension(), "jpg");
    for (int t : {Pix::RGB8_, Pix::RGBA8_, Pix::A8_, Pix::RGB16_, Pix::RGBA16_, Pix::A16_, Pix::ANY_, Pix::ANY8_,
                  Pix::ANY16_}) {
        EXPECT_TRUE(jpeg_.canReadPixelType(t)) << t;
        EXPECT_TRUE(jpeg_.canWritePixelType(t)) << t;
    }
    for (int t : {Pix::RGBF_, Pix::RGB10_, Pix::ANYF_})
        EXPECT_FALSE(jpeg_.canReadPixelType(t)) << t;
    EXPECT_TRUE(jpeg_.supportsBitDepth(8));
    EXPECT_FALSE(jpeg_.supportsBitDepth(16));

    const uint8_t soi[] = {0xFF, 0xD8, 0xFF};
    const uint8_t png[] = {0x89, 0x50};
    EXPECT_TRUE(jpeg_.isFormatFile(file("none"), soi, 3));
    EXPECT_FALSE(jpeg_.isFormatFile(file("none"), png, 2));
    imagetool::writeFile(path("one.jpg"), "\xff");
    EXPECT_FALSE(jpeg_.isFormatFile(file("one.jpg"), nullptr, 0));
    imagetool::writeFile(path("two.jpg"), "\xff\xd8");
    EXPECT_TRUE(jpeg_.isFormatFile(file("two.jpg"), nullptr, 0));
    EXPECT_FALSE(jpeg_.isFormatFile(file("missing.jpg"), nullptr, 0));
}

// Colour and grey files made by oiiotool read into what oiiotool decodes,
// in every type: 16-bit channels as 257 x the byte, alpha full.
TEST_F(JPEGTest, ReadsWhatTheIndependentWriterWrites)
{
    if (!make("colour.jpg", 3) || !make("grey.jpg", 1))
        GTEST_SKIP() << "oiiotool not found";
    for (const char* name : {"colour.jpg", "grey.jpg"}) {
        SCOPED_TRACE(name);
        imagetool::Dump d;
        ASSERT_TRUE(imagetool::dump(path(name), d));
        int channels, type, depth, x0, x1, y0, y1;
        ASSERT_TRUE(jpeg_.readInfo(file(name), channels, type, depth, x0, x1, y0, y1));
        EXPECT_EQ(channels, d.channels == 1 ? 2 : 0);
        EXPECT_EQ(type, d.channels == 1 ? Pix::A8_ : Pix::RGB8_);
        EXPECT_EQ(depth, 8);
        EXPECT_EQ(x1, 23);
        EXPECT_EQ(y1, 9);
        for (int t : {Pix::RGB8_, Pix::RGBA8_, Pix::RGB16_, Pix::RGBA16_}) {
            SCOPED_TRACE(t);
            auto r = makeRaster(t, 0, 23, 0, 9);
            ASSERT_TRUE(jpeg_.readRaster(file(name), *r, 0, 23, 0, 9, 0, 0));
            const bool wide = Pix::bitsPerChannel(t) == 16;
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 24; ++x)
                    for (int c = 0; c < Pix::numChannels(t); ++c) {
                        const uint8_t* p = r->pixelAddress(x, y);
                        const int got = wide ? reinterpret_cast<const uint16_t*>(p)[c] : p[c];
                        const int byte = c == 3 ? 255 : int(d.at(x, 9 - y, d.channels == 1 ? 0 : c));
                        EXPECT_EQ(got, wide ? byte * 257 : byte) << x << "," << y << "," << c;
                    }
        }
    }
    // Alpha-only rasters take the grey value, and the luma of a colour file.
    auto a = makeRaster(Pix::A16_, 0, 23, 0, 9);
    ASSERT_TRUE(jpeg_.readRaster(file("grey.jpg"), *a, 0, 23, 0, 9, 0, 0));
    imagetool::Dump g;
    ASSERT_TRUE(imagetool::dump(path("grey.jpg"), g));
    EXPECT_EQ(reinterpret_cast<const PixelA16*>(a->pixelAddress(5, 9))->a, int(g.at(5, 0, 0)) * 257);

    auto luma = makeRaster(Pix::A8_, 0, 23, 0, 9);
    ASSERT_TRUE(jpeg_.readRaster(file("colour.jpg"), *luma, 0, 23, 0, 9, 0, 0));
    imagetool::Dump c;
    ASSERT_TRUE(imagetool::dump(path("colour.jpg"), c));
    for (int x : {0, 11, 23}) {
        const double y = 0.299 * c.at(x, 0, 0) + 0.587 * c.at(x, 0, 1) + 0.114 * c.at(x, 0, 2);
        EXPECT_NEAR(luma->pixelAddress(x, 9)[0], y, 3.0) << x;
    }
}

// Our files: colour rasters as three-component YCbCr, alpha rasters as
// greyscale of their values (16-bit as the high byte); oiiotool reads them
// as we do, and alpha reads back full.
TEST_F(JPEGTest, WrittenFilesReadBack)
{
    for (int t : {Pix::RGBA8_, Pix::RGB16_, Pix::A16_, Pix::A8_}) {
        SCOPED_TRACE(t);
        auto source = makeRaster(t, 100, 131, -5, 10);
        paint(*source);
        if (Pix::numChannels(t) == 1)
            for (int y = -5; y <= 10; ++y)
                for (int x = 100; x <= 131; ++x)
                    source->setValue(x, y, float(x - 100 + y + 5) / 64.f);
        ASSERT_TRUE(jpeg_.writeRaster(file("w.jpg"), *source, 100, 131, -5, 10, MetadataMap()));
        int channels, type, depth, x0, x1, y0, y1;
        ASSERT_TRUE(jpeg_.readInfo(file("w.jpg"), channels, type, depth, x0, x1, y0, y1));
        EXPECT_EQ(type, Pix::numChannels(t) == 1 ? Pix::A8_ : Pix::RGB8_);
        EXPECT_EQ(x1, 31);
        EXPECT_EQ(y1, 15);
        auto back = makeRaster(t, 0, 31, 0, 15);
        ASSERT_TRUE(jpeg_.readRaster(file("w.jpg"), *back, 0, 31, 0, 15, 0, 0));
        // Lossy: small errors on average, none large (a swapped channel or
        // a flipped picture gives both).
        double sum = 0.0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                float a[4], b[4];
                source->getRGBA(x + 100, y - 5, a[0], a[1], a[2], a[3]);
                back->getRGBA(x, y, b[0], b[1], b[2], b[3]);
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(a[c], b[c], 24.0f / 255) << x << "," << y << "," << c;
                    sum += std::fabs(double(a[c]) - double(b[c]));
                }
                if (Pix::numChannels(t) == 4) {
                    EXPECT_EQ(b[3], 1.0f);
                }
            }
        EXPECT_LT(sum / (16 * 32 * 3), 3.0 / 255);

        if (imagetool::oiiotool().isEmpty())
            continue;
        imagetool::Dump d;
        ASSERT_TRUE(imagetool::dump(path("w.jpg"), d));
        ASSERT_EQ(d.channels, Pix::numChannels(t) == 1 ? 1 : 3);
        auto bytes = makeRaster(Pix::numChannels(t) == 1 ? Pix::A8_ : Pix::RGB8_, 0, 31, 0, 15);
        ASSERT_TRUE(jpeg_.readRaster(file("w.jpg"), *bytes, 0, 31, 0, 15, 0, 0));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                for (int c = 0; c < d.channels; ++c)
                    EXPECT_EQ(bytes->pixelAddress(x, y)[c], d.at(x, 15 - y, c)) << x << "," << y;
    }
}

TEST_F(JPEGTest, RegionsOfTheFile)
{
    if (!make("r.jpg", 3))
        GTEST_SKIP() << "oiiotool not found";
    auto whole = makeRaster(Pix::RGB8_, 0, 23, 0, 9);
    ASSERT_TRUE(jpeg_.readRaster(file("r.jpg"), *whole, 0, 23, 0, 9, 0, 0));

    // fileY 0 and three rows: the bottom three rows of the picture.
    auto r = makeRaster(Pix::RGB8_, 10, 14, 20, 22);
    ASSERT_TRUE(jpeg_.readRaster(file("r.jpg"), *r, 10, 14, 20, 22, 3, 0));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(std::memcmp(r->pixelAddress(10 + x, 20 + y), whole->pixelAddress(3 + x, y), 3), 0);

    // Negative origin: the clipped region still starts at (x0, y0).
    auto n = makeRaster(Pix::RGB8_, 0, 4, 0, 4);
    ASSERT_TRUE(jpeg_.readRaster(file("r.jpg"), *n, 0, 4, 0, 4, -2, -3));
    EXPECT_EQ(std::memcmp(n->pixelAddress(0, 0), whole->pixelAddress(0, 0), 3), 0);
    EXPECT_EQ(std::memcmp(n->pixelAddress(2, 1), whole->pixelAddress(2, 1), 3), 0);
    EXPECT_EQ(n->pixelAddress(3, 0)[0], 0x5A);
    EXPECT_EQ(n->pixelAddress(0, 2)[0], 0x5A);

    // Missing the picture: true, untouched.
    auto m = makeRaster(Pix::RGB8_, 0, 1, 0, 1);
    EXPECT_TRUE(jpeg_.readRaster(file("r.jpg"), *m, 0, 1, 0, 1, 100, 0));
    EXPECT_EQ(m->data()[0], 0x5A);
}

// Library errors fail the operation with exactly one line on the standard
// error stream.
TEST_F(JPEGTest, ErrorsFailWithOneLine)
{
    writeRgbColourSpaceJpeg(path("rgb.jpg"));
    int channels, type, depth, x0, x1, y0, y1;
    ASSERT_TRUE(jpeg_.readInfo(file("rgb.jpg"), channels, type, depth, x0, x1, y0, y1));
    EXPECT_EQ(type, Pix::RGB8_);

    std::string good;
    {
        auto source = makeRaster(Pix::RGB8_, 0, 63, 0, 63);
        paint(*source);
        ASSERT_TRUE(jpeg_.writeRaster(file("good.jpg"), *source, 0, 63, 0, 63, MetadataMap()));
        good = imagetool::readFile(path("good.jpg"));
    }
    imagetool::writeFile(path("cut.jpg"), good.substr(0, good.size() / 2));
    imagetool::writeFile(path("garbage.jpg"), std::string("\xff\xd8") + std::string(200, '\x17'));
    imagetool::writeFile(path("empty.jpg"), "");

    for (const char* name : {"rgb.jpg", "cut.jpg", "garbage.jpg", "empty.jpg"}) {
        SCOPED_TRACE(name);
        auto r = makeRaster(Pix::RGB8_, 0, 63, 0, 63);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(jpeg_.readRaster(file(name), *r, 0, 63, 0, 63, 0, 0));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(countLines(err, "JPEGRasterFileIO error: "), 1) << err;
        EXPECT_EQ(countLines(err, "\n"), 1) << err;
    }
    auto r = makeRaster(Pix::RGB8_, 0, 3, 0, 3);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(jpeg_.readRaster(file("missing.jpg"), *r, 0, 3, 0, 3, 0, 0));
    EXPECT_FALSE(jpeg_.readInfo(file("garbage.jpg"), channels, type, depth, x0, x1, y0, y1));
    ::testing::internal::GetCapturedStderr();
}

// Coded data that ends early, or is damaged, before a proper end marker:
// the library would fill the rest with grey and go on; the read fails.
TEST_F(JPEGTest, DamagedDataBeforeTheEndMarkerFails)
{
    auto source = makeRaster(Pix::RGB8_, 0, 36, 0, 199);
    paint(*source);
    ASSERT_TRUE(jpeg_.writeRaster(file("whole.jpg"), *source, 0, 36, 0, 199, MetadataMap()));
    const std::string whole = imagetool::readFile(path("whole.jpg"));
    const size_t sos = whole.find("\xff\xda");
    ASSERT_NE(sos, std::string::npos);
    const size_t dataStart = sos + 2 + ((size_t(uint8_t(whole[sos + 2])) << 8) | uint8_t(whole[sos + 3]));
    const size_t dataBytes = whole.size() - 2 - dataStart;

    // About the first tenth of the rows' data, then the end marker.
    std::string cut = whole.substr(0, dataStart + dataBytes / 10);
    if (uint8_t(cut.back()) == 0xff)
        cut.pop_back();
    imagetool::writeFile(path("cut.jpg"), cut + "\xff\xd9");
    // A marker that has no place inside coded data, half way through.
    std::string marked = whole;
    marked[dataStart + dataBytes / 2] = '\xff';
    marked[dataStart + dataBytes / 2 + 1] = '\xc4';
    imagetool::writeFile(path("marked.jpg"), marked);

    int channels, type, depth, x0, x1, y0, y1;
    for (const char* name : {"cut.jpg", "marked.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(jpeg_.readInfo(file(name), channels, type, depth, x0, x1, y0, y1));
        auto r = makeRaster(Pix::RGB8_, 0, 36, 0, 199);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(jpeg_.readRaster(file(name), *r, 0, 36, 0, 199, 0, 0));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(countLines(err, "JPEGRasterFileIO error: Corrupt JPEG data"), 1) << err;
    }
    auto r = makeRaster(Pix::RGB8_, 0, 36, 0, 199);
    EXPECT_TRUE(jpeg_.readRaster(file("whole.jpg"), *r, 0, 36, 0, 199, 0, 0));
}

// The scaled read decodes rows as they come and places each itself: the
// same pixels as reading the whole picture and scaling it (the base form).
TEST_F(JPEGTest, ScaledReadsMatchScalingTheWholePicture)
{
    auto source = makeRaster(Pix::RGB8_, 0, 36, 0, 199);
    paint(*source);
    ASSERT_TRUE(jpeg_.writeRaster(file("tall.jpg"), *source, 0, 36, 0, 199, MetadataMap()));
    struct Case
    {
        int type;
        int x0, x1, y0, y1;
        bool keepAspect;
    };
    for (const Case& c : {Case{Pix::RGB8_, 0, 15, 0, 31, true}, Case{Pix::RGBA16_, -4, 20, 3, 12, false},
                          Case{Pix::A8_, 7, 90, -20, 300, true}, Case{Pix::RGB8_, 0, 0, 0, 0, false}}) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.x1 - c.x0 + 1 << "x" << c.y1 - c.y0 + 1);
        auto own = makeRaster(c.type, c.x0, c.x1, c.y0, c.y1);
        auto base = makeRaster(c.type, c.x0, c.x1, c.y0, c.y1);
        ASSERT_TRUE(jpeg_.readScaledRaster(file("tall.jpg"), *own, c.keepAspect));
        ASSERT_TRUE(jpeg_.RasterFileIO::readScaledRaster(file("tall.jpg"), *base, c.keepAspect));
        EXPECT_EQ(std::memcmp(own->data(), base->data(), size_t(own->dataSize(false))), 0);
    }
    auto r = makeRaster(Pix::RGB8_, 0, 9, 0, 9);
    ::testing::internal::CaptureStderr();
    imagetool::writeFile(path("bad.jpg"), "\xff\xd8\xff");
    EXPECT_FALSE(jpeg_.readScaledRaster(file("bad.jpg"), *r, true));
    ::testing::internal::GetCapturedStderr();
}

TEST_F(JPEGTest, WriterRefusesWindowsOutsideTheRaster)
{
    auto r = makeRaster(Pix::RGB8_, 0, 7, 0, 7);
    paint(*r);
    ASSERT_TRUE(jpeg_.writeRaster(file("keep.jpg"), *r, 0, 7, 0, 7, MetadataMap()));
    const std::string before = imagetool::readFile(path("keep.jpg"));
    for (const Extents& w : {Extents(0, 8, 0, 7), Extents(-1, 7, 0, 7), Extents(0, 7, 0, 100), Extents(3, 2, 0, 7)})
        EXPECT_FALSE(jpeg_.writeRaster(file("keep.jpg"), *r, w.x0, w.x1, w.y0, w.y1, MetadataMap()));
    auto f = makeRaster(Pix::RGBF_, 0, 7, 0, 7);
    EXPECT_FALSE(jpeg_.writeRaster(file("keep.jpg"), *f, 0, 7, 0, 7, MetadataMap()));
    EXPECT_EQ(imagetool::readFile(path("keep.jpg")), before);
}

TEST_F(JPEGTest, ExifMetadata)
{
    EXPECT_TRUE(jpeg_.hasMetadata("filename"));
    EXPECT_FALSE(jpeg_.hasMetadata("fileFormat"));
    EXPECT_TRUE(jpeg_.hasMetadata("Make"));
    EXPECT_FALSE(jpeg_.hasMetadata("NoSuchTag"));

    const MetadataMap keys = jpeg_.getMetadataKeys();
    for (const char* k : {"filename", "fileFormat", "Make", "Model", "ExposureTime"})
        EXPECT_TRUE(keys.has(k)) << k;
    for (const auto& [key, value] : keys) {
        EXPECT_EQ(key.find("IFD"), std::string::npos) << key;
        EXPECT_TRUE(value.empty());
    }

    if (!make("exif.jpg", 3,
              {QStringLiteral("--attrib"), QStringLiteral("Make"), QStringLiteral("Kolvane Test"),
               QStringLiteral("--attrib"), QStringLiteral("Model"), QStringLiteral("M1")}))
        GTEST_SKIP() << "oiiotool not found";
    MetadataMap m;
    m["Make"];
    m["Model"];
    m["filename"];
    m["FNumber"];
    EXPECT_EQ(jpeg_.getMetadata(file("exif.jpg"), m), 1);
    EXPECT_EQ(m.value("Make"), "Kolvane Test");
    EXPECT_EQ(m.value("Model"), "M1");
    EXPECT_EQ(m.value("filename"), path("exif.jpg"));
    EXPECT_EQ(m.value("FNumber"), "");
    EXPECT_EQ(jpeg_.getMetadataValue(file("exif.jpg"), "Make"), "Kolvane Test");

    // A file without EXIF gives only the base values.
    auto r = makeRaster(Pix::RGB8_, 0, 7, 0, 7);
    ASSERT_TRUE(jpeg_.writeRaster(file("plain.jpg"), *r, 0, 7, 0, 7, MetadataMap()));
    MetadataMap p;
    p["Make"];
    p["fileFormat"];
    EXPECT_EQ(jpeg_.getMetadata(file("plain.jpg"), p), 1);
    EXPECT_EQ(p.value("Make"), "");
    EXPECT_EQ(p.value("fileFormat"), "Joint Photographic Experts Group");
}

} // namespace
