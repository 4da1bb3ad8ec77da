#include "mesh/MeshObject.h"
#include "mesh/MeshWarpData.h"

#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "geometry/types/Matrix3.h"
#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Matrix4.h"
#include "geometry/types/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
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

// A mesh of one point has a bounding box without a diagonal; its 3-D
// residuals are weighed as for a box of unit diagonal rather than made
// infinite.
TEST(MeshObjectWarp, MeshWithoutExtentStillMeetsItsTarget)
{
    MeshObject mesh;
    mesh.addVertex({1, 2, 3});
    mesh.getVertex(0).target.kind = W::TargetGround;
    mesh.warpMesh({}, {}, nullptr, 0, -1, false);
    expectNear(mesh.getVertexPos(0, 0), {1, 0, 3}, 1e-4);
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

// A camera of a 1920 x 1080 image, 1500 pixels focal length, at the position
// and looking at the point.
std::unique_ptr<Camera> viewingCamera(const Vector3& position, const Vector3& target)
{
    auto camera = std::make_unique<Camera>();
    camera->extents_ = IntRectangle(1920, 1080);
    camera->setFocalLength(0.0, 1500.0f, Camera::FOCAL_PIXELS, 2);
    camera->setTranslation(0.0, position, 2, true);
    camera->lookAt(0.0, target, 0.0, 2, false);
    return camera;
}

Point2 projected(const Camera& camera, const Vector3& p)
{
    const Vector3 h = mat34MulPoint(p, camera.getProjectionMatrix(0.0));
    return {h.x / h.z, h.y / h.z};
}

void pin(MeshObject& mesh, int v, const Camera& camera, const Vector3& seenAt)
{
    MeshObjectVertex::Pin p;
    p.frame = 0;
    p.position = projected(camera, seenAt);
    p.viewId = camera.getId();
    mesh.getVertex(v).pins.push_back(p);
}

// A known similarity: p -> shift + s Q p.
struct Similarity
{
    Matrix3 q;
    double s = 1.0;
    Vector3 shift;

    Vector3 operator()(const Vector3& p) const
    {
        const Vector3 r = mat3MulVec3(p, q);
        return {shift.x + s * r.x, shift.y + s * r.y, shift.z + s * r.z};
    }
};

// What a vertex is given to meet: pins in the first `cameras` views (the
// view of the moved vertex) and a target of a kind (0 none) placed through
// the moved vertex on the anchor object.
struct Constraint
{
    int cameras;
    int kind;
};

// The mesh moved by a known similarity; its constrained vertices get pins
// where the views see the moved vertices and targets through them, and the
// warp must bring every vertex, constrained or not, onto the moved mesh. A
// vertex with a pin and a target is fixed where its view ray meets the
// target.
TEST(MeshObjectWarp, MeetsPinsAndTargetsOfAKnownSimilarity)
{
    const std::vector<Vector3> corners = {{0, 0, 0}, {2, 0, 0}, {0, 1.5, 0}, {0, 0, 1}, {1, 1, 1}};
    const struct {
        const char* what;
        double scale;
        bool turnedFrame;
        std::vector<Constraint> constraints;
    } cases[] = {
        {"pins in two views", 1.0, true, {{0, 0}, {2, 0}, {2, 0}, {2, 0}}},
        {"pins and a ground target", 1.0, false, {{0, 4}, {2, 0}, {2, 0}, {2, 0}}},
        {"a pin on the ground", 1.0, false, {{1, 4}, {2, 0}, {2, 0}, {1, 0}}},
        {"a pin on an edge", 0.8, false, {{1, 2}, {2, 0}, {2, 0}, {2, 0}}},
        {"a pin on a face", 1.25, false, {{1, 3}, {2, 0}, {1, 0}, {2, 0}}},
        {"a pin and a vertex target", 1.0, false, {{0, 1}, {2, 0}, {2, 3}, {1, 2}}},
        {"scaled, pins only", 1.5, true, {{2, 0}, {2, 0}, {2, 0}, {2, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first corner, at the origin, lands on the ground.
        const Similarity truth{mat3FromEulerDegrees({12, -25, 18}), c.scale, {0.4, 0.0, -0.6}};

        std::vector<std::unique_ptr<Camera>> views;
        views.push_back(viewingCamera({3, 4, 12}, {0.5, 0.5, 0}));
        views.push_back(viewingCamera({-9, 3, 7}, {0.5, 0.5, 0}));
        const std::vector<const Camera*> cameras = {views[0].get(), views[1].get()};

        MeshObject mesh;
        for (const Vector3& p : corners)
            mesh.addVertex(p);
        mesh.addTriangle(0, 1, 2);
        mesh.addTriangle(0, 2, 3);
        mesh.addTriangle(1, 2, 4);
        if (c.turnedFrame) {
            mesh.frameOrigin_ = {0.5, 0.5, 0.5};
            mesh.frameOrientation_ = quatFromMatrix3(mat3FromEulerDegrees({30, 10, -40}));
        }

        MeshObject anchor;
        for (size_t v = 0; v < c.constraints.size(); ++v) {
            const Vector3 moved = truth(corners[v]);
            for (int k = 0; k < c.constraints[v].cameras; ++k)
                pin(mesh, int(v), *cameras[size_t(k)], moved);
            MeshObjectVertex::Link& target = mesh.getVertex(int(v)).target;
            target.kind = c.constraints[v].kind;
            target.id = anchor.getId();
            const int first = anchor.getNumVertices();
            switch (target.kind) {
            case W::TargetVertex:
                anchor.addVertex(moved);
                break;
            case W::TargetEdge:
                anchor.addVertex(vec3Add(moved, {-0.3, 0.2, 0.5}));
                anchor.addVertex(vec3Add(moved, {0.6, -0.4, -1.0}));
                break;
            case W::TargetFace:
                anchor.addVertex(vec3Add(moved, {1, 0.2, 0}));
                anchor.addVertex(vec3Add(moved, {0, -0.3, 1}));
                anchor.addVertex(vec3Add(moved, {-1, 0.1, -1}));
                break;
            default:
                break;
            }
            for (int i = 0; i < 3; ++i)
                target.index[i] = std::min(first + i, anchor.getNumVertices() - 1);
        }

        // Five warps in a row, as the model node's vertex solve runs them.
        for (int run = 0; run < 5; ++run)
            mesh.warpMesh(cameras, {&anchor}, cameras[0], 0, -1, false);
        for (size_t v = 0; v < corners.size(); ++v)
            expectNear(mesh.getVertexPos(0, int(v)), truth(corners[v]), 1e-4);
    }
}

} // namespace
