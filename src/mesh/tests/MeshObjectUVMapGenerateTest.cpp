#include "mesh/MeshObject.h"
#include "mesh/MeshObjectUVMap.h"

#include "geometry/MatrixUtils.h"
#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "testsupport/AssertionCapture.h"
#include "utils/ProgressInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

const Matrix3x4 noCamera{};
const Quaternion identity{};

// A closed unit cube centred at the origin, two triangles per face, both
// wound outwards.
std::unique_ptr<MeshObject> cube()
{
    auto mesh = std::make_unique<MeshObject>();
    for (int i = 0; i < 8; ++i)
        mesh->addVertex({i & 1 ? 0.5 : -0.5, i & 2 ? 0.5 : -0.5, i & 4 ? 0.5 : -0.5});
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        mesh->addTriangle(q[0], q[1], q[2]);
        mesh->addTriangle(q[0], q[2], q[3]);
    }
    return mesh;
}

// A UV sphere: rings of latitude between the poles.
std::unique_ptr<MeshObject> sphere(int rings, int segments)
{
    auto mesh = std::make_unique<MeshObject>();
    const double pi = 3.14159265358979323846;
    const int top = mesh->addVertex({0, 1, 0});
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const double e = pi * r / rings, a = 2 * pi * (s + 0.5) / segments;
            mesh->addVertex({std::sin(e) * std::cos(a), std::cos(e), std::sin(e) * std::sin(a)});
        }
    const int bottom = mesh->addVertex({0, -1, 0});
    auto at = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
    for (int s = 0; s < segments; ++s) {
        mesh->addTriangle(top, at(1, s + 1), at(1, s));
        for (int r = 1; r + 1 < rings; ++r) {
            mesh->addTriangle(at(r, s), at(r, s + 1), at(r + 1, s + 1));
            mesh->addTriangle(at(r, s), at(r + 1, s + 1), at(r + 1, s));
        }
        mesh->addTriangle(bottom, at(rings - 1, s), at(rings - 1, s + 1));
    }
    return mesh;
}

void expectInsideUnitSquare(const MeshObjectUVMap& map)
{
    Point2 lo, hi;
    ASSERT_TRUE(map.getGroupBounds(-1, lo, hi, 0.0));
    EXPECT_GE(lo.x, 0.01 - 1e-9);
    EXPECT_GE(lo.y, 0.01 - 1e-9);
    EXPECT_LE(hi.x, 0.99 + 1e-9);
    EXPECT_LE(hi.y, 0.99 + 1e-9);
    EXPECT_NEAR(std::max(hi.x, hi.y), 0.99, 1e-9);
}

TEST(MeshObjectUVMapGenerate, RefusesUnknownKindsAndEmptyMeshes)
{
    auto mesh = cube();
    MeshObject empty;
    MeshObject noTriangles;
    noTriangles.addVertex({1, 2, 3});
    MeshObjectUVMap map;
    const UniqueId nil = map.meshId_;
    for (int kind : {-1, 6})
        EXPECT_FALSE(map.generate(kind, *mesh, 0, noCamera, {}, identity)) << kind;
    for (int kind = 0; kind <= 5; ++kind) {
        EXPECT_FALSE(map.generate(kind, empty, 0, noCamera, {}, identity)) << kind;
        EXPECT_FALSE(map.generate(kind, noTriangles, 0, noCamera, {}, identity)) << kind;
    }
    EXPECT_EQ(map.projection_, 0);
    EXPECT_EQ(map.meshId_, nil);
    EXPECT_TRUE(map.triangles_.empty());
}

TEST(MeshObjectUVMapGenerate, SinglePlanarTriangle)
{
    MeshObject mesh;
    mesh.addVertex({1, 1, 3});
    mesh.addVertex({3, 1, 5});
    mesh.addVertex({1, 2, 3});
    mesh.addTriangle(0, 1, 2);
    MeshObjectUVMap map;
    ASSERT_TRUE(map.generate(MeshObjectUVMap::Planar, mesh, 0, noCamera, {0, 0, 0}, identity));
    EXPECT_EQ(map.projection_, MeshObjectUVMap::Planar);
    EXPECT_EQ(map.meshId_, mesh.getId());
    ASSERT_EQ(map.triangles_.size(), 1u);
    EXPECT_EQ(map.triangles_[0].group, 1);
    EXPECT_EQ(map.triangles_[0].triangle, 0);
    EXPECT_EQ(map.groupRGB_.size(), 2u);
    expectInsideUnitSquare(map);
    // Projected along z the triangle is 2 wide and 1 high.
    Point2 lo, hi;
    map.getGroupBounds(1, lo, hi, 0.0);
    EXPECT_NEAR(hi.x - lo.x, 0.98, 1e-9);
    EXPECT_NEAR(hi.y - lo.y, 0.49, 1e-9);
}

