#include "mesh/FbxSkeletonImport.h"

#include "geometry/FbxNode.h"
#include "geometry/FbxScene.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshObjectBone.h"
#include "utils/ApplicationLog.h"

#include <string>

FbxSkeletonImport::FbxSkeletonImport() = default;
FbxSkeletonImport::~FbxSkeletonImport() = default;

int FbxSkeletonImport::convertNurbsAndPatches(const FbxNode& node)
{
    int count = 0;
    if (node.attributeType() == FbxNode::Nurbs || node.attributeType() == FbxNode::Patch) {
        ApplicationLog::log("FBX node \"" + node.name() + "\" holds a NURBS surface or patch that is not triangulated");
        ++count;
    }
    for (int i = 0; i < node.childCount(); ++i)
        count += convertNurbsAndPatches(*node.child(i));
    return count;
}

void FbxSkeletonImport::prepareVertexCaches(const FbxScene& /*scene*/)
{
}

void FbxSkeletonImport::buildSkeletonTree(const FbxNode& node, FbxBoneRecord* parent)
{
    if (!node.hasAttribute())
        return;
    if (node.attributeType() == FbxNode::Skeleton) {
        auto record = std::make_unique<FbxBoneRecord>(&node);
        FbxBoneRecord* current = record.get();
        if (parent) {
            parent->children_.push_back(std::move(record));
        } else {
            // The earlier root and its records take no further part.
            root_ = std::move(record);
        }
        for (int i = 0; i < node.childCount(); ++i)
            buildSkeletonTree(*node.child(i), current);
        return;
    }
    if (node.attributeType() == FbxNode::Null) {
        for (int i = 0; i < node.childCount(); ++i)
            buildSkeletonTree(*node.child(i), nullptr);
    }
}

FbxBoneRecord* FbxSkeletonImport::findBoneRecord(FbxBoneRecord* record, const FbxNode* node)
{
    if (!record)
        return nullptr;
    if (record->node_ == node)
        return record;
    for (const auto& child : record->children_)
        if (FbxBoneRecord* found = findBoneRecord(child.get(), node))
            return found;
    return nullptr;
}

int FbxSkeletonImport::applyClusters(const FbxScene& scene)
{
    int attached = 0;
    for (const FbxSkinCluster& cluster : scene.clusters()) {
        FbxBoneRecord* record = findBoneRecord(root_.get(), cluster.link);
        if (!record)
            continue;
        record->hasCluster_ = true;
        record->linkMode_ = cluster.linkMode;
        record->setWeights(static_cast<int>(cluster.indices.size()), cluster.indices.data(), cluster.weights.data());
        record->bindMatrix_ = cluster.transformLinkMatrix;
        record->matrix1_ = cluster.transformLinkMatrix;
        record->matrix2_ = cluster.transformMatrix;
        ++attached;
    }
    return attached;
}

void FbxSkeletonImport::createBones(MeshObject& mesh, MeshObjectBone* parentBone, const FbxBoneRecord& record,
                                    const FbxBoneRecord* parentRecord)
{
    if (!record.hasCluster_) {
        for (const auto& child : record.children_)
            createBones(mesh, parentBone, *child, parentRecord);
        return;
    }
    MeshObjectBone* bone = mesh.addBone(parentBone);
    bone->name_ = record.node_ ? record.node_->name() : std::string();
    bone->visible_ = true;
    bone->baseMatrix_ = boneLocalTransform(record, parentRecord);
    bone->setIndexWeights(record.indices_, record.weights_);
    bone->bindMatrix_ = fbxMatrixToMatrix4(record.matrix1_);
    bone->meshBindMatrix_ = fbxMatrixToMatrix4(record.matrix2_);
    bone->linkMode_ = boneLinkMode(record.linkMode_);
    for (const auto& child : record.children_)
        createBones(mesh, bone, *child, &record);
}

Matrix4 FbxSkeletonImport::boneLocalTransform(const FbxBoneRecord& record, const FbxBoneRecord* parentRecord)
{
    const FbxAffineMatrix parentBind = parentRecord ? parentRecord->bindMatrix_ : FbxAffineMatrix::identity();
    return fbxMatrixToMatrix4((record.bindMatrix_ * parentBind.inverse()).withoutScale());
}

int FbxSkeletonImport::boneLinkMode(int clusterLinkMode)
{
    return clusterLinkMode == 0 ? 2 : (clusterLinkMode == 2 ? 3 : 1);
}

FbxAffineMatrix FbxSkeletonImport::getGeometricTransform(const FbxNode& node)
{
    return FbxAffineMatrix::fromTRS(node.geometricTranslation, node.geometricRotation, node.geometricScaling);
}

Matrix4 FbxSkeletonImport::fbxMatrixToMatrix4(const FbxAffineMatrix& m)
{
    Matrix4 result;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result(i, j) = m(j, i);
    return result;
}
