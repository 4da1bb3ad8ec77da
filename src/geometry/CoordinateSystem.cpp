#include "geometry/CoordinateSystem.h"

#include "geometry/MatrixUtils.h"

#include <algorithm>
#include <cmath>
#include <utility>

Vector3 convertCoordinateSystem(const Vector3& v, int fromHandedness, int fromUp, int toHandedness, int toUp)
{
    if (fromHandedness == toHandedness && fromUp == toUp)
        return v;
    Vector3 r = v;
    if (fromUp == 1)
        std::swap(r.y, r.z);
    if (fromHandedness == 1)
        r.z = -r.z;
    if (toHandedness == 1)
        r.z = -r.z;
    if (toUp == 1)
        std::swap(r.y, r.z);
    return r;
}

Quaternion convertRotationCoordinateSystem(const Quaternion& q, int fromHandedness, int fromUp, int toHandedness,
                                           int toUp)
{
    if (fromHandedness == toHandedness && fromUp == toUp)
        return q;
    const Quaternion n = quatNormalised(q);
    // Rounding can leave |w| a hair above 1 for an identity rotation.
    const double w = std::clamp(n.w, -1.0, 1.0);
    const double angle = 2.0 * std::acos(w) * kRadiansToDegrees;
    const double s = std::sqrt(1.0 - w * w);
    Vector3 axis{n.x, n.y, n.z};
    if (s > 1e-16)
        axis = vec3Scale(axis, 1.0 / s);
    axis = convertCoordinateSystem(axis, fromHandedness, fromUp, toHandedness, toUp);
    const double h = angle * kDegreesToRadians * 0.5;
    const double sh = std::sin(h);
    const Quaternion r{axis.x * sh, axis.y * sh, axis.z * sh, std::cos(h)};
    const double length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    return length > 0.0 ? quatNormalised(r) : Quaternion();
}

void convertMatrixCoordinateSystem(int handedness, int up, Matrix4& m)
{
    if (handedness == 0 && up == 0)
        return;
    Matrix4 f = mat4Identity();
    if (handedness == 1)
        f(2, 2) = -1.0;
    Matrix4 e = mat4Identity();
    if (up == 1) {
        e(1, 1) = e(2, 2) = 0.0;
        e(1, 2) = e(2, 1) = 1.0;
    }
    const Matrix4 s = mat4Mul(e, f);
    m = mat4Mul(mat4Inverse(s), mat4Mul(m, s));
}

void perpendicularBasis(const Vector3& d, Vector3& u, Vector3& v)
{
    if (std::fabs(d.y) < 0.9)
        u = vec3Normalised(vec3Cross(d, {0.0, 1.0, 0.0}));
    else
        u = vec3Normalised(vec3Cross(d, {0.0, 0.0, 1.0}));
    v = vec3Normalised(vec3Cross(u, d));
}
