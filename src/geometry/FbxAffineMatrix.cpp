#include "geometry/FbxAffineMatrix.h"

#include "geometry/MatrixUtils.h"

#include <cmath>

FbxAffineMatrix FbxAffineMatrix::fromTRS(const Vector3& translation, const Vector3& rotationDegrees,
                                         const Vector3& scaling)
{
    const Matrix3 r = mat3FromEulerDegrees(rotationDegrees);
    Matrix4 column = mat4Identity();
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c)
            column(row, c) = r(row, c) * scaling[c];
        column(row, 3) = translation[row];
    }
    return fromMatrix4(column);
}

FbxAffineMatrix FbxAffineMatrix::fromMatrix4(const Matrix4& matrix)
{
    FbxAffineMatrix result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result(r, c) = matrix(c, r);
    return result;
}

FbxAffineMatrix FbxAffineMatrix::operator*(const FbxAffineMatrix& other) const
{
    FbxAffineMatrix result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += (*this)(r, k) * other(k, c);
            result(r, c) = sum;
        }
    }
    return result;
}

FbxAffineMatrix FbxAffineMatrix::inverse() const
{
    Matrix4 storage;
    for (int i = 0; i < 16; ++i)
        storage[i] = m[i];
    const Matrix4 inverted = mat4Inverse(storage);
    FbxAffineMatrix result;
    for (int i = 0; i < 16; ++i)
        result.m[i] = inverted[i];
    return result;
}

FbxAffineMatrix FbxAffineMatrix::withoutScale() const
{
    // Rows 0 to 2 are the images of the axes; a unit length removes the
    // scale and leaves the rotation.
    FbxAffineMatrix result = *this;
    for (int r = 0; r < 3; ++r) {
        const double length = std::sqrt(m[r * 4] * m[r * 4] + m[r * 4 + 1] * m[r * 4 + 1] + m[r * 4 + 2] * m[r * 4 + 2]);
        if (length > 0.0)
            for (int c = 0; c < 3; ++c)
                result(r, c) = m[r * 4 + c] / length;
        result(r, 3) = 0.0;
    }
    result(3, 3) = 1.0;
    return result;
}
