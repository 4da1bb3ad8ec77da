#include "utils/PixelAspect.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

TEST(PixelAspect, LookupsByNameAndRatio)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/formatStandards.xml";
    std::ofstream(path) << "<root><pixelAspectRatios>"
                           "<pixelAspectRatio><name>Square</name><ratio>1:1</ratio></pixelAspectRatio>"
                           "<pixelAspectRatio><ratio>10:11</ratio><name>Wide</name></pixelAspectRatio>"
                           "<pixelAspectRatio><name>Twice</name><ratio>1:2</ratio></pixelAspectRatio>"
                           "<pixelAspectRatio><name>Also square</name><ratio>2:2</ratio></pixelAspectRatio>"
                           "</pixelAspectRatios></root>";
    PixelAspect aspects({path});

    EXPECT_FLOAT_EQ(aspects.getRatio("Wide"), 1.1f);
    EXPECT_FLOAT_EQ(aspects.getRatio("Twice"), 2.0f);
    EXPECT_EQ(aspects.getRatio("wide"), -1.0f);

    // The first entry within 1e-6 counts.
    EXPECT_EQ(aspects.indexOf(1.0f), 0);
    EXPECT_EQ(aspects.indexOf(1.0000005f), 0);
    EXPECT_EQ(aspects.indexOf(1.0000019f), -1);
    EXPECT_EQ(aspects.indexOf(2.0f), 2);
    EXPECT_EQ(aspects.getName(1.1f), "Wide");
    EXPECT_EQ(aspects.getName(1.5f), "Not supported");
    EXPECT_TRUE(aspects.hasRatio(2.0f));
    EXPECT_FALSE(aspects.hasRatio(1.5f));

    std::vector<std::string> announced;
    QObject::connect(&aspects, &PixelAspect::newPixelAspect,
                     [&announced](const PixelAspect::Info& info) { announced.push_back(info.name); });
    aspects.addPixelAspect({"Custom (1.5)", 1.5f});
    EXPECT_EQ(aspects.getIndex(1.5f), 4);
    EXPECT_EQ(announced, std::vector<std::string>{"Custom (1.5)"});
}

TEST(PixelAspect, AnEmptyListReadsAgainOnEveryCall)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/formatStandards.xml";
    PixelAspect aspects({path});
    EXPECT_EQ(aspects.getRatio("Square"), -1.0f);
    EXPECT_EQ(aspects.getError(), "No pixel aspect ratios defined");

    std::ofstream(path) << "<root><pixelAspectRatios><pixelAspectRatio><name>Square</name><ratio>1:1</ratio>"
                           "</pixelAspectRatio></pixelAspectRatios></root>";
    EXPECT_FLOAT_EQ(aspects.getRatio("Square"), 1.0f);
}
