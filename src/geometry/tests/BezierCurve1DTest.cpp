#include "geometry/BezierCurve1D.h"

#include "testsupport/AssertionCapture.h"
#include "CurveKey.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Point = BezierCurve::Point;

float valueAt(const BezierCurve1D& curve, float x)
{
    float value = -999.0f;
    EXPECT_TRUE(curve.evaluate(x, value)) << "at " << x;
    return value;
}

} // namespace

TEST(BezierCurve1D, EvaluateInsideAndAtTheEnds)
{
    // Straight handles: the curve is the line y = 2x between the keys.
    BezierCurve1D line(std::vector<Point>{curveKey(0, 0, Point2(-1, -2), Point2(1, 2)), curveKey(3, 6, Point2(-1, -2), Point2(1, 2))});
    for (float x : {0.0f, 0.7f, 1.5f, 2.99f, 3.0f})
        EXPECT_NEAR(valueAt(line, x), 2.0f * x, 3e-4f);

    BezierCurve1D empty;
    float value = 5.0f;
    EXPECT_FALSE(empty.evaluate(1.0f, value));
    EXPECT_EQ(value, 5.0f);

    BezierCurve1D one(std::vector<Point>{curveKey(2, 7)});
    EXPECT_EQ(valueAt(one, 2.0f), 7.0f);
    EXPECT_EQ(valueAt(one, -100.0f), 7.0f);
    EXPECT_FALSE(line.evaluate(std::nanf(""), value));
}

TEST(BezierCurve1D, Extrapolation)
{
    BezierCurve1D curve(std::vector<Point>{curveKey(0, 1, Point2(-1, -2), Point2(1, 2)), curveKey(4, 3, Point2(-1, 0), Point2(2, 1))});
    EXPECT_EQ(valueAt(curve, -2.0f), 1.0f) << "mode 0: the end key's value";
    curve.setEndExtrapolation(BezierCurve::Linear);
    EXPECT_FLOAT_EQ(valueAt(curve, 8.0f), 3.0f + 4.0f * 0.5f);
    EXPECT_EQ(valueAt(curve, -2.0f), 1.0f) << "start and end modes act independently";
    curve.setStartExtrapolation(BezierCurve::Linear);
    EXPECT_FLOAT_EQ(valueAt(curve, -2.0f), 1.0f - 2.0f * 2.0f);

    BezierCurve1D vertical(std::vector<Point>{curveKey(0, 1, Point2(0, -1), Point2()), curveKey(1, 1)});
    vertical.setStartExtrapolation(BezierCurve::Linear);
    EXPECT_EQ(valueAt(vertical, -3.0f), 1.0f) << "a vertical in handle acts as mode 0";

    curve.setStartExtrapolation(BezierCurve::NoExtrapolation);
    curve.setEndExtrapolation(BezierCurve::NoExtrapolation);
    float value = 0.0f;
    EXPECT_FALSE(curve.evaluate(-0.5f, value));
    EXPECT_FALSE(curve.evaluate(4.5f, value));
    EXPECT_TRUE(curve.evaluate(2.0f, value));
}

TEST(BezierCurve1D, SolveFindsXWithinTheToleranceAndAlwaysStops)
{
    const Point2 p0(0, 0), p1(0.1, 5), p2(3.9, -5), p3(4, 1);
    for (float x : {0.0f, 0.01f, 1.3f, 2.0f, 3.999f, 4.0f}) {
        Point2 out;
        const float t = BezierCurve1D::solve(x, p0, p1, p2, p3, out, 1e-4f);
        EXPECT_NEAR(out.x, x, 1e-4) << x;
        EXPECT_GE(t, 0.0f);
        EXPECT_LE(t, 1.0f);
    }
    Point2 out;
    EXPECT_EQ(BezierCurve1D::solve(2.0f, p0, Point2(4.0 / 3, 0), Point2(8.0 / 3, 0), p3, out, 1e-4f), 0.5f);

    AssertionCapture capture;
    // Outside the segment, not a number, or a tolerance below float
    // precision: the halving ends anyway.
    BezierCurve1D::solve(9.0f, p0, p1, p2, p3, out, 1e-4f);
    BezierCurve1D::solve(std::nanf(""), p0, p1, p2, p3, out, 1e-4f);
    BezierCurve1D::solve(1.0f, p0, p1, p2, Point2(std::nan(""), 0), out, 1e-4f);
    BezierCurve1D::solve(1.3f, p0, p1, p2, p3, out, 0.0f);
    EXPECT_GE(capture.reports(), 2);
}

