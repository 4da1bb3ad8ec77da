#include "geometry/BezierCurve2D.h"
#include "geometry/BezierPointParam.h"
#include "geometry/FloatParam.h"

#include "CurveKey.h"
#include "DataFileScratch.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/ReferencePython.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <string>

namespace {

BezierCurve2D fromKeys(const std::vector<BezierCurve::Point>& keys, bool closed)
{
    BezierCurve2D c;
    c.points() = keys;
    c.setClosed(closed);
    return c;
}

BezierCurve2D square(bool counterClockwise)
{
    BezierCurve2D c;
    if (counterClockwise) {
        c.addPoint(Point2(0, 0));
        c.addPoint(Point2(1, 0));
        c.addPoint(Point2(1, 1));
        c.addPoint(Point2(0, 1));
    } else {
        c.addPoint(Point2(0, 1));
        c.addPoint(Point2(1, 1));
        c.addPoint(Point2(1, 0));
        c.addPoint(Point2(0, 0));
    }
    c.setClosed(true);
    return c;
}

void expectNear(const Point2& a, const Point2& b, double tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

XMLElement* curveElement(const std::vector<std::string>& points)
{
    auto* e = new XMLElement("curve");
    e->setAttribute("type", "bezier2d");
    for (const std::string& p : points)
        e->addChild(new XMLElement("point", p));
    return e;
}

} // namespace

TEST(BezierCurve2D, OpenCurveRunsOnStraightPastItsEnds)
{
    BezierCurve2D line;
    line.addPoint(Point2(0, 0));
    line.addPoint(Point2(10, 0));
    expectNear(line.evaluate(-1), Point2(-10, 0), 1e-12);
    expectNear(line.evaluate(2), Point2(20, 0), 1e-12);
    expectNear(line.evaluate(0.5), Point2(5, 0), 1e-12);

    // A tangent at an end sets the direction of the extension.
    BezierCurve2D bent = fromKeys({curveKey(0, 0, Point2(0, 2)), curveKey(10, 0, Point2(), Point2(1, 1))}, false);
    expectNear(bent.evaluate(-0.5), Point2(0, 1), 1e-12);
    expectNear(bent.evaluate(3), Point2(12, 2), 1e-12);

    EXPECT_EQ(BezierCurve2D().evaluate(0.3), Point2(0, 0));
    EXPECT_EQ(fromKeys({curveKey(4, 5)}, true).evaluate(7.2), Point2(4, 5));
}

TEST(BezierCurve2D, ClosedCurveWrapsThroughItsClosingSegment)
{
    const BezierCurve2D c =
        fromKeys({curveKey(0, 0, Point2(0, -1), Point2(1, 0)), curveKey(4, 0, Point2(-1, 0), Point2(0, 1)),
                  curveKey(4, 4, Point2(0, -1), Point2(-1, 0)), curveKey(0, 4, Point2(1, 0), Point2(0, -1))},
                 true);
    const Point2 middle = c.evaluate(3.5);
    expectNear(c.evaluate(-0.5), middle, 1e-12);
    expectNear(c.evaluate(7.5), middle, 1e-12);
    expectNear(c.evaluate(-400.5), middle, 1e-12);
    // The closing segment from (0, 4) back to (0, 0), bowed by the handles.
    expectNear(middle, BezierCurve2D::bezierPoint2D(0.5f, Point2(0, 4), Point2(0, 3), Point2(0, -1), Point2(0, 0)),
               1e-12);
    expectNear(c.evaluate(4), Point2(0, 0), 1e-12);
    // The base's parameter lookup is the same evaluation.
    expectNear(c.pointAt(2.25), c.evaluate(2.25), 0.0);
    EXPECT_TRUE(std::isnan(c.evaluate(std::nan("")).x));
}

TEST(BezierCurve2D, SignedAreaOfTheKeyPolygon)
{
    EXPECT_DOUBLE_EQ(square(true).signedArea(), 1.0);
    EXPECT_DOUBLE_EQ(square(false).signedArea(), -1.0);
    BezierCurve2D open = square(true);
    open.setClosed(false);
    EXPECT_EQ(open.signedArea(), 0.0);
    // Tangents do not count.
    BezierCurve2D curved = square(true);
    curved.point(1).outHandle_ = Point2(3, -3);
    EXPECT_DOUBLE_EQ(curved.signedArea(), 1.0);
    BezierCurve2D two = fromKeys({curveKey(0, 0), curveKey(5, 5)}, true);
    EXPECT_EQ(two.signedArea(), 0.0);
}

TEST(BezierCurve2D, DraggingHandlesByMode)
{
    struct Case
    {
        int which;
        int mode;
        Point2 in;
        Point2 out;
    };
    // The key at (10, 10) starts with in-tangent (-2, 0) and out-tangent (3, 0).
    const Case cases[] = {
        {1, BezierCurve2D::Independent, Point2(0, 4), Point2(3, 0)},
        {1, BezierCurve2D::Mirrored, Point2(0, 4), Point2(0, -4)},
        {1, BezierCurve2D::Aligned, Point2(0, 4), Point2(0, -2)},
        {2, BezierCurve2D::Mirrored, Point2(0, -4), Point2(0, 4)},
        {2, BezierCurve2D::Aligned, Point2(0, -3), Point2(0, 4)},
        {0, BezierCurve2D::Mirrored, Point2(-2, 0), Point2(3, 0)},
        {3, BezierCurve2D::Mirrored, Point2(-2, 0), Point2(3, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "which " << c.which << " mode " << c.mode);
        BezierCurve2D curve = fromKeys({curveKey(0, 0), curveKey(10, 10, Point2(-2, 0), Point2(3, 0))}, false);
        EXPECT_TRUE(curve.adjustHandle(1, Point2(10, 14), c.which, c.mode));
        expectNear(curve.point(1).inHandle_, c.in, 1e-6);
        expectNear(curve.point(1).outHandle_, c.out, 1e-6);
        expectNear(curve.point(1).anchor_, c.which == 0 ? Point2(10, 14) : Point2(10, 10), 0.0);
    }

    // A handle beyond single precision gives the opposite one no direction.
    BezierCurve2D far = fromKeys({curveKey(0, 0, Point2(-1, 0), Point2(1, 0))}, false);
    EXPECT_TRUE(far.adjustHandle(0, Point2(0, 1e39), 1, BezierCurve2D::Mirrored));
    EXPECT_EQ(far.point(0).inHandle_, Point2(0, 1e39));
    EXPECT_EQ(far.point(0).outHandle_, Point2(1, 0));

    BezierCurve2D curve = fromKeys({curveKey(0, 0)}, false);
    AssertionCapture capture;
    EXPECT_FALSE(curve.adjustHandle(1, Point2(1, 1), 0, 0));
    EXPECT_FALSE(curve.adjustHandle(-1, Point2(1, 1), 0, 0));
    EXPECT_NE(capture.text().find("idx < size()"), std::string::npos);
    EXPECT_EQ(curve.point(0).anchor_, Point2(0, 0));
}

TEST(BezierCurve2D, PickingHandlesAndAnchors)
{
    const BezierCurve2D c =
        fromKeys({curveKey(0, 0, Point2(-1, 0), Point2(1, 0)), curveKey(10, 0, Point2(-1, 0), Point2(1, 0))}, false);
    Point2 at;
    int which = 7;
    EXPECT_EQ(c.findNearestHandle(Point2(10.9, 0.2), at, which), 1);
    EXPECT_EQ(which, 2);
    EXPECT_EQ(at, Point2(11, 0));
    // Equally near the out-handle of key 0 and the in-handle of key 1: the
    // first wins.
    EXPECT_EQ(c.findNearestHandle(Point2(5, 0), at, which), 0);
    EXPECT_EQ(which, 2);
    EXPECT_EQ(BezierCurve2D().findNearestHandle(Point2(), at, which), -1);
    EXPECT_EQ(which, -1);

    EXPECT_EQ(c.findNearestPoint(Point2(1, 1), at, -1), 0);
    EXPECT_EQ(c.findNearestPoint(Point2(1, 1), at, 0), 1);
    EXPECT_EQ(at, Point2(10, 0));
    EXPECT_EQ(fromKeys({curveKey(0, 0)}, false).findNearestPoint(Point2(), at, 0), -1);
}

TEST(BezierCurve2D, NearestParameterAndNearestPointOnTheCurve)
{
    BezierCurve2D c = square(true);
    EXPECT_NEAR(c.findNearestParameter(Point2(0.5, -0.2), 0.05f), 0.5f, 1e-6);
    // The closing segment of a closed curve is searched too.
    EXPECT_NEAR(c.findNearestParameter(Point2(-0.1, 0.5), 0.05f), 3.5f, 1e-5);
    EXPECT_EQ(BezierCurve2D().findNearestParameter(Point2(), 0.1f), -1.0f);
    {
        AssertionCapture capture;
        EXPECT_EQ(c.findNearestParameter(Point2(), 0.0f), -1.0f);
        EXPECT_EQ(capture.reports(), 1);
    }

    Point2 q;
    EXPECT_EQ(c.findNearestOnCurve(Point2(0.3, -5), q), 0);
    expectNear(q, Point2(0.3, 0), 1e-6);
    EXPECT_EQ(c.findNearestOnCurve(Point2(-2, 0.6), q), 3);
    expectNear(q, Point2(0, 0.6), 1e-6);

    // A curved segment is sampled.
    BezierCurve2D arc = fromKeys({curveKey(0, 0, Point2(), Point2(0, 4)), curveKey(4, 0, Point2(0, 4))}, false);
    EXPECT_EQ(arc.findNearestOnCurve(Point2(2, 10), q), 0);
    expectNear(q, arc.evaluate(0.5), 1e-9);
    EXPECT_EQ(fromKeys({curveKey(1, 1)}, false).findNearestOnCurve(Point2(), q), -1);
}

TEST(BezierCurve2D, XmlFormAndItsSkippedPoints)
{
    BezierCurve2D c = fromKeys(
        {curveKey(1.5, -2.25, Point2(-1, 0.5), Point2(2, 0.125)), curveKey(3.1234567, 4, Point2(), Point2())}, true);
    std::unique_ptr<XMLElement> xml(c.getXML());
    ASSERT_EQ(xml->getNumChildren(), 3);
    EXPECT_EQ(xml->getAttribute("type"), "bezier2d");
    EXPECT_EQ(xml->getChild(0)->getValue(), "1.500000 -2.250000 0.500000 -1.750000 3.500000 -2.125000");
    EXPECT_EQ(xml->getChild(2)->getName(), "closed");
    EXPECT_EQ(xml->getChild(2)->getValue(), "true");

    BezierCurve2D back;
    ASSERT_TRUE(back.setXML(*xml));
    EXPECT_TRUE(back.isClosed());
    ASSERT_EQ(back.size(), 2);
    expectNear(back.point(0).inHandle_, Point2(-1, 0.5), 1e-12);
    expectNear(back.point(1).anchor_, Point2(3.123457, 4), 1e-12);

    std::unique_ptr<XMLElement> mixed(curveElement({"3 4", "1 2 3", "5 6 7 8 9 10", "nan 1", "x"}));
    mixed->addChild(new XMLElement("closed", "1"));
    ASSERT_TRUE(back.setXML(*mixed));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back.point(0).anchor_, Point2(3, 4));
    EXPECT_EQ(back.point(0).inHandle_, Point2(0, 0));
    EXPECT_EQ(back.point(1).outHandle_, Point2(4, 4));
    EXPECT_TRUE(back.isClosed());

    XMLElement other("curve");
    other.setAttribute("type", "bezier1d");
    other.addChild(new XMLElement("point", "1 2"));
    EXPECT_FALSE(back.setXML(other));
    EXPECT_EQ(back.size(), 0);
    std::unique_ptr<XMLElement> empty(curveElement({"1"}));
    EXPECT_FALSE(back.setXML(*empty));
}

TEST(BezierCurve2D, XmlNumbersIgnoreTheUserLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    const BezierCurve2D c = fromKeys({curveKey(2.5, 0.25)}, false);
    std::unique_ptr<XMLElement> xml(c.getXML());
    BezierCurve2D back;
    const bool read = back.setXML(*xml);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(xml->getChild(0)->getValue(), "2.500000 0.250000 2.500000 0.250000 2.500000 0.250000");
    ASSERT_TRUE(read);
    EXPECT_EQ(back.point(0).anchor_, Point2(2.5, 0.25));
}

TEST(BezierCurve2D, BinaryRecordKeepsTheClosedFlag)
{
    BezierCurve2D c = fromKeys({curveKey(1, 2, Point2(-1, 0), Point2(1, 0)), curveKey(3, 4)}, true);
    DataFileScratch file;
    file.write([&](IOWriteBuffer& out) { c.write(out); });

    // The record decoded apart from our reader.
    const std::vector<unsigned char> bytes = file.bytes();
    const QString python = ReferencePython::find();
    if (!python.isEmpty()) {
        const auto result = ReferencePython::run(
            python,
            {"-c", "import struct, sys\n"
                   "b = sys.stdin.buffer.read()\n"
                   "version, closed = struct.unpack_from('<ib', b, 0)\n"
                   "base = struct.unpack_from('<6ii', b, 5)\n"
                   "full, ax, ay = struct.unpack_from('<bff', b, 5 + 28)\n"
                   "print(version, closed, base[0], base[6], full, ax, ay)\n"},
            60000, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
        ASSERT_TRUE(result.succeeded()) << result.err;
        EXPECT_EQ(result.out, "1 1 1 2 1 1.0 2.0\n");
    }

    BezierCurve2D back;
    ASSERT_TRUE(back.read(file.read()));
    EXPECT_TRUE(back == c);
    c.setClosed(false);
    EXPECT_TRUE(back != c);

    // A short record leaves the curve as it was.
    std::vector<unsigned char> shortRecord(bytes.begin(), bytes.begin() + 20);
    file.writeBytes(shortRecord);
    EXPECT_FALSE(back.read(file.read()));
    EXPECT_TRUE(back.isClosed());
    EXPECT_EQ(back.size(), 2);
}

TEST(BezierPointParam, CarriesOneKeyOfAnOutline)
{
    const BezierCurve::Point key = curveKey(5, 6, Point2(-1, 0), Point2(2, 0), BezierCurve::Keyed);
    BezierPointParam param(key);
    const double expected[] = {-1, 0, 5, 6, 2, 0};
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(param.getComponent(i), expected[i]) << i;
    EXPECT_EQ(param.componentColour(0), QColor(255, 0, 0));
    EXPECT_EQ(param.componentColour(3), QColor(0, 255, 0));

    BezierCurve::Point back = curveKey(0, 0, Point2(), Point2(), BezierCurve::Selected);
    param.getKey(back);
    EXPECT_EQ(back.inHandle_, key.inHandle_);
    EXPECT_EQ(back.anchor_, key.anchor_);
    EXPECT_EQ(back.outHandle_, key.outHandle_);
    EXPECT_EQ(back.flags_, BezierCurve::Selected);

    EXPECT_FALSE(param.componentHasCurve(0));
    EXPECT_TRUE(param.componentHasCurve(3));

    // Another kind is neither equal nor unequal.
    const FloatParam other(5);
    EXPECT_FALSE(param.operator==(other));
    EXPECT_FALSE(param.operator!=(other));
}

TEST(BezierPointParam, CopiesTakeValuesAndColoursButFreshRanges)
{
    BezierPointParam param(curveKey(1, 2));
    param.setComponentColour(2, QColor(1, 2, 3));
    param.componentRange(2) = ParamRange(-5, 5, 3);
    const BezierPointParam copy(param);
    std::unique_ptr<Param> clone(param.clone());
    for (const Param* p : {static_cast<const Param*>(&copy), static_cast<const Param*>(clone.get())}) {
        EXPECT_EQ(p->getComponent(2), 1.0);
        EXPECT_EQ(p->componentColour(2), QColor(1, 2, 3));
        EXPECT_TRUE(p->operator==(param));
    }
    EXPECT_EQ(const_cast<BezierPointParam&>(copy).componentRange(2), ParamRange());
    EXPECT_EQ(clone->componentRange(2), ParamRange());
}
