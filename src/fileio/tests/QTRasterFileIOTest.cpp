#include "fileio/QTRasterFileIO.h"

#include "testsupport/ImageToolDump.h"
#include "fileio/RasterFileIOManager.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileTestFolder.h"
#include "testsupport/TestGuiApplication.h"
#include "utils/SequenceFileName.h"

#include <QImage>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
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
    std::unique_ptr<Raster> r(createRaster("test", type, x0, x1, y0, y1, true));
    std::memset(r->data(), 0, r->dataSize(false));
    return r;
}

uint32_t code(const Raster& raster, int x, int y, int c)
{
    const uint8_t* p = raster.pixelAddress(x, y);
    const int n = Pix::numChannels(raster.pixelType());
    if (Pix::bitsPerChannel(raster.pixelType()) == 16)
        return reinterpret_cast<const uint16_t*>(p)[n == 1 ? 0 : c];
    return p[n == 1 ? 0 : c];
}

void setCode(Raster& raster, int x, int y, int c, uint32_t v)
{
    uint8_t* p = raster.pixelAddress(x, y);
    const int n = Pix::numChannels(raster.pixelType());
    if (Pix::bitsPerChannel(raster.pixelType()) == 16)
        reinterpret_cast<uint16_t*>(p)[n == 1 ? 0 : c] = uint16_t(v);
    else
        p[n == 1 ? 0 : c] = uint8_t(v);
}

uint32_t pattern(int x, int y, int c)
{
    return uint32_t((x * 31 + y * 57 + c * 89) % 256);
}

void fillPattern(Raster& raster)
{
    const Extents& e = raster.extents();
    const int n = Pix::numChannels(raster.pixelType());
    const bool deep = Pix::bitsPerChannel(raster.pixelType()) == 16;
    for (int y = e.y0; y <= e.y1; ++y)
        for (int x = e.x0; x <= e.x1; ++x)
            for (int c = 0; c < (n == 1 ? 1 : n); ++c) {
                const uint32_t v = pattern(x, y, n == 1 ? 3 : c);
                setCode(raster, x, y, c, deep ? v * 257 + (c == 0 ? 0x11 : 0) : v);
            }
}

class QTRasterFileIOTest : public ::testing::Test
{
protected:
    void SetUp() override { testGuiApplication(); }
};

TEST_F(QTRasterFileIOTest, OffersOnlyThePinnedFormatsQtHas)
{
    ASSERT_TRUE(initialiseQTRasterFileIO());
    RasterFileIOManager* manager = RasterFileIOManager::instance();
    std::set<std::string> offered;
    for (const std::string& name : QTRasterFileIO::offeredFormats())
        offered.insert(name);
    std::set<std::string> toolkit;
    for (int i = 0; i < manager->getNumFormats(); ++i) {
        RasterFileIO* format = manager->getFormat(i);
        if (format->priority != 1000)
            continue;
        std::string lower = format->getExtension();
        toolkit.insert(format->getName());
        EXPECT_TRUE(offered.count(lower)) << format->getName();
        EXPECT_EQ(format->getDescription(), "Qt " + format->getName() + " File Format");
    }
    // The program reads these itself: Qt never offers them.
    for (const char* own : {"JPG", "JPEG", "TIF", "TIFF", "TGA", "DPX", "EXR", "HDR", "SGI", "IFF", "CIN"})
        EXPECT_FALSE(toolkit.count(own)) << own;
    // Qt's built-in formats are always there.
    for (const char* builtIn : {"PNG", "BMP", "PPM", "PGM", "PBM", "XPM", "XBM"})
        EXPECT_TRUE(toolkit.count(builtIn)) << builtIn;
    RasterFileIO* png = manager->findFormat("png");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->getExtension(), "png");
    EXPECT_EQ(png->priority, 1000);
}

