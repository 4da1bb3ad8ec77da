#include "fileio/RasterFileIO.h"

#include "geometry/EnumParam.h"
#include "geometry/OnOffAutoEnumParam.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <set>

namespace
{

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

} // namespace
