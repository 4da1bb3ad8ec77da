#include "geometry/AffineFit.h"

#include "geometry/LinearAlgebra.h"
#include "geometry/MatrixUtils.h"

#include <cmath>
#include <cstdio>
#include <vector>

Matrix3 solveAffine(int n, const Vector3* from, const Vector3* to, const unsigned char* mask)
{
    int used = 0;
    for (int i = 0; i < n; ++i)
        if (!mask || mask[i])
            ++used;
    if (used <= 3) {
        std::fprintf(stderr, "Warning: can't solve affine with %d points\n", used);
        return mat3Identity();
    }

    double meanFromX = 0, meanFromY = 0, meanToX = 0, meanToY = 0;
    std::vector<double> pts;
    pts.reserve(size_t(used) * 4);
    for (int i = 0; i < n; ++i) {
        if (mask && !mask[i])
            continue;
        pts.insert(pts.end(), {from[i].x, from[i].y, to[i].x, to[i].y});
        meanFromX += from[i].x;
        meanFromY += from[i].y;
        meanToX += to[i].x;
        meanToY += to[i].y;
    }
    meanFromX /= used;
    meanFromY /= used;
    meanToX /= used;
    meanToY /= used;

    // Column-major used x 4 matrix of the centred pairs.
    std::vector<double> a(size_t(used) * 4);
    for (int i = 0; i < used; ++i) {
        a[size_t(i)] = pts[size_t(i) * 4 + 0] - meanFromX;
        a[size_t(i) + size_t(used)] = pts[size_t(i) * 4 + 1] - meanFromY;
        a[size_t(i) + 2 * size_t(used)] = pts[size_t(i) * 4 + 2] - meanToX;
        a[size_t(i) + 3 * size_t(used)] = pts[size_t(i) * 4 + 3] - meanToY;
    }
    double values[4] = {};
    double vt[16] = {};
    if (!svdRightVectors(a.data(), used, 4, values, vt)) {
        std::fprintf(stderr, "Warning: can't solve affine: the decomposition failed\n");
        return mat3Identity();
    }
    // Row k of V^T (column-major) is the k-th right singular vector.
    auto v = [&](int k, int component) { return vt[size_t(k) + 4 * size_t(component)]; };
    Matrix3 b = mat3Identity();
    Matrix3 c = mat3Identity();
    b(0, 0) = v(0, 0);
    b(0, 1) = v(1, 0);
    b(1, 0) = v(0, 1);
    b(1, 1) = v(1, 1);
    c(0, 0) = v(0, 2);
    c(0, 1) = v(1, 2);
    c(1, 0) = v(0, 3);
    c(1, 1) = v(1, 3);

    // A singular B, or a second singular value of nothing, means the used
    // points lie on one line: the map across that line is then free.
    const double detB = b(0, 0) * b(1, 1) - b(0, 1) * b(1, 0);
    Matrix3 bInverse;
    if (!(values[1] > 1e-12 * values[0]) || !(std::fabs(detB) > 1e-12) || !mat3Invert(b, bInverse)) {
        std::fprintf(stderr, "Warning: can't solve affine: the points lie on one line\n");
        return mat3Identity();
    }
    Matrix3 result = mat3Mul(c, bInverse);
    result(0, 2) = meanToX - (result(0, 0) * meanFromX + result(0, 1) * meanFromY);
    result(1, 2) = meanToY - (result(1, 0) * meanFromX + result(1, 1) * meanFromY);
    result(2, 0) = 0;
    result(2, 1) = 0;
    result(2, 2) = 1;
    for (double e : result.m)
        if (!std::isfinite(e)) {
            std::fprintf(stderr, "Warning: can't solve affine: a point is not finite\n");
            return mat3Identity();
        }
    return mat3Normalised(result);
}

Matrix3 solveAffineMotion(int n, const Point2* from, const Point2* to)
{
    if (n <= 3)
        return mat3Identity();
    std::vector<Vector3> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    int unchanged = 0;
    for (int i = 0; i < n; ++i) {
        a[size_t(i)] = Vector3(from[i].x, from[i].y, 1.0);
        b[size_t(i)] = Vector3(to[i].x, to[i].y, 1.0);
        if (from[i].x == to[i].x && from[i].y == to[i].y)
            ++unchanged;
    }
    if (unchanged == n)
        return mat3Identity();
    return solveAffine(n, a.data(), b.data(), nullptr);
}
