#include "geometry/FilenameParam.h"
#include "geometry/FloatParam.h"
#include "geometry/IntParam.h"
#include "geometry/OnOffAutoEnumParam.h"
#include "geometry/Point2Param.h"
#include "geometry/Point3Param.h"
#include "geometry/RGBParam.h"
#include "geometry/StringParam.h"
#include "geometry/ToggleParam.h"

#include "testsupport/AssertionCapture.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <memory>

namespace {

std::string valueText(const XMLElement& element, const char* child = "value")
{
    const XMLElement* found = element.findChild(child);
    return found ? found->getValue() : std::string("<missing>");
}

XMLElement paramElement(const std::string& type, const std::string& value)
{
    XMLElement element("param");
    element.setAttribute("type", type);
    element.addChild(new XMLElement("value", value));
    return element;
}

} // namespace

TEST(Param, KindTable)
{
    struct Row
    {
        std::function<Param*()> make;
        const char* type;
        unsigned components;
        const char* firstName;
        bool curve;
        int interp;
    };
    const Row rows[] = {
        {[] { return new FloatParam(0.0); }, "Float", 1, "Value", true, 0},
        {[] { return new IntParam(0); }, "Int", 1, "Value", true, 0},
        {[] { return new ToggleParam(false); }, "Toggle", 1, "Value", true, 1},
        {[] { return new StringParam(""); }, "String", 1, "Value", false, 1},
        {[] { return new FilenameParam(""); }, "Filename", 1, "Value", false, 1},
        {[] { return new EnumParam("Kind", 0); }, "Kind", 1, "Enum", false, 1},
        {[] { return new OnOffAutoEnumParam(2); }, "OnOffAutoEnum", 1, "OnOffAuto", false, 1},
        {[] { return new RGBParam(0, 0, 0); }, "RGB", 3, "Red", true, 0},
        {[] { return new Point2Param(0.0, 0.0); }, "Point2", 2, "X", true, 0},
        {[] { return new Point3Param(0.0, 0.0, 0.0); }, "Point3", 3, "X", true, 0},
    };
    for (const Row& row : rows) {
        std::unique_ptr<Param> param(row.make());
        SCOPED_TRACE(row.type);
        EXPECT_EQ(param->typeString(), row.type);
        EXPECT_EQ(param->numComponents(), row.components);
        EXPECT_EQ(param->componentName(0), row.firstName);
        EXPECT_EQ(param->componentHasCurve(0), row.curve);
        EXPECT_EQ(param->defaultInterpMode(0), row.interp);
        std::unique_ptr<Param> copy(param->clone());
        EXPECT_EQ(copy->typeString(), row.type);
        EXPECT_TRUE(*copy == *param);
        EXPECT_FALSE(*copy != *param);
        std::unique_ptr<XMLElement> xml(param->getXML());
        EXPECT_EQ(xml->getName(), "param");
        EXPECT_EQ(xml->getAttribute("type"), row.type);
        EXPECT_TRUE(copy->setXML(*xml));
    }
    EXPECT_EQ(FloatParam().componentColour(0), QColor(255, 255, 255, 255));
    EXPECT_EQ(RGBParam().componentColour(2), QColor(0, 0, 255, 255));
    EXPECT_EQ(Point3Param().componentName(2), "Z");
    EXPECT_EQ(Point2Param().componentColour(1), QColor(0, 255, 0, 255));
}

TEST(Param, DifferentKindsAreNeitherEqualNorUnequal)
{
    FloatParam f(1.0);
    IntParam i(1);
    StringParam s("1");
    FilenameParam fn("1");
    // Generic code compares through the base interface.
    const Param& pf = f;
    const Param& pi = i;
    const Param& ps = s;
    const Param& pfn = fn;
    EXPECT_FALSE(pf == pi);
    EXPECT_FALSE(pf != pi);
    EXPECT_FALSE(ps == pfn);
    EXPECT_FALSE(ps != pfn);
    EXPECT_FALSE(pfn != ps);
}

TEST(Param, SetWithAnotherKindIsReportedAndCopiesNothingItCannot)
{
    AssertionCapture capture;
    FloatParam f(1.0);
    IntParam i(7);
    f.set(i);
    EXPECT_EQ(capture.reports(), 1);
    EXPECT_EQ(f.getComponent(0), 1.0);

    StringParam s("a");
    s.set(FilenameParam("b"));
    EXPECT_EQ(s.value(), "b") << "the value moves anyway when the kinds share a layout";
}

