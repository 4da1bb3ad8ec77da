#pragma once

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
class MeshObject : public UniqueLabel
{
public:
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
    const MeshObjectTri& getTriangle(int t) const { return triangles_[size_t(t)]; }
    MeshObjectTri& getTriangle(int t) { return triangles_[size_t(t)]; }

    // The vertex position at the frame in world coordinates. The mesh has no
    // animated transform yet, so it is the stored position at every frame.
    // An index out of range is reported and gives the origin (get) or
    // changes nothing (set).
    Vector3 getVertexPos(int frame, int v) const;
    void setVertexPos(int frame, int v, const Vector3& position);

    std::string name_ = "unnamed";

private:
    std::vector<MeshObjectVertex> vertices_;
    std::vector<MeshObjectTri> triangles_;
    std::vector<std::unique_ptr<MeshObjectBone>> rootBones_;
    std::vector<MeshObjectBone*> bones_;
};
