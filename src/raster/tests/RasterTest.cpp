#include "raster/RasterType.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

const int32_t ALL_CODES[] = {1, 2, 3, 17, 18, 19, 33, 34, 35, 49, 50};

std::unique_ptr<Raster> make(int32_t code, int32_t x0, int32_t x1, int32_t y0, int32_t y1, bool allocate = true)
{
    return std::unique_ptr<Raster>(createRaster("test", code, x0, x1, y0, y1, allocate));
}

// A distinct grey per pixel, so moved pixels can be recognised.
float mark(int x, int y)
{
    return float(((x * 7 + y * 13) % 50) + 1) / 64.0f;
}

void paint(Raster& raster)
{
    const Extents& e = raster.extents();
    for (int y = e.y0; y <= e.y1; ++y)
        for (int x = e.x0; x <= e.x1; ++x)
            raster.setRGBA(x, y, mark(x, y), 1.0f - mark(x, y), 0.5f * mark(x, y), mark(x, y));
}

std::vector<uint8_t> bytesOfPixel(const Raster& raster, int x, int y)
{
    const uint8_t* p = raster.pixelAddress(x, y);
    return std::vector<uint8_t>(p, p + raster.pixelSize());
}

struct Ppm {
    std::vector<uint8_t> bytes;
    std::string header() const
    {
        // Up to the third line feed.
        size_t lines = 0, i = 0;
        while (i < bytes.size() && lines < 3)
            if (bytes[i++] == '\n')
                ++lines;
        return std::string(bytes.begin(), bytes.begin() + long(i));
    }
};

Ppm ppmOf(const Raster& raster, bool normalise)
{
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    uint64_t length = 12345;
    raster.toPPM(data, length, normalise);
    Ppm ppm;
    if (data)
        ppm.bytes.assign(data, data + length);
    else
        EXPECT_EQ(length, 0u);
    delete[] data;
    return ppm;
}

// Byte of the dump: channel x 255.9, clamped, truncated.
uint8_t dumpByte(float c)
{
    const double x = double(c) * 255.9;
    if (!(x > 0.0))
        return 0;
    return x >= 255.0 ? 255 : uint8_t(x);
}

} // namespace

TEST(RasterTest, WindowsFromSizeAndFromBounds)
{
    RasterType<PixelRGBA8> sized("thumb", 92, 69, false);
    EXPECT_EQ(sized.extents(), Extents(0, 91, 0, 68));
    EXPECT_EQ(sized.name(), "thumb");
    EXPECT_FALSE(sized.hasMemory());
    EXPECT_EQ(sized.data(), nullptr);
    EXPECT_EQ(sized.pixelType(), Pix::RGBA8_);

    RasterType<PixelRGBA8> bounded("", 10, 19, 5, 9, true);
    EXPECT_EQ(bounded.width(), 10);
    EXPECT_EQ(bounded.height(), 5);
    EXPECT_EQ(bounded.pixelAddress(10, 5), bounded.data());
}

TEST(RasterTest, DataSizesRoundToBlockSteps)
{
    struct Case {
        int32_t code;
        Extents window;
        uint64_t exact, rounded;
    };
    const Case cases[] = {
        {Pix::RGBA8_, Extents(1920, 1080), 8294400, 8306688},
        {Pix::RGBA8_, Extents(64, 64), 16384, 16384},
        {Pix::A8_, Extents(1, 1), 1, 16384},
        {Pix::RGBA8_, Extents(100, 100), 40000, 49152},
        {Pix::RGB16_, Extents(-5, 4, 100, 101), 120, 16384},
        {Pix::RGBAF_, Extents(4096, 2160), 141557760, 141557760},
        // Above 4 GiB: counted in 64 bits.
        {Pix::RGBAF_, Extents(65536, 65536), uint64_t(1) << 36, uint64_t(1) << 36},
        {Pix::RGB8_, Extents(40000, 30000), 4800000000ull, 4800004096ull},
        // Codes that are no structure have no size.
        {Pix::ANY16_, Extents(10, 10), 0, 0},
        {7, Extents(10, 10), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Raster::dataSize(c.code, c.window, false), c.exact) << c.code << " " << c.window.x1;
        EXPECT_EQ(Raster::dataSize(c.code, c.window, true), c.rounded) << c.code << " " << c.window.x1;
    }
    RasterType<PixelRGBA8> raster("r", 100, 100, false);
    EXPECT_EQ(raster.dataSize(false), 40000u);
    EXPECT_EQ(raster.dataSize(true), 49152u);
}