TEST(FloatParam, XmlTextsAndReading)
{
    std::unique_ptr<XMLElement> tenth(FloatParam(0.1).getXML());
    EXPECT_EQ(valueText(*tenth), "0.1");
    std::unique_ptr<XMLElement> third(FloatParam(1.0 / 3.0).getXML());
    EXPECT_EQ(valueText(*third), "0.333333");

    FloatParam param(5.0);
    EXPECT_TRUE(param.setXML(paramElement("Float", "abc")));
    EXPECT_EQ(param.getComponent(0), 0.0);
    EXPECT_TRUE(param.setXML(paramElement("Float", "2.5")));
    EXPECT_EQ(param.getComponent(0), 2.5);
    EXPECT_FALSE(param.setXML(paramElement("Int", "3")));
    EXPECT_EQ(param.getComponent(0), 2.5);
}

TEST(FloatParam, NumbersAreWrittenAndReadInTheCLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    std::unique_ptr<XMLElement> xml(FloatParam(2.5).getXML());
    FloatParam back;
    back.setXML(*xml);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(valueText(*xml), "2.5");
    EXPECT_EQ(back.getComponent(0), 2.5);
}

TEST(FloatParam, ClampingAndComparison)
{
    FloatParam param(0.5);
    param.range() = ParamRange(0.0, 0.25, 3);
    float out = 0.0f;
    param.getValue(out, true);
    EXPECT_EQ(out, 0.25f);
    param.getValue(out, false);
    EXPECT_EQ(out, 0.5f);
    param.setValue(-1.0f, true);
    EXPECT_EQ(param.getComponent(0), 0.0);

    EXPECT_TRUE(FloatParam(1.0) == FloatParam(1.0 + 0.5e-4));
    EXPECT_FALSE(FloatParam(1.0) == FloatParam(1.0 + 2e-4));
    EXPECT_TRUE(FloatParam(1.0) != FloatParam(1.0 + 2e-4));
    EXPECT_TRUE(FloatParam(1.0) != FloatParam(std::nan("")));
}

TEST(IntParam, RoundingClampingAndXml)
{
    IntParam param(0);
    param.setComponent(0, 2.5);
    EXPECT_EQ(param.getComponent(0), 3.0);
    param.setComponent(0, -2.5);
    EXPECT_EQ(param.getComponent(0), -2.0);

    param.setValue(9, false);
    param.range() = ParamRange(-1.5, 4.7, 3);
    int out = 0;
    param.getValue(out, true);
    EXPECT_EQ(out, 4) << "clamped value truncated toward zero";
    param.setValue(-9, true);
    EXPECT_EQ(param.getComponent(0), -1.0);

    std::unique_ptr<XMLElement> xml(IntParam(-42).getXML());
    EXPECT_EQ(valueText(*xml), "-42");
    IntParam back(5);
    EXPECT_TRUE(back.setXML(*xml));
    EXPECT_EQ(back.getComponent(0), -42.0);
    XMLElement empty("param");
    empty.setAttribute("type", "Int");
    EXPECT_TRUE(back.setXML(empty));
    EXPECT_EQ(back.getComponent(0), 0.0);
}

TEST(ToggleParam, ComponentsXmlAndSharedRange)
{
    ToggleParam param(false);
    param.setComponent(0, 0.4);
    EXPECT_EQ(param.getComponent(0), 0.0);
    param.setComponent(0, 0.6);
    EXPECT_EQ(param.getComponent(0), 1.0);
    param.setComponent(0, std::nan(""));
    EXPECT_EQ(param.getComponent(0), 0.0);

    param.setValue(true);
    std::unique_ptr<XMLElement> xml(param.getXML());
    EXPECT_EQ(valueText(*xml), "true");
    ToggleParam back(false);
    EXPECT_TRUE(back.setXML(*xml));
    EXPECT_EQ(back.getComponent(0), 1.0);
    EXPECT_TRUE(back.setXML(paramElement("Toggle", "TRUE")));
    EXPECT_EQ(back.getComponent(0), 0.0);

    ToggleParam other(true);
    EXPECT_EQ(&param.componentRange(0), &other.componentRange(0));
    EXPECT_EQ(param.componentRange(0).flags, 3);
    EXPECT_EQ(param.componentRange(0).max, 1.0);
}

TEST(StringParam, ComponentsAndXml)
{
    StringParam param("abc");
    EXPECT_EQ(param.getComponent(0), 0.0);
    param.setComponent(0, 5.0);
    EXPECT_EQ(param.value(), "");

    param.setValue("a <b> & \"c\"");
    std::unique_ptr<XMLElement> xml(param.getXML());
    EXPECT_EQ(valueText(*xml), "a <b> & \"c\"");
    StringParam back("x");
    EXPECT_TRUE(back.setXML(*xml));
    EXPECT_EQ(back.value(), "a <b> & \"c\"");
    XMLElement empty("param");
    empty.setAttribute("type", "String");
    EXPECT_TRUE(back.setXML(empty));
    EXPECT_EQ(back.value(), "");
    EXPECT_FALSE(FilenameParam().setXML(*xml)) << "a file name reads only its own type";
    EXPECT_EQ(&param.componentRange(0), &StringParam().componentRange(0));
    EXPECT_EQ(param.componentRange(0).max, 0.0);
}

