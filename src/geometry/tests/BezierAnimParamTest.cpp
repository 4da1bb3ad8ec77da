#include "geometry/BezierAnimParamType.h"
#include "geometry/BezierPointParam.h"
#include "geometry/FloatParam.h"
#include "geometry/Point2Param.h"
#include "geometry/Point3Param.h"
#include "geometry/RGBParam.h"
#include "geometry/ToggleParam.h"

#include "DataFileScratch.h"
#include "testsupport/AssertionCapture.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <memory>

TEST(BezierAnimParam, NewParameterHasNoKeys)
{
    BezierAnimParamType<FloatParam> anim;
    EXPECT_EQ(anim.numCurves(), 1u);
    EXPECT_EQ(anim.numKeys(0), 0);
    EXPECT_EQ(anim.evaluate(42.0).getComponent(0), 0.0);
    EXPECT_EQ(anim.inPoint(), 0.0);
    EXPECT_EQ(anim.outPoint(), 0.0);
    EXPECT_EQ(anim.numKeys(3), 0);
    EXPECT_EQ(anim.keyFrame(0, 3), 0.0);
    EXPECT_FALSE(anim.isKey(0.0, 3));

    BezierAnimParam toggle{ToggleParam(true)};
    EXPECT_EQ(toggle.curve(0).interpMode(), 1) << "each curve starts in its component's mode";
    EXPECT_EQ(toggle.numKeys(0), 0) << "the value it was built from is not keyed";
    BezierAnimParamType<BezierPointParam> outline;
    EXPECT_EQ(outline.numCurves(), 6u);
}

TEST(BezierAnimParam, SettingValues)
{
    BezierAnimParamType<FloatParam> anim;
    anim.setValue(10, FloatParam(2));
    anim.setValue(10.00005, FloatParam(3));
    ASSERT_EQ(anim.numKeys(0), 1);
    EXPECT_EQ(anim.keyFrame(0, 0), 10.00005);
    EXPECT_FLOAT_EQ(float(anim.evaluate(10).getComponent(0)), 3.0f);

    anim.setValue(20, Point3Param(1, 2, 3));
    EXPECT_EQ(anim.numKeys(0), 1) << "another kind is ignored";

    BezierAnimParamType<Point3Param> point;
    point.setValue(0, Point3Param(1, 2, 3));
    point.setValue(10, Point3Param(4, 5, 6));
    const Point3Param mid = point.evaluate(10);
    EXPECT_EQ(mid.getComponent(2), 6.0);
    EXPECT_TRUE(point.isKey(10, 1));

    point.setKey(10, Point3Param(7, 7, 7), 8, 0);
    point.setKey(10, Point3Param(9, 9, 9), 2, 8);
    EXPECT_EQ(point.evaluate(10).getComponent(0), 7.0) << "locked keys stay";
    EXPECT_EQ(point.curve(0).point(1).flags_, 8u);
}

TEST(BezierAnimParam, DisabledParameters)
{
    BezierAnimParamType<FloatParam> anim;
    anim.setValue(1, FloatParam(5));
    anim.setEnabled(false);
    anim.setValue(2, FloatParam(6));
    EXPECT_EQ(anim.numKeys(0), 1);
    FloatParam out(9);
    EXPECT_TRUE(anim.getValue(1, out));
    EXPECT_EQ(out.getComponent(0), 9.0);
    EXPECT_EQ(anim.evaluate(1).getComponent(0), 0.0);
    anim.removeKey(1);
    EXPECT_EQ(anim.numKeys(0), 0);
}

TEST(BezierAnimParam, RemovingKeysAndRanges)
{
    BezierAnimParamType<FloatParam> anim;
    for (double t : {10.0, 15.0, 20.0})
        anim.setValue(t, FloatParam(t));
    anim.removeKeysBetween(10, 20);
    ASSERT_EQ(anim.numKeys(0), 2);
    EXPECT_EQ(anim.keyFrame(0, 0), 10.0);
    EXPECT_EQ(anim.keyFrame(1, 0), 20.0);
    anim.removeAllKeys();
    EXPECT_EQ(anim.numKeys(0), 0);

    BezierAnimParamType<Point2Param> p;
    p.curve(0).setInPoint(5);
    p.curve(1).setInPoint(8);
    p.curve(0).setOutPoint(100);
    p.curve(1).setOutPoint(90);
    EXPECT_EQ(p.inPoint(), 8.0);
    EXPECT_EQ(p.outPoint(), 90.0);
    p.setRange(1, 2);
    EXPECT_EQ(p.inPoint(), 1.0);
    EXPECT_EQ(p.outPoint(), 2.0);
}

