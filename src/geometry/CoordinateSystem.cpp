#include "geometry/CoordinateSystem.h"

#include "geometry/MatrixUtils.h"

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
    // The rotation converts as its matrix does, C R C^-1 with C the vector
    // conversion. The axis of C R C^-1 is det(C) C a for the axis a of R and
    // its angle is that of R: a mirror turns the other way round the mirrored
    // axis. Every exchange of y and z and every negation of z is a mirror.
    const int mirrors = (fromHandedness == 1) + (fromUp == 1) + (toHandedness == 1) + (toUp == 1);
    const double det = mirrors % 2 == 0 ? 1.0 : -1.0;
    const double length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // No rotation can be read from a zero or non-finite quaternion.
    if (!(length > 0.0) || !std::isfinite(length))
        return Quaternion();
    const Quaternion n = quatNormalised(q);
    const Vector3 axis =
        vec3Scale(convertCoordinateSystem({n.x, n.y, n.z}, fromHandedness, fromUp, toHandedness, toUp), det);
    return Quaternion(axis.x, axis.y, axis.z, n.w);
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
