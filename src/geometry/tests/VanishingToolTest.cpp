#include "geometry/VanishingTool.h"

#include "XmlPythonRead.h"
#include "testsupport/AssertionCapture.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace {

const Extents window(0, 999, 0, 499);

double angleOf(const Point2& from, const Point2& to)
{
    return std::atan2(to.y - from.y, to.x - from.x);
}

double distance(const Point2& a, const Point2& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Pins line l on two points of the line through v in direction angle.
void pinTowards(VanishingTool& tool, int l, const Point2& v, double angle, double near, double far)
{
    const Point2 dir(std::cos(angle), std::sin(angle));
    tool.movePin(window, l, 0, v + dir * near, true);
    tool.movePin(window, l, 1, v + dir * far, true);
}

} // namespace

TEST(VanishingTool, GuideRaysAroundAPointInsideTheImage)
{
    const Point2 v(300, 200);
    const VanishingTool tool(window, v, QColor(255, 0, 0));
    ASSERT_EQ(tool.lines().size(), 6u);
    EXPECT_FALSE(tool.isSolved());
    EXPECT_EQ(tool.colour(), QColor(255, 0, 0));
    const double reach = 2.0 * distance(v, Point2(499, 249));
    for (int k = 1; k <= 6; ++k) {
        const VanishingTool::Line& l = tool.lines()[size_t(k - 1)];
        EXPECT_FALSE(l.pin1Set || l.pin2Set);
        EXPECT_NEAR(distance(v, l.pin1), reach, 1e-9);
        double a = angleOf(v, l.pin1);
        if (a < 0)
            a += 2.0 * std::numbers::pi;
        EXPECT_NEAR(a, 2.0 * std::numbers::pi * k / 7.0, 1e-12);
    }
}

TEST(VanishingTool, GuideRaysSpanTheImageSeenFromOutside)
{
    struct Case
    {
        Point2 v;
        int cornerA;
        int cornerB;
    };
    // Beside each side and corner of the window.
    const Case cases[] = {
        {Point2(-300, -200), 1, 3}, {Point2(-300, 900), 0, 2}, {Point2(-300, 250), 0, 3},
        {Point2(1400, -200), 2, 0}, {Point2(1400, 900), 3, 1}, {Point2(1400, 250), 2, 1},
        {Point2(500, -400), 1, 0},  {Point2(500, 900), 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.v.x << ", " << c.v.y);
        const VanishingTool tool(window, c.v, Qt::white);
        double a = angleOf(c.v, VanishingTool::getCorner(window, c.cornerA));
        double b = angleOf(c.v, VanishingTool::getCorner(window, c.cornerB));
        double lo = std::min(a, b), hi = std::max(a, b);
        if (hi - lo > std::numbers::pi) {
            const double h = lo + 2.0 * std::numbers::pi;
            lo = std::min(hi, h);
            hi = std::max(hi, h);
        }
        for (int k = 1; k <= 6; ++k) {
            const double expected = lo + k * (hi - lo) / 7.0;
            const double got = angleOf(c.v, tool.lines()[size_t(k - 1)].pin1);
            EXPECT_NEAR(std::remainder(got - expected, 2.0 * std::numbers::pi), 0.0, 1e-12);
        }
        // Every ray runs into the window's span of directions, none away.
        for (const VanishingTool::Line& l : tool.lines()) {
            const double got = angleOf(c.v, l.pin1);
            const double offset = std::remainder(got - lo, 2.0 * std::numbers::pi);
            EXPECT_GT(offset < 0 ? offset + 2.0 * std::numbers::pi : offset, 0.0);
        }
    }
}

