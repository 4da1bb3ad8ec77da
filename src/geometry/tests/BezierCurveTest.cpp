#include "geometry/BezierCurve.h"
#include "geometry/BezierCurve1D.h"
#include "geometry/MatrixUtils.h"

#include "DataFileScratch.h"
#include "CurveKey.h"
#include "testsupport/AssertionCapture.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using Point = BezierCurve::Point;

// A curved three-point curve.
BezierCurve threePoints()
{
    return BezierCurve(std::vector<Point>{curveKey(0, 0, Point2(-1, 0), Point2(1, 2)),
                                          curveKey(3, 1, Point2(-1, -1), Point2(1, 1)),
                                          curveKey(6, 0, Point2(-1, 2), Point2(1, 0))});
}

// A curve whose evaluation closes back to its first point, as outlines do.
class ClosedCurve : public BezierCurve
{
public:
    using BezierCurve::BezierCurve;
    Point2 pointAt(double u) const override
    {
        const int n = size();
        if (n == 0)
            return Point2();
        const int i = int(std::floor(u));
        if (i < n - 1)
            return BezierCurve::pointAt(u);
        const double t = u - i;
        const Point& a = points_[size_t(n - 1)];
        const Point& b = points_[0];
        const double s = 1 - t;
        auto c = [&](double p0, double p1, double p2, double p3) {
            return s * s * s * p0 + 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t * p3;
        };
        return Point2(c(a.anchor_.x, a.anchor_.x + a.outHandle_.x, b.anchor_.x + b.inHandle_.x, b.anchor_.x),
                      c(a.anchor_.y, a.anchor_.y + a.outHandle_.y, b.anchor_.y + b.inHandle_.y, b.anchor_.y));
    }
};

void expectNear(const Point2& a, const Point2& b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

} // namespace

TEST(BezierCurve, Defaults)
{
    BezierCurve curve;
    EXPECT_EQ(curve.size(), 0);
    EXPECT_EQ(curve.samples(), 100);
    EXPECT_EQ(curve.colour(), QColor(255, 255, 255, 255));
    EXPECT_EQ(curve.typeString(), "bezier");
    EXPECT_EQ(BezierCurve1D().typeString(), "bezier1d");
    float value = 7.0f;
    EXPECT_FALSE(curve.evaluate(0.0f, value));
    EXPECT_EQ(value, 7.0f);

    AssertionCapture capture;
    BezierCurve negative(-3);
    EXPECT_EQ(negative.size(), 0);
    EXPECT_EQ(capture.reports(), 1);
}

TEST(BezierCurve, PointAt)
{
    expectNear(BezierCurve().pointAt(0.5), Point2(0, 0));
    BezierCurve one(std::vector<Point>{curveKey(2, 3, Point2(1, 1), Point2(1, 1))});
    for (double u : {-1.0, 0.0, 0.3, 5.0})
        expectNear(one.pointAt(u), Point2(2, 3));

    BezierCurve curve = threePoints();
    expectNear(curve.pointAt(-0.5), Point2(0, 0));
    expectNear(curve.pointAt(2.0), Point2(6, 0));
    // Segment 0 at t = 0.5: (P0 + 3 P1 + 3 P2 + P3) / 8 with P1 = (1, 2), P2 = (2, 0).
    expectNear(curve.pointAt(0.5), Point2((0 + 3 * 1 + 3 * 2 + 3) / 8.0, (0 + 3 * 2 + 0 + 1) / 8.0));
}

TEST(BezierCurve, InsertPointKeepsTheShape)
{
    BezierCurve curve = threePoints();
    const BezierCurve before = curve;
    const Point2 onCurve = before.pointAt(1.5);
    EXPECT_EQ(curve.insertPoint(1.5), 2);
    ASSERT_EQ(curve.size(), 4);
    expectNear(curve.anchor(2), onCurve);
    // The halves of the split segment trace the old segment.
    for (double t : {0.1, 0.25, 0.5, 0.9}) {
        expectNear(curve.pointAt(1.0 + t), before.pointAt(1.0 + 0.5 * t));
        expectNear(curve.pointAt(2.0 + t), before.pointAt(1.5 + 0.5 * t));
    }
    expectNear(curve.pointAt(0.3), before.pointAt(0.3));
}

TEST(BezierCurve, InsertPointSplitsTheClosingSegment)
{
    ClosedCurve curve(std::vector<Point>{curveKey(0, 0, Point2(0, -1), Point2(1, 0)),
                                         curveKey(4, 0, Point2(-1, 0), Point2(0, 1)),
                                         curveKey(4, 4, Point2(0, -1), Point2(-1, 0))});
    const ClosedCurve before = curve;
    const Point2 onCurve = before.pointAt(2.25);
    EXPECT_EQ(curve.insertPoint(2.25), 3);
    ASSERT_EQ(curve.size(), 4);
    expectNear(curve.anchor(3), onCurve);
    for (double t : {0.2, 0.6})
        expectNear(curve.pointAt(3.0 + t), before.pointAt(2.25 + 0.75 * t));
}

