#include "mesh/MeshObjectUVMap.h"

#include "geometry/Line2.h"
#include "geometry/RandomGenerator.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/ReferencePython.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

MeshObjectUVTri tri(Point2 a, Point2 b, Point2 c, int group = 0)
{
    MeshObjectUVTri t;
    t.uv[0] = a;
    t.uv[1] = b;
    t.uv[2] = c;
    t.group = group;
    return t;
}

void expectNear(const Point2& p, double x, double y)
{
    EXPECT_NEAR(p.x, x, 1e-12);
    EXPECT_NEAR(p.y, y, 1e-12);
}

std::string bytesOf(const MeshObjectUVMap& map)
{
    IOWriteBuffer out(nullptr, 4096);
    map.write(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Reads the record from bytes in a scratch file, as the node's data file is.
bool readFrom(const std::string& bytes, MeshObjectUVMap& map)
{
    FILE* file = std::tmpfile();
    if (!file)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    bool ok = false;
    {
        IOReadBuffer in(file, int64_t(bytes.size()), 0);
        ok = map.read(in);
    }
    std::fclose(file);
    return ok;
}

MeshObjectUVMap sampleMap()
{
    MeshObjectUVMap map;
    map.projection_ = MeshObjectUVMap::Cylinder;
    map.meshId_.setFromString("3d0c9a7e-4b21-4f6a-8e13-5c7d2b9f0a41");
    map.triangles_.push_back(tri({0.1, 0.2}, {0.7, 0.2}, {0.1, 0.9}, 1));
    map.triangles_.back().triangle = 0;
    map.triangles_.push_back(tri({0.3333333333, 0.5}, {1.0 / 7.0, 0.25}, {0.9, 0.123456789}, 2));
    map.triangles_.back().triangle = 1;
    map.triangles_.back().extra = 7;
    map.getGroupRGB(2);
    return map;
}

TEST(MeshObjectUVMap, ProjectionNamesAndTransformUse)
{
    const struct {
        int kind;
        const char* name;
        bool placed;
    } cases[] = {{0, "Custom", false}, {1, "Planar", true},    {2, "Cuboid", true},   {3, "Cylinder", true},
                 {4, "Sphere", true},  {5, "Camera", false},   {6, "Unknown", true},  {-1, "Unknown", true}};
    for (const auto& c : cases) {
        EXPECT_STREQ(MeshObjectUVMap::getProjectionName(c.kind), c.name) << c.kind;
        EXPECT_EQ(MeshObjectUVMap::usesProjectionTransform(c.kind), c.placed) << c.kind;
    }
}

TEST(MeshObjectUVMap, NewMapIsEmptyAndCopiesKeepTheId)
{
    MeshObjectUVMap a;
    MeshObjectUVMap b;
    EXPECT_NE(a.getId(), b.getId());
    EXPECT_EQ(a.projection_, 0);
    EXPECT_TRUE(a.meshId_.isNil());
    EXPECT_TRUE(a.triangles_.empty());
    EXPECT_TRUE(a.groupRGB_.empty());
    const MeshObjectUVTri def;
    expectNear(def.uv[0], 0, 0);
    expectNear(def.uv[1], 1, 0);
    expectNear(def.uv[2], 0, 1);

    MeshObjectUVMap source = sampleMap();
    std::unique_ptr<MeshObjectUVMap> copy(source.clone());
    EXPECT_EQ(copy->getId(), source.getId());
    ASSERT_EQ(copy->triangles_.size(), 2u);
    EXPECT_EQ(copy->triangles_[1].extra, 7);
}

TEST(MeshObjectUVMap, GroupColoursAreAddedWithoutChangingOldOnes)
{
    MeshObjectUVMap map;
    map.getGroupRGB(3);
    ASSERT_EQ(map.groupRGB_.size(), 4u);
    RandomGenerator first(1);
    for (int i = 0; i < 4; ++i) {
        const double d1 = first.uniform(), d2 = first.uniform(), d3 = first.uniform();
        EXPECT_EQ(map.groupRGB_[i].red, 0.5 + 0.5 * d3);
        EXPECT_EQ(map.groupRGB_[i].green, 0.5 + 0.5 * d2);
        EXPECT_EQ(map.groupRGB_[i].blue, 0.5 + 0.5 * d1);
    }
    const std::vector<MeshObjectUVMap::RGB> before = map.groupRGB_;
    const MeshObjectUVMap::RGB five = map.getGroupRGB(5);
    ASSERT_EQ(map.groupRGB_.size(), 6u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(map.groupRGB_[i], before[i]);
    RandomGenerator second(5);
    for (int i = 4; i < 6; ++i) {
        const double d1 = second.uniform(), d2 = second.uniform(), d3 = second.uniform();
        EXPECT_EQ(map.groupRGB_[i].red, 0.5 + 0.5 * d3);
        EXPECT_EQ(map.groupRGB_[i].blue, 0.5 + 0.5 * d1);
        EXPECT_EQ(map.groupRGB_[i].green, 0.5 + 0.5 * d2);
    }
    EXPECT_EQ(five, map.groupRGB_[5]);
    EXPECT_EQ(map.getGroupRGB(2), before[2]);

    AssertionCapture capture;
    EXPECT_EQ(map.getGroupRGB(-1), MeshObjectUVMap::RGB());
    EXPECT_EQ(capture.reports(), 1);
    EXPECT_EQ(map.groupRGB_.size(), 6u);
}

TEST(MeshObjectUVMap, FitUVs)
{
    const struct {
        bool keepAspect;
        double uMax, vMax;
    } cases[] = {{false, 0.99, 0.99}, {true, 0.99, 0.5}};
    for (const auto& c : cases) {
        MeshObjectUVMap map;
        map.triangles_.push_back(tri({3, 1}, {5, 1}, {3, 2}));
        map.fitUVs(c.keepAspect);
        Point2 lo, hi;
        ASSERT_TRUE(map.getGroupBounds(-1, lo, hi, 0.0));
        EXPECT_NEAR(lo.x, 0.01, 1e-12);
        EXPECT_NEAR(lo.y, 0.01, 1e-12);
        EXPECT_NEAR(hi.x, c.uMax, 1e-12);
        EXPECT_NEAR(hi.y, c.vMax, 1e-12);
    }
    MeshObjectUVMap empty;
    empty.fitUVs(true);
    EXPECT_TRUE(empty.triangles_.empty());
}

TEST(MeshObjectUVMap, GroupBoundsAndGroupEdits)
{
    MeshObjectUVMap map;
    map.triangles_.push_back(tri({0, 0}, {1, 0}, {0, 1}, 1));
    map.triangles_.push_back(tri({2, 2}, {3, 2}, {2, 4}, 2));

    Point2 lo(-7, -7), hi(-7, -7);
    EXPECT_FALSE(map.getGroupBounds(3, lo, hi, 0.0));
    expectNear(lo, -7, -7);
    ASSERT_TRUE(map.getGroupBounds(2, lo, hi, 0.5));
    expectNear(lo, 1.5, 1.5);
    expectNear(hi, 3.5, 4.5);
    ASSERT_TRUE(map.getGroupBounds(-1, lo, hi, -1.0));
    expectNear(lo, 0, 0);
    expectNear(hi, 3, 4);

    map.translateGroup(2, {1, -1});
    expectNear(map.triangles_[1].uv[2], 3, 3);
    expectNear(map.triangles_[0].uv[1], 1, 0);
    map.scaleGroup(1, 2, 3);
    expectNear(map.triangles_[0].uv[2], 0, 3);
    map.scaleGroup(-1, 0.5);
    expectNear(map.triangles_[0].uv[1], 1, 0);
    expectNear(map.triangles_[1].uv[0], 1.5, 0.5);
}

TEST(MeshObjectUVMap, RotateGroupTurnsClockwiseInUV)
{
    MeshObjectUVMap map;
    map.triangles_.push_back(tri({1, 0.5}, {0.5, 1}, {0.5, 0.5}));
    map.rotateGroup(-1, 90, {0.5, 0.5});
    expectNear(map.triangles_[0].uv[0], 0.5, 0);
    expectNear(map.triangles_[0].uv[1], 1, 0.5);
    expectNear(map.triangles_[0].uv[2], 0.5, 0.5);
}

TEST(MeshObjectUVMap, MoveVertexAndAreaCheckTheirIndices)
{
    MeshObjectUVMap map;
    map.triangles_.push_back(tri({0, 0}, {2, 0}, {0, 2}));
    map.moveVertex(0, 2, {0, 1});
    expectNear(map.triangles_[0].uv[2], 0, 3);
    EXPECT_DOUBLE_EQ(map.calcUVArea(0), 3.0);
    // Clockwise winding gives the same positive area.
    std::swap(map.triangles_[0].uv[1], map.triangles_[0].uv[2]);
    EXPECT_DOUBLE_EQ(map.calcUVArea(0), 3.0);

    AssertionCapture capture;
    map.moveVertex(1, 0, {5, 5});
    map.moveVertex(0, 3, {5, 5});
    map.moveVertex(-1, 0, {5, 5});
    EXPECT_EQ(map.calcUVArea(4), 0.0);
    EXPECT_GE(capture.reports(), 4);
    expectNear(map.triangles_[0].uv[0], 0, 0);
}

TEST(MeshObjectUVMap, PickTriangle)
{
    MeshObjectUVMap map;
    map.triangles_.push_back(tri({0, 0}, {1, 0}, {0, 1}, 0));
    map.triangles_.push_back(tri({2, 0}, {3, 0}, {2, 1}, 4));
    map.triangles_.push_back(tri({2.05, 0}, {2.06, -1}, {2.07, 0}, 5));

    const struct {
        Point2 p;
        double tolerance;
        int group;
        int tri;
    } cases[] = {
        {{0.2, 0.2}, 0.0, 0, 0},   // inside an ungrouped triangle
        {{2.2, 0.2}, 0.0, 4, 1},   // inside a grouped one
        {{5.0, 5.0}, 0.0, 0, 0},   // nowhere
        {{5.0, 5.0}, 0.1, 0, 0},   // nothing within the tolerance
        {{1.9, 0.5}, 0.2, 4, 1},   // just outside, nearest edge decides
        {{0.2, 0.2}, 0.5, 0, 0},   // the ungrouped hit falls to the nearest edge, its own
        {{2.06, 0.01}, 0.1, 4, 1}, // a grouped hit wins even with a nearer edge of 2
        {{2.06, -0.01}, 0.1, 5, 2}, // inside 2 only
    };
    for (const auto& c : cases) {
        int t = -5;
        EXPECT_EQ(map.pickTriangle(c.p, t, c.tolerance), c.group) << c.p.x << "," << c.p.y;
        EXPECT_EQ(t, c.tri) << c.p.x << "," << c.p.y;
    }
}

TEST(MeshObjectUVMap, NearestAndNearbyCorners)
{
    MeshObjectUVMap map;
    map.triangles_.push_back(tri({0, 0}, {1, 0}, {0, 1}));
    map.triangles_.push_back(tri({1, 0}, {2, 0}, {1, 1}));

    int t = 9, k = 9;
    map.findNearestVertex({1.05, 0.0}, t, k, 0.1);
    EXPECT_EQ(t, 0); // the shared corner: the first triangle wins the tie
    EXPECT_EQ(k, 1);
    map.findNearestVertex({1.5, 0.5}, t, k, 0.1);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(k, -1);

    std::vector<std::pair<int, int>> near{{7, 7}};
    map.findVerticesNear({1, 0}, 1.0, near);
    const std::vector<std::pair<int, int>> expected{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}};
    EXPECT_EQ(near, expected);
    map.findVerticesNear({9, 9}, 1.0, near);
    EXPECT_TRUE(near.empty());
}

TEST(MeshObjectUVTri, WeightsBoundsAndContainment)
{
    const MeshObjectUVTri t = tri({0, 0}, {2, 0}, {0, 2});
    for (int k = 0; k < 3; ++k) {
        const auto w = t.getWeights(t.uv[k]);
        for (int j = 0; j < 3; ++j)
            EXPECT_DOUBLE_EQ(w[j], j == k ? 1.0 : 0.0);
    }
    const auto out = t.getWeights({3, 3});
    EXPECT_NEAR(out[0] + out[1] + out[2], 1.0, 1e-12);
    for (double w : out)
        EXPECT_GT(w, 0.0);
    const auto flat = tri({1, 1}, {1, 1}, {1, 1}).getWeights({1, 1});
    EXPECT_EQ(flat, (std::array<double, 3>{0, 0, 0}));

    Point2 lo, hi;
    tri({3, -1}, {-2, 4}, {0, 0}).getBounds(lo, hi);
    expectNear(lo, -2, -1);
    expectNear(hi, 3, 4);

    MeshObjectUVTri reversed = t;
    std::swap(reversed.uv[1], reversed.uv[2]);
    // A point on an edge gives one zero edge value, which counts with the
    // non-negative ones: inside for the anticlockwise winding only.
    const struct {
        Point2 p;
        double tolerance;
        bool inside;
        bool insideReversed;
    } cases[] = {{{0.5, 0.5}, 0.0, true, true},   {{1, 1}, 0.0, true, false},     {{1, 1}, 1e-9, true, true},
                 {{2.1, 0.0}, 0.0, false, false}, {{2.1, 0.0}, 0.2, true, true},  {{2.5, 0.0}, 0.2, false, false},
                 {{-0.05, 1}, 0.1, true, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(t.contains(c.p, c.tolerance), c.inside) << c.p.x << "," << c.p.y;
        EXPECT_EQ(reversed.contains(c.p, c.tolerance), c.insideReversed) << c.p.x << "," << c.p.y;
    }
    EXPECT_NEAR(t.edgeDistance({1, -0.5}), 0.5, 1e-6);
    EXPECT_NEAR(t.edgeDistance({0.5, 0.25}), 0.25, 1e-6);
}

TEST(MeshObjectUVTri, SharedAndCrossingEdges)
{
    const MeshObjectUVTri t = tri({0, 0}, {1, 0}, {0, 1});
    EXPECT_TRUE(t.hasEdge({1, 0}, {0, 0}));
    EXPECT_TRUE(t.hasEdge({0, 1 + 5e-6}, {1, 0}));
    EXPECT_FALSE(t.hasEdge({0, 1 + 5e-5}, {1, 0}));
    EXPECT_FALSE(t.hasEdge({0, 0}, {0.5, 0.5}));

    const struct {
        Line2 segment;
        bool crosses;
    } cases[] = {
        {Line2(Point2(-1, 0.5), Point2(2, 0.5)), true},     // through two edges
        {Line2(Point2(0.25, 0.25), Point2(0.25, -1)), true}, // out through one
        {Line2(Point2(1, 0), Point2(2, 1)), false},          // touches a corner at its end
        {Line2(Point2(0.5, 0.5), Point2(1, 1)), false},      // starts on the hypotenuse
        {Line2(Point2(2, 2), Point2(3, 3)), false},          // far away
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.crossesEdge(c.segment), c.crosses) << c.segment.x0 << "," << c.segment.y0;
}

TEST(MeshObjectUVMap, RecordReadsBackWithFloatCorners)
{
    const MeshObjectUVMap map = sampleMap();
    MeshObjectUVMap back;
    const UniqueId oldId = back.getId();
    ASSERT_TRUE(readFrom(bytesOf(map), back));
    EXPECT_NE(back.getId(), oldId);
    EXPECT_NE(back.getId(), map.getId());
    EXPECT_EQ(back.projection_, map.projection_);
    EXPECT_EQ(back.meshId_, map.meshId_);
    EXPECT_EQ(back.groupRGB_, map.groupRGB_);
    ASSERT_EQ(back.triangles_.size(), map.triangles_.size());
    for (size_t i = 0; i < map.triangles_.size(); ++i) {
        EXPECT_EQ(back.triangles_[i].triangle, map.triangles_[i].triangle);
        EXPECT_EQ(back.triangles_[i].group, map.triangles_[i].group);
        EXPECT_EQ(back.triangles_[i].extra, map.triangles_[i].extra);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(back.triangles_[i].uv[k].x, double(float(map.triangles_[i].uv[k].x)));
            EXPECT_EQ(back.triangles_[i].uv[k].y, double(float(map.triangles_[i].uv[k].y)));
        }
    }
}

TEST(MeshObjectUVMap, DamagedRecordsLeaveTheMapAsItWas)
{
    const std::string good = bytesOf(sampleMap());
    std::string hugeTriangles = good;
    const int32_t huge = 0x7fffffff;
    // version, projection, id string (4 + 36), then the triangle count.
    std::memcpy(&hugeTriangles[4 + 4 + 4 + 36], &huge, 4);
    std::string negativeColours = good;
    const int32_t negative = -1;
    std::memcpy(&negativeColours[good.size() - 3 * 3 * 8 - 4], &negative, 4);

    const std::vector<std::string> damaged{good.substr(0, good.size() - 1), good.substr(0, 30), std::string(),
                                           hugeTriangles, negativeColours};
    for (size_t i = 0; i < damaged.size(); ++i) {
        MeshObjectUVMap map;
        map.projection_ = 4;
        map.triangles_.push_back(tri({5, 5}, {6, 5}, {5, 6}, 3));
        const UniqueId id = map.getId();
        EXPECT_FALSE(readFrom(damaged[i], map)) << i;
        EXPECT_EQ(map.projection_, 4) << i;
        ASSERT_EQ(map.triangles_.size(), 1u) << i;
        EXPECT_EQ(map.triangles_[0].group, 3) << i;
        EXPECT_EQ(map.getId(), id) << i;
    }
}

// An independent decoder of the layout, written with Python's struct.
TEST(MeshObjectUVMap, RecordLayoutMatchesAnIndependentDecoder)
{
    const QString python = ReferencePython::find();
    if (python.isEmpty())
        GTEST_SKIP() << "no python3";
    const char* code = R"PY(
import json, struct, sys
b = sys.stdin.buffer.read()
o = 0
def take(fmt):
    global o
    v = struct.unpack_from('<' + fmt, b, o)
    o += struct.calcsize('<' + fmt)
    return v
version, projection = take('ii')
(n,) = take('i')
mesh = b[o:o + n].decode('ascii'); o += n
(t,) = take('i')
tris = []
for _ in range(t):
    tv, idx, grp, extra = take('iiii')
    uv = take('6f')
    tris.append({'version': tv, 'triangle': idx, 'group': grp, 'extra': extra, 'uv': list(uv)})
(c,) = take('i')
cols = [list(take('ddd')) for _ in range(c)]
print(json.dumps({'version': version, 'projection': projection, 'mesh': mesh, 'triangles': tris,
                  'colours': cols, 'rest': len(b) - o}))
)PY";
    const MeshObjectUVMap map = sampleMap();
    const std::string bytes = bytesOf(map);
    const ReferencePython::Result run =
        ReferencePython::run(python, {"-c", code}, 60000, QByteArray(bytes.data(), qsizetype(bytes.size())));
    ASSERT_TRUE(run.succeeded()) << run.err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    EXPECT_EQ(o["version"].toInt(), 1);
    EXPECT_EQ(o["projection"].toInt(), 3);
    EXPECT_EQ(o["mesh"].toString().toStdString(), map.meshId_.toString());
    EXPECT_EQ(o["rest"].toInt(), 0);
    const QJsonArray tris = o["triangles"].toArray();
    ASSERT_EQ(tris.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject t = tris[i].toObject();
        const MeshObjectUVTri& ours = map.triangles_[size_t(i)];
        EXPECT_EQ(t["version"].toInt(), 1);
        EXPECT_EQ(t["triangle"].toInt(), ours.triangle);
        EXPECT_EQ(t["group"].toInt(), ours.group);
        EXPECT_EQ(t["extra"].toInt(), ours.extra);
        const QJsonArray uv = t["uv"].toArray();
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(uv[2 * k].toDouble(), double(float(ours.uv[k].x)));
            EXPECT_EQ(uv[2 * k + 1].toDouble(), double(float(ours.uv[k].y)));
        }
    }
    const QJsonArray cols = o["colours"].toArray();
    ASSERT_EQ(cols.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cols[i].toArray()[0].toDouble(), map.groupRGB_[size_t(i)].red);
        EXPECT_EQ(cols[i].toArray()[1].toDouble(), map.groupRGB_[size_t(i)].green);
        EXPECT_EQ(cols[i].toArray()[2].toDouble(), map.groupRGB_[size_t(i)].blue);
    }
}

} // namespace
