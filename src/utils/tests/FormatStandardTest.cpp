#include "utils/FormatStandard.h"
#include "utils/FrameRate.h"
#include "utils/PixelAspect.h"
#include "utils/Timecode.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Stand-ins with the clip and raster queries that findStandard uses.
struct FakeRaster
{
    Extents window;
    Extents getExtents() const { return window; }
};

struct FakeClip
{
    const FakeRaster* raster;
    float frameRate;
    float pixelAspect;
    const FakeRaster* getRaster() const { return raster; }
    float getFrameRate() const { return frameRate; }
    float getPixelAspect() const { return pixelAspect; }
};

// A raster that names its window as the raster class does.
struct OtherRaster
{
    Extents window;
    const Extents& extents() const { return window; }
};

struct OtherClip
{
    OtherRaster raster;
    const OtherRaster* getRaster() const { return &raster; }
    float getFrameRate() const { return 25.0f; }
    float getPixelAspect() const { return 1.0f; }
};

// The copy installed with the program, found from the test data folder that
// ctest names (a cached compiler may leave __FILE__ relative).
std::string installedFile()
{
    const char* data = std::getenv("KV_TEST_DATA_DIR");
    const std::filesystem::path folder = data ? data : "src/utils/tests/data";
    return (folder / "../../../../data/formatStandards.xml").lexically_normal();
}

} // namespace

TEST(FormatStandard, FindsTheFirstStandardMatchingWindowRateAndAspect)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/formatStandards.xml";
    std::ofstream(path) << "<root>"
                           "<frameRates>"
                           "<frameRate><name>25</name><fps>25</fps></frameRate>"
                           "<frameRate><name>29.97</name><fps>30</fps><dropFrame>true</dropFrame></frameRate>"
                           "</frameRates>"
                           "<pixelAspectRatios>"
                           "<pixelAspectRatio><name>Square</name><ratio>1:1</ratio></pixelAspectRatio>"
                           "<pixelAspectRatio><name>NTSC</name><ratio>11:10</ratio></pixelAspectRatio>"
                           "</pixelAspectRatios>"
                           "<formatStandards>"
                           "<formatStandard><name>NTSC</name><resolution>720 486</resolution>"
                           "<frameRate>29.97</frameRate><pixelAspect>NTSC</pixelAspect></formatStandard>"
                           "<formatStandard><name>HD 25</name><resolution>1920 1080</resolution>"
                           "<frameRate>25</frameRate><pixelAspect>Square</pixelAspect></formatStandard>"
                           "<formatStandard><name>HD again</name><resolution>1920 1080</resolution>"
                           "<frameRate>25</frameRate><pixelAspect>Square</pixelAspect></formatStandard>"
                           "<formatStandard><name>HD 29.97</name><resolution>1920 1080</resolution>"
                           "<frameRate>29.97</frameRate><pixelAspect>Square</pixelAspect></formatStandard>"
                           "</formatStandards>"
                           "</root>";
    FrameRate rates({path});
    PixelAspect aspects({path});
    FormatStandard standards({path}, &rates, &aspects);

    struct Case
    {
        Extents window;
        float frameRate;
        float pixelAspect;
        int index;
    } cases[] = {
        {Extents(0, 1919, 0, 1079), 25.0f, 1.0f, 1},
        {Extents(0, 1919, 0, 1079), 25.0f, 1.0000019f, -1},
        {Extents(0, 1919, 0, 1079), 29.97f, 1.0f, 3},
        {Extents(0, 1919, 0, 1079), 30.0f, 1.0f, -1},
        {Extents(0, 719, 0, 485), 29.97f, 10.0f / 11.0f, 0},
        // The window must match value by value, not only in size.
        {Extents(1, 1920, 0, 1079), 25.0f, 1.0f, -1},
        {Extents(0, 1919, 0, 1080), 25.0f, 1.0f, -1},
        {Extents(), 25.0f, 1.0f, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(standards.findStandard(c.window, c.frameRate, c.pixelAspect), c.index)
            << c.window.x1 << "x" << c.window.y1 << " " << c.frameRate << " " << c.pixelAspect;
    }

    const FakeRaster hd{Extents(1920, 1080)};
    const FakeClip clip{&hd, 25.0f, 1.0f};
    EXPECT_EQ(standards.findStandard(&clip), 1);
    const FakeClip squeezed{&hd, 25.0f, 1.0000019f};
    EXPECT_EQ(standards.findStandard(&squeezed), -1);
    const FakeClip noRaster{nullptr, 25.0f, 1.0f};
    EXPECT_EQ(standards.findStandard(&noRaster), -1);
    EXPECT_EQ(standards.findStandard(static_cast<const FakeClip*>(nullptr)), -1);
    const OtherClip other{OtherRaster{Extents(1920, 1080)}};
    EXPECT_EQ(standards.findStandard(&other), 1);
}

TEST(FormatStandard, NeverAnnouncesStandardsItself)
{
    const std::string path = installedFile();
    FrameRate rates({path});
    PixelAspect aspects({path});
    FormatStandard standards({path}, &rates, &aspects);
    int announced = 0;
    QObject::connect(&standards, &FormatStandard::newStandard, [&announced](const FormatStandard::Standard&) { ++announced; });
    EXPECT_FALSE(standards.readStandards().isEmpty());
    EXPECT_EQ(announced, 0);
}

TEST(FormatStandard, InstalledFileHoldsTheCommonRatesAspectsAndFormats)
{
    const std::string path = installedFile();
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    FrameRate rates({path});
    PixelAspect aspects({path});
    FormatStandard standards({path}, &rates, &aspects);

    ASSERT_FALSE(standards.readStandards().isEmpty()) << standards.getError();
    EXPECT_EQ(rates.getError(), "");
    EXPECT_EQ(aspects.getError(), "");
    EXPECT_EQ(standards.getError(), "");

    for (float fps : {23.976f, 24.0f, 25.0f, 29.97f, 30.0f, 48.0f, 50.0f, 59.94f, 60.0f})
        EXPECT_TRUE(rates.isStandardRate(fps)) << fps;
    EXPECT_TRUE(rates.isSupported(Timecode(0u, 29.97f)));
    EXPECT_TRUE(rates.isSupported(Timecode(0u, 30.0f)));

    struct Case
    {
        int width, height;
        float fps, aspect;
    } formats[] = {
        {720, 576, 25.0f, 59.0f / 54.0f},  {720, 486, 29.97f, 10.0f / 11.0f}, {1280, 720, 50.0f, 1.0f},
        {1280, 720, 59.94f, 1.0f},         {1920, 1080, 23.98f, 1.0f},        {1920, 1080, 25.0f, 1.0f},
        {1920, 1080, 29.97f, 1.0f},        {2048, 1080, 24.0f, 1.0f},         {4096, 2160, 24.0f, 1.0f},
        {2048, 1556, 24.0f, 1.0f},         {4096, 3112, 24.0f, 1.0f},
    };
    for (const auto& f : formats) {
        EXPECT_GE(standards.findStandard(Extents(f.width, f.height), f.fps, f.aspect), 0)
            << f.width << "x" << f.height << " " << f.fps;
    }
}
