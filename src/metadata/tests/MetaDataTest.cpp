#include "metadata/GrainPresetMetaData.h"
#include "metadata/MetaData.h"
#include "utils/XMLElement.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The least layer: a stack kind with nothing of its own.
class PlainLayer : public MetaData
{
public:
    static constexpr const char* TYPE_STRING_ = "PlainTest";
    MetaData* copy(bool) const override { return new PlainLayer(*this); }
    std::string typeString() const override { return TYPE_STRING_; }
    std::string typeName() const override { return "Plain Test"; }
    std::string typeCategory() const override { return "Other"; }
    bool typeGlobal() const override { return false; }
    bool isEmpty() const override { return true; }
};

const bool registered = (MetaData::registerKind(PlainLayer::TYPE_STRING_,
                                                [] { return static_cast<MetaData*>(new PlainLayer); }),
                         true);

} // namespace

TEST(MetaData, NewLayerWritesItsDefaults)
{
    PlainLayer layer;
    std::unique_ptr<XMLElement> element(layer.getXML());
    EXPECT_EQ(element->getName(), "meta");
    EXPECT_EQ(element->getAttribute("type"), "PlainTest");
    EXPECT_EQ(element->getAttribute("id"), layer.getIdString());
    EXPECT_EQ(element->getAttribute("enabled"), "1");
    EXPECT_EQ(element->getAttribute("in"), "-1");
    EXPECT_EQ(element->getAttribute("out"), "-1");
    EXPECT_FALSE(element->hasAttribute("roiXMin"));
    ASSERT_EQ(element->getNumChildren(), 2);
    EXPECT_EQ(element->getChild(0)->getName(), "creationDate");
    EXPECT_EQ(element->getChild(1)->getName(), "lastModified");
    EXPECT_EQ(element->getChild(0)->getValue(), layer.creationDate());
}

TEST(MetaData, RegionsAreWrittenWholeOnceAnyValueIsSet)
{
    PlainLayer layer;
    layer.setROI(IntRectangle(0, 99, 0, 49));
    std::unique_ptr<XMLElement> element(layer.getXML());
    EXPECT_EQ(element->getAttribute("roiXMin"), "0");
    EXPECT_EQ(element->getAttribute("roiYMin"), "0");
    EXPECT_EQ(element->getAttribute("roiXMax"), "99");
    EXPECT_EQ(element->getAttribute("roiYMax"), "49");

    IntRectangle partly;
    partly.xmax = 7;
    layer.setROI(partly);
    element.reset(layer.getXML());
    EXPECT_EQ(element->getAttribute("roiXMax"), "7");
    EXPECT_EQ(element->getAttribute("roiYMin"), "-2147483648");
}

TEST(MetaData, ReadingRoundTripsAndResets)
{
    PlainLayer layer;
    layer.setEnabled(false);
    layer.setTainted(true);
    layer.setInOut(3, 40);
    layer.setROI(IntRectangle(1, 2, 3, 4));
    layer.setOnTop(true);
    layer.setNote("grade & <fix>");
    std::unique_ptr<XMLElement> element(layer.getXML());

    PlainLayer read;
    ASSERT_TRUE(read.setXML(element.get()));
    EXPECT_EQ(read.getId(), layer.getId());
    EXPECT_FALSE(read.isEnabled());
    EXPECT_TRUE(read.isTainted());
    EXPECT_EQ(read.getIn(), 3);
    EXPECT_EQ(read.getOut(), 40);
    EXPECT_EQ(read.getROI().ymax, 4);
    EXPECT_TRUE(read.isOnTop());
    EXPECT_FALSE(read.isOnBottom());
    EXPECT_EQ(read.note(), "grade & <fix>");

    // Another kind's element is refused after the reset, the id kept.
    const UniqueId id = read.getId();
    element->setAttribute("type", "Dust");
    EXPECT_FALSE(read.setXML(element.get()));
    EXPECT_TRUE(read.isEnabled());
    EXPECT_EQ(read.getIn(), -1);
    EXPECT_EQ(read.note(), "");
    EXPECT_FALSE(read.getROI().isDefined());
    EXPECT_EQ(read.getId(), id);
}