TEST(VanishingTool, TwoSegmentsMeetAtTheVanishingPoint)
{
    const Point2 truth(1250.5, -310.25);
    VanishingTool tool(window, Point2(500, 250), Qt::white);
    pinTowards(tool, 0, truth, 2.3, 400, 900);
    EXPECT_FALSE(tool.isSolved());
    pinTowards(tool, 3, truth, 2.0, 500, 1100);
    EXPECT_TRUE(tool.isSolved());
    EXPECT_NEAR(tool.vanishingPoint().x, truth.x, 1e-9);
    EXPECT_NEAR(tool.vanishingPoint().y, truth.y, 1e-9);
    // Lines without pins are re-aimed from the new point, which lies right of
    // and above the window: between the directions of corners 0 and 2.
    const VanishingTool fresh(window, tool.vanishingPoint(), Qt::white);
    EXPECT_EQ(tool.lines()[1].pin1, fresh.lines()[1].pin1);
    const double a0 = angleOf(truth, VanishingTool::getCorner(window, 0));
    const double a2 = angleOf(truth, VanishingTool::getCorner(window, 2));
    EXPECT_NEAR(angleOf(truth, fresh.lines()[1].pin1), std::min(a0, a2) + 2.0 * std::fabs(a2 - a0) / 7.0, 1e-9);
    // Pinned lines keep their pins.
    EXPECT_TRUE(tool.lines()[0].pin1Set && tool.lines()[0].pin2Set);

    // Parallel segments give no crossing: the point stays.
    VanishingTool parallel(window, Point2(10, 20), Qt::white);
    parallel.movePin(window, 0, 0, Point2(100, 100), true);
    parallel.movePin(window, 0, 1, Point2(200, 100), true);
    // One segment: the point slides onto its line, 100 from its far end.
    EXPECT_NEAR(parallel.vanishingPoint().x, 200.0 - std::hypot(190.0, 80.0), 1e-9);
    EXPECT_NEAR(parallel.vanishingPoint().y, 100.0, 1e-9);
    const Point2 slid = parallel.vanishingPoint();
    parallel.movePin(window, 1, 0, Point2(100, 300), true);
    parallel.movePin(window, 1, 1, Point2(200, 300), true);
    EXPECT_EQ(parallel.vanishingPoint(), slid);
    EXPECT_FALSE(parallel.isSolved());
}

TEST(VanishingTool, ManyNoisySegmentsAreRefined)
{
    const Point2 truth(-800, 120);
    VanishingTool tool(window, Point2(500, 250), Qt::white);
    // Edges whose far pins are off the true lines by up to a pixel.
    const double angles[] = {-0.35, -0.2, -0.05, 0.1, 0.22, 0.38};
    const double noise[] = {0.8, -1.0, 0.5, -0.6, 1.0, -0.3};
    for (int l = 0; l < 6; ++l) {
        const Point2 dir(std::cos(angles[l]), std::sin(angles[l]));
        tool.movePin(window, l, 0, truth + dir * 900.0, true);
        tool.movePin(window, l, 1, truth + dir * 1700.0 + Point2(-dir.y, dir.x) * noise[l], true);
    }
    ASSERT_TRUE(tool.isSolved());

    // The mean of the pairwise crossings, as the refinement's start.
    std::vector<std::pair<Point2, Point2>> segs;
    for (const auto& l : tool.lines())
        segs.emplace_back(l.pin1, l.pin2);
    Point2 sum;
    int count = 0;
    for (size_t i = 0; i < segs.size(); ++i) {
        for (size_t j = i + 1; j < segs.size(); ++j) {
            const Point2 da = segs[i].second - segs[i].first, db = segs[j].second - segs[j].first;
            const double det = da.x * db.y - da.y * db.x;
            const Point2 w = segs[j].first - segs[i].first;
            sum = sum + segs[i].first + da * ((w.x * db.y - w.y * db.x) / det);
            ++count;
        }
    }
    const Point2 mean = sum * (1.0 / count);
    // The sum of squared distances of the ends from the lines through the
    // candidate and each segment's middle.
    auto cost = [&](const Point2& p) {
        double c = 0.0;
        for (const auto& [a, b] : segs) {
            const Point2 m = (a + b) * 0.5, d = m - p;
            const double len = std::hypot(d.x, d.y);
            for (const Point2& e : {a, b}) {
                const double r = (d.x * (e.y - p.y) - d.y * (e.x - p.x)) / len;
                c += r * r;
            }
        }
        return c;
    };
    EXPECT_LT(cost(tool.vanishingPoint()), cost(mean));
    EXPECT_LT(distance(tool.vanishingPoint(), truth), 30.0);
}