TEST(RGBParam, XmlComponentsAndComparison)
{
    RGBParam colour(0.25, 0.5, 1.0 / 3.0);
    std::unique_ptr<XMLElement> xml(colour.getXML());
    ASSERT_EQ(xml->getNumChildren(), 3);
    EXPECT_EQ(xml->getChild(0)->getName(), "colour0");
    EXPECT_EQ(xml->getChild(2)->getName(), "colour2");
    EXPECT_EQ(xml->getChild(2)->getValue(), "0.333333");

    XMLElement partial("param");
    partial.setAttribute("type", "RGB");
    partial.addChild(new XMLElement("colour1", "0.75"));
    RGBParam back(1, 1, 1);
    EXPECT_TRUE(back.setXML(partial));
    double r, g, b;
    back.getRGB(r, g, b);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(g, 0.75);
    EXPECT_EQ(b, 0.0);

    EXPECT_TRUE(RGBParam(0.1, 0.2, 0.3) == RGBParam(0.1, 0.2, 0.30005));
    EXPECT_TRUE(RGBParam(0.1, 0.2, 0.3) != RGBParam(0.1, 0.2, 0.3002));

    RGBParam target(0, 0, 0);
    target.setComponentColour(0, QColor(1, 2, 3));
    target.set(colour);
    EXPECT_EQ(target.getComponent(1), 0.5);
    EXPECT_EQ(target.componentColour(0), QColor(1, 2, 3)) << "set moves values only";
    EXPECT_EQ(target.getComponent(7), 0.0) << "indices past the components are not read";
}

TEST(PointParams, ValuesCopiesAndXml)
{
    Point2Param p2(Point2(1.5, -2.0));
    Point2 out2;
    p2.getValue(out2);
    EXPECT_EQ(out2, Point2(1.5, -2.0));
    p2.componentRange(1) = ParamRange(-5, 5, 3);
    std::unique_ptr<Param> copy(p2.clone());
    EXPECT_EQ(copy->componentRange(1), ParamRange(-5, 5, 3));
    EXPECT_TRUE(Point2Param(1, 2) == Point2Param(1.00005, 2));
    EXPECT_FALSE(Point2Param(1, 2) == Point2Param(1, 2.0002));

    Point3Param p3(Vector3(0.1, 1234567.891, -3));
    std::unique_ptr<XMLElement> xml(p3.getXML());
    Point3Param back;
    EXPECT_TRUE(back.setXML(*xml));
    Vector3 v;
    back.getValue(v);
    EXPECT_EQ(v, Vector3(0.1, 1234567.891, -3)) << "points travel exactly";
    XMLElement bare("param");
    bare.setAttribute("type", "Point3");
    EXPECT_TRUE(back.setXML(bare));
    back.getValue(v);
    EXPECT_EQ(v.y, 1234567.891) << "an element without coordinates keeps the point";

    back.setComponent(2, 9.0);
    double x, y, z;
    back.get(x, y, z);
    EXPECT_EQ(z, 9.0);
    back.setComponent(5, 1.0);
    EXPECT_EQ(back.getComponent(5), 0.0);
}

namespace {

// A colour kind that asks for more components than a colour holds.
class WideColour : public ColourParam
{
public:
    WideColour() : ColourParam(7) {}
    Param* clone() const override { return new WideColour(*this); }
    std::string typeString() const override { return "Wide"; }
    std::string componentName(unsigned) const override { return "C"; }
};

} // namespace

TEST(ColourParam, ComponentCountIsHeldToFour)
{
    AssertionCapture capture;
    WideColour colour;
    EXPECT_EQ(capture.reports(), 1);
    EXPECT_EQ(colour.numComponents(), 4u);
    for (unsigned i = 0; i < 8; ++i)
        colour.setComponent(i, double(i));
    std::unique_ptr<XMLElement> xml(colour.getXML());
    EXPECT_EQ(xml->getNumChildren(), 4);
    EXPECT_EQ(colour.getComponent(3), 3.0);
    EXPECT_EQ(colour.getComponent(6), 0.0);
    EXPECT_EQ(&colour.componentRange(6), &colour.componentRange(3));
}
