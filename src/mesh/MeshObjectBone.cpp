#include "mesh/MeshObjectBone.h"

#include "geometry/MatrixUtils.h"
#include "utils/KvAssert.h"

MeshObjectBone::MeshObjectBone()
    : baseMatrix_(mat4Identity()), bindMatrix_(mat4Identity()), meshBindMatrix_(mat4Identity())
{
}

MeshObjectBone::~MeshObjectBone() = default;

MeshObjectBone* MeshObjectBone::addChild(std::unique_ptr<MeshObjectBone> child)
{
    if (!child)
        return nullptr;
    child->parent_ = this;
    children_.push_back(std::move(child));
    return children_.back().get();
}

void MeshObjectBone::setIndexWeights(const std::vector<int>& index, const std::vector<double>& weight)
{
    KV_ASSERT(index.size() == weight.size());
    if (index.size() != weight.size())
        return;
    index_ = index;
    weight_ = weight;
}