TEST(MeshObjectUVMapGenerate, PlanarQuadIsOneGroupAndBentPairTwoCuboidFaces)
{
    MeshObject quad;
    quad.addVertex({0, 0, 0});
    quad.addVertex({1, 0, 0});
    quad.addVertex({1, 1, 0});
    quad.addVertex({0, 1, 0});
    quad.addTriangle(0, 1, 2);
    quad.addTriangle(0, 2, 3);
    MeshObjectUVMap map;
    ASSERT_TRUE(map.generate(MeshObjectUVMap::Planar, quad, 0, noCamera, {0, 0, 0}, identity));
    EXPECT_EQ(map.triangles_[0].group, 1);
    EXPECT_EQ(map.triangles_[1].group, 1);

    // The same edge, the second triangle bent up to face along z.
    MeshObject bent;
    bent.addVertex({0, 0, 0});
    bent.addVertex({1, 0, 0});
    bent.addVertex({0, 0, 1});
    bent.addVertex({0, 1, 0});
    bent.addTriangle(0, 1, 2);
    bent.addTriangle(0, 3, 1);
    ASSERT_TRUE(map.generate(MeshObjectUVMap::Cuboid, bent, 0, noCamera, {0, 0, 0}, identity));
    EXPECT_NE(map.triangles_[0].group, map.triangles_[1].group);
    EXPECT_EQ(map.groupRGB_.size(), 3u);
}

TEST(MeshObjectUVMapGenerate, CubeGivesSixPackedFaces)
{
    auto mesh = cube();
    MeshObjectUVMap map;
    ASSERT_TRUE(map.generate(MeshObjectUVMap::Cuboid, *mesh, 0, noCamera, {0, 0, 0}, identity));
    std::map<int, int> sizes;
    for (const MeshObjectUVTri& t : map.triangles_)
        ++sizes[t.group];
    ASSERT_EQ(sizes.size(), 6u);
    for (const auto& [group, count] : sizes) {
        EXPECT_GE(group, 1);
        EXPECT_LE(group, 6);
        EXPECT_EQ(count, 2) << group;
    }
    EXPECT_EQ(map.groupRGB_.size(), 7u);
    expectInsideUnitSquare(map);
    // Packed side by side: no two faces' boxes overlap.
    for (int g = 1; g <= 6; ++g)
        for (int h = g + 1; h <= 6; ++h) {
            Point2 a0, a1, b0, b1;
            map.getGroupBounds(g, a0, a1, 0.0);
            map.getGroupBounds(h, b0, b1, 0.0);
            const bool apart = a1.x <= b0.x + 1e-9 || b1.x <= a0.x + 1e-9 || a1.y <= b0.y + 1e-9 || b1.y <= a0.y + 1e-9;
            EXPECT_TRUE(apart) << g << " " << h;
        }
    // The packing's colours repeat for the same number of groups.
    MeshObjectUVMap again;
    again.generate(MeshObjectUVMap::Cuboid, *mesh, 0, noCamera, {0, 0, 0}, identity);
    EXPECT_EQ(again.groupRGB_, map.groupRGB_);
}

TEST(MeshObjectUVMapGenerate, SphereSeamKeepsTrianglesWhole)
{
    auto mesh = sphere(8, 12);
    const int poleA = 0, poleB = mesh->getNumVertices() - 1;
    MeshObjectUVMap map;
    ASSERT_TRUE(map.generate(MeshObjectUVMap::Sphere, *mesh, 0, noCamera, {0, 0, 0}, identity));
    for (const MeshObjectUVTri& t : map.triangles_)
        EXPECT_GT(t.group, 0);

    // A cancelled grouping leaves the projected UVs unpacked: away from the
    // poles (which sit at angle 0) each triangle spans one segment, also
    // across the back seam.
    ProgressInfo progress(0, mesh->getNumTriangles());
    progress.setCancelled(true);
    ASSERT_FALSE(map.generate(MeshObjectUVMap::Sphere, *mesh, 0, noCamera, {0, 0, 0}, identity, &progress));
    Point2 lo, hi;
    ASSERT_TRUE(map.getGroupBounds(-1, lo, hi, 0.0));
    int checked = 0;
    for (const MeshObjectUVTri& t : map.triangles_) {
        const MeshObjectTri& tri = mesh->getTriangle(t.triangle);
        if (tri.indexOf(poleA) != -1 || tri.indexOf(poleB) != -1)
            continue;
        Point2 a, b;
        t.getBounds(a, b);
        EXPECT_LT(b.x - a.x, 0.25 * (hi.x - lo.x)) << t.triangle;
        ++checked;
    }
    EXPECT_EQ(checked, 12 * 6 * 2);
}