TEST_F(QTRasterFileIOTest, NamesAndPixelTypes)
{
    QTRasterFileIO jpg("JPG");
    EXPECT_EQ(jpg.getName(), "JPG");
    EXPECT_EQ(jpg.getExtension(), "jpg");
    EXPECT_EQ(jpg.priority, 1000);
    // A program format of the same name at priority 100 wins the clash.
    RasterFileIOManager manager;
    QTRasterFileIO png("PNG", "PNG");
    EXPECT_EQ(png.getExtension(), "PNG");
    ASSERT_TRUE(manager.registerFormat(QTRasterFileIO("PNG")));
    png.priority = 100;
    ASSERT_TRUE(manager.registerFormat(png));
    EXPECT_FALSE(manager.registerFormat(QTRasterFileIO("PNG")));

    // A name Qt does not know gives an object without a name.
    QTRasterFileIO unknown("NOSUCHFORMAT");
    EXPECT_EQ(unknown.getName(), "");
    EXPECT_FALSE(unknown.canReadPixelType(Pix::RGB8_));
    EXPECT_EQ(unknown.priority, 1000);

    for (int t : {Pix::ANY_, Pix::RGB8_, Pix::RGBA8_, Pix::A8_, Pix::ANY8_, Pix::RGB16_, Pix::RGBA16_, Pix::A16_,
                  Pix::ANY16_}) {
        EXPECT_TRUE(png.canReadPixelType(t)) << t;
        EXPECT_TRUE(png.canWritePixelType(t)) << t;
    }
    for (int t : {Pix::RGBF_, Pix::RGBAF_, Pix::AF_, Pix::ANYF_, Pix::RGB10_, Pix::RGBA10_, Pix::ANY10_}) {
        EXPECT_FALSE(png.canReadPixelType(t)) << t;
        EXPECT_FALSE(png.canWritePixelType(t)) << t;
    }
}

// RGBA written through Qt keeps its alpha: oiiotool reads the same values,
// and the file reads back exactly, also through 16 bits.
TEST_F(QTRasterFileIOTest, WrittenFilesKeepTheirValuesAndAlpha)
{
    QTRasterFileIO png("PNG");
    for (int type : {Pix::RGBA8_, Pix::RGB8_, Pix::RGBA16_, Pix::RGB16_, Pix::A8_}) {
        SCOPED_TRACE(Pix::typeName(type));
        auto raster = makeRaster(type, 5, 5 + 16, -3, -3 + 8);
        fillPattern(*raster);
        const std::string path = scratch(std::string("w_") + Pix::typeName(type) + ".png");
        ASSERT_TRUE(png.writeRaster(SequenceFileName(path), *raster, whole(*raster), MetadataMap()));
        imagetool::Dump dump;
        ASSERT_TRUE(imagetool::dump(path, dump));
        ASSERT_EQ(dump.width, 17);
        ASSERT_EQ(dump.height, 9);
        const bool alpha = Pix::hasAlpha(type);
        ASSERT_EQ(dump.channels, alpha ? 4 : 3);
        const int n = Pix::numChannels(type);
        const bool deep = Pix::bitsPerChannel(type) == 16;
        for (int y = -3; y <= 5; ++y)
            for (int x = 5; x <= 21; ++x)
                for (int c = 0; c < dump.channels; ++c) {
                    uint32_t expected = n == 1 ? (c == 3 ? code(*raster, x, y, 0) : 0) : code(*raster, x, y, c);
                    if (deep)
                        expected >>= 8;
                    // The top row of the window is the file's first line.
                    ASSERT_EQ(dump.at(x - 5, 5 - y, c), double(expected)) << x << "," << y << " c" << c;
                }

        auto back = makeRaster(type, 0, 16, 0, 8);
        ASSERT_TRUE(png.readRaster(SequenceFileName(path), *back, whole(*back), 0, 0));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 17; ++x)
                for (int c = 0; c < n; ++c) {
                    uint32_t expected = code(*raster, x + 5, y - 3, c);
                    if (deep)
                        expected = (expected >> 8) * 257;
                    ASSERT_EQ(code(*back, x, y, c), expected);
                }
    }
}

