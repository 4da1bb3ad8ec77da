#include "mesh/MeshObject.h"
#include "mesh/MeshWarpData.h"

#include "geometry/MatrixUtils.h"
#include "geometry/types/Matrix3.h"
#include "geometry/types/Matrix4.h"
#include "geometry/types/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using W = MeshObject;

void expectNear(const Vector3& a, const Vector3& b, double tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A work record of involved vertices with the given local positions,
// target kinds and pin-match counts.
MeshWarpData involved(const std::vector<Vector3>& positions, const std::vector<int>& kinds,
                      const std::vector<int>& pins)
{
    MeshWarpData data;
    for (size_t i = 0; i < positions.size(); ++i) {
        data.vertices.push_back(int(i));
        data.localPositions.push_back(positions[i]);
        data.targetKinds.push_back(kinds[i]);
        data.pinMatches.push_back(pins[i]);
        data.locked.push_back(0);
        data.targetPositions.push_back({});
    }
    return data;
}

TEST(MeshObjectWarp, ParameterChoice)
{
    const int all3 = W::WarpTranslateX | W::WarpTranslateY | W::WarpTranslateZ;
    const struct {
        const char* what;
        std::vector<Vector3> positions;
        std::vector<int> kinds;
        std::vector<int> pins;
        int excluded;
        int flags;
    } cases[] = {
        {"one pin, no target", {{0, 0, 0}}, {0}, {1}, -1, W::WarpCameraPlane},
        {"one pin on a face", {{0, 0, 0}}, {3}, {1}, -1, all3},
        {"ground only", {{0, 0, 0}}, {4}, {0}, -1, W::WarpTranslateY},
        {"two pins", {{0, 0, 0}}, {0}, {2}, -1, all3},
        {"vertex target only", {{0, 0, 0}}, {1}, {0}, -1, all3},
        {"apart along x only",
         {{0, 0, 0}, {1, 0, 0}},
         {0, 0},
         {1, 1},
         -1,
         all3 | W::WarpRotateY | W::WarpRotateZ | W::WarpScaleX},
        {"apart along y and z",
         {{0, 0, 0}, {0, 1, 1}},
         {0, 0},
         {1, 1},
         -1,
         all3 | W::WarpRotateX | W::WarpRotateY | W::WarpRotateZ | W::WarpScaleY | W::WarpScaleZ},
        {"two anchors along x", {{0, 0, 0}, {5, 0, 0}}, {1, 1}, {0, 0}, -1, W::WarpTranslateY | W::WarpTranslateZ},
        {"one anchor excluded",
         {{0, 0, 0}, {5, 0, 0}},
         {1, 1},
         {0, 0},
         1,
         all3 | W::WarpRotateY | W::WarpRotateZ | W::WarpScaleX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeshObject::chooseWarpParameters(involved(c.positions, c.kinds, c.pins), c.excluded), c.flags)
            << c.what;
}

TEST(MeshObjectWarp, ScaleParametersAreClamped)
{
    MeshWarpData data;
    data.flags = W::WarpScaleX;
    const struct {
        double parameter;
        double x;
    } cases[] = {{1000.0, 100.0}, {0.0, 0.01}, {-3.0, 0.01}, {2.5, 2.5}};
    for (const auto& c : cases) {
        const Matrix4 m = MeshObject::buildTransform(data, &c.parameter, 1);
        expectNear(mat4TransformPoint({1, 1, 1}, m), {c.x, 1, 1}, 1e-12);
    }
}

TEST(MeshObjectWarp, TransformTurnsAboutTheLocalFrame)
{
    MeshWarpData data;
    data.flags = W::WarpTranslateX | W::WarpRotateZ;
    data.origin = {1, 1, 0};
    const double p[2] = {0.5, std::atan(1.0) * 2};
    const Matrix4 m = MeshObject::buildTransform(data, p, 2);
    // A quarter turn about z through the origin of the frame, then along x.
    expectNear(mat4TransformPoint({2, 1, 0}, m), {1.5, 2, 0}, 1e-12);
    expectNear(mat4TransformPoint({1, 1, 0}, m), {1.5, 1, 0}, 1e-12);
}

TEST(MeshObjectWarp, GroundTargetMovesTheMeshAlongYOnly)
{
    MeshObject mesh;
    mesh.addVertex({1, 2, 3});
    mesh.addVertex({2, 3, 3});
    mesh.addVertex({1, 3, 4});
    mesh.addTriangle(0, 1, 2);
    mesh.getVertex(0).target.kind = W::TargetGround;
    mesh.warpMesh({}, {}, nullptr, 0, -1, false);
    expectNear(mesh.getVertexPos(0, 0), {1, 0, 3}, 1e-4);
    expectNear(mesh.getVertexPos(0, 1), {2, 1, 3}, 1e-4);
    expectNear(mesh.getVertexPos(0, 2), {1, 1, 4}, 1e-4);
    expectNear(mesh.frameOrigin_, {0, -2, 0}, 1e-4);
    expectNear(mesh.boundsMin_, {1, 0, 3}, 1e-4);
}

TEST(MeshObjectWarp, MasksAndUninvolvedMeshesStayPut)
{
    MeshObject mesh;
    mesh.addVertex({1, 2, 3});
    mesh.addVertex({2, 3, 3});
    mesh.addVertex({1, 3, 4});
    mesh.addTriangle(0, 1, 2);
    mesh.warpMesh({}, {}, nullptr, 0, -1, true);
    expectNear(mesh.getVertexPos(0, 0), {1, 2, 3}, 0.0);

    mesh.getVertex(0).target.kind = W::TargetGround;
    mesh.translateMask_ = 5;
    mesh.warpMesh({}, {}, nullptr, 0, -1, false);
    expectNear(mesh.getVertexPos(0, 0), {1, 2, 3}, 0.0);
}

// Two vertices whose targets are the mesh moved by a known rigid motion;
// the excluded one does not anchor, so the warp solves the motion.
TEST(MeshObjectWarp, MeetsTargetsOfAKnownMotion)
{
    MeshObject mesh;
    mesh.addVertex({0, 0, 0});
    mesh.addVertex({2, 0, 0});
    mesh.addVertex({0, 1, 0});
    mesh.addTriangle(0, 1, 2);

    const Matrix3 rz = mat3FromEulerDegrees({0, 0, 10});
    const Vector3 shift{1, 2, -0.5};
    auto moved = [&](const Vector3& p) {
        const Vector3 r = mat3MulVec3(p, rz);
        return Vector3(r.x + shift.x, r.y + shift.y, r.z + shift.z);
    };
    MeshObject other;
    other.addVertex(moved({0, 0, 0}));
    other.addVertex(moved({2, 0, 0}));
    for (int v = 0; v < 2; ++v) {
        MeshObjectVertex::Link& target = mesh.getVertex(v).target;
        target.id = other.getId();
        target.kind = W::TargetVertex;
        target.index[0] = v;
    }
    Vector3 fixed;
    ASSERT_TRUE(mesh.findTargetPosition(1, {}, 0, {&other}, fixed));
    expectNear(fixed, moved({2, 0, 0}), 1e-12);

    mesh.warpMesh({}, {&other}, nullptr, 0, 0, true);
    expectNear(mesh.getVertexPos(0, 0), moved({0, 0, 0}), 2e-3);
    expectNear(mesh.getVertexPos(0, 1), moved({2, 0, 0}), 2e-3);
    // Rigid: the edge keeps its length.
    const Vector3 d = vec3Sub(mesh.getVertexPos(0, 1), mesh.getVertexPos(0, 0));
    EXPECT_NEAR(vec3Length(d), 2.0, 2e-3);
}

} // namespace
