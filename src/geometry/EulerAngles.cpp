#include "geometry/EulerAngles.h"

#include "geometry/MatrixUtils.h"

#include <cmath>

namespace {

// One of Shoemake's static, non-repeating orders: the axis indices i, j, k
// and the parity.
struct EulerOrder
{
    int i, j, k;
    bool odd;
};

EulerOrder eulerOrder(int order)
{
    // Codes 16, 0 and 12: inner axis z even, x even, y odd.
    static constexpr int next[4] = {1, 2, 0, 1};
    static constexpr int safe[4] = {0, 1, 2, 0};
    int inner = 0;
    int parity = 0;
    if (order == 0)
        inner = 2;
    else if (order == 2)
        inner = 1, parity = 1;
    const int i = safe[inner];
    return {i, next[i + parity], next[i + 1 - parity], parity == 1};
}

} // namespace

Quaternion quaternionFromEulerDegrees(const Vector3& angles, int order)
{
    const EulerOrder o = eulerOrder(order);
    const double x = angles.x * kDegreesToRadians;
    const double y = angles.y * kDegreesToRadians;
    const double z = angles.z * kDegreesToRadians;
    double ai, aj, ak;
    if (order == 0)
        ai = -z, aj = x, ak = y;
    else if (order == 2)
        ai = -y, aj = -x, ak = -z;
    else
        ai = x, aj = y, ak = z;
    if (o.odd)
        aj = -aj;
    const double ci = std::cos(ai * 0.5), cj = std::cos(aj * 0.5), ck = std::cos(ak * 0.5);
    const double si = std::sin(ai * 0.5), sj = std::sin(aj * 0.5), sk = std::sin(ak * 0.5);
    const double cc = ci * ck, cs = ci * sk, sc = si * ck, ss = si * sk;
    double a[3];
    a[o.i] = cj * sc - sj * cs;
    a[o.j] = cj * ss + sj * cc;
    a[o.k] = cj * cs - sj * sc;
    const double w = cj * cc + sj * ss;
    if (o.odd)
        a[o.j] = -a[o.j];
    return quatNormalised({a[0], a[1], a[2], w});
}

Vector3 quaternionToEulerDegrees(const Quaternion& q, int order)
{
    const EulerOrder o = eulerOrder(order);
    const double n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    const double s = n > 0.0 ? 2.0 / n : 0.0;
    const double xs = q.x * s, ys = q.y * s, zs = q.z * s;
    const double wx = q.w * xs, wy = q.w * ys, wz = q.w * zs;
    const double xx = q.x * xs, xy = q.x * ys, xz = q.x * zs;
    const double yy = q.y * ys, yz = q.y * zs, zz = q.z * zs;
    const double m[3][3] = {{1.0 - (yy + zz), xy - wz, xz + wy},
                            {xy + wz, 1.0 - (xx + zz), yz - wx},
                            {xz - wy, yz + wx, 1.0 - (xx + yy)}};
    const int i = o.i, j = o.j, k = o.k;
    const double cy = std::sqrt(m[i][i] * m[i][i] + m[j][i] * m[j][i]);
    double a1, a2, a3;
    if (cy > 1.6e-9) {
        a1 = std::atan2(m[k][j], m[k][k]);
        a2 = std::atan2(-m[k][i], cy);
        a3 = std::atan2(m[j][i], m[i][i]);
    } else {
        a1 = std::atan2(-m[j][k], m[j][j]);
        a2 = std::atan2(-m[k][i], cy);
        a3 = 0.0;
    }
    if (o.odd) {
        a1 = -a1;
        a2 = -a2;
        a3 = -a3;
    }
    a1 *= kRadiansToDegrees;
    a2 *= kRadiansToDegrees;
    a3 *= kRadiansToDegrees;
    if (order == 0)
        return {a2, a3, -a1};
    if (order == 2)
        return {-a2, -a1, -a3};
    return {a1, a2, a3};
}