TEST(BezierCurve, InsertPointOutsideTheCurveIsRefused)
{
    AssertionCapture capture;
    BezierCurve curve = threePoints();
    EXPECT_EQ(curve.insertPoint(3.0), -1);
    EXPECT_EQ(curve.insertPoint(-1.0), -1);
    EXPECT_EQ(curve.insertPoint(std::nan("")), -1);
    EXPECT_EQ(curve.size(), 3);
    EXPECT_EQ(capture.reports(), 3);
}

TEST(BezierCurve, AutomaticHandles)
{
    BezierCurve lone(std::vector<Point2>{Point2(5, 5)});
    expectNear(lone.point(0).inHandle_, Point2(-1, 0));
    expectNear(lone.point(0).outHandle_, Point2(1, 0));

    BezierCurve curve(std::vector<Point2>{Point2(0, 0), Point2(3, 3), Point2(9, 3)});
    expectNear(curve.point(0).outHandle_, Point2(1, 0));  // start mode 0: flat
    expectNear(curve.point(2).inHandle_, Point2(-2, 0));
    // Inner point: unit directions (1,1)/sqrt2 and (1,0), s = min(sqrt18, 6) / 6.
    const double s = std::sqrt(18.0) / 6.0;
    expectNear(curve.point(1).outHandle_, Point2((1 / std::sqrt(2.0) + 1) * s, (1 / std::sqrt(2.0)) * s));
    expectNear(curve.point(1).inHandle_, Point2(-(1 / std::sqrt(2.0) + 1) * s, -(1 / std::sqrt(2.0)) * s));

    curve.setStartExtrapolation(1);
    curve.setEndExtrapolation(1);
    curve.calculateAllHandles();
    expectNear(curve.point(0).outHandle_, Point2(1, 1));
    expectNear(curve.point(2).inHandle_, Point2(-2, 0));

    BezierCurve cusp(std::vector<Point2>{Point2(0, 0), Point2(0, 0), Point2(1, 0)});
    EXPECT_EQ(cusp.point(1).outHandle_, Point2()) << "a coincident neighbour gives a corner";
    curve.updateHandles(1, true);
    EXPECT_TRUE(curve.hasZeroHandles(1));
}

TEST(BezierCurve, HandleQueriesAndFindPoint)
{
    BezierCurve curve(std::vector<Point>{curveKey(0, 0), curveKey(1, 0, Point2(0, 0), Point2(3, 4)),
                                         curveKey(2, 0)});
    EXPECT_EQ(curve.handleLength(1, 2), 5.0f);
    EXPECT_EQ(curve.handleLength(1, 0), 0.0f);
    EXPECT_TRUE(curve.isInHandleZero(1));
    EXPECT_FALSE(curve.isOutHandleZero(1));
    expectNear(curve.getControlPoint(1, 7), Point2(4, 4));
    curve.setInHandlePosition(1, Point2(0.5, 1));
    expectNear(curve.point(1).inHandle_, Point2(-0.5, 1));

    EXPECT_EQ(curve.findPoint(1.0f), 1);
    EXPECT_EQ(curve.findPoint(1.5f), -1);
    EXPECT_EQ(BezierCurve().findPoint(0.0f), -1);
}

TEST(BezierCurve, Selection)
{
    BezierCurve curve(std::vector<Point>{curveKey(0, 0), curveKey(1, 1), curveKey(2, 5), curveKey(3, 1)});
    Point2 a(2.5, 2), b(0.5, 0);
    EXPECT_EQ(curve.selectInRect(a, b, true), 1);
    EXPECT_EQ(a, Point2(0.5, 0));
    EXPECT_EQ(b, Point2(2.5, 2));
    EXPECT_FALSE(curve.isSelected(0));
    EXPECT_TRUE(curve.isSelected(1));
    EXPECT_FALSE(curve.isSelected(2));
    EXPECT_EQ(curve.selectedCount(), 1);
    Point2 c(0.5, 0), d(2.5, 2);
    EXPECT_EQ(curve.selectInRect(c, d, false), 1);
    EXPECT_EQ(curve.selectedCount(), 3) << "outside points get the opposite state";
    EXPECT_EQ(curve.selectedMinX(), 0.0f);
    EXPECT_EQ(curve.selectedMaxX(), 3.0f);
    curve.clearSelection();
    EXPECT_EQ(curve.selectedMinX(), -1.0f);
    curve.setKeyed(2, true);
    EXPECT_EQ(curve.point(2).flags_, BezierCurve::Keyed);
    curve.selectAll(true);
    EXPECT_EQ(curve.point(2).flags_, BezierCurve::Keyed | BezierCurve::Selected);
    EXPECT_TRUE(curve.deletePoint(0));
    EXPECT_EQ(curve.size(), 3);
}

