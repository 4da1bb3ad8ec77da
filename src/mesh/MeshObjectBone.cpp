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

bool MeshObjectBone::isRotationKey(double frame) const
{
    return rotation_.isKey(frame, 0);
}

void MeshObjectBone::setRotationRange(double inPoint, double outPoint)
{
    rotation_.setRange(inPoint, outPoint);
}

bool MeshObjectBone::hasOnlyRotationKey(double frame) const
{
    return rotation_.isKey(frame, 0) && rotation_.numKeys(0) == 1;
}

void MeshObjectBone::removeRotationKey(double frame)
{
    if (frame < 0.0)
        rotation_.removeAllKeys();
    else
        rotation_.removeKey(frame);
}

void MeshObjectBone::setRotationKey(double frame, const Vector3& degrees, int flags)
{
    rotation_.setKey(frame, Point3Param(degrees), flags, 0);
}
