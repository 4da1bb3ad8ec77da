#include "geometry/Delaunay.h"

#include "geometry/types/Polygon2.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/ReferencePython.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Triangles = std::vector<Delaunay::Triangle>;
using Triple = std::array<int, 3>;

std::vector<Triple> triples(const Triangles& t)
{
    std::vector<Triple> out;
    for (const Delaunay::Triangle& tri : t)
        out.push_back({tri.getVertex(0), tri.getVertex(1), tri.getVertex(2)});
    return out;
}

// Each triangle as its sorted vertices, the whole as a set: the comparison
// that ignores order and winding.
std::set<Triple> shape(const Triangles& t)
{
    std::set<Triple> out;
    for (Triple v : triples(t)) {
        std::sort(v.begin(), v.end());
        out.insert(v);
    }
    return out;
}

double area(const Point2& a, const Point2& b, const Point2& c)
{
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
}

double polygonArea(const std::vector<Point2>& p)
{
    double s = 0;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        s += p[j].x * p[i].y - p[i].x * p[j].y;
    return std::fabs(s) / 2.0;
}

bool hasEdge(const Triangles& t, int a, int b)
{
    for (const Delaunay::Triangle& tri : t)
        for (int k = 0; k < 3; ++k) {
            const int u = tri.getVertex(k), v = tri.getVertex((k + 1) % 3);
            if ((u == a && v == b) || (u == b && v == a))
                return true;
        }
    return false;
}

std::string number(double v)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer), v).ptr;
    return std::string(buffer, end);
}

TEST(DelaunayTest, SmallSetsInTheirExactOrder)
{
    struct Case
    {
        const char* name;
        std::vector<Point2> points;
        std::vector<Triple> expected;
    } cases[] = {
        {"none", {}, {}},
        {"one", {{1, 1}}, {}},
        {"two", {{1, 1}, {2, 3}}, {}},
        {"three in input order", {{5, 5}, {0, 0}, {9, 1}}, {{0, 1, 2}}},
        // The last point of the sweep lies on the circle of the first three.
        {"unit square", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 2, 3}, {1, 0, 3}}},
        {"horizontal line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {}},
        {"line and one below", {{0, 0}, {1, 0}, {2, 0}, {1, -1}}, {{3, 0, 1}, {3, 1, 2}}},
    };
    for (const Case& c : cases) {
        Triangles t(5); // emptied first
        testing::internal::CaptureStdout();
        Delaunay::triangulatePoints(c.points, t, false);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(triples(t), c.expected) << c.name;
    }
}

TEST(DelaunayTest, CircumCircleCountsTheCircleAsInside)
{
    Point2 centre;
    double radius = 0;
    EXPECT_TRUE(Delaunay::circumCircle({1, 1}, {0, 0}, {1, 0}, {0, 1}, centre, radius));
    EXPECT_DOUBLE_EQ(centre.x, 0.5);
    EXPECT_DOUBLE_EQ(centre.y, 0.5);
    EXPECT_DOUBLE_EQ(radius, std::sqrt(0.5));
    EXPECT_FALSE(Delaunay::circumCircle({1.01, 1.01}, {0, 0}, {1, 0}, {0, 1}, centre, radius));

    // Triples with no circle: horizontal, and on a slanted line.
    const std::array<Point2, 3> flat[] = {{{{0, 0}, {1, 0}, {5, 0}}}, {{{0, 0}, {1, 2}, {2, 4}}}};
    for (const auto& v : flat) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Delaunay::circumCircle({0.5, 0.1}, v[0], v[1], v[2], centre, radius));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("FAIL: (", 0), 0u) << out;
        EXPECT_EQ(radius, -1.0);
        EXPECT_EQ(centre, v[0]);
    }
}

