#include "geometry/BezierParam.h"

#include "DataFileScratch.h"
#include "testsupport/AssertionCapture.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

BezierParam keyed(std::initializer_list<std::pair<double, double>> keys, int mode = 0)
{
    BezierParam curve;
    for (const auto& [x, y] : keys)
        curve.setKey(x, y);
    curve.setInterpMode(mode);
    return curve;
}

} // namespace

TEST(BezierParam, LookupsWithoutAndWithOneKey)
{
    for (int mode : {0, 1}) {
        BezierParam empty;
        empty.setInterpMode(mode);
        EXPECT_EQ(empty.valueAt(3.0), 0.0);
        const BezierParam one = keyed({{5, 2.5}}, mode);
        for (double t : {-10.0, 5.0, 5.5, 100.0})
            EXPECT_EQ(one.valueAt(t), 2.5) << "mode " << mode << " t " << t;
    }
}

TEST(BezierParam, StepLookup)
{
    const BezierParam curve = keyed({{0, 1}, {10, 2}, {20, 3}, {30, 4}}, 1);
    EXPECT_EQ(curve.valueAt(-5), 1.0);
    EXPECT_EQ(curve.valueAt(10), 2.0) << "a key at t counts";
    EXPECT_EQ(curve.valueAt(15), 2.0);
    EXPECT_EQ(curve.valueAt(29.99), 3.0);
    EXPECT_EQ(curve.valueAt(1000), 4.0);
    EXPECT_EQ(curve.valueAt(std::nan("")), 1.0);
}

TEST(BezierParam, SmoothLookupHoldsTheEnds)
{
    BezierParam curve = keyed({{0, 0}, {10, 10}});
    // Straight handles along the line make the curve y = t.
    curve.setInHandlePosition(1, Point2(20.0 / 3, 20.0 / 3));
    curve.setOutHandlePosition(0, Point2(10.0 / 3, 10.0 / 3));
    EXPECT_EQ(curve.valueAt(-1), 0.0);
    EXPECT_EQ(curve.valueAt(11), 10.0);
    EXPECT_EQ(curve.valueAt(10), 10.0);
    for (double t : {0.5, 3.3, 7.0, 9.99})
        EXPECT_NEAR(curve.valueAt(t), t, 2e-4) << t;
    EXPECT_TRUE(std::isfinite(curve.valueAt(std::nan(""))));
}

TEST(BezierParam, Solve)
{
    BezierParam curve = keyed({{0, 0}, {10, 5}, {30, 0}});
    curve.setOutHandlePosition(0, Point2(1, 3));
    curve.setInHandlePosition(1, Point2(9.5, 5));
    EXPECT_EQ(curve.solve(10.00005, 1e-4), 1.0) << "a key's x gives exactly its index";
    for (double t : {0.2, 4.0, 9.9, 15.0, 29.0}) {
        const double u = curve.solve(t, 1e-4);
        EXPECT_NEAR(curve.pointAt(u).x, t, 1e-4) << t;
    }
    AssertionCapture capture;
    const double outside = curve.solve(50.0, 1e-4);
    EXPECT_EQ(capture.reports(), 1);
    EXPECT_TRUE(std::isfinite(outside));
    EXPECT_TRUE(std::isfinite(curve.solve(5.0, 0.0))) << "a tolerance of 0 still ends";
}

