#include "clips/ClipDescription.h"
#include "clips/RasterClip.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

ClipDescription film(int32_t type = Pix::RGB16_)
{
    return ClipDescription(0x3, 2048, 1556, type, 1.0f, 1.0f);
}

} // namespace

TEST(ClipDescription, KeepsTheSixValuesInConstructorOrder)
{
    const ClipDescription d(7, 1920, 1080, Pix::RGBAF_, 0.5f, 0.25f);
    EXPECT_EQ(d.attributes, 7);
    EXPECT_EQ(d.width, 1920);
    EXPECT_EQ(d.height, 1080);
    EXPECT_EQ(d.pixelType, Pix::RGBAF_);
    EXPECT_FLOAT_EQ(d.xRatio, 0.5f);
    EXPECT_FLOAT_EQ(d.yRatio, 0.25f);

    ClipDescription copy(film());
    copy = d;
    EXPECT_EQ(copy.width, 1920);
    ClipDescription& self = copy;
    copy = self;
    EXPECT_EQ(copy.height, 1080);
}

TEST(ClipDescription, MatchesFieldByFieldUnderTheMask)
{
    const ClipDescription base(0x3, 1024, 778, Pix::RGB8_, 0.5f, 0.5f);
    const struct
    {
        const char* what;
        ClipDescription other;
        int mask;
        bool matches;
    } cases[] = {
        {"pixel type only", ClipDescription(0x3, 1024, 778, Pix::RGBAF_, 0.5f, 0.5f), ClipDescription::ALL_, true},
        {"pixel type under its own bit", ClipDescription(0x3, 1024, 778, Pix::A8_, 0.5f, 0.5f), 0x02, true},
        {"attributes", ClipDescription(0x1, 1024, 778, Pix::RGB8_, 0.5f, 0.5f), ClipDescription::ALL_, false},
        {"attributes unmasked", ClipDescription(0x1, 1024, 778, Pix::RGB8_, 0.5f, 0.5f), 0x3E, true},
        {"any attributes", ClipDescription(-1, 1024, 778, Pix::RGB8_, 0.5f, 0.5f), ClipDescription::ALL_, true},
        {"width", ClipDescription(0x3, 1023, 778, Pix::RGB8_, 0.5f, 0.5f), ClipDescription::ALL_, false},
        {"any width", ClipDescription(0x3, -1, 778, Pix::RGB8_, 0.5f, 0.5f), ClipDescription::ALL_, true},
        {"height", ClipDescription(0x3, 1024, 777, Pix::RGB8_, 0.5f, 0.5f), ClipDescription::ALL_, false},
        {"height unmasked", ClipDescription(0x3, 1024, 777, Pix::RGB8_, 0.5f, 0.5f), 0x37, true},
        {"x ratio within 0.001", ClipDescription(0x3, 1024, 778, Pix::RGB8_, 0.5009f, 0.5f), ClipDescription::ALL_,
         true},
        {"x ratio apart", ClipDescription(0x3, 1024, 778, Pix::RGB8_, 0.5011f, 0.5f), ClipDescription::ALL_, false},
        {"y ratio apart", ClipDescription(0x3, 1024, 778, Pix::RGB8_, 0.5f, 0.25f), ClipDescription::ALL_, false},
        {"y ratio unmasked", ClipDescription(0x3, 1024, 778, Pix::RGB8_, 0.5f, 0.25f), 0x1F, true},
        {"any ratio", ClipDescription(0x3, 1024, 778, Pix::RGB8_, 0.0f, -1.0f), ClipDescription::ALL_, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base.matches(c.other, c.mask), c.matches) << c.what;
        EXPECT_EQ(c.other.matches(base, c.mask), c.matches) << c.what << " (other way round)";
    }
}

// The ratios are compared in single precision: 0.501f - 0.5f is
// 0.00099999, below the threshold, so those two still match.
TEST(ClipDescription, RatiosAreComparedInSinglePrecision)
{
    const ClipDescription half(0, 10, 10, Pix::RGB8_, 0.5f, 0.5f);
    EXPECT_TRUE(half.matches(ClipDescription(0, 10, 10, Pix::RGB8_, 0.501f, 0.5f), ClipDescription::ALL_));
    EXPECT_FALSE(half.matches(ClipDescription(0, 10, 10, Pix::RGB8_, 0.50101f, 0.5f), ClipDescription::ALL_));
}

