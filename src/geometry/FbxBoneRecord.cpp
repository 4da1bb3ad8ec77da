#include "geometry/FbxBoneRecord.h"

void FbxBoneRecord::setWeights(int n, const int* indices, const double* weights)
{
    indices_.clear();
    weights_.clear();
    if (n <= 0 || !indices || !weights)
        return;
    indices_.assign(indices, indices + n);
    weights_.assign(weights, weights + n);
}