TEST(MeshObjectUVMapGenerate, CustomGroupsComeFromTheMesh)
{
    const struct {
        int groups[3];
        int expected[3];
    } cases[] = {
        {{-1, -1, -1}, {1, 1, 1}},
        {{0, 1, 1}, {1, 2, 2}},
        {{0, -1, 1}, {2, 1, 3}},
    };
    for (const auto& c : cases) {
        MeshObject mesh;
        for (int i = 0; i < 9; ++i)
            mesh.addVertex({double(i), 0, 0});
        for (int j = 0; j < 3; ++j) {
            const int t = mesh.addTriangle(3 * j, 3 * j + 1, 3 * j + 2);
            MeshObjectTri& tri = mesh.getTriangle(t);
            tri.group = c.groups[j];
            const float x = float(2 * j);
            const float uv[3][2] = {{x, 0}, {x + 1, 0}, {x, 1}};
            std::memcpy(tri.uv, uv, sizeof(uv));
        }
        MeshObjectUVMap map;
        ASSERT_TRUE(map.generate(MeshObjectUVMap::Custom, mesh, 0, noCamera, {}, identity));
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(map.triangles_[size_t(j)].group, c.expected[j]) << j;
        expectInsideUnitSquare(map);
    }
}

TEST(MeshObjectUVMapGenerate, CancelledGroupingKeepsWhatWasGrouped)
{
    auto mesh = cube();
    ProgressInfo progress(0, mesh->getNumTriangles());
    progress.setCancelled(true);
    MeshObjectUVMap map;
    EXPECT_FALSE(map.generate(MeshObjectUVMap::Cuboid, *mesh, 0, noCamera, {0, 0, 0}, identity, &progress));
    EXPECT_EQ(map.projection_, MeshObjectUVMap::Cuboid);
    ASSERT_EQ(map.triangles_.size(), 12u);
    int inFirst = 0;
    for (const MeshObjectUVTri& t : map.triangles_) {
        EXPECT_TRUE(t.group == 0 || t.group == 1);
        inFirst += t.group == 1;
    }
    EXPECT_EQ(inFirst, 2);
    EXPECT_TRUE(map.groupRGB_.empty());
}

TEST(MeshObjectUVMapGenerate, CrossingTriangleStartsAnotherGroup)
{
    // Seen along z, the second triangle's free edge from v0 to v3 crosses
    // the first one's long edge.
    MeshObject mesh;
    mesh.addVertex({0, 0, 0});
    mesh.addVertex({2, 0, 0});
    mesh.addVertex({0, 2, 0});
    mesh.addVertex({1.5, 1.5, 1});
    mesh.addVertex({-0.5, 1, 1});
    mesh.addTriangle(0, 1, 2);
    mesh.addTriangle(0, 3, 4);
    MeshObjectUVMap map;
    ASSERT_TRUE(map.generate(MeshObjectUVMap::Planar, mesh, 0, noCamera, {0, 0, 0}, identity));
    EXPECT_EQ(map.triangles_[0].group, 1);
    EXPECT_EQ(map.triangles_[1].group, 2);
}

TEST(MeshObjectUVMapGenerate, StoreUVsNormalisesAroundTheOrigin)
{
    MeshObject mesh;
    for (int i = 0; i < 3; ++i)
        mesh.addVertex({double(i), 0, 0});
    mesh.addTriangle(0, 1, 2);
    MeshObjectUVMap map;

    std::vector<ProjectedTriangle> proj(1);
    proj[0].p[0] = {2, 3};
    proj[0].p[1] = {4, 3};
    proj[0].p[2] = {2, 5};
    map.storeUVs(mesh, proj);
    ASSERT_EQ(map.triangles_.size(), 1u);
    // The box runs from the origin to (4, 5): scale 1 / 5.
    EXPECT_NEAR(map.triangles_[0].uv[1].x, 0.8, 1e-12);
    EXPECT_NEAR(map.triangles_[0].uv[2].y, 1.0, 1e-12);

    // All at the origin: stored unscaled.
    std::vector<ProjectedTriangle> flat(1);
    map.storeUVs(mesh, flat);
    for (const Point2& p : map.triangles_[0].uv) {
        EXPECT_EQ(p.x, 0.0);
        EXPECT_EQ(p.y, 0.0);
    }

    AssertionCapture capture;
    map.triangles_[0].group = 9;
    map.storeUVs(mesh, std::vector<ProjectedTriangle>(2));
    EXPECT_EQ(capture.reports(), 1);
    EXPECT_EQ(map.triangles_.size(), 1u);
    EXPECT_EQ(map.triangles_[0].group, 9);
}

} // namespace