TEST(BezierAnimParam, CurvesColoursAndComparison)
{
    BezierAnimParamType<RGBParam> a;
    EXPECT_EQ(a.curve(1).colour(), QColor(0, 255, 0)) << "the changeable curve takes the component colour";
    BezierParam blue;
    blue.setColour(QColor(1, 2, 3));
    a.setCurve(2, blue);
    EXPECT_EQ(a.param().componentColour(2), QColor(1, 2, 3));

    a.setValue(1, RGBParam(1, 2, 3));
    BezierAnimParamType<RGBParam> b;
    b.setValue(1, RGBParam(1, 5, 6));
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a.allCurvesDiffer(b)) << "the red curves are equal";
    b.setValue(1, RGBParam(4, 5, 6));
    EXPECT_TRUE(a.allCurvesDiffer(b));

    AssertionCapture capture;
    a.setCurve(9, blue);
    EXPECT_EQ(a.curve(9).size(), 0);
    EXPECT_EQ(capture.reports(), 2);
}

TEST(BezierAnimParam, CopiesKeepTheIdentifier)
{
    BezierAnimParamType<FloatParam> anim;
    anim.setValue(3, FloatParam(1));
    std::unique_ptr<AnimParam> copy(anim.clone());
    EXPECT_NE(dynamic_cast<BezierAnimParamType<FloatParam>*>(copy.get()), nullptr);
    EXPECT_EQ(copy->getId(), anim.getId());
    BezierAnimParamType<FloatParam> fresh;
    EXPECT_NE(fresh.getId(), anim.getId());
    fresh = anim;
    EXPECT_EQ(fresh.getId(), anim.getId());
    EXPECT_TRUE(fresh == anim);
}

TEST(BezierAnimParam, Merge)
{
    BezierAnimParamType<FloatParam> a, b;
    a.setValue(0, FloatParam(1));
    b.setValue(10, FloatParam(2));
    b.setRange(0, 50);
    EXPECT_TRUE(a.merge(b));
    EXPECT_EQ(a.numKeys(0), 2);
    EXPECT_EQ(a.outPoint(), 50.0);
    BezierAnimParamType<Point2Param> p;
    EXPECT_FALSE(a.merge(p));
}

TEST(BezierAnimParam, XmlByComponentName)
{
    BezierAnimParamType<Point2Param> anim;
    anim.setValue(1, Point2Param(3, 4));
    std::unique_ptr<XMLElement> xml(anim.getXML());
    EXPECT_EQ(xml->getName(), "bezierAnimParam");
    EXPECT_EQ(xml->getAttribute("type"), "bezierAnimParam");
    ASSERT_EQ(xml->getNumChildren(), 2);
    EXPECT_EQ(xml->getChild(0)->getName(), "curve");
    EXPECT_EQ(xml->getChild(0)->getAttribute("componentName"), "X");
    EXPECT_EQ(xml->getChild(1)->getAttribute("componentColour"), "0 255 0");

    // Children in the order Y, X fill the curves by name.
    XMLElement swapped("anything");
    swapped.setAttribute("type", "bezierAnimParam");
    XMLElement* y = new XMLElement(*xml->getChild(1));
    XMLElement* x = new XMLElement(*xml->getChild(0));
    swapped.addChild(y);
    swapped.addChild(x);
    swapped.addChild(new XMLElement("curve"));
    BezierAnimParamType<Point2Param> back;
    ASSERT_TRUE(back.setXML(swapped));
    const Point2Param value = back.evaluate(1);
    EXPECT_EQ(value.getComponent(0), 3.0);
    EXPECT_EQ(value.getComponent(1), 4.0);

    XMLElement wrong("bezierAnimParam");
    EXPECT_FALSE(back.setXML(wrong));
}

TEST(BezierAnimParam, BinaryRecordRoundTrip)
{
    BezierAnimParamType<RGBParam> anim;
    anim.setKey(5, RGBParam(0.1, 0.2, 0.3), 2, 0);
    anim.setKey(9, RGBParam(0.4, 0.5, 0.6), 4, 0);
    anim.setRange(1, 30);
    anim.curve(1).setInterpMode(1);

    DataFileScratch file;
    file.write([&](IOWriteBuffer& out) { anim.write(out); });
    const std::vector<unsigned char> bytes = file.bytes();
    ByteCursor in(bytes);
    EXPECT_EQ(in.i32(), -2);
    EXPECT_EQ(in.i32(), 1);
    EXPECT_EQ(in.i32(), 3);
    EXPECT_EQ(in.str(), anim.getId().toString());
    EXPECT_EQ(in.i32(), 2) << "the first curve's key count";

    BezierAnimParamType<RGBParam> back;
    ASSERT_TRUE(back.read(file.read()));
    EXPECT_EQ(back.getId(), anim.getId());
    EXPECT_EQ(back.numKeys(0), 2);
    EXPECT_EQ(back.keyFrame(1, 2), 9.0);
    EXPECT_FLOAT_EQ(float(back.evaluate(9).getComponent(2)), 0.6f) << "values travel in single precision";
    EXPECT_EQ(back.curve(1).interpMode(), 1);
    EXPECT_EQ(back.curve(2).point(1).flags_, 4u);
    EXPECT_EQ(back.inPoint(), 1.0);
    EXPECT_EQ(back.outPoint(), 30.0);
}

