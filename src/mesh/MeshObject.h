#pragma once

#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "mesh/MeshObjectBone.h"
#include "mesh/MeshObjectTri.h"
#include "mesh/MeshObjectVertex.h"
#include "utils/UniqueLabel.h"

#include <memory>
#include <string>
#include <vector>

// A mesh object of the scene: its vertices and triangles, and its skeleton
// (the root bones it owns and the flat list of every bone, parents before
// children).
class Camera;
class MeshWarpData;
struct Matrix4;

class MeshObject : public UniqueLabel
{
public:
    // Parameters the warp may solve (a bit set; the parameter vector holds
    // the present ones in this order).
    enum WarpParameter {
        WarpCameraPlane = 1,
        WarpTranslateX = 2,
        WarpTranslateY = 4,
        WarpTranslateZ = 8,
        WarpRotateX = 16,
        WarpRotateY = 32,
        WarpRotateZ = 64,
        WarpScaleX = 128,
        WarpScaleY = 256,
        WarpScaleZ = 512,
    };
    // Vertex target kinds.
    enum TargetKind { TargetNone = 0, TargetVertex = 1, TargetEdge = 2, TargetFace = 3, TargetGround = 4 };

    MeshObject();
    ~MeshObject() override;

    MeshObject(const MeshObject&) = delete;
    MeshObject& operator=(const MeshObject&) = delete;

    // A new default bone, the child of `parent` or, without one, a new root.
    // The flat list is left alone until updateBoneList.
    MeshObjectBone* addBone(MeshObjectBone* parent);
    // Refills the flat list: each root in order, depth first, a bone before
    // its children.
    void updateBoneList();

    const std::vector<std::unique_ptr<MeshObjectBone>>& rootBones() const { return rootBones_; }
    const std::vector<MeshObjectBone*>& bones() const { return bones_; }

    // A new vertex at the position; its index.
    int addVertex(const Vector3& position);
    // A new triangle over three existing vertices, entered in their triangle
    // lists; its index, or -1 (nothing added) when an index is out of range.
    int addTriangle(int a, int b, int c);

    int getNumVertices() const { return int(vertices_.size()); }
    int getNumTriangles() const { return int(triangles_.size()); }
    const MeshObjectVertex& getVertex(int v) const { return vertices_[size_t(v)]; }
    MeshObjectVertex& getVertex(int v) { return vertices_[size_t(v)]; }
    const MeshObjectTri& getTriangle(int t) const { return triangles_[size_t(t)]; }
    MeshObjectTri& getTriangle(int t) { return triangles_[size_t(t)]; }

    // The vertex position at the frame in world coordinates. The mesh has no
    // animated transform yet, so it is the stored position at every frame.
    // An index out of range is reported and gives the origin (get) or
    // changes nothing (set).
    Vector3 getVertexPos(int frame, int v) const;
    void setVertexPos(int frame, int v, const Vector3& position);

    // Recomputes the vertex normals (area-weighted face normals) and the
    // bounding box after vertices moved.
    void calculateNormals();
    void calculateBounds();

    // Moves the whole mesh, rigidly with optional per-axis scale about the
    // local frame, so that its pinned and targeted vertices agree with their
    // pins in the listed cameras and with their targets; the local frame is
    // carried along. The excluded vertex (-1: none) does not anchor; with
    // repeat the warp runs once more.
    void warpMesh(const std::vector<const Camera*>& cameras, const std::vector<const MeshObject*>& objects,
                  const Camera* reference, int frame, int excluded, bool repeat);
    // The 3-D position that the vertex's target and pins fix; false when they
    // do not fix one.
    bool findTargetPosition(int v, const std::vector<const Camera*>& cameras, int frame,
                            const std::vector<const MeshObject*>& objects, Vector3& position) const;
    // The parameters the warp solves for the involved vertices, before the
    // enable masks and the scale probe.
    static int chooseWarpParameters(const MeshWarpData& data, int excluded);
    static Matrix4 buildTransform(const MeshWarpData& data, const double* parameters, int n);
    static void meshWarpObjectiveLM(const MeshWarpData& data, int m, int n, const double* parameters,
                                    double* residuals);

    std::string name_ = "unnamed";

    // The local frame kept with the geometry: rows of the orientation's
    // matrix are the frame's axes.
    Vector3 frameOrigin_;
    Quaternion frameOrientation_;
    Vector3 frameScale_{1.0, 1.0, 1.0};
    // Per-axis enable masks of the warp (x = 1, y = 2, z = 4).
    int translateMask_ = 7;
    int rotateMask_ = 7;
    int scaleMask_ = 7;
    Vector3 boundsMin_;
    Vector3 boundsMax_;

private:
    std::vector<MeshObjectVertex> vertices_;
    std::vector<MeshObjectTri> triangles_;
    std::vector<std::unique_ptr<MeshObjectBone>> rootBones_;
    std::vector<MeshObjectBone*> bones_;
};