TEST(BezierParam, SetKeyFindKeyAndProtection)
{
    BezierParam curve;
    EXPECT_TRUE(curve.setKey(10, 1));
    EXPECT_TRUE(curve.setKey(5, 2)) << "before the first key";
    EXPECT_TRUE(curve.setKey(20, 3)) << "after the last";
    EXPECT_TRUE(curve.setKey(15, 4)) << "between keys";
    EXPECT_FALSE(curve.setKey(15.00005, 5)) << "within 1e-4 of a key";
    ASSERT_EQ(curve.size(), 4);
    EXPECT_EQ(curve.anchor(2), Point2(15.00005, 5));
    EXPECT_TRUE(curve.hasZeroHandles(2));

    int index = -1;
    EXPECT_TRUE(curve.findKey(10, index, 1e-4));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(curve.findKey(12, index, 1e-4));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(curve.findKey(99, index, 1e-4));
    EXPECT_EQ(index, 4);
    EXPECT_TRUE(curve.isKey(20.00009, 1e-4));

    curve.setKey(10, 7, 8, 0);
    EXPECT_EQ(curve.point(1).flags_, 8u);
    EXPECT_FALSE(curve.setKey(10, 9, 2, 8));
    EXPECT_EQ(curve.anchor(1).y, 7.0) << "a locked key is left alone";
    curve.setKey(10, 9, 2, 4);
    EXPECT_EQ(curve.anchor(1).y, 9.0);
    EXPECT_EQ(curve.point(1).flags_, 2u);

    EXPECT_FALSE(curve.setKey(std::nan(""), 1));
    EXPECT_EQ(curve.size(), 4);
}

TEST(BezierParam, KeysBetweenFramesFarFromZero)
{
    // At frame 1e7 a float cannot tell 1e7 + 0.3 from 1e7; the key is still
    // made where it was asked for, and the curve keeps its shape around it.
    BezierParam curve = keyed({{1e7, 1}, {1e7 + 1, 3}});
    const double before = curve.valueAt(1e7 + 0.6);
    EXPECT_TRUE(curve.setKey(1e7 + 0.3, curve.valueAt(1e7 + 0.3)));
    ASSERT_EQ(curve.size(), 3);
    EXPECT_EQ(curve.keyPosition(1), 1e7 + 0.3);
    EXPECT_NEAR(curve.valueAt(1e7 + 0.6), before, 1e-3);
}