TEST(VanishingTool, OneSegmentAndRemovedPins)
{
    const Point2 truth(1500, 250);
    VanishingTool tool(window, Point2(500, 250), Qt::white);
    pinTowards(tool, 0, truth, std::numbers::pi - 0.1, 600, 1200);
    pinTowards(tool, 1, truth, std::numbers::pi + 0.15, 600, 1200);
    ASSERT_TRUE(tool.isSolved());

    // Removing a pin leaves one segment: the point slides onto its line at
    // its old distance from the far end.
    const Point2 before = tool.vanishingPoint();
    const Point2 farEnd = tool.lines()[1].pin2;
    tool.removePin(window, 0, 1);
    EXPECT_TRUE(tool.isSolved());
    EXPECT_NEAR(distance(tool.vanishingPoint(), farEnd), distance(before, farEnd), 1e-9);
    const VanishingTool::Line& kept = tool.lines()[1];
    const Point2 d = kept.pin2 - kept.pin1;
    const Point2 e = tool.vanishingPoint() - kept.pin1;
    EXPECT_NEAR((d.x * e.y - d.y * e.x) / std::hypot(d.x, d.y), 0.0, 1e-9);
    // The half-pinned line runs from the point through its first pin.
    const Line2 ray = tool.getSegment(0, false);
    EXPECT_EQ(ray, Line2(tool.vanishingPoint(), tool.lines()[0].pin1));
    EXPECT_FALSE(tool.lines()[0].pin2Set);
    EXPECT_NE(tool.lines()[0].pin2, Point2());

    tool.removePin(window, 1, 0);
    EXPECT_FALSE(tool.isSolved());

    AssertionCapture capture;
    tool.movePin(window, 6, 0, Point2(), true);
    tool.movePin(window, 0, 2, Point2(), true);
    tool.removePin(window, -1, 0);
    EXPECT_EQ(tool.getSegment(9, false), Line2());
    EXPECT_EQ(VanishingTool::getCorner(window, 4), Point2());
    const std::string reports = capture.text();
    EXPECT_EQ(capture.reports(), 5);
    EXPECT_NE(reports.find("line >= 0 && line < (int)lines_.size()"), std::string::npos);
    EXPECT_NE(reports.find("pin == 0 || pin == 1"), std::string::npos);
    EXPECT_NE(reports.find("l < lines_.size()"), std::string::npos);
}

TEST(VanishingTool, HoverPicksPinsBeforeLines)
{
    VanishingTool tool(window, Point2(-500, 250), Qt::white);
    tool.movePin(window, 2, 0, Point2(100, 200), true);
    tool.selectNearest(Point2(103, 204), 10);
    EXPECT_EQ(tool.selectedLine(), 2);
    EXPECT_EQ(tool.selectedPin(), 0);
    EXPECT_EQ(tool.hoverPoint(), Point2(100, 200));

    // Near the ray of an unpinned line: the line, pin 0, at the closest point.
    const Point2 v = tool.vanishingPoint();
    const Point2 through = tool.lines()[4].pin1;
    const Point2 onRay = v + (through - v) * 0.3;
    const Point2 dir = (through - v) * (1.0 / distance(through, v));
    tool.selectNearest(onRay + Point2(-dir.y, dir.x) * 2.0, 5);
    EXPECT_EQ(tool.selectedLine(), 4);
    EXPECT_EQ(tool.selectedPin(), 0);
    EXPECT_NEAR(distance(tool.hoverPoint(), onRay), 0.0, 1e-3);

    // A half-pinned line is picked with its missing pin.
    const Point2 mid = (v + tool.lines()[2].pin1) * 0.5;
    tool.selectNearest(mid, 5);
    EXPECT_EQ(tool.selectedLine(), 2);
    EXPECT_EQ(tool.selectedPin(), 1);

    tool.selectNearest(Point2(5000, 5000), 1);
    EXPECT_EQ(tool.selectedLine(), -1);
    EXPECT_EQ(tool.selectedPin(), -1);
    VanishingTool empty;
    empty.selectNearest(Point2(7, 8), 100);
    EXPECT_EQ(empty.selectedLine(), -1);
    EXPECT_EQ(empty.hoverPoint(), Point2(7, 8));
}