TEST(MetaData, FlagsAndNumbersReadAsWritten)
{
    struct Case {
        const char* enabled;
        const char* in;
        bool expectedEnabled;
        int expectedIn;
    };
    const Case cases[] = {
        {"1", "12", true, 12}, {"true", " -5", true, -5}, {"yes", "x", false, -1}, {"0", "", false, -1},
    };
    for (const Case& c : cases) {
        XMLElement element("meta");
        element.setAttribute("type", PlainLayer::TYPE_STRING_);
        element.setAttribute("enabled", c.enabled);
        element.setAttribute("in", c.in);
        PlainLayer layer;
        EXPECT_TRUE(layer.setXML(&element));
        EXPECT_EQ(layer.isEnabled(), c.expectedEnabled) << c.enabled;
        EXPECT_EQ(layer.getIn(), c.expectedIn) << c.in;
    }
}

TEST(MetaData, FactoryBuildsKnownKindsOnly)
{
    std::unique_ptr<MetaData> grain(MetaData::create("GrainPreset"));
    ASSERT_NE(grain, nullptr);
    EXPECT_EQ(grain->typeString(), "GrainPreset");
    EXPECT_TRUE(grain->typeGlobal());
    EXPECT_EQ(MetaData::create("NoSuchKind"), nullptr);

    PlainLayer layer;
    layer.setInOut(1, 2);
    std::unique_ptr<XMLElement> element(layer.getXML());
    std::unique_ptr<MetaData> read(MetaData::createFromXML(element.get()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getId(), layer.getId());
    EXPECT_EQ(read->getOut(), 2);

    XMLElement notMeta("layer");
    notMeta.setAttribute("type", PlainLayer::TYPE_STRING_);
    XMLElement untyped("meta");
    XMLElement unknown("meta");
    unknown.setAttribute("type", "NoSuchKind");
    EXPECT_EQ(MetaData::createFromXML(nullptr), nullptr);
    EXPECT_EQ(MetaData::createFromXML(&notMeta), nullptr);
    EXPECT_EQ(MetaData::createFromXML(&untyped), nullptr);
    EXPECT_EQ(MetaData::createFromXML(&unknown), nullptr);
}

TEST(MetaData, CopiesKeepTheIdDuplicatesDoNot)
{
    PlainLayer layer;
    layer.setNote("n");
    std::unique_ptr<MetaData> copy(layer.copy(false));
    std::unique_ptr<MetaData> duplicate(layer.duplicate());
    EXPECT_EQ(copy->getId(), layer.getId());
    EXPECT_NE(duplicate->getId(), layer.getId());
    EXPECT_EQ(duplicate->note(), "n");
    EXPECT_TRUE(layer.isPrunable());
}

TEST(MetaData, RelativeFramesAndRegionsComeBackOnAnotherClip)
{
    PlainLayer layer;
    layer.setInOut(10, -1);
    layer.setROI(IntRectangle(0, 99, 0, 49));
    ASSERT_TRUE(layer.toRelative(IntRectangle(0, 99, 0, 49), 0, 100));
    EXPECT_EQ(layer.getIn(), 10000);
    EXPECT_EQ(layer.getOut(), -1);
    EXPECT_EQ(layer.getROI().xmax, 100000);

    const UniqueId target = UniqueId::createRandom();
    ASSERT_TRUE(layer.fromRelative(IntRectangle(0, 199, 0, 99), 0, 200, IntRectangle(0, 150, 0, 99), 0, 15, target));
    EXPECT_EQ(layer.getId(), target);
    EXPECT_EQ(layer.getIn(), 15);
    EXPECT_EQ(layer.getOut(), -1);
    EXPECT_EQ(layer.getROI().xmax, 150);
    EXPECT_EQ(layer.getROI().ymax, 99);
}

TEST(MetaData, DateTextIsEnglishWithoutDotsWhateverTheLocale)
{
    const QDateTime when(QDate(2010, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(MetaData::dateText(when), "Fri Mar 05 14:07:09 2010");
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string german = MetaData::dateText(when);
    QLocale::setDefault(before);
    EXPECT_EQ(german, "Fri Mar 05 14:07:09 2010");
}
