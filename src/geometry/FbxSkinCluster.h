#pragma once

#include "geometry/FbxAffineMatrix.h"

#include <vector>

class FbxNode;

// One skin cluster of an imported mesh: the skeleton node it links to, the
// vertices it moves with their weights, and its two bind-pose matrices.
struct FbxSkinCluster
{
    const FbxNode* link = nullptr;
    // The cluster's link mode as FBX numbers it (0 normalise, 1 additive,
    // 2 total one).
    int linkMode = 0;
    std::vector<int> indices;
    std::vector<double> weights;
    // The mesh's global transform at bind time.
    FbxAffineMatrix transformMatrix;
    // The linked node's global transform at bind time.
    FbxAffineMatrix transformLinkMatrix;
};
