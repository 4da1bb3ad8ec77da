#include "mesh/MeshObject.h"

#include "utils/KvAssert.h"

#include <functional>

MeshObject::MeshObject() = default;
MeshObject::~MeshObject() = default;

MeshObjectBone* MeshObject::addBone(MeshObjectBone* parent)
{
    auto bone = std::make_unique<MeshObjectBone>();
    if (parent)
        return parent->addChild(std::move(bone));
    rootBones_.push_back(std::move(bone));
    return rootBones_.back().get();
}

void MeshObject::updateBoneList()
{
    bones_.clear();
    const std::function<void(MeshObjectBone*)> walk = [&](MeshObjectBone* bone) {
        bones_.push_back(bone);
        for (const auto& child : bone->children())
            walk(child.get());
    };
    for (const auto& root : rootBones_)
        walk(root.get());
}

int MeshObject::addVertex(const Vector3& position)
{
    vertices_.emplace_back();
    vertices_.back().position = position;
    return int(vertices_.size()) - 1;
}

int MeshObject::addTriangle(int a, int b, int c)
{
    const int n = int(vertices_.size());
    for (int v : {a, b, c})
        if (v < 0 || v >= n)
            return -1;
    const int t = int(triangles_.size());
    triangles_.emplace_back(a, b, c);
    for (int v : {a, b, c}) {
        std::vector<int>& list = vertices_[size_t(v)].triangles;
        // A triangle that uses a vertex twice is listed once.
        if (list.empty() || list.back() != t)
            list.push_back(t);
    }
    return t;
}

Vector3 MeshObject::getVertexPos(int frame, int v) const
{
    (void)frame;
    const bool ok = v >= 0 && size_t(v) < vertices_.size();
    KV_ASSERT(ok && "idx < vertices_.size()");
    return ok ? vertices_[size_t(v)].position : Vector3();
}

void MeshObject::setVertexPos(int frame, int v, const Vector3& position)
{
    (void)frame;
    const bool ok = v >= 0 && size_t(v) < vertices_.size();
    KV_ASSERT(ok && "idx < vertices_.size()");
    if (ok)
        vertices_[size_t(v)].position = position;
}