TEST(BezierCurve, TransformMapsHandleEnds)
{
    BezierCurve curve(std::vector<Point>{curveKey(1, 1, Point2(-1, 0), Point2(1, 0))});
    Matrix3 m = mat3Identity();
    m(0, 0) = 2;
    m(1, 2) = 10;
    m(2, 0) = 1;  // d = x + 1
    curve.transform(m);
    expectNear(curve.anchor(0), Point2(2.0 / 2, 11.0 / 2));
    expectNear(curve.getControlPoint(0, 1), Point2(0.0 / 1, 11.0 / 1));
    expectNear(curve.getControlPoint(0, 2), Point2(4.0 / 3, 11.0 / 3));
}

TEST(BezierCurve, Merge)
{
    BezierCurve curve(std::vector<Point>{curveKey(0, 0), curveKey(10, 10, Point2(-1, 0), Point2(1, 0), 2),
                                         curveKey(20, 0)});
    BezierCurve other(std::vector<Point>{curveKey(10.0000005, 20, Point2(-3, 0), Point2(3, 0), 1),
                                         curveKey(5, 5), curveKey(-5, 1), curveKey(30, 2), curveKey(30, 3)});
    curve.merge(other);
    ASSERT_EQ(curve.size(), 6);
    EXPECT_EQ(curve.anchor(0).x, -5.0);
    EXPECT_EQ(curve.anchor(2).x, 5.0);
    EXPECT_NEAR(curve.anchor(3).x, 10.00000025, 1e-12);
    EXPECT_EQ(curve.anchor(3).y, 15.0);
    EXPECT_EQ(curve.point(3).outHandle_, Point2(2, 0));
    EXPECT_EQ(curve.point(3).flags_, 3u);
    EXPECT_EQ(curve.anchor(5), Point2(30, 2)) << "only the first of two new points at one x is kept";
}

TEST(BezierCurve, XmlTextsAndRoundTrip)
{
    BezierCurve curve(std::vector<Point>{curveKey(1, 2, Point2(), Point2(), 3),
                                         curveKey(4, 5, Point2(-1, 0), Point2(0.5, 0.25), 2)});
    curve.setStartExtrapolation(1);
    curve.setEndExtrapolation(2);
    curve.setColour(QColor(10, 20, 30));
    std::unique_ptr<XMLElement> xml(curve.getXML());
    EXPECT_EQ(xml->getName(), "curve");
    EXPECT_EQ(xml->getAttribute("type"), "bezier");
    ASSERT_EQ(xml->getNumChildren(), 4);
    EXPECT_EQ(xml->getChild(0)->getName(), "extrapolation");
    EXPECT_EQ(xml->getChild(0)->getValue(), "1 2");
    EXPECT_EQ(xml->getChild(1)->getValue(), "10 20 30");
    EXPECT_EQ(xml->getChild(2)->getName(), "pA");
    EXPECT_EQ(xml->getChild(2)->getValue(), "1.000000 2.000000 3");
    EXPECT_EQ(xml->getChild(3)->getName(), "point");
    EXPECT_EQ(xml->getChild(3)->getValue(), "4.000000 5.000000 3.000000 5.000000 4.500000 5.250000 2");

    BezierCurve back;
    ASSERT_TRUE(back.setXML(*xml));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back.point(1).inHandle_, Point2(-1, 0));
    EXPECT_EQ(back.point(1).outHandle_, Point2(0.5, 0.25));
    EXPECT_EQ(back.point(0).flags_, 3u);
    EXPECT_EQ(back.endExtrapolation(), 2);
    EXPECT_EQ(back.colour(), QColor(10, 20, 30));

    BezierCurve1D oneD;
    EXPECT_FALSE(oneD.setXML(*xml)) << "another type string";
    EXPECT_EQ(oneD.size(), 0);
}