TEST(DelaunayTest, SlantedCollinearPointsGiveOnlyRealTriangles)
{
    std::vector<Point2> points = {{0, 0}, {1, 2}, {2, 4}, {3, 6}, {3, 0}};
    Triangles t;
    testing::internal::CaptureStdout();
    Delaunay::triangulatePoints(points, t, false);
    testing::internal::GetCapturedStdout();
    double total = 0;
    for (const Triple& v : triples(t)) {
        const double a = area(points[size_t(v[0])], points[size_t(v[1])], points[size_t(v[2])]);
        EXPECT_GT(a, 0.0);
        total += a;
    }
    EXPECT_NEAR(total, 9.0, 1e-9); // the hull is the triangle (0,0), (3,6), (3,0)
}

TEST(DelaunayTest, MatchesSciPyOnRandomPoints)
{
    const QString python = ReferencePython::find("numpy, scipy");
    if (python.isEmpty())
        GTEST_SKIP() << "no Python with numpy and scipy";
    std::mt19937 random(21);
    std::uniform_real_distribution<double> across(0.0, 1920.0), down(0.0, 1080.0);
    std::vector<Point2> points;
    std::string input;
    for (int i = 0; i < 300; ++i) {
        points.emplace_back(across(random), down(random));
        input += number(points.back().x) + " " + number(points.back().y) + "\n";
    }
    const char* script = R"(
import sys, numpy as np
from scipy.spatial import Delaunay
p = np.loadtxt(sys.stdin)
d = Delaunay(p)
for s in d.simplices:
    print('T', *sorted(int(v) for v in s))
for e in d.convex_hull:
    print('H', *sorted(int(v) for v in e))
)";
    const ReferencePython::Result r =
        ReferencePython::run(python, {"-c", script}, 60000, QByteArray::fromStdString(input));
    ASSERT_TRUE(r.succeeded()) << r.err;
    std::set<Triple> theirs;
    std::set<std::pair<int, int>> hull;
    std::istringstream in(r.out);
    std::string kind;
    while (in >> kind) {
        Triple v{};
        in >> v[0] >> v[1];
        if (kind == "T") {
            in >> v[2];
            theirs.insert(v);
        } else {
            hull.insert({v[0], v[1]});
        }
    }
    ASSERT_GT(theirs.size(), 500u);

    // The sweep's super triangle is finite, so a sliver on the hull whose
    // circle reaches past a super vertex is lost with it; everything else
    // must be Qhull's triangulation exactly.
    Triangles t;
    Delaunay::triangulatePoints(points, t, false);
    const std::set<Triple> ours = shape(t);
    EXPECT_EQ(ours.size(), t.size());
    for (const Triple& v : ours)
        EXPECT_EQ(theirs.count(v), 1u) << v[0] << " " << v[1] << " " << v[2];
    size_t lost = 0;
    for (const Triple& v : theirs) {
        if (ours.count(v))
            continue;
        ++lost;
        EXPECT_TRUE(hull.count({v[0], v[1]}) || hull.count({v[1], v[2]}) || hull.count({v[0], v[2]}))
            << "an inner triangle is missing: " << v[0] << " " << v[1] << " " << v[2];
    }
    EXPECT_LE(lost, hull.size() / 4);
}

