#pragma once

#include "geometry/FbxAffineMatrix.h"
#include "geometry/FbxBoneRecord.h"
#include "geometry/types/Matrix4.h"

#include <memory>

class FbxNode;
class FbxScene;
class MeshObject;
class MeshObjectBone;

// Carries the skeleton of one imported scene over to a mesh's bones. One
// object per import holds the tree of bone records; the mesh importer runs,
// in order: convertNurbsAndPatches on the root node, prepareVertexCaches,
// buildSkeletonTree on each child of the root node, its own mesh reading
// (which fills the records through findBoneRecord and
// FbxBoneRecord::setWeights, or applyClusters, and calls createBones), and
// lets the object go, which frees every record. Separate imports use
// separate objects, so they may run at the same time.
class FbxSkeletonImport
{
public:
    FbxSkeletonImport();
    ~FbxSkeletonImport();

    FbxSkeletonImport(const FbxSkeletonImport&) = delete;
    FbxSkeletonImport& operator=(const FbxSkeletonImport&) = delete;

    // NURBS and patches arrive triangulated from the scene reader; nodes of
    // those kinds left in the tree are counted and reported. Returns how
    // many such nodes there are.
    int convertNurbsAndPatches(const FbxNode& node);
    // The scene reader plays no vertex caches, so there is nothing to open;
    // kept so the import runs its steps in the usual order.
    void prepareVertexCaches(const FbxScene& scene);

    // Builds records for the skeleton nodes at and below `node`. A skeleton
    // node without a parent record becomes the root, replacing (and
    // freeing) any earlier one.
    void buildSkeletonTree(const FbxNode& node, FbxBoneRecord* parent);
    FbxBoneRecord* root() const { return root_.get(); }

    // Depth-first search from `record` for the record of `node`.
    static FbxBoneRecord* findBoneRecord(FbxBoneRecord* record, const FbxNode* node);

    // Attaches each skin cluster of the scene to the record of its linked
    // node (weights, bind matrix and the two further matrices). Returns the
    // number of clusters attached.
    int applyClusters(const FbxScene& scene);

    // Creates mesh bones for the records that have a cluster; records
    // without one pass their children to the nearest clustered ancestor.
    // The caller refreshes the mesh's bone list (updateBoneList) afterwards.
    void createBones(MeshObject& mesh, MeshObjectBone* parentBone, const FbxBoneRecord& record,
                     const FbxBoneRecord* parentRecord);

    // The local transform of a clustered record's bone: its bind matrix
    // relative to the parent record's (the identity without one), without
    // scale.
    static Matrix4 boneLocalTransform(const FbxBoneRecord& record, const FbxBoneRecord* parentRecord);
    // The mesh bone's link mode for the cluster's: 2 for 0 (normalise), 3
    // for 2 (total one), 1 otherwise.
    static int boneLinkMode(int clusterLinkMode);

    // The node's geometric transform: translation, rotation, scaling.
    static FbxAffineMatrix getGeometricTransform(const FbxNode& node);
    // The transpose: element (i, j) of the result is element (j, i) of m.
    static Matrix4 fbxMatrixToMatrix4(const FbxAffineMatrix& m);

private:
    std::unique_ptr<FbxBoneRecord> root_;
};
