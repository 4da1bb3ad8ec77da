#include "raster/FormatConversion.h"

#include "testsupport/AssertionCapture.h"

#include <gtest/gtest.h>

#include <ostream>

static std::ostream& operator<<(std::ostream& os, const IntRectangle& r)
{
    return os << "(" << r.xmin << ", " << r.xmax << ", " << r.ymin << ", " << r.ymax << ")";
}

namespace
{

struct CropCase
{
    const char* what;
    int type;
    float destinationAspect;
    int xOffset;
    int yOffset;
    float scale;
    IntRectangle sourceCrop;
    IntRectangle destinationCrop;
    IntRectangle sourceWindow;
};

// An HD frame placed into a 720 x 576 format by every crop type.
TEST(FormatConversionTest, HdIntoStandardDefinitionByEveryCropType)
{
    const IntRectangle hd(0, 1919, 0, 1079);
    const IntRectangle sd(0, 719, 0, 575);
    const CropCase cases[] = {
        {"anamorphic", 0, 1.0f, 0, 0, 1.0f, {0, 1919, 0, 1079}, {0, 719, 0, 575}, {0, 1917, 0, 1078}},
        {"pillarbox", 1, 1.0f, 0, 0, 1.0f, {0, 1919, 0, 1079}, {0, 719, 85, 489}, {0, 1917, -226, 1306}},
        {"letterbox", 2, 1.0f, 0, 0, 1.0f, {0, 1919, 0, 1079}, {0, 719, 85, 489}, {0, 1917, -226, 1306}},
        {"crop 14:9", 3, 1.0f, 0, 0, 1.0f, {120, 1799, 0, 1079}, {0, 719, 56, 518}, {120, 1797, -130, 1210}},
        {"full screen", 4, 1.0f, 0, 0, 1.0f, {285, 1634, 0, 1079}, {0, 719, 0, 575}, {285, 1633, 0, 1078}},
        {"custom", 5, 1.0f, 0, 0, 1.0f, {600, 1319, 252, 827}, {0, 719, 0, 575}, {600, 1319, 252, 827}},
        {"custom scaled and moved", 5, 1.0f, 10, -20, 2.0f, {250, 1689, 0, 1079}, {0, 719, 28, 567},
         {250, 1688, -56, 1094}},
        {"pillarbox into anamorphic 16:9", 1, 1024.0f / 720.0f, 0, 0, 1.0f, {0, 1919, 0, 1079}, {0, 719, 0, 575},
         {0, 1917, 0, 1078}},
    };
    for (const CropCase& c : cases) {
        SCOPED_TRACE(c.what);
        IntRectangle sourceCrop, destinationCrop, window;
        ASSERT_TRUE(FormatConversion::calculateCrop(c.type, hd, 1.0f, sd, c.destinationAspect, c.xOffset, c.yOffset,
                                                    c.scale, sourceCrop, destinationCrop));
        EXPECT_EQ(sourceCrop, c.sourceCrop);
        EXPECT_EQ(destinationCrop, c.destinationCrop);
        ASSERT_TRUE(FormatConversion::calculateSourceWindow(c.type, hd, 1.0f, sd, c.destinationAspect, c.xOffset,
                                                            c.yOffset, c.scale, window));
        EXPECT_EQ(window, c.sourceWindow);
    }
}

TEST(FormatConversionTest, UnknownCropTypeLeavesOutputsAlone)
{
    const IntRectangle hd(0, 1919, 0, 1079);
    const IntRectangle sd(0, 719, 0, 575);
    for (int type : {6, -1, 1000}) {
        IntRectangle sourceCrop(1, 2, 3, 4), destinationCrop(5, 6, 7, 8), window(9, 10, 11, 12);
        EXPECT_FALSE(FormatConversion::calculateCrop(type, hd, 1.0f, sd, 1.0f, 0, 0, 1.0f, sourceCrop,
                                                     destinationCrop));
        EXPECT_FALSE(FormatConversion::calculateSourceWindow(type, hd, 1.0f, sd, 1.0f, 0, 0, 1.0f, window));
        EXPECT_EQ(sourceCrop, IntRectangle(1, 2, 3, 4));
        EXPECT_EQ(destinationCrop, IntRectangle(5, 6, 7, 8));
        EXPECT_EQ(window, IntRectangle(9, 10, 11, 12));
    }
}

TEST(FormatConversionTest, FourteenByNineCutsOnlyWhatIsNeeded)
{
    AssertionCapture capture;
    const IntRectangle sd(0, 719, 0, 575);
    IntRectangle sourceCrop, destinationCrop;

    // Already 14:9: nothing is cut.
    ASSERT_TRUE(FormatConversion::calculateCrop(3, IntRectangle(0, 1399, 0, 899), 1.0f, sd, 1.0f, 0, 0, 1.0f,
                                                sourceCrop, destinationCrop));
    EXPECT_EQ(sourceCrop, IntRectangle(0, 1399, 0, 899));

    // Taller than 14:9 (4:3): cut top and bottom, centred; odd leftover
    // rows put the extra one at the top.
    ASSERT_TRUE(FormatConversion::calculateCrop(3, IntRectangle(0, 1023, 0, 767), 1.0f, sd, 1.0f, 0, 0, 1.0f,
                                                sourceCrop, destinationCrop));
    // 9 * 1024 / 14 = 658.29 -> 658 rows, (768 - 658) / 2 = 55 below.
    EXPECT_EQ(sourceCrop, IntRectangle(0, 1023, 55, 712));

    // Odd width, wider than 14:9: the leftover column split rounds down on the left.
    ASSERT_TRUE(FormatConversion::calculateCrop(3, IntRectangle(0, 1000, 0, 449), 1.0f, sd, 1.0f, 0, 0, 1.0f,
                                                sourceCrop, destinationCrop));
    // 14 * 450 / 9 = 700 columns, (1001 - 700) >> 1 = 150.
    EXPECT_EQ(sourceCrop, IntRectangle(150, 849, 0, 449));
    EXPECT_EQ(capture.reports(), 0);
}

TEST(FormatConversionTest, FittingOddSizesCentresWithTheSpareLineOnTheFarSide)
{
    IntRectangle sourceCrop, destinationCrop;
    // A square source into a 101 x 50 destination: 50 columns wide picture,
    // (101 - 50) >> 1 = 25 columns of bar on the left, 26 on the right.
    ASSERT_TRUE(FormatConversion::calculateCrop(1, IntRectangle(0, 99, 0, 99), 1.0f, IntRectangle(0, 100, 0, 49),
                                                1.0f, 0, 0, 1.0f, sourceCrop, destinationCrop));
    EXPECT_EQ(destinationCrop, IntRectangle(25, 74, 0, 49));
    EXPECT_EQ(sourceCrop, IntRectangle(0, 99, 0, 99));

    // Full screen of the same: the square source loses 25 rows below, 25 above.
    ASSERT_TRUE(FormatConversion::calculateCrop(4, IntRectangle(0, 99, 0, 99), 1.0f, IntRectangle(0, 100, 0, 49),
                                                1.0f, 0, 0, 1.0f, sourceCrop, destinationCrop));
    EXPECT_EQ(sourceCrop, IntRectangle(0, 99, 25, 74));
    EXPECT_EQ(destinationCrop, IntRectangle(0, 100, 0, 49));

    // Non-square source pixels count: 50 x 100 pixels of aspect 2 display square.
    ASSERT_TRUE(FormatConversion::calculateCrop(1, IntRectangle(0, 49, 0, 99), 2.0f, IntRectangle(0, 99, 0, 99),
                                                1.0f, 0, 0, 1.0f, sourceCrop, destinationCrop));
    EXPECT_EQ(destinationCrop, IntRectangle(0, 99, 0, 99));
}

TEST(FormatConversionTest, CustomCropMovedPastTheSourceEdges)
{
    const IntRectangle hd(0, 1919, 0, 1079);
    const IntRectangle sd(0, 719, 0, 575);
    IntRectangle sourceCrop, destinationCrop;

    // Moved 700 to the right: the crop 1300..2019 is clipped at 1919 and fills
    // only the left part of the destination.
    ASSERT_TRUE(FormatConversion::calculateCrop(5, hd, 1.0f, sd, 1.0f, 700, 0, 1.0f, sourceCrop, destinationCrop));
    EXPECT_EQ(sourceCrop, IntRectangle(1300, 1919, 252, 827));
    EXPECT_EQ(destinationCrop, IntRectangle(0, 619, 0, 575));

    // Moved down past the bottom: the destination crop starts inside.
    ASSERT_TRUE(FormatConversion::calculateCrop(5, hd, 1.0f, sd, 1.0f, 0, -300, 1.0f, sourceCrop, destinationCrop));
    EXPECT_EQ(sourceCrop, IntRectangle(600, 1319, 0, 527));
    EXPECT_EQ(destinationCrop, IntRectangle(0, 719, 48, 575));

    // Off the source entirely: an inverted, empty source crop.
    ASSERT_TRUE(FormatConversion::calculateCrop(5, hd, 1.0f, sd, 1.0f, 5000, 0, 1.0f, sourceCrop, destinationCrop));
    EXPECT_GT(sourceCrop.xmin, sourceCrop.xmax);

    // The source window of such a crop is still computed without a crash.
    IntRectangle window;
    EXPECT_TRUE(FormatConversion::calculateSourceWindow(5, hd, 1.0f, sd, 1.0f, 5000, 0, 1.0f, window));
}

} // namespace
