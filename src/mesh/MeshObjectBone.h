#pragma once

#include "geometry/BezierAnimParamType.h"
#include "geometry/types/Matrix4.h"
#include "geometry/Point3Param.h"
#include "geometry/types/Vector3.h"
#include "mesh/MeshObjectBoneIndexedPoint.h"
#include "utils/UniqueLabel.h"

#include <memory>
#include <string>
#include <vector>

// One bone of a mesh's skeleton, as the FBX import builds it: its matrices,
// the vertices it moves with their weights, and its child bones (owned).
class MeshObjectBone : public UniqueLabel
{
public:
    using IndexedPoint = MeshObjectBoneIndexedPoint;

    MeshObjectBone();
    ~MeshObjectBone() override;

    MeshObjectBone(const MeshObjectBone&) = delete;
    MeshObjectBone& operator=(const MeshObjectBone&) = delete;

    // Takes ownership of the child and becomes its parent.
    MeshObjectBone* addChild(std::unique_ptr<MeshObjectBone> child);

    // The vertex indices and their weights become copies of the two lists;
    // lists of different lengths are reported and leave the bone unchanged.
    void setIndexWeights(const std::vector<int>& index, const std::vector<double>& weight);

    // The bone's animated rotation: Euler angles in degrees, rotation
    // order 0, one key curve per angle.
    // Whether the x-angle curve has a key at the frame.
    bool isRotationKey(double frame) const;
    void setRotationRange(double inPoint, double outPoint);
    // A key at the frame, and the only key of the x-angle curve.
    bool hasOnlyRotationKey(double frame) const;
    // A negative frame removes every rotation key.
    void removeRotationKey(double frame);
    // Keys the three angles at the frame with the flags (protect mask 0).
    void setRotationKey(double frame, const Vector3& degrees, int flags);

    const std::vector<int>& indices() const { return index_; }
    const std::vector<double>& weights() const { return weight_; }
    MeshObjectBone* parent() const { return parent_; }
    const std::vector<std::unique_ptr<MeshObjectBone>>& children() const { return children_; }

    std::string name_ = "unnamed";
    // The matrix applied after the bone's rotation (its local transform).
    Matrix4 baseMatrix_;
    // The bone's matrix at bind time.
    Matrix4 bindMatrix_;
    // The mesh's matrix at bind time.
    Matrix4 meshBindMatrix_;
    // 1 additive, 2 normalised, 3 total one (0 until an import sets it).
    int linkMode_ = 0;
    float boneSize_ = 1.0f;
    // Only visible bones are drawn.
    bool visible_ = false;
    BezierAnimParamType<Point3Param> rotation_;

private:
    MeshObjectBone* parent_ = nullptr;
    std::vector<int> index_;
    std::vector<double> weight_;
    std::vector<std::unique_ptr<MeshObjectBone>> children_;
};
