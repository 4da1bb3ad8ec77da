#pragma once

#include "geometry/FbxAffineMatrix.h"

#include <memory>
#include <vector>

class FbxNode;

// The record of one skeleton node while a scene is imported: the skin
// cluster's vertex weights and matrices that the mesh importer attaches to
// it, and the records of the skeleton nodes directly below it (owned).
class FbxBoneRecord
{
public:
    explicit FbxBoneRecord(const FbxNode* node) : node_(node) {}

    FbxBoneRecord(const FbxBoneRecord&) = delete;
    FbxBoneRecord& operator=(const FbxBoneRecord&) = delete;

    // indices_ and weights_ become copies of the two arrays of n entries.
    void setWeights(int n, const int* indices, const double* weights);

    const FbxNode* node_;
    FbxAffineMatrix bindMatrix_;
    // The bone's and the mesh's matrices at bind time, passed to the bone.
    FbxAffineMatrix matrix1_;
    FbxAffineMatrix matrix2_;
    bool hasCluster_ = false;
    int linkMode_ = 1;
    std::vector<int> indices_;
    std::vector<double> weights_;
    std::vector<std::unique_ptr<FbxBoneRecord>> children_;
};