TEST(DelaunayTest, ConcaveLoopWithItsEdgesFillsExactlyTheLoop)
{
    // A comb whose loop edges all are Delaunay edges, and a notched bar whose
    // bottom bumps reach so close under the notch that two notch edges are
    // not: the constraints must force those in.
    const std::vector<Point2> comb = {{0, 0},   {10, 0},  {10, 6},  {8.5, 6}, {8, 1.2}, {6.5, 6},
                                      {5, 6},   {4.8, 1}, {3.3, 6}, {2, 6},   {1.6, 1.1}, {0.2, 6}};
    const std::vector<Point2> notched = {{0, 0}, {2, 0},  {2.5, 1.45}, {3, 0},   {6, 0}, {7.5, 1.4},
                                         {9, 0}, {10, 0}, {10, 3},     {5, 0.2}, {0, 3}};
    for (const std::vector<Point2>* loop : {&comb, &notched}) {
        std::vector<Delaunay::Edge> edges;
        for (int i = 0; i < int(loop->size()); ++i)
            edges.emplace_back(i, (i + 1) % int(loop->size()));
        Triangles t;
        AssertionCapture capture;
        testing::internal::CaptureStdout();
        Delaunay::triangulate(*loop, edges, t, true);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(capture.reports(), 0) << capture.text();

        const Polygon2 outline(*loop);
        double total = 0;
        for (const Triple& v : triples(t)) {
            const Point2 &a = (*loop)[size_t(v[0])], &b = (*loop)[size_t(v[1])], &c = (*loop)[size_t(v[2])];
            EXPECT_TRUE(outline.contains({(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3}));
            total += area(a, b, c);
        }
        EXPECT_NEAR(total, polygonArea(*loop), 1e-9);
        EXPECT_EQ(t.size(), loop->size() - 2);
        for (const Delaunay::Edge& e : edges)
            EXPECT_TRUE(hasEdge(t, e.first, e.second)) << e.first << "-" << e.second;
    }

    // Without the constraints the notch edges are missing.
    Triangles plain;
    Delaunay::triangulatePoints(notched, plain, true);
    EXPECT_FALSE(hasEdge(plain, 8, 9));
    EXPECT_FALSE(hasEdge(plain, 9, 10));
}

TEST(DelaunayTest, ConstraintsTable)
{
    // A kite whose Delaunay diagonal is the short one, (1, 3).
    const std::vector<Point2> kite = {{0, 0}, {2, -1}, {4, 0}, {2, 1}};
    // An arrow whose chord (0, 2) passes outside across the edge (3, 4).
    const std::vector<Point2> arrow = {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}};
    struct Case
    {
        const char* name;
        const std::vector<Point2>* points;
        std::vector<Delaunay::Edge> edges;
        std::set<Triple> expected; // empty: the same as without constraints
        int reports;
    } cases[] = {
        {"forces the long diagonal", &kite, {{0, 2}}, {{0, 1, 2}, {0, 2, 3}}, 0},
        {"an existing edge changes nothing", &kite, {{1, 3}}, {}, 0},
        {"an index out of range is skipped", &kite, {{0, 4}}, {}, 1},
        {"a negative index is skipped", &kite, {{-1, 2}}, {}, 1},
        {"an edge across the outline is skipped", &arrow, {{0, 2}}, {}, 0},
    };
    for (const Case& c : cases) {
        Triangles unconstrained, t;
        Delaunay::triangulatePoints(*c.points, unconstrained, false);
        AssertionCapture capture;
        Delaunay::triangulate(*c.points, c.edges, t, false);
        EXPECT_EQ(capture.reports(), c.reports) << c.name << ": " << capture.text();
        if (c.expected.empty())
            EXPECT_EQ(triples(t), triples(unconstrained)) << c.name;
        else
            EXPECT_EQ(shape(t), c.expected) << c.name;
    }
}

TEST(DelaunayTest, ConstrainedSidesMapBackAndSkipTooFewPoints)
{
    const std::vector<Point2> points = {{9, 9}, {0, 0}, {5, 5}, {4, 0}, {7, 7}, {0, 3}};
    Triangles t = {{0, 0, 0}};
    Delaunay::createConstrainedTriangles(points, {1, 5}, t);
    EXPECT_EQ(t.size(), 1u);
    Delaunay::createConstrainedTriangles(points, {1, 3, 5}, t);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(triples(t)[1], (Triple{1, 3, 5}));

    AssertionCapture capture;
    Delaunay::createConstrainedTriangles(points, {1, 3, 99, 5}, t);
    EXPECT_EQ(capture.reports(), 1);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(triples(t)[2], (Triple{1, 3, 5}));
}

TEST(DelaunayTest, OutsideRemovalLeavesShortListsAndDropsBadIndices)
{
    const std::vector<Point2> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Triangles two = {{0, 1, 2}, {7, 8, 9}};
    Delaunay::removeOutsideTriangles(square, two);
    EXPECT_EQ(two.size(), 2u);
    Triangles three = {{0, 1, 2}, {0, 2, 3}, {0, 1, 9}};
    Delaunay::removeOutsideTriangles(square, three);
    EXPECT_EQ(triples(three), (std::vector<Triple>{{0, 1, 2}, {0, 2, 3}}));
}

} // namespace