TEST_F(QTRasterFileIOTest, FilesOfOiiotoolReadAsItDecodesThem)
{
    QTRasterFileIO png("PNG");
    const std::string rgb = scratch("oiio_rgb.png"), rgba = scratch("oiio_rgba.png");
    ASSERT_TRUE(imagetool::run({"--pattern", "fill:top=0.1,0.7,0.3:bottom=0.9,0.2,0.6", "23x11", "3", "--pattern",
                                "noise", "23x11", "3", "--add", "-d", "uint8", "-o", QString::fromStdString(rgb)}));
    ASSERT_TRUE(imagetool::run({"--pattern", "fill:top=0.1,0.7,0.3,0.2:bottom=0.9,0.2,0.6,1", "23x11", "4", "-d",
                                "uint8", "-o", QString::fromStdString(rgba)}));
    for (const std::string& path : {rgb, rgba}) {
        imagetool::Dump dump;
        ASSERT_TRUE(imagetool::dump(path, dump));
        int channels, type, depth, x0, x1, y0, y1;
        ASSERT_TRUE(png.readInfo(SequenceFileName(path), channels, type, depth, x0, x1, y0, y1));
        EXPECT_EQ(channels, dump.channels == 4 ? 1 : 0);
        EXPECT_EQ(type, Pix::RGB8_);
        EXPECT_EQ(x1, 22);
        EXPECT_EQ(y1, 10);
        // A 3-channel file read into RGBA gets full alpha; an A8 raster
        // takes each pixel's alpha.
        auto raster = makeRaster(Pix::RGBA8_, 0, 22, 0, 10);
        auto alpha = makeRaster(Pix::A8_, 0, 22, 0, 10);
        ASSERT_TRUE(png.readRaster(SequenceFileName(path), *raster, whole(*raster), 0, 0));
        ASSERT_TRUE(png.readRaster(SequenceFileName(path), *alpha, whole(*alpha), 0, 0));
        for (int y = 0; y <= 10; ++y)
            for (int x = 0; x <= 22; ++x) {
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(double(code(*raster, x, y, c)), dump.at(x, 10 - y, c));
                const double a = dump.channels == 4 ? dump.at(x, 10 - y, 3) : 255.0;
                ASSERT_EQ(double(code(*raster, x, y, 3)), a);
                ASSERT_EQ(double(code(*alpha, x, y, 0)), a);
            }
    }
}

TEST_F(QTRasterFileIOTest, RecognitionAndInfo)
{
    QTRasterFileIO ppm("PPM"), png("PNG");
    // A binary pixmap made by oiiotool.
    const std::string pixmap = scratch("binary.ppm"), picture = scratch("picture.png");
    ASSERT_TRUE(imagetool::run({"--pattern", "checker", "8x6", "3", "-d", "uint8", "-o", QString::fromStdString(pixmap)}));
    ASSERT_TRUE(imagetool::run({"--pattern", "checker", "8x6", "3", "-d", "uint8", "-o", QString::fromStdString(picture)}));
    ASSERT_EQ(imagetool::readFile(pixmap).substr(0, 2), "P6");
    EXPECT_TRUE(ppm.isFormatFile(SequenceFileName(pixmap), nullptr, 0));
    EXPECT_FALSE(ppm.isFormatFile(SequenceFileName(picture), nullptr, 0));
    EXPECT_TRUE(png.isFormatFile(SequenceFileName(picture), nullptr, 0));
    EXPECT_FALSE(png.isFormatFile(SequenceFileName(scratch("missing.png")), nullptr, 0));

    // A grey image reports its own depth.
    QImage grey(4, 3, QImage::Format_Grayscale8);
    grey.fill(77);
    const std::string greyPath = scratch("grey.png");
    ASSERT_TRUE(grey.save(QString::fromStdString(greyPath), "PNG"));
    int channels, type, depth, x0, x1, y0, y1;
    ASSERT_TRUE(png.readInfo(SequenceFileName(greyPath), channels, type, depth, x0, x1, y0, y1));
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(channels, 0);

    // Reading into 16 bits repeats the byte.
    auto deep = makeRaster(Pix::RGB16_, 0, 3, 0, 2);
    ASSERT_TRUE(png.readRaster(SequenceFileName(greyPath), *deep, whole(*deep), 0, 0));
    EXPECT_EQ(code(*deep, 1, 1, 2), 77u * 257u);

    // Undecodable files.
    const std::string junk = scratch("junk.png");
    imagetool::writeFile(junk, "\x89PNG\r\n\x1a\n garbage");
    EXPECT_FALSE(png.readInfo(SequenceFileName(junk), channels, type, depth, x0, x1, y0, y1));
    EXPECT_FALSE(png.readRaster(SequenceFileName(junk), *deep, whole(*deep), 0, 0));
    EXPECT_EQ(code(*deep, 1, 1, 2), 77u * 257u);

    // Float rasters are refused with a report.
    AssertionCapture capture;
    auto floats = makeRaster(Pix::RGBF_, 0, 3, 0, 2);
    EXPECT_FALSE(png.readRaster(SequenceFileName(greyPath), *floats, whole(*floats), 0, 0));
    EXPECT_NE(capture.text().find("Assertion"), std::string::npos);
}