TEST(BezierCurve1D, InsertKey)
{
    BezierCurve1D curve;
    EXPECT_EQ(curve.insertKey(5.0f, 1e-4f), 0);
    EXPECT_EQ(curve.anchor(0), Point2(5, 0));
    curve.points()[0].anchor_.y = 0.1;
    EXPECT_EQ(curve.insertKey(2.0f, 1e-4f), 0);
    EXPECT_EQ(curve.anchor(0).y, double(0.1f)) << "before the first key: its value in single precision";
    EXPECT_EQ(curve.insertKey(9.0f, 1e-4f), 2);
    EXPECT_EQ(curve.insertKey(5.00005f, 1e-4f), -1);
    EXPECT_EQ(curve.insertKey(std::nanf(""), 1e-4f), -1);
    EXPECT_EQ(curve.size(), 3);

    BezierCurve1D shaped(std::vector<Point>{curveKey(0, 0, Point2(-1, 0), Point2(1, 3)), curveKey(4, 2, Point2(-1, -2), Point2(1, 0))});
    const BezierCurve1D before = shaped;
    const int at = shaped.insertKey(1.5f, 1e-4f);
    EXPECT_EQ(at, 1);
    EXPECT_NEAR(shaped.anchor(1).x, 1.5, 1e-4);
    for (float x : {0.5f, 1.0f, 2.0f, 3.5f})
        EXPECT_NEAR(valueAt(shaped, x), valueAt(before, x), 2e-3f) << x;
}

TEST(BezierCurve1D, DraggingTheAnchorStopsAtTheFirstLimit)
{
    // The out-handle end reaches the next anchor's x (4) before the anchor
    // reaches the next in-handle end (3.5).
    BezierCurve1D curve(std::vector<Point>{curveKey(0, 0, Point2(-1, 0), Point2(2, 0)), curveKey(4, 0, Point2(-0.5, 0), Point2(1, 0))});
    EXPECT_TRUE(curve.adjustHandle(0, Point2(10, 1), 0, 0));
    EXPECT_EQ(curve.anchor(0), Point2(2, 1));

    BezierCurve1D other(std::vector<Point>{curveKey(0, 0, Point2(-1, 0), Point2(0.5, 0)), curveKey(4, 0, Point2(-3, 0), Point2(1, 0))});
    other.adjustHandle(0, Point2(10, 0), 0, 0);
    EXPECT_EQ(other.anchor(0).x, 1.0) << "the next key's in-handle end at x 1";

    AssertionCapture capture;
    EXPECT_FALSE(curve.adjustHandle(5, Point2(), 0, 0));
    EXPECT_EQ(capture.reports(), 1);
}

TEST(BezierCurve1D, DraggingHandles)
{
    auto make = [] {
        return BezierCurve1D(std::vector<Point>{curveKey(0, 0), curveKey(2, 0, Point2(-1, 0), Point2(0, 2)), curveKey(4, 0)});
    };
    BezierCurve1D independent = make();
    independent.adjustHandle(1, Point2(5, 1), 1, BezierCurve1D::Independent);
    EXPECT_EQ(independent.point(1).inHandle_, Point2(0, 1)) << "stops at its own anchor's x";
    EXPECT_EQ(independent.point(1).outHandle_, Point2(0, 2));

    BezierCurve1D farLeft = make();
    farLeft.adjustHandle(1, Point2(-5, 0), 1, 0);
    EXPECT_EQ(farLeft.getControlPoint(1, 1).x, 0.0) << "stops at the previous anchor";

    BezierCurve1D mirrored = make();
    mirrored.adjustHandle(1, Point2(-1, 2), 1, BezierCurve1D::Mirrored);
    EXPECT_EQ(mirrored.point(1).inHandle_, Point2(-2, 2)) << "held at the previous anchor";
    const Point2 in = mirrored.point(1).inHandle_;
    const Point2 out = mirrored.point(1).outHandle_;
    EXPECT_NEAR(out.x, -in.x, 1e-6);
    EXPECT_NEAR(out.y, -in.y, 1e-6);

    BezierCurve1D aligned = make();
    aligned.adjustHandle(1, Point2(3, 1), 2, BezierCurve1D::Aligned);
    const Point2 o = aligned.point(1).outHandle_;
    const Point2 i = aligned.point(1).inHandle_;
    EXPECT_NEAR(std::hypot(i.x, i.y), 1.0, 1e-6) << "the opposite handle keeps its length";
    EXPECT_NEAR(i.x * o.y - i.y * o.x, 0.0, 1e-6);
    EXPECT_LT(i.x * o.x + i.y * o.y, 0.0);
}