TEST(RasterTest, WindowsOfNoValidSizeGetNoBlock)
{
    const Extents bad[] = {
        Extents(0, -1, 0, 9),                        // width 0
        Extents(0, 9, 5, 3),                         // negative height
        Extents(),                                   // the unset window
        Extents(INT32_MIN, INT32_MAX, 0, 0),         // width overflows 32 bits
        Extents(0, INT32_MAX, 0, INT32_MAX),         // absurd in both sides
        Extents(0, int32_t(Raster::MAX_SIDE), 0, 0), // one past the side limit
        Extents(0, 70000, 0, 70000),                 // too many pixels
    };
    for (const Extents& window : bad) {
        SCOPED_TRACE(std::to_string(window.x0) + " " + std::to_string(window.x1) + " " + std::to_string(window.y0) +
                     " " + std::to_string(window.y1));
        EXPECT_FALSE(Raster::validWindow(window));
        for (int32_t code : ALL_CODES) {
            EXPECT_EQ(Raster::dataSize(code, window, false), 0u);
            EXPECT_EQ(Raster::dataSize(code, window, true), 0u);
            std::unique_ptr<Raster> raster(createRasterFromRect("hostile", code, window, true));
            ASSERT_TRUE(raster);
            EXPECT_FALSE(raster->hasMemory());
            EXPECT_FALSE(raster->allocate());
            EXPECT_FALSE(raster->allocate(100));
            EXPECT_FALSE(raster->hasMemory());
            // Whole-raster operations leave it alone.
            raster->flipVertical();
            raster->flipHorizontal();
            raster->scaleColour(0.5f);
            EXPECT_TRUE(ppmOf(*raster, false).bytes.empty());
        }
    }
    // The largest valid window is still sized exactly, without allocating.
    const Extents largest(0, int32_t(Raster::MAX_SIDE - 1), 0, 4095);
    EXPECT_TRUE(Raster::validWindow(largest));
    EXPECT_EQ(Raster::dataSize(Pix::RGBAF_, largest, false), uint64_t(Raster::MAX_SIDE) * 4096 * 16);
}

TEST(RasterTest, AllocationSizesAndAlignment)
{
    RasterType<PixelRGBA8> raster("r", 100, 100, false);
    EXPECT_TRUE(raster.allocate(100000));
    EXPECT_EQ(raster.memorySize(), 114688u);
    EXPECT_TRUE(raster.allocate(10));
    EXPECT_EQ(raster.memorySize(), 49152u);
    EXPECT_TRUE(raster.ownsMemory());
    const uintptr_t alignment = uintptr_t(raster.memoryAlignment());
    EXPECT_GE(alignment, 4096u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(raster.data()) % alignment, 0u);

    // The same rounded size keeps the block.
    uint8_t* block = raster.data();
    EXPECT_TRUE(raster.resizeMemory(40001));
    EXPECT_EQ(raster.data(), block);
    EXPECT_TRUE(raster.allocate());
    EXPECT_EQ(raster.data(), block);

    // Size 0 releases it; absurd sizes are refused and change nothing.
    EXPECT_TRUE(raster.resizeMemory(0));
    EXPECT_FALSE(raster.hasMemory());
    EXPECT_EQ(raster.memorySize(), 0u);
    EXPECT_TRUE(raster.allocate());
    block = raster.data();
    EXPECT_FALSE(raster.resizeMemory(std::numeric_limits<uint64_t>::max()));
    EXPECT_FALSE(raster.resizeMemory(std::numeric_limits<uint64_t>::max() - 16383));
    EXPECT_EQ(raster.data(), block);
    EXPECT_EQ(raster.memorySize(), 49152u);
    EXPECT_FALSE(raster.allocate(std::numeric_limits<uint64_t>::max()));
    EXPECT_EQ(raster.data(), block);
}