TEST(VanishingTool, XmlFormReadByAnIndependentParser)
{
    VanishingTool tool(window, Point2(-123.456789, 250.5), QColor(10, 20, 30));
    tool.movePin(window, 1, 0, Point2(12.25, 40), true);
    tool.movePin(window, 1, 1, Point2(400.125, 99), false);

    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    std::unique_ptr<XMLElement> xml(tool.getXML());
    VanishingTool back;
    const bool read = back.setXML(*xml);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german)
        std::fprintf(stderr, "no German locale installed; checked in the C locale only\n");

    ASSERT_TRUE(read);
    ASSERT_EQ(xml->getNumChildren(), 9);
    EXPECT_EQ(xml->getChild(0)->getValue(), "-123.457 250.5");
    EXPECT_EQ(xml->getChild(3)->getName(), "line");
    EXPECT_EQ(xml->getChild(4)->getChild(0)->getValue(), "1 12.25 40");
    EXPECT_EQ(xml->getChild(4)->getChild(1)->getValue(), "0 400.125 99");
    EXPECT_EQ(back.colour(), QColor(10, 20, 30));
    EXPECT_EQ(back.isSolved(), tool.isSolved());
    // "%g" keeps six significant digits.
    EXPECT_EQ(back.vanishingPoint(), Point2(-123.457, 250.5));
    ASSERT_EQ(back.lines().size(), 6u);
    EXPECT_TRUE(back.lines()[1].pin1Set);
    EXPECT_FALSE(back.lines()[1].pin2Set);
    EXPECT_EQ(back.lines()[1].pin2, Point2(400.125, 99));

    XmlPythonRead file;
    ASSERT_TRUE(file.write(tool.getXML()));
    const QString python = ReferencePython::find();
    if (python.isEmpty())
        GTEST_SKIP() << "no Python";
    const auto result = file.read(python,
                                  "import sys, xml.etree.ElementTree as ET\n"
                                  "r = ET.parse(sys.argv[1]).getroot()\n"
                                  "print(r.tag, r.find('point').text, r.find('solved').text, r.find('colour').text)\n"
                                  "lines = r.findall('line')\n"
                                  "print(len(lines), lines[1].find('pin1').text, lines[1].find('pin2').text)\n");
    ASSERT_TRUE(result.succeeded()) << result.err;
    EXPECT_EQ(result.out, "vanishingTool -123.457 250.5 0 10 20 30\n6 1 12.25 40 0 400.125 99\n");
}

TEST(VanishingTool, XmlReadingSkipsWhatItCannotUse)
{
    XMLElement e("vanishingTool");
    e.addChild(new XMLElement("point", "nan 4"));
    e.addChild(new XMLElement("solved", "true"));
    e.addChild(new XMLElement("colour", "1 2"));
    auto* line = new XMLElement("line");
    line->addChild(new XMLElement("pin2", "1 5 6"));
    line->addChild(new XMLElement("pin1", "1 x 6"));
    e.addChild(line);
    e.addChild(new XMLElement("line"));
    VanishingTool tool(window, Point2(1, 2), Qt::red);
    tool.setDrag(3, 1);
    ASSERT_TRUE(tool.setXML(e));
    EXPECT_EQ(tool.vanishingPoint(), Point2());
    EXPECT_FALSE(tool.isSolved());
    EXPECT_EQ(tool.colour(), QColor(255, 255, 255));
    ASSERT_EQ(tool.lines().size(), 1u);
    EXPECT_FALSE(tool.lines()[0].pin1Set);
    EXPECT_EQ(tool.lines()[0].pin1, Point2());
    EXPECT_TRUE(tool.lines()[0].pin2Set);
    EXPECT_EQ(tool.lines()[0].pin2, Point2(5, 6));
    EXPECT_EQ(tool.dragLine(), -1);

    EXPECT_FALSE(tool.setXML(XMLElement("vanishingTool")));
    EXPECT_TRUE(tool.lines().empty());
}