TEST(BezierCurve1D, FindNearestControlPoint)
{
    BezierCurve1D curve(std::vector<Point>{curveKey(0, 0), curveKey(5, 5, Point2(-1, 0), Point2(1, 0))});
    Point2 out;
    int which = -1;
    EXPECT_EQ(curve.findNearestControlPoint(Point2(0.1, 0.1), out, which, true, 1, 1), 0);
    EXPECT_EQ(which, 2) << "a key without handles offers its out handle when pulling";
    EXPECT_EQ(curve.findNearestControlPoint(Point2(0.1, 0.1), out, which, false, 1, 1), 0);
    EXPECT_EQ(which, 0);
    EXPECT_EQ(curve.findNearestControlPoint(Point2(6.2, 5), out, which, false, 1, 1), 1);
    EXPECT_EQ(which, 2);
    EXPECT_EQ(out, Point2(6, 5));
    // With x scaled down, the in-handle end (4, 5) is nearer than the anchor at y 0.
    EXPECT_EQ(curve.findNearestControlPoint(Point2(0, 4.5), out, which, false, 0.01f, 1), 1);
    EXPECT_EQ(which, 1);
    EXPECT_EQ(BezierCurve1D().findNearestControlPoint(Point2(), out, which, false, 1, 1), -1);
    EXPECT_EQ(which, -1);
}

TEST(BezierCurve1D, ValueRangesAndDelete)
{
    BezierCurve1D one(std::vector<Point>{curveKey(3, 4)});
    float lo = 0, hi = 0;
    one.valueRange(lo, hi);
    EXPECT_EQ(lo, 4.0f);
    EXPECT_EQ(hi, 4.0f);

    BezierCurve1D bump(std::vector<Point>{curveKey(0, 0, Point2(), Point2(1, 3)), curveKey(2, 0, Point2(-1, 3), Point2())});
    bump.valueRange(lo, hi);
    EXPECT_NEAR(lo, 0.0f, 1e-3f);
    EXPECT_NEAR(hi, 2.25f, 1e-3f);
    bump.valueRangeCoarse(lo, hi);
    EXPECT_NEAR(hi, 2.25f, 1e-2f);

    // Far from zero a step of 0.01 is below the float spacing; the scan ends.
    BezierCurve1D far(std::vector<Point>{curveKey(1e7, 1), curveKey(1e7 + 64, 2)});
    far.valueRange(lo, hi);
    EXPECT_NEAR(lo, 1.0f, 1e-3f);
    EXPECT_NEAR(hi, 2.0f, 1e-3f);

    EXPECT_TRUE(bump.deletePointNear(2.00005f, 1e-4f));
    EXPECT_FALSE(bump.deletePointNear(1.0f, 1e-4f));
    EXPECT_EQ(bump.size(), 1);
}

TEST(BezierCurve1D, ReduceKeys)
{
    std::vector<Point> straight;
    for (int i = 0; i <= 10; ++i)
        straight.push_back(curveKey(i * 10, i * 5.0));
    BezierCurve1D line(straight);
    EXPECT_TRUE(line.reduceKeys(0.01f, 0, 10));
    ASSERT_EQ(line.size(), 2);
    EXPECT_EQ(line.anchor(1), Point2(100, 50));
    EXPECT_TRUE(line.isSelected(0));
    EXPECT_TRUE(line.isSelected(1));

    BezierCurve1D two(std::vector<Point>{curveKey(0, 0), curveKey(1, 1)});
    EXPECT_FALSE(two.reduceKeys(0.1f, 0, 1));

    // A smooth hump sampled every frame keeps few keys, and the keys it
    // gains are marked keyed.
    std::vector<Point2> hump;
    for (int i = 0; i <= 40; ++i)
        hump.emplace_back(i, 10.0 * std::sin(i / 40.0 * M_PI));
    BezierCurve1D smooth(hump);
    const BezierCurve1D original = smooth;
    EXPECT_TRUE(smooth.reduceKeys(0.2f, false));
    ASSERT_LT(smooth.size(), 20);
    ASSERT_GT(smooth.size(), 2);
    for (int x = 1; x < 40; ++x)
        EXPECT_NEAR(valueAt(smooth, float(x)), valueAt(original, float(x)), 0.2f + 1e-3f) << x;
    EXPECT_EQ(smooth.point(1).flags_ & BezierCurve::Keyed, BezierCurve::Keyed);

    // Only runs of selected keys are reduced.
    BezierCurve1D partly(straight);
    for (int i = 6; i <= 9; ++i)
        partly.setSelected(i, true);
    EXPECT_TRUE(partly.reduceKeys(0.01f, true));
    EXPECT_EQ(partly.size(), 9);
}

TEST(BezierCurve1D, Equality)
{
    BezierCurve1D a(std::vector<Point>{curveKey(0, 0), curveKey(1, 1, Point2(-0.5, 0), Point2(), 2)});
    BezierCurve1D b = a;
    b.setColour(QColor(1, 2, 3));
    b.setSamples(5);
    EXPECT_TRUE(a == b);
    b.setEndExtrapolation(1);
    EXPECT_TRUE(a != b);
    BezierCurve1D c = a;
    c.points()[1].flags_ = 0;
    EXPECT_FALSE(a == c);
}
