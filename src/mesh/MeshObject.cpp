#include "mesh/MeshObject.h"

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
