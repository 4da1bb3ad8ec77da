#include "geometry/EssentialMatrix.h"

#include "geometry/LinearAlgebra.h"
#include "geometry/MatrixUtils.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <vector>

namespace {

Vector3 row(const Matrix3& m, int r)
{
    return {m(r, 0), m(r, 1), m(r, 2)};
}

// [R | t] as a camera matrix.
Matrix3x4 poseMatrix(const Matrix3& r, const Vector3& t)
{
    Matrix3x4 p = mat34FromMat3(r);
    p(0, 3) = t.x;
    p(1, 3) = t.y;
    p(2, 3) = t.z;
    return p;
}

} // namespace

Matrix4 quatLeftMatrix(const Vector3& a)
{
    Matrix4 m;
    const double v[16] = {0, -a.x, -a.y, -a.z, a.x, 0, -a.z, a.y, a.y, a.z, 0, -a.x, a.z, -a.y, a.x, 0};
    std::copy(v, v + 16, m.m);
    return m;
}

Matrix4 quatRightMatrix(const Vector3& b)
{
    Matrix4 m;
    const double v[16] = {0, -b.x, -b.y, -b.z, b.x, 0, b.z, -b.y, b.y, -b.z, 0, b.x, b.z, b.y, -b.x, 0};
    std::copy(v, v + 16, m.m);
    return m;
}

bool triangulateTwoView(const Matrix3x4& p1, const Point2& x1, double w1, const Matrix3x4& p2, const Point2& x2,
                        double w2, Vector3& x)
{
    // Column-major 4 x 4 system, one row per image coordinate.
    double a[16];
    for (int c = 0; c < 4; ++c) {
        a[0 + 4 * c] = (x1.x * p1(2, c) - p1(0, c)) * w1;
        a[1 + 4 * c] = (x1.y * p1(2, c) - p1(1, c)) * w1;
        a[2 + 4 * c] = (x2.x * p2(2, c) - p2(0, c)) * w2;
        a[3 + 4 * c] = (x2.y * p2(2, c) - p2(1, c)) * w2;
    }
    double h[4] = {};
    if (!nullVector(a, 4, 4, h)) {
        x = Vector3();
        return false;
    }
    x = Vector3(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
    return true;
}

bool EssentialMatrix::rotationFromE(const Matrix3& e, const Matrix3& tCross, Matrix3& r)
{
    Matrix4 b;
    for (int i = 0; i < 3; ++i) {
        const Matrix4 a = mat4Sub(quatLeftMatrix(row(e, i)), quatRightMatrix(row(tCross, i)));
        b = mat4Add(b, mat4Mul(transposeMatrix4(a), a));
    }
    // B is symmetric, so its row-major storage serves as column-major.
    double values[4] = {};
    if (!symmetricEigen(b.m, 4, values))
        return false;
    const double q0 = b.m[0], q1 = b.m[1], q2 = b.m[2], q3 = b.m[3];
    Matrix3 m;
    m(0, 0) = q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3;
    m(0, 1) = 2 * (q1 * q2 - q0 * q3);
    m(0, 2) = 2 * (q1 * q3 + q0 * q2);
    m(1, 0) = 2 * (q1 * q2 + q0 * q3);
    m(1, 1) = q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3;
    m(1, 2) = 2 * (q2 * q3 - q0 * q1);
    m(2, 0) = 2 * (q1 * q3 - q0 * q2);
    m(2, 1) = 2 * (q2 * q3 + q0 * q1);
    m(2, 2) = q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3;
    r = mat3Transpose(m);
    return true;
}

bool EssentialMatrix::decompose(const Matrix3& k2, const Matrix3& e, Matrix3x4 candidates[4])
{
    const Matrix3 eet = mat3Mul(e, mat3Transpose(e));
    double a[9];
    std::copy(eet.m, eet.m + 9, a);
    double values[3] = {};
    if (!symmetricEigen(a, 3, values))
        return false;
    const Vector3 t(a[0], a[1], a[2]);
    const Vector3 minusT = vec3Scale(t, -1.0);
    Matrix3 rPlus, rMinus;
    if (!rotationFromE(e, mat3CrossMatrix(t), rPlus) || !rotationFromE(e, mat3CrossMatrix(minusT), rMinus))
        return false;
    candidates[0] = mat34PremulMat3(k2, poseMatrix(rPlus, t));
    candidates[1] = mat34PremulMat3(k2, poseMatrix(rPlus, minusT));
    candidates[2] = mat34PremulMat3(k2, poseMatrix(rMinus, t));
    candidates[3] = mat34PremulMat3(k2, poseMatrix(rMinus, minusT));
    return true;
}

bool EssentialMatrix::chooseCandidate(const Matrix3& k1, const Matrix3& k2, const Matrix3& e, int n,
                                      const Vector3* from, const Vector3* to, Matrix3x4& p2, int& inFront)
{
    inFront = 0;
    Matrix3x4 candidates[4];
    if (!decompose(k2, mat3Normalised(e), candidates)) {
        p2 = mat34Identity();
        return false;
    }
    const Matrix3x4 p1 = mat34FromMat3(k1);
    int best = -1;
    for (int c = 0; c < 4; ++c) {
        int count = 0;
        for (int i = 0; i < n; ++i) {
            Vector3 x;
            if (triangulateTwoView(p1, {from[i].x, from[i].y}, from[i].z, candidates[c], {to[i].x, to[i].y},
                                   to[i].z, x)
                && isPointInFront(x, p1, 0.0) && isPointInFront(x, candidates[c], 0.0))
                ++count;
        }
        if (count > inFront) {
            inFront = count;
            best = c;
        }
    }
    if (best < 0) {
        p2 = mat34Identity();
        return false;
    }
    p2 = candidates[best];
    return true;
}

bool EssentialMatrix::solveFromF(const Matrix3& f, const Matrix3& k1, const Matrix3& k2, int n, const Vector3* from,
                                 const Vector3* to, Matrix3x4& p1, Matrix3x4& p2, int& inFront)
{
    const Matrix3 e = mat3Mul(mat3Transpose(k2), mat3Mul(f, k1));
    if (!chooseCandidate(k1, k2, e, std::max(n, 0), from, to, p2, inFront))
        return false;
    p1 = mat34FromMat3(k1);
    return true;
}

bool EssentialMatrix::solve(const Matrix3& f, const Matrix3& k1, const Matrix3& k2, const std::vector<Point2>& from,
                            const std::vector<Point2>& to, Matrix3x4& p1, Matrix3x4& p2, int& inFront)
{
    KV_ASSERT(from.size() == to.size());
    const size_t n = std::min(from.size(), to.size());
    std::vector<Vector3> a(n), b(n);
    for (size_t i = 0; i < n; ++i) {
        a[i] = Vector3(from[i].x, from[i].y, 1.0);
        b[i] = Vector3(to[i].x, to[i].y, 1.0);
    }
    return solveFromF(f, k1, k2, int(n), a.data(), b.data(), p1, p2, inFront);
}