TEST(BezierCurve, XmlReadingOfOddPoints)
{
    XMLElement element("curve");
    element.setAttribute("type", "bezier");
    element.addChild(new XMLElement("extrapolation", "1"));
    element.addChild(new XMLElement("colour", "1 2"));
    element.addChild(new XMLElement("point", "1 2"));
    element.addChild(new XMLElement("point", "1 2 3"));
    element.addChild(new XMLElement("point", "1 2 3 4"));
    element.addChild(new XMLElement("point", "1 2 3 4 5"));
    element.addChild(new XMLElement("point", "2 2 1 2 3 2"));
    element.addChild(new XMLElement("pointA", "3 3 2"));
    element.addChild(new XMLElement("pA", "4 4"));
    element.addChild(new XMLElement("point", "nan 1 2 3 4 5 0"));
    element.addChild(new XMLElement("pA", "inf 1 0"));
    element.addChild(new XMLElement("other", "9 9 9"));
    BezierCurve curve;
    curve.setStartExtrapolation(2);
    ASSERT_TRUE(curve.setXML(element));
    ASSERT_EQ(curve.size(), 3);
    EXPECT_EQ(curve.anchor(0), Point2(1, 2));
    EXPECT_TRUE(curve.hasZeroHandles(0));
    EXPECT_EQ(curve.point(1).inHandle_, Point2(-1, 0));
    EXPECT_EQ(curve.point(1).flags_, 0u);
    EXPECT_EQ(curve.point(2).flags_, 2u);
    EXPECT_EQ(curve.startExtrapolation(), 0) << "unreadable modes fall back to 0";
    EXPECT_EQ(curve.colour(), QColor(255, 255, 255));

    XMLElement wrongName("bezier");
    wrongName.setAttribute("type", "bezier");
    EXPECT_FALSE(curve.setXML(wrongName));
    EXPECT_EQ(curve.size(), 0);
}

TEST(BezierCurve, BinaryRecordLayoutAndRoundTrip)
{
    BezierCurve curve(std::vector<Point>{curveKey(1.5, 2, Point2(), Point2(), 6),
                                         curveKey(4, 5, Point2(-1, 0), Point2(0.5, 0.25), 1)});
    curve.setStartExtrapolation(1);
    curve.setColour(QColor(7, 8, 9));
    DataFileScratch file;
    file.write([&](IOWriteBuffer& out) { curve.write(out); });

    const std::vector<unsigned char> bytes = file.bytes();
    ByteCursor in(bytes);
    EXPECT_EQ(in.i32(), 1);
    EXPECT_EQ(in.i32(), 1);
    EXPECT_EQ(in.i32(), 0);
    EXPECT_EQ(in.i32(), 7);
    EXPECT_EQ(in.i32(), 8);
    EXPECT_EQ(in.i32(), 9);
    EXPECT_EQ(in.i32(), 2);
    EXPECT_EQ(in.u8(), 0);
    EXPECT_EQ(in.f32(), 1.5f);
    EXPECT_EQ(in.f32(), 2.0f);
    EXPECT_EQ(in.i32(), 6);
    EXPECT_EQ(in.u8(), 1);
    const float full[6] = {4, 5, 3, 5, 4.5f, 5.25f};
    for (float f : full)
        EXPECT_EQ(in.f32(), f);
    EXPECT_EQ(in.i32(), 1);
    EXPECT_TRUE(in.atEnd());
    EXPECT_TRUE(in.ok());

    BezierCurve back;
    IOReadBuffer& buffer = file.read();
    ASSERT_TRUE(back.read(buffer));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back.point(1).outHandle_, Point2(0.5, 0.25));
    EXPECT_EQ(back.point(0).flags_, 6u);
    EXPECT_EQ(back.startExtrapolation(), 1);
    EXPECT_EQ(back.colour(), QColor(7, 8, 9));
}

TEST(BezierCurve, DamagedBinaryRecordsAreRefused)
{
    auto le = [](std::vector<unsigned char>& out, int32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back((uint32_t(v) >> (8 * i)) & 0xff);
    };
    DataFileScratch file;
    BezierCurve curve;

    std::vector<unsigned char> newer;
    for (int32_t v : {2, 0, 0, 255, 255, 255, 0})
        le(newer, v);
    file.writeBytes(newer);
    EXPECT_FALSE(curve.read(file.read())) << "a newer record version";

    std::vector<unsigned char> hugeCount;
    for (int32_t v : {1, 0, 0, 255, 255, 255, 50000000})
        le(hugeCount, v);
    file.writeBytes(hugeCount);
    EXPECT_FALSE(curve.read(file.read()));
    EXPECT_EQ(curve.size(), 0);

    std::vector<unsigned char> truncated;
    for (int32_t v : {1, 0, 0, 255, 255, 255, 2})
        le(truncated, v);
    truncated.push_back(1);
    for (int i = 0; i < 28; ++i)
        truncated.push_back(0);
    truncated.push_back(1);
    file.writeBytes(truncated);
    EXPECT_FALSE(curve.read(file.read()));
    EXPECT_EQ(curve.size(), 1) << "the points read before the end are kept";
}