TEST(RasterTest, MemoryHandedOverStaysTheCallers)
{
    std::vector<uint8_t> buffer(4 * 6 * 4, 0);
    {
        RasterType<PixelRGBA8> raster("view", 6, 4, false);
        EXPECT_EQ(raster.setMemory(buffer.data(), buffer.size()), buffer.size());
        EXPECT_FALSE(raster.ownsMemory());
        EXPECT_EQ(raster.memorySize(), buffer.size()); // no rounding
        ASSERT_TRUE(raster.hasPixels());
        raster.setRGBA(5, 3, 1.0f, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(buffer[buffer.size() - 4], 255);

        // Taking an own block afterwards leaves the caller's memory alone.
        EXPECT_TRUE(raster.allocate());
        EXPECT_TRUE(raster.ownsMemory());
        EXPECT_NE(raster.data(), buffer.data());
        raster.setMemory(buffer.data(), buffer.size());
    }
    buffer[0] = 7; // still ours after the raster is gone

    // Too small a buffer for the window holds no usable pixels.
    RasterType<PixelRGBA8> small("small", 6, 4, false);
    small.setMemory(buffer.data(), 10);
    EXPECT_TRUE(small.hasMemory());
    EXPECT_FALSE(small.hasPixels());
    small.flipVertical();
    small.scaleColour(2.0f);
    EXPECT_TRUE(ppmOf(small, false).bytes.empty());
}

TEST(RasterTest, CopyDropsTheCacheFlagAndDeletionWarnsAboutSetFlags)
{
    auto* source = new RasterType<PixelRGB8>("cached", 4, 4, true);
    source->setFlags(Raster::CACHED_ | Raster::EMPTY_);
    source->setPixelAspect(1.5f);

    testing::internal::CaptureStderr();
    auto* copy = new RasterType<PixelRGB8>(*source, false);
    EXPECT_EQ(copy->flags(), uint32_t(Raster::EMPTY_));
    EXPECT_EQ(copy->pixelAspect(), 1.5f);
    EXPECT_EQ(copy->name(), "cached");
    delete copy;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    char expected[128];
    std::snprintf(expected, sizeof expected, "Warning: deleting raster %p with flag 0x3\n", static_cast<void*>(source));
    testing::internal::CaptureStderr();
    delete source;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);

    auto* plain = new RasterType<PixelA8>("p", 1, 1, false);
    plain->clearFlag(Raster::EMPTY_);
    plain->setFlag(4);
    std::snprintf(expected, sizeof expected, "Warning: deleting raster %p with flag 0x4\n", static_cast<void*>(plain));
    testing::internal::CaptureStderr();
    delete plain;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

TEST(RasterTest, NewRastersTakeTheDefaultPixelAspect)
{
    const float saved = Raster::defaultPixelAspect();
    Raster::setDefaultPixelAspect(2.0f);
    RasterType<PixelRGBF> a("a", 1, 1, false);
    std::unique_ptr<Raster> b(createRaster("b", Pix::A16_, 0, 0, 0, 0, false));
    Raster::setDefaultPixelAspect(saved);
    EXPECT_EQ(a.pixelAspect(), 2.0f);
    EXPECT_EQ(b->pixelAspect(), 2.0f);
    std::unique_ptr<Raster> c(a.clone(false));
    EXPECT_EQ(c->pixelAspect(), 2.0f);
}

TEST(RasterTest, SameLayoutComparesWindowAndTypeOnly)
{
    RasterType<PixelRGB8> rgb("a", 0, 9, 0, 9, false);
    RasterType<PixelRGBA8> rgba("b", 0, 9, 0, 9, false);
    RasterType<PixelRGB8> other("c", 0, 9, 0, 9, true);
    RasterType<PixelRGB8> shifted("a", 1, 10, 0, 9, false);
    other.setFlags(0);
    other.setPixelAspect(3.0f);
    EXPECT_FALSE(rgb.sameLayout(rgba));
    EXPECT_TRUE(rgb.sameLayout(other));
    EXPECT_FALSE(rgb.sameLayout(shifted));
}

TEST(RasterTest, FlipsMoveWholePixelsOfEveryStructure)
{
    const Extents windows[] = {Extents(10, 19, 5, 9), Extents(-2, 0, 0, 2), Extents(3, 3, 0, 3), Extents(0, 3, 7, 7)};
    for (int32_t code : ALL_CODES)
        for (const Extents& w : windows) {
            SCOPED_TRACE(std::to_string(code) + " width " + std::to_string(w.x1 - w.x0 + 1));
            auto raster = make(code, w.x0, w.x1, w.y0, w.y1);
            paint(*raster);
            // Fill the unused byte of RGB8 too: a flip moves it with its pixel.
            if (code == Pix::RGB8_)
                for (int y = w.y0; y <= w.y1; ++y)
                    for (int x = w.x0; x <= w.x1; ++x)
                        raster->pixelAddress(x, y)[3] = uint8_t(x * 16 + y);
            std::unique_ptr<Raster> original(raster->clone(true));

            raster->flipVertical();
            for (int y = w.y0; y <= w.y1; ++y)
                for (int x = w.x0; x <= w.x1; ++x)
                    ASSERT_EQ(bytesOfPixel(*raster, x, y), bytesOfPixel(*original, x, w.y0 + w.y1 - y)) << x << "," << y;

            raster->flipVertical();
            raster->flipHorizontal();
            for (int y = w.y0; y <= w.y1; ++y)
                for (int x = w.x0; x <= w.x1; ++x)
                    ASSERT_EQ(bytesOfPixel(*raster, x, y), bytesOfPixel(*original, w.x0 + w.x1 - x, y)) << x << "," << y;
        }
}

TEST(RasterTest, ScaleColourByStructure)
{
    {
        RasterType<PixelRGBA8> raster("r", 2, 1, true);
        *raster.pixel(0, 0) = PixelRGBA8{255, 128, 1, 200};
        *raster.pixel(1, 0) = PixelRGBA8{10, 0, 255, 7};
        raster.scaleColour(0.5f);
        const PixelRGBA8 p = *raster.pixel(0, 0);
        EXPECT_EQ(p.r, 128);
        EXPECT_EQ(p.g, 64);
        EXPECT_EQ(p.b, 1);
        EXPECT_EQ(p.a, 200);
        raster.scaleColour(4.0f);
        EXPECT_EQ(raster.pixel(0, 0)->r, 255); // clamped
        EXPECT_EQ(raster.pixel(1, 0)->r, 20);
        EXPECT_EQ(raster.pixel(1, 0)->a, 7);
    }
    {
        RasterType<PixelRGB8> raster("r", 1, 1, true);
        *raster.pixel(0, 0) = PixelRGB8{200, 100, 50, 0x5A};
        raster.scaleColour(0.25f);
        EXPECT_EQ(raster.pixel(0, 0)->r, 50);
        EXPECT_EQ(raster.pixel(0, 0)->g, 25);
        EXPECT_EQ(raster.pixel(0, 0)->b, 13);
        EXPECT_EQ(raster.pixel(0, 0)->pad, 0x5A);
    }
    {
        // Each 10-bit field scaled in place; the two low bits kept.
        RasterType<PixelRGBA10> raster("r", 1, 1, true);
        raster.pixel(0, 0)->word = PixelChannel::packWord(1023, 512, 10, 2);
        raster.scaleColour(0.5f);
        EXPECT_EQ(raster.pixel(0, 0)->word, PixelChannel::packWord(512, 256, 5, 2));
        RasterType<PixelRGB10> rgb("r", 1, 1, true);
        rgb.pixel(0, 0)->word = PixelChannel::packWord(100, 1023, 0, 1);
        rgb.scaleColour(2.0f);
        EXPECT_EQ(rgb.pixel(0, 0)->word, PixelChannel::packWord(200, 1023, 0, 1));
    }
    {
        RasterType<PixelRGBA16> raster("r", 1, 1, true);
        *raster.pixel(0, 0) = PixelRGBA16{65535, 1000, 4, 777};
        raster.scaleColour(0.5f);
        EXPECT_EQ(raster.pixel(0, 0)->r, 32768);
        EXPECT_EQ(raster.pixel(0, 0)->g, 500);
        EXPECT_EQ(raster.pixel(0, 0)->b, 2);
        EXPECT_EQ(raster.pixel(0, 0)->a, 777);
    }
    {
        RasterType<PixelRGBAF> raster("r", 1, 1, true);
        *raster.pixel(0, 0) = PixelRGBAF{1.0f, -2.0f, 0.5f, 0.25f};
        raster.scaleColour(3.0f);
        EXPECT_EQ(raster.pixel(0, 0)->r, 3.0f);
        EXPECT_EQ(raster.pixel(0, 0)->g, -6.0f);
        EXPECT_EQ(raster.pixel(0, 0)->b, 1.5f);
        EXPECT_EQ(raster.pixel(0, 0)->a, 0.25f);
    }
    {
        // The single channel of alpha-only types is scaled.
        RasterType<PixelA8> a8("r", 1, 1, true);
        a8.pixel(0, 0)->a = 200;
        a8.scaleColour(0.5f);
        EXPECT_EQ(a8.pixel(0, 0)->a, 100);
        RasterType<PixelA16> a16("r", 1, 1, true);
        a16.pixel(0, 0)->a = 60000;
        a16.scaleColour(2.0f);
        EXPECT_EQ(a16.pixel(0, 0)->a, 65535);
        RasterType<PixelAF> af("r", 1, 1, true);
        af.pixel(0, 0)->a = 0.75f;
        af.scaleColour(2.0f);
        EXPECT_EQ(af.pixel(0, 0)->a, 1.5f);
    }
    // Every 8-bit code against the rounding rule written out here.
    RasterType<PixelRGB8> all("r", 256, 1, true);
    for (int c = 0; c < 256; ++c)
        *all.pixel(c, 0) = PixelRGB8{uint8_t(c), uint8_t(c), uint8_t(255 - c), 0};
    all.scaleColour(0.7f);
    for (int c = 0; c < 256; ++c) {
        const float t = float(c) * (1.0f / 255.0f) * 0.7f;
        const int expected = int(std::floor(double(t) * 255.0 + 0.5));
        ASSERT_EQ(all.pixel(c, 0)->r, expected) << c;
    }
}

TEST(RasterTest, PpmOfTheWorkedExample)
{
    RasterType<PixelRGB8> raster("r", 2, 1, true);
    *raster.pixel(0, 0) = PixelRGB8{255, 0, 0, 9};
    *raster.pixel(1, 0) = PixelRGB8{0, 0, 255, 9};
    const Ppm ppm = ppmOf(raster, false);
    const uint8_t expected[] = {'P', '6', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 255, 0, 0, 0, 0, 255};
    ASSERT_EQ(ppm.bytes.size(), 17u);
    EXPECT_EQ(std::memcmp(ppm.bytes.data(), expected, 17), 0);

    RasterType<PixelRGB8> thumb("r", 92, 69, true);
    EXPECT_EQ(ppmOf(thumb, false).header(), "P6\n92 69\n255\n");
    EXPECT_EQ(ppmOf(thumb, false).bytes.size(), 13u + 3u * 92 * 69);
}

TEST(RasterTest, PpmNormalisesSingleChannelFloats)
{
    RasterType<PixelAF> raster("depth", 3, 1, true);
    for (int x = 0; x < 3; ++x)
        raster.pixel(x, 0)->a = 4.0f;
    Ppm ppm = ppmOf(raster, true);
    ASSERT_EQ(ppm.bytes.size(), 11u + 9u);
    for (size_t i = 11; i < ppm.bytes.size(); ++i)
        EXPECT_EQ(ppm.bytes[i], 255); // all equal: white

    raster.pixel(0, 0)->a = -2.0f;
    raster.pixel(1, 0)->a = 0.0f;
    raster.pixel(2, 0)->a = 2.0f;
    ppm = ppmOf(raster, true);
    const uint8_t normalised[] = {255, 255, 255, 127, 127, 127, 0, 0, 0};
    EXPECT_EQ(std::memcmp(ppm.bytes.data() + 11, normalised, 9), 0);
    // Without normalising the values are clamped like any colour.
    ppm = ppmOf(raster, false);
    const uint8_t plain[] = {0, 0, 0, 0, 0, 0, 255, 255, 255};
    EXPECT_EQ(std::memcmp(ppm.bytes.data() + 11, plain, 9), 0);
    // Other types ignore the flag.
    RasterType<PixelA16> a16("a", 1, 1, true);
    a16.pixel(0, 0)->a = 0;
    EXPECT_EQ(ppmOf(a16, true).bytes.back(), 0);
}

TEST(RasterTest, NoBlockNoPpm)
{
    RasterType<PixelRGBA8> raster("r", 5, 5, false);
    EXPECT_TRUE(ppmOf(raster, false).bytes.empty());
    uint8_t* data = nullptr;
    uint64_t length = 99;
    Raster::encodePPM(raster, data, length, true);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
}

// The dump of every structure read by an independent PNM reader: the rows
// come out top first and each byte follows the 255.9 rule.
TEST(RasterTest, PpmReadBackByAnIndependentReader)
{
    const QString oiiotool = QStandardPaths::findExecutable(QStringLiteral("oiiotool"));
    if (oiiotool.isEmpty())
        GTEST_SKIP() << "oiiotool not found";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const Extents w(-3, 4, 10, 14); // 8 x 5, not at the origin
    std::vector<std::unique_ptr<Raster>> rasters;
    QStringList arguments{QStringLiteral("--dumpdata")};
    for (int32_t code : ALL_CODES) {
        rasters.push_back(make(code, w.x0, w.x1, w.y0, w.y1));
        paint(*rasters.back());
        uint8_t* data = nullptr;
        uint64_t length = 0;
        Raster::encodePPM(*rasters.back(), data, length, false);
        ASSERT_NE(data, nullptr);
        const QString path = dir.filePath(QStringLiteral("dump%1.ppm").arg(code));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(data), qint64(length));
        file.close();
        delete[] data;
        arguments << path;
    }

    QProcess process;
    process.start(oiiotool, arguments);
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());

    // One section per file, each starting with the file's own line.
    for (size_t i = 0; i < rasters.size(); ++i) {
        const Raster& raster = *rasters[i];
        SCOPED_TRACE(raster.pixelType());
        const QString name = QStringLiteral("dump%1.ppm").arg(raster.pixelType());
        const qsizetype begin = out.indexOf(name);
        ASSERT_GE(begin, 0) << out.toStdString();
        const qsizetype end = out.indexOf(QStringLiteral("dump"), begin + name.size());
        const QString section = out.mid(begin, end < 0 ? -1 : end - begin);
        ASSERT_TRUE(section.contains(QStringLiteral("8 x    5, 3 channel, uint8"))) << section.toStdString();

        static const QRegularExpression line(QStringLiteral("Pixel \\((\\d+), (\\d+)\\): (\\d+) (\\d+) (\\d+)"));
        int seen = 0;
        auto it = line.globalMatch(section);
        while (it.hasNext()) {
            const auto m = it.next();
            const int column = m.captured(1).toInt(), row = m.captured(2).toInt();
            // The file's first row is the raster's top row, y1.
            const int x = w.x0 + column, y = w.y1 - row;
            float r, g, b;
            raster.getRGB(x, y, r, g, b);
            EXPECT_EQ(m.captured(3).toInt(), dumpByte(r)) << x << "," << y;
            EXPECT_EQ(m.captured(4).toInt(), dumpByte(g)) << x << "," << y;
            EXPECT_EQ(m.captured(5).toInt(), dumpByte(b)) << x << "," << y;
            ++seen;
        }
        EXPECT_EQ(seen, 40);
    }
}