TEST(BezierParam, KeyPositionsRemovalAndRange)
{
    BezierParam curve = keyed({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
    EXPECT_EQ(curve.keyPosition(-3), 1.0);
    EXPECT_EQ(curve.keyPosition(99), 5.0);
    EXPECT_EQ(BezierParam().keyPosition(0), 0.0);

    curve.removeKeys(1, 2);
    ASSERT_EQ(curve.size(), 3);
    EXPECT_EQ(curve.keyPosition(1), 4.0);
    curve.removeKey(0);
    EXPECT_EQ(curve.keyPosition(0), 4.0);
    {
        AssertionCapture capture;
        curve.removeKey(7);
        curve.removeKeys(1, 0);
        EXPECT_EQ(curve.size(), 2);
        EXPECT_GE(capture.reports(), 2);
    }
    curve.setInPoint(4.5);
    curve.setOutPoint(4.5);
    curve.extendRange();
    EXPECT_EQ(curve.inPoint(), 4.0);
    EXPECT_EQ(curve.outPoint(), 5.0);
    curve.removeAllKeys();
    curve.removeAllKeys();
    EXPECT_EQ(curve.size(), 0);
}

TEST(BezierParam, MergeWidensTheRange)
{
    BezierParam a = keyed({{0, 1}, {10, 1}});
    a.setInPoint(0);
    a.setOutPoint(10);
    BezierParam b = keyed({{10, 3}, {20, 2}});
    b.setInPoint(5);
    b.setOutPoint(20);
    a.merge(b);
    EXPECT_EQ(a.inPoint(), 0.0);
    EXPECT_EQ(a.outPoint(), 20.0);
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a.anchor(1).y, 2.0);
}

TEST(BezierParam, XmlForm)
{
    BezierParam curve = keyed({{1, 2}, {3, 4}}, 1);
    curve.setInPoint(1);
    curve.setOutPoint(24.5);
    std::unique_ptr<XMLElement> xml(curve.getXML());
    EXPECT_EQ(xml->getAttribute("type"), "bezier1d");
    const int n = xml->getNumChildren();
    ASSERT_EQ(n, 7);
    EXPECT_EQ(xml->getChild(n - 3)->getName(), "interpMode");
    EXPECT_EQ(xml->getChild(n - 3)->getValue(), "1");
    EXPECT_EQ(xml->getChild(n - 2)->getValue(), "1.000000");
    EXPECT_EQ(xml->getChild(n - 1)->getName(), "outPoint");
    EXPECT_EQ(xml->getChild(n - 1)->getValue(), "24.500000");

    BezierParam back;
    ASSERT_TRUE(back.setXML(*xml));
    EXPECT_TRUE(back == curve);
    EXPECT_EQ(back.interpMode(), 1);
    EXPECT_EQ(back.outPoint(), 24.5);

    XMLElement bare("curve");
    bare.setAttribute("type", "bezier1d");
    bare.addChild(new XMLElement("pA", "1 1 0"));
    bare.addChild(new XMLElement("interpMode", "x"));
    ASSERT_TRUE(back.setXML(bare));
    EXPECT_EQ(back.interpMode(), 0);
    EXPECT_EQ(back.outPoint(), 0.0);

    XMLElement noPoints("curve");
    noPoints.setAttribute("type", "bezier1d");
    EXPECT_FALSE(back.setXML(noPoints));
    EXPECT_EQ(back.size(), 0);
}

TEST(BezierParam, BinaryRecordVersionsOneAndZero)
{
    BezierParam curve = keyed({{1, 2}, {3, 4}});
    curve.setOutHandlePosition(0, Point2(1.5, 2.5));
    curve.setKey(3, 4, 6, 0);
    curve.setInterpMode(1);
    curve.setInPoint(-2);
    curve.setOutPoint(40.25);

    DataFileScratch file;
    file.write([&](IOWriteBuffer& out) { curve.write(out); });
    const std::vector<unsigned char> bytes = file.bytes();
    ByteCursor in(bytes);
    EXPECT_EQ(in.i32(), 2);
    const float first[6] = {1, 2, 1, 2, 1.5f, 2.5f};
    for (float f : first)
        EXPECT_EQ(in.f32(), f);
    EXPECT_EQ(in.i32(), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(in.f32(), i % 2 ? 4.0f : 3.0f);
    EXPECT_EQ(in.i32(), 6);
    EXPECT_EQ(in.i32(), 1);
    EXPECT_EQ(in.f64(), -2.0);
    EXPECT_EQ(in.f64(), 40.25);
    EXPECT_TRUE(in.atEnd());

    BezierParam back;
    ASSERT_TRUE(back.read(file.read(), 1));
    EXPECT_TRUE(back == curve);
    EXPECT_EQ(back.interpMode(), 1);
    EXPECT_EQ(back.inPoint(), -2.0);
    EXPECT_EQ(back.outPoint(), 40.25);

    // Version 0 records have no flags words.
    file.write([&](IOWriteBuffer& out) {
        out.putInt(1);
        out.putPoint2(4, 5);
        out.putPoint2(5, 5);
        out.putPoint2(6, 5);
        out.putInt(0);
        out.putDouble(1);
        out.putDouble(9);
    });
    BezierParam old;
    ASSERT_TRUE(old.read(file.read(), 0));
    ASSERT_EQ(old.size(), 1);
    EXPECT_EQ(old.point(0).inHandle_, Point2(-1, 0));
    EXPECT_EQ(old.point(0).flags_, 0u);
    EXPECT_EQ(old.outPoint(), 9.0);
}

TEST(BezierParam, DamagedBinaryRecords)
{
    DataFileScratch file;
    BezierParam curve;
    file.write([](IOWriteBuffer& out) { out.putInt(100000000); });
    EXPECT_FALSE(curve.read(file.read(), 1));
    file.write([](IOWriteBuffer& out) { out.putInt(-4); });
    EXPECT_FALSE(curve.read(file.read(), 1));
    file.write([](IOWriteBuffer& out) {
        out.putInt(2);
        for (int i = 0; i < 7; ++i)
            out.putInt(0);
        out.putFloat(std::nanf(""));
        for (int i = 0; i < 6; ++i)
            out.putInt(0);
        out.putInt(0);
        out.putDouble(0);
        out.putDouble(0);
    });
    EXPECT_TRUE(curve.read(file.read(), 1));
    EXPECT_EQ(curve.size(), 1) << "a key that is not a number is dropped";
}