TEST_F(QTRasterFileIOTest, RegionsAndWindows)
{
    QTRasterFileIO png("PNG");
    auto source = makeRaster(Pix::RGB8_, 0, 9, 0, 7);
    fillPattern(*source);
    const std::string path = scratch("region.png");
    ASSERT_TRUE(png.writeRaster(SequenceFileName(path), *source, whole(*source), MetadataMap()));

    // The bottom scan line lands in raster row 0; a region offset into the
    // picture lands at the window's origin, clipped to the picture.
    auto target = makeRaster(Pix::RGB8_, 20, 29, 40, 45);
    ASSERT_TRUE(png.readRaster(SequenceFileName(path), *target, 22, 29, 41, 45, 3, 4));
    for (int y = 41; y <= 44; ++y)
        for (int x = 22; x <= 28; ++x)
            ASSERT_EQ(code(*target, x, y, 1), pattern(x - 22 + 3, y - 41 + 4, 1)) << x << "," << y;
    EXPECT_EQ(code(*target, 29, 41, 1), 0u);
    EXPECT_EQ(code(*target, 22, 45, 1), 0u);
    EXPECT_TRUE(png.readRaster(SequenceFileName(path), *target, 20, 29, 40, 45, 100, 0));
    EXPECT_FALSE(png.readRaster(SequenceFileName(path), *target, 10, 29, 40, 45, 0, 0));

    // A window reaching past the raster: the full window size, the part
    // outside the raster transparent black; no overlap writes nothing.
    auto rgba = makeRaster(Pix::RGBA8_, 0, 9, 0, 7);
    fillPattern(*rgba);
    const std::string wide = scratch("wide.png");
    ASSERT_TRUE(png.writeRaster(SequenceFileName(wide), *rgba, -2, 9, 0, 9, MetadataMap()));
    QImage image(QString::fromStdString(wide));
    ASSERT_EQ(image.width(), 12);
    ASSERT_EQ(image.height(), 10);
    EXPECT_EQ(image.pixel(0, 9), 0u);
    EXPECT_EQ(qAlpha(image.pixel(5, 0)), 0);
    EXPECT_EQ(uint32_t(qGreen(image.pixel(2, 9))), pattern(0, 0, 1));
    EXPECT_EQ(uint32_t(qAlpha(image.pixel(2, 9))), pattern(0, 0, 3));
    const std::string none = scratch("none.png");
    EXPECT_FALSE(png.writeRaster(SequenceFileName(none), *rgba, 50, 60, 0, 7, MetadataMap()));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(none)));
    EXPECT_FALSE(png.writeRaster(SequenceFileName(scratch("no/folder/x.png")), *rgba, whole(*rgba), MetadataMap()));

    // A disk that fills up during the write: false, and the earlier file
    // stays. Run in a child process whose file-size limit stops the writes.
    const std::string before = imagetool::readFile(wide);
    auto large = makeRaster(Pix::RGBA8_, 0, 299, 0, 299);
    fillPattern(*large);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {2048, 2048};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool written = png.writeRaster(SequenceFileName(wide), *large, whole(*large), MetadataMap());
        _exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write that did not reach the disk answered true";
    EXPECT_EQ(imagetool::readFile(wide), before);
}

// A clone has its own lock, reader and writer: two threads reading through
// clones and one object shared by two threads all get whole pictures.
TEST_F(QTRasterFileIOTest, ReadsFromSeveralThreads)
{
    QTRasterFileIO png("PNG");
    auto source = makeRaster(Pix::RGBA8_, 0, 63, 0, 47);
    fillPattern(*source);
    const std::string path = scratch("threads.png");
    ASSERT_TRUE(png.writeRaster(SequenceFileName(path), *source, whole(*source), MetadataMap()));
    std::unique_ptr<RasterFileIO> copy(png.clone());
    EXPECT_EQ(copy->getName(), "PNG");
    EXPECT_EQ(copy->priority, 1000);
    std::atomic<int> failures{0};
    auto work = [&](RasterFileIO* format) {
        for (int i = 0; i < 20; ++i) {
            auto target = makeRaster(Pix::RGBA8_, 0, 63, 0, 47);
            if (!format->readRaster(SequenceFileName(path), *target, whole(*target), 0, 0) ||
                std::memcmp(target->data(), source->data(), source->dataSize(false)) != 0)
                ++failures;
        }
    };
    std::thread a(work, &png), b(work, &png), c(work, copy.get());
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
