#pragma once

#include "mesh/MeshObjectBone.h"
#include "utils/UniqueLabel.h"

#include <memory>
#include <string>
#include <vector>

// A mesh object of the scene. So far only its skeleton: the root bones it
// owns and the flat list of every bone, parents before children.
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

    std::string name_ = "unnamed";

private:
    std::vector<std::unique_ptr<MeshObjectBone>> rootBones_;
    std::vector<MeshObjectBone*> bones_;
};