TEST(BezierAnimParam, OlderRecordForms)
{
    DataFileScratch file;
    auto oldCurve = [](IOWriteBuffer& out, float value) {
        out.putInt(1);
        out.putPoint2(2, value);
        out.putPoint2(2, value);
        out.putPoint2(2, value);
        out.putInt(0);
        out.putDouble(0);
        out.putDouble(0);
    };
    file.write([&](IOWriteBuffer& out) {
        out.putInt(1);
        oldCurve(out, 7);
    });
    BezierAnimParamType<FloatParam> plain;
    const UniqueId id = plain.getId();
    ASSERT_TRUE(plain.read(file.read()));
    EXPECT_EQ(plain.getId(), id) << "no identifier in a plain-count record";
    EXPECT_FLOAT_EQ(float(plain.evaluate(2).getComponent(0)), 7.0f);

    const UniqueId stored = BezierAnimParamType<FloatParam>().getId();
    file.write([&](IOWriteBuffer& out) {
        out.putInt(-1);
        out.putInt(1);
        out.putUniqueId(stored);
        oldCurve(out, 8);
    });
    BezierAnimParamType<FloatParam> marked;
    ASSERT_TRUE(marked.read(file.read()));
    EXPECT_EQ(marked.getId(), stored);
    EXPECT_FLOAT_EQ(float(marked.evaluate(2).getComponent(0)), 8.0f);
}

TEST(BezierAnimParam, DamagedAndMismatchedRecords)
{
    DataFileScratch file;
    BezierAnimParamType<FloatParam> anim;
    file.write([](IOWriteBuffer& out) {
        out.putInt(-2);
        out.putInt(2);
        out.putInt(1);
    });
    EXPECT_FALSE(anim.read(file.read())) << "a newer version";
    file.write([](IOWriteBuffer& out) { out.putInt(-7); });
    EXPECT_FALSE(anim.read(file.read())) << "an unknown marker";
    file.write([](IOWriteBuffer& out) { out.putInt(1000000); });
    EXPECT_FALSE(anim.read(file.read())) << "a count the file cannot hold";

    // Three curves for a one-component kind: the extra curves are dropped.
    BezierAnimParamType<RGBParam> colour;
    colour.setValue(1, RGBParam(0.5, 0.6, 0.7));
    file.write([&](IOWriteBuffer& out) { colour.write(out); });
    ASSERT_TRUE(anim.read(file.read()));
    EXPECT_EQ(anim.numCurves(), 1u);
    EXPECT_FLOAT_EQ(float(anim.evaluate(1).getComponent(0)), 0.5f);

    // One curve for a three-component kind: the others are empty.
    BezierAnimParamType<FloatParam> single;
    single.setValue(1, FloatParam(2));
    file.write([&](IOWriteBuffer& out) { single.write(out); });
    ASSERT_TRUE(colour.read(file.read()));
    EXPECT_EQ(colour.numCurves(), 3u);
    EXPECT_EQ(colour.numKeys(1), 0);
    EXPECT_EQ(colour.evaluate(1).getComponent(0), 2.0);
}

TEST(BezierPointParam, Components)
{
    BezierPointParam point;
    EXPECT_EQ(point.typeString(), "BezierPoint");
    EXPECT_EQ(point.componentName(3), "AnchorY");
    EXPECT_FALSE(point.componentHasCurve(0));
    EXPECT_TRUE(point.componentHasCurve(2));
    EXPECT_TRUE(point.componentHasCurve(3));
    EXPECT_EQ(point.componentColour(4), QColor(255, 0, 0));
    EXPECT_EQ(point.componentColour(5), QColor(0, 255, 0));
    BezierPointParam other;
    other.setComponent(5, 0.00005);
    EXPECT_TRUE(point == other);
    other.setComponent(5, 0.0002);
    EXPECT_TRUE(point != other);
    AssertionCapture capture;
    EXPECT_EQ(point.createEditor(nullptr), nullptr);
    EXPECT_EQ(capture.reports(), 1);
}
