#pragma once

#include "geometry/types/Matrix4.h"
#include "geometry/types/Vector3.h"

// An affine matrix in the FBX layout: row-major storage of a matrix that
// multiplies row vectors on its left, so the translation sits in the bottom
// row (elements 12, 13, 14). The product is the plain storage product: A * B
// applies A first, then B. Matrix4 (column vectors) is its transpose.
struct FbxAffineMatrix
{
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    double& operator()(int r, int c) { return m[r * 4 + c]; }
    double operator()(int r, int c) const { return m[r * 4 + c]; }

    static FbxAffineMatrix identity() { return {}; }
    // Scaling first, then the rotation (Euler degrees about X, then Y, then
    // Z), then the translation, as FBX builds a node's transforms.
    static FbxAffineMatrix fromTRS(const Vector3& translation, const Vector3& rotationDegrees, const Vector3& scaling);
    // The transpose of a column-vector Matrix4.
    static FbxAffineMatrix fromMatrix4(const Matrix4& matrix);

    FbxAffineMatrix operator*(const FbxAffineMatrix& other) const;
    // The inverse; the matrix itself when it is singular.
    FbxAffineMatrix inverse() const;
    Vector3 translation() const { return Vector3(m[12], m[13], m[14]); }
    // The same translation and rotation with scale (1, 1, 1).
    FbxAffineMatrix withoutScale() const;
};