TEST(ClipDescription, SizesAndDepthsOrderProxies)
{
    const ClipDescription full(0, 2048, 1556, Pix::RGB16_, 1.0f, 1.0f);
    const ClipDescription half(0, 1024, 778, Pix::RGB8_, 0.5f, 0.5f);
    const ClipDescription halfDeep(0, 1024, 778, Pix::RGB16_, 0.5f, 0.5f);
    const ClipDescription wide(0, 4096, 778, Pix::RGB8_, 1.0f, 1.0f);
    const ClipDescription anySize(0, -1, -1, Pix::RGB8_, 0.0f, 0.0f);

    EXPECT_TRUE(full.isLargerThan(half));
    EXPECT_FALSE(half.isLargerThan(full));
    EXPECT_TRUE(half.sameSize(halfDeep));
    EXPECT_FALSE(half.isLargerThan(halfDeep));
    EXPECT_FALSE(halfDeep.isLargerThan(half));
    // Wider but lower is not larger, either way.
    EXPECT_FALSE(wide.isLargerThan(full));
    EXPECT_FALSE(full.isLargerThan(wide));
    // "Any size" is the same size as everything.
    EXPECT_TRUE(anySize.sameSize(full));
    EXPECT_FALSE(full.isLargerThan(anySize));

    const struct
    {
        int32_t a;
        int32_t b;
        bool deeper;
    } depths[] = {{Pix::RGB16_, Pix::RGB8_, true},  {Pix::RGB8_, Pix::RGBA8_, false}, {Pix::RGBAF_, Pix::RGB10_, true},
                  {Pix::RGB10_, Pix::RGBA8_, true}, {Pix::RGB8_, 12345, true},        {12345, Pix::A8_, false},
                  {Pix::ANY_, Pix::RGB8_, false}};
    for (const auto& d : depths)
        EXPECT_EQ(film(d.a).isDeeperThan(film(d.b)), d.deeper) << d.a << " over " << d.b;
}

TEST(ClipDescription, TakesTheClipsAttributesTypeTemplateSizeAndMasterRatios)
{
    const std::unique_ptr<Raster> plate(createRaster("plate", Pix::RGB16_, 10, 2057, -4, 1551, false));
    RasterClip clip(plate.get(), "plate", 0x5);
    clip.setMasterLabel(UniqueId::createRandom(), 0.5f, 0.25f);

    const ClipDescription d(clip);
    EXPECT_EQ(d.attributes, 0x5);
    EXPECT_EQ(d.pixelType, Pix::RGB16_);
    EXPECT_EQ(d.width, 2048);
    EXPECT_EQ(d.height, 1556);
    EXPECT_FLOAT_EQ(d.xRatio, 0.5f);
    EXPECT_FLOAT_EQ(d.yRatio, 0.25f);
    EXPECT_TRUE(d.matches(clip.getCurrentClipDescription(), ClipDescription::ALL_));
}

TEST(ClipDescription, OfAClipWithoutTemplateHasAnySize)
{
    const RasterClip clip(nullptr, "bare", 0);
    const ClipDescription d(clip);
    EXPECT_EQ(d.width, -1);
    EXPECT_EQ(d.height, -1);
    EXPECT_EQ(d.pixelType, 0);
    EXPECT_TRUE(d.sameSize(ClipDescription(0, 720, 576, Pix::RGB8_, 1.0f, 1.0f)));
}

namespace {

// A kind whose template follows something else, as a slug in a sequence
// follows its neighbour.
class BorrowedTemplateClip : public RasterClip
{
public:
    explicit BorrowedTemplateClip(Raster* borrowed) : RasterClip(nullptr, "borrowed", 0), borrowed_(borrowed) {}
    Raster* getRasterTemplate() const override { return borrowed_; }

private:
    Raster* borrowed_;
};

} // namespace

TEST(ClipDescription, AsksTheClipForItsTemplateThroughItsKind)
{
    const std::unique_ptr<Raster> hd(createRaster("hd", Pix::RGB8_, 0, 1919, 0, 1079, false));
    const BorrowedTemplateClip clip(hd.get());
    const ClipDescription d(clip);
    EXPECT_EQ(d.width, 1920);
    EXPECT_EQ(d.height, 1080);
}
