#include "geometry/EnumParam.h"
#include "geometry/OnOffAutoEnumParam.h"

#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <memory>

TEST(EnumParam, BuiltFromLabels)
{
    const char* labels[] = {"Low", "Mid", "High"};
    EnumParam param(3, labels);
    EXPECT_EQ(param.typeString(), "");
    EXPECT_EQ(param.range().min, 0.0);
    EXPECT_EQ(param.range().max, 2.0);
    EXPECT_EQ(param.range().flags, 0);
    ASSERT_EQ(param.items().size(), 3u);
    EXPECT_EQ(param.items().at(2), "High");
    EXPECT_EQ(param.value(), 0);
    EXPECT_EQ(param.componentName(0), "Enum");
    EXPECT_FALSE(param.componentHasCurve(0));
    EXPECT_EQ(param.defaultInterpMode(0), 1);

    std::unique_ptr<XMLElement> xml(param.getXML());
    EXPECT_EQ(xml->getName(), "param");
    ASSERT_TRUE(xml->hasAttribute("type"));
    EXPECT_EQ(xml->getAttribute("type"), "");
}

TEST(EnumParam, ValuesPassTheRangeOnlyThroughGetAndSet)
{
    EnumParam param("Mode", 7);
    int out = 0;
    param.getValue(out);
    EXPECT_EQ(out, 7) << "flags 0 leave the value alone";

    param.range() = ParamRange(0.0, 2.0, 3);
    param.getValue(out);
    EXPECT_EQ(out, 2);
    param.setValue(-4);
    EXPECT_EQ(param.value(), 0);

    param.setComponent(0, 9.5);
    EXPECT_EQ(param.value(), 10) << "components are rounded, not clamped";
    param.setComponent(0, -2.5);
    EXPECT_EQ(param.value(), -2);
    EXPECT_EQ(param.getComponent(0), -2.0);
}

TEST(EnumParam, ComponentsOutsideTheIntRangeAreHeldNotWrapped)
{
    EnumParam param("Mode", 0);
    param.setComponent(0, 1e300);
    EXPECT_EQ(param.value(), INT_MAX);
    param.setComponent(0, -1e300);
    EXPECT_EQ(param.value(), INT_MIN);
    param.setComponent(0, std::nan(""));
    EXPECT_EQ(param.value(), 0);
}

TEST(EnumParam, ComparesOnlyWithinOneType)
{
    OnOffAutoEnumParam onOff(2);
    EnumParam other("Compression", 2);
    EXPECT_FALSE(onOff == other);
    EXPECT_FALSE(onOff != other);

    OnOffAutoEnumParam same(2), different(0);
    EXPECT_TRUE(onOff == same);
    EXPECT_FALSE(onOff != same);
    EXPECT_TRUE(onOff != different);
    EXPECT_FALSE(onOff == different);
    EXPECT_TRUE(onOff.sameType(same));
}

TEST(EnumParam, SetCopiesTheValueOnly)
{
    EnumParam target("Mode", 0);
    target.items()[0] = "A";
    EnumParam source("Mode", 5);
    source.range() = ParamRange(0.0, 9.0, 3);
    target.set(source);
    EXPECT_EQ(target.value(), 5);
    EXPECT_EQ(target.items().size(), 1u);
    EXPECT_EQ(target.range().flags, 0);
}

TEST(OnOffAutoEnumParam, ItemsTypeAndClone)
{
    OnOffAutoEnumParam param;
    EXPECT_EQ(param.value(), 2);
    EXPECT_EQ(param.typeString(), "OnOffAutoEnum");
    EXPECT_EQ(param.componentName(0), "OnOffAuto");
    ASSERT_EQ(param.items().size(), 3u);
    EXPECT_EQ(param.items().at(0), "On");
    EXPECT_EQ(param.items().at(1), "Off");
    EXPECT_EQ(param.items().at(2), "Auto");
    EXPECT_EQ(param.range().max, 2.0);
    EXPECT_EQ(param.range().flags, 0);

    param.setValue(0);
    std::unique_ptr<Param> copy(param.clone());
    ASSERT_NE(dynamic_cast<OnOffAutoEnumParam*>(copy.get()), nullptr);
    EXPECT_TRUE(*copy == param);
    EXPECT_EQ(copy->componentName(0), "OnOffAuto");
}

TEST(OnOffAutoEnumParam, XmlKeepsTheChoice)
{
    OnOffAutoEnumParam param(OnOffAutoEnumParam::Off);
    std::unique_ptr<XMLElement> xml(param.getXML());
    EXPECT_EQ(xml->getAttribute("type"), "OnOffAutoEnum");
    ASSERT_NE(xml->findChild("value"), nullptr);
    EXPECT_EQ(xml->findChild("value")->getValue(), "1");

    OnOffAutoEnumParam back(OnOffAutoEnumParam::Auto);
    EXPECT_TRUE(back.setXML(*xml));
    EXPECT_EQ(back.value(), 1);

    XMLElement old("param");
    old.setAttribute("type", "OnOffAutoEnum");
    EXPECT_TRUE(back.setXML(old)) << "elements without a value are accepted";
    EXPECT_EQ(back.value(), 1);

    XMLElement wrongType("param");
    wrongType.setAttribute("type", "Compression");
    wrongType.addChild(new XMLElement("value", "0"));
    EXPECT_FALSE(back.setXML(wrongType));
    EXPECT_EQ(back.value(), 1);

    XMLElement wrongName("parameter");
    wrongName.setAttribute("type", "OnOffAutoEnum");
    EXPECT_FALSE(back.setXML(wrongName));
}
