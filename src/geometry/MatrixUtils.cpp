#include "geometry/MatrixUtils.h"

#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

double det2(double a, double b, double c, double d)
{
    return a * d - b * c;
}

// The determinant of rows r0..r2 and columns c0..c2 of a 4x4 matrix.
double minor3(const Matrix4& m, int r0, int r1, int r2, int c0, int c1, int c2)
{
    return m(r0, c0) * det2(m(r1, c1), m(r1, c2), m(r2, c1), m(r2, c2)) -
           m(r0, c1) * det2(m(r1, c0), m(r1, c2), m(r2, c0), m(r2, c2)) +
           m(r0, c2) * det2(m(r1, c0), m(r1, c1), m(r2, c0), m(r2, c1));
}

// The determinant of columns i, j, k of a 3x4 matrix, in that order.
double columnDet(const Matrix3x4& p, int i, int j, int k)
{
    return p(0, i) * det2(p(1, j), p(1, k), p(2, j), p(2, k)) - p(0, j) * det2(p(1, i), p(1, k), p(2, i), p(2, k)) +
           p(0, k) * det2(p(1, i), p(1, j), p(2, i), p(2, j));
}

Matrix4 extend(const Matrix3x4& m)
{
    Matrix4 r;
    for (int i = 0; i < 12; ++i)
        r.m[i] = m.m[i];
    r(3, 3) = 1.0;
    return r;
}

// The product a b of a Rows x Inner and an Inner x Cols matrix, each entry
// summed from the first term on in index order.
template <class Out, int Rows, int Cols, int Inner, class A, class B>
Out product(const A& a, const B& b)
{
    Out out;
    for (int i = 0; i < Rows; ++i)
        for (int j = 0; j < Cols; ++j) {
            double sum = a(i, 0) * b(0, j);
            for (int k = 1; k < Inner; ++k)
                sum += a(i, k) * b(k, j);
            out(i, j) = sum;
        }
    return out;
}

} // namespace

// ---- Vectors

Vector3 vec3Add(const Vector3& a, const Vector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vector3 vec3Sub(const Vector3& a, const Vector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector3 vec3Scale(const Vector3& v, double s)
{
    return {s * v.x, s * v.y, s * v.z};
}

double vec3Dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector3 vec3Cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double vec3Length(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

Vector3 vec3Normalised(const Vector3& v)
{
    const double length = vec3Length(v);
    if (!(length > 1e-8))
        return {};
    return {v.x / length, v.y / length, v.z / length};
}

Vector3 vec3Interpolate(const Vector3& a, const Vector3& b, double t)
{
    const double u = 1.0 - t;
    return {t * a.x + u * b.x, t * a.y + u * b.y, t * a.z + u * b.z};
}

Vector3 homogeneousDivide(const Vector4& p)
{
    const double r = 1.0 / p.w;
    return {r * p.x, r * p.y, r * p.z};
}

std::vector<Point2> makePointList(const Point2* points, int n)
{
    if (!points || n <= 0)
        return {};
    return std::vector<Point2>(points, points + n);
}

// ---- Quaternions

Quaternion quatSet(double x, double y, double z, double w)
{
    return {x, y, z, w};
}

Quaternion quatNormalised(const Quaternion& q)
{
    const double length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

Quaternion quatInverse(const Quaternion& q)
{
    const Quaternion n = quatNormalised(q);
    return {-n.x, -n.y, -n.z, n.w};
}

Quaternion quatMul(const Quaternion& a, const Quaternion& b)
{
    const Quaternion r{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                       a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    return quatNormalised(r);
}

Quaternion quatInterpolate(const Quaternion& a, const Quaternion& b, double t)
{
    const double u = 1.0 - t;
    const Quaternion r{t * a.x + u * b.x, t * a.y + u * b.y, t * a.z + u * b.z, t * a.w + u * b.w};
    const double length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    if (length == 0.0)
        return {0.0, 0.0, 0.0, 0.0};
    return {r.x / length, r.y / length, r.z / length, r.w / length};
}

Quaternion quatFromAxisAngleDegrees(const Vector3& axis, double angle)
{
    const double h = angle * kDegreesToRadians * 0.5;
    const double s = std::sin(h);
    return quatNormalised({s * axis.x, s * axis.y, s * axis.z, std::cos(h)});
}

void quatToAxisAngleDegrees(const Quaternion& q, Vector3& axis, double& angle)
{
    const Quaternion n = quatNormalised(q);
    // Rounding in the normalisation can leave |w| a hair above 1, where acos
    // and the square root would give NaN for what is the identity.
    const double w = std::clamp(n.w, -1.0, 1.0);
    angle = std::acos(w) * 360.0 / kPi;
    const double s = std::sqrt(1.0 - w * w);
    if (s > 1e-16)
        axis = {n.x / s, n.y / s, n.z / s};
    else
        axis = {n.x, n.y, n.z};
}

bool wrapRotationVector(Vector3& v, double& angle)
{
    const double theta = vec3Length(v);
    angle = theta;
    if (!(theta > kPi))
        return false;
    if (theta > kTwoPi) {
        const double wrapped = std::fmod(theta, kTwoPi);
        v = vec3Scale(v, wrapped / theta);
        angle = wrapped;
    }
    if (angle > kPi) {
        v = vec3Scale(v, 1.0 - kTwoPi / angle);
        angle = kTwoPi - angle;
    }
    return true;
}

Quaternion quatFromRotationVector(Vector3& v, bool wrap)
{
    double theta = 0.0;
    if (wrap)
        wrapRotationVector(v, theta);
    else
        theta = vec3Length(v);
    const double c = theta < 1e-7 ? 0.5 - theta * theta / 48.0 : std::sin(theta / 2.0) / theta;
    return {c * v.x, c * v.y, c * v.z, std::cos(theta / 2.0)};
}

Quaternion quatFromTwoVectors(const Vector3& a, const Vector3& b)
{
    const Vector3 an = vec3Normalised(a);
    const Vector3 bn = vec3Normalised(b);
    const Vector3 c = vec3Cross(an, bn);
    const double cl = vec3Length(c);
    const double d = vec3Dot(an, bn);
    if (cl >= 1e-16) {
        const double w = 1.0 + d;
        const double n = std::sqrt(cl * cl + w * w);
        return {c.x / n, c.y / n, c.z / n, w / n};
    }
    if (d >= 0.0)
        return {};
    // Opposite directions: a half-turn about any axis perpendicular to a.
    // Crossing with the coordinate axis least aligned with a keeps the axis
    // well conditioned.
    const double ax = std::fabs(an.x), ay = std::fabs(an.y), az = std::fabs(an.z);
    Vector3 other{1.0, 0.0, 0.0};
    if (ay <= ax && ay <= az)
        other = {0.0, 1.0, 0.0};
    else if (az <= ax && az <= ay)
        other = {0.0, 0.0, 1.0};
    Vector3 axis = vec3Normalised(vec3Cross(an, other));
    if (axis == Vector3())
        axis = {1.0, 0.0, 0.0}; // a was the zero vector
    return {axis.x, axis.y, axis.z, 0.0};
}

Quaternion quatFromMatrix3(const Matrix3& m)
{
    Quaternion q;
    const double t = m(0, 0) + m(1, 1) + m(2, 2);
    if (t + 1.0 > 1e-15) {
        const double s = 0.5 / std::sqrt(t + 1.0);
        q.w = 0.25 / s;
        q.x = (m(2, 1) - m(1, 2)) * s;
        q.y = (m(0, 2) - m(2, 0)) * s;
        q.z = (m(1, 0) - m(0, 1)) * s;
    } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
        const double s = 2.0 * std::sqrt(1.0 + m(0, 0) - m(1, 1) - m(2, 2));
        q.x = s / 4.0;
        q.y = (m(0, 1) + m(1, 0)) / s;
        q.z = (m(0, 2) + m(2, 0)) / s;
        q.w = (m(2, 1) - m(1, 2)) / s;
    } else if (m(1, 1) > m(2, 2)) {
        const double s = 2.0 * std::sqrt(1.0 + m(1, 1) - m(0, 0) - m(2, 2));
        q.y = s / 4.0;
        q.x = (m(0, 1) + m(1, 0)) / s;
        q.z = (m(1, 2) + m(2, 1)) / s;
        q.w = (m(0, 2) - m(2, 0)) / s;
    } else {
        const double s = 2.0 * std::sqrt(1.0 + m(2, 2) - m(0, 0) - m(1, 1));
        q.z = s / 4.0;
        q.x = (m(0, 2) + m(2, 0)) / s;
        q.y = (m(1, 2) + m(2, 1)) / s;
        q.w = (m(1, 0) - m(0, 1)) / s;
    }
    return quatNormalised(q);
}

Quaternion quatFromNearRotation(const Matrix3& m)
{
    Vector3 c0 = vec3Normalised({m(0, 0), m(1, 0), m(2, 0)});
    Vector3 c1 = vec3Normalised({m(0, 1), m(1, 1), m(2, 1)});
    Vector3 c2 = vec3Normalised({m(0, 2), m(1, 2), m(2, 2)});
    for (int i = 0; i < 1000; ++i) {
        const Vector3 r0 = vec3Normalised(vec3Cross(c1, c2));
        const Vector3 r1 = vec3Normalised(vec3Cross(c2, c0));
        const Vector3 r2 = vec3Normalised(vec3Cross(c0, c1));
        if (vec3Dot(r0, c0) > 0.9999 && vec3Dot(r1, c1) > 0.9999 && vec3Dot(r2, c2) > 0.9999)
            break;
        c0 = vec3Normalised(vec3Add(c0, r0));
        c1 = vec3Normalised(vec3Add(c1, r1));
        c2 = vec3Normalised(vec3Add(c2, r2));
    }
    Matrix3 r;
    for (int row = 0; row < 3; ++row) {
        r(row, 0) = c0[row];
        r(row, 1) = c1[row];
        r(row, 2) = c2[row];
    }
    return quatFromMatrix3(r);
}

Matrix3 mat3FromQuaternion(const Quaternion& q)
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    return Matrix3{{1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y - w * z), 2.0 * (x * z + w * y),
                    2.0 * (x * y + w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z - w * x),
                    2.0 * (x * z - w * y), 2.0 * (w * x + y * z), 1.0 - 2.0 * (x * x + y * y)}};
}

// ---- 3x3 matrices

Matrix3 mat3Identity()
{
    return Matrix3{{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}};
}

Matrix3 mat3Transpose(const Matrix3& m)
{
    return Matrix3{{m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}};
}

Matrix3 mat3Mul(const Matrix3& a, const Matrix3& b)
{
    return product<Matrix3, 3, 3, 3>(a, b);
}

Matrix3 mat3Scale(const Matrix3& m, double s)
{
    Matrix3 r;
    for (int i = 0; i < 9; ++i)
        r[i] = m[i] * s;
    return r;
}

double mat3Determinant(const Matrix3& m)
{
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

Matrix3 mat3Adjugate(const Matrix3& m)
{
    Matrix3 r;
    r(0, 0) = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    r(0, 1) = m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2);
    r(0, 2) = m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1);
    r(1, 0) = m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2);
    r(1, 1) = m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0);
    r(1, 2) = m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2);
    r(2, 0) = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
    r(2, 1) = m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1);
    r(2, 2) = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    return r;
}

bool mat3Invert(const Matrix3& m, Matrix3& inverse)
{
    inverse = mat3Adjugate(m);
    const double det = mat3Determinant(m);
    if (!(std::fabs(det) >= 1e-16))
        return false;
    inverse = mat3Scale(inverse, 1.0 / det);
    return true;
}

Matrix3 mat3Inverse(const Matrix3& m)
{
    Matrix3 inverse;
    return mat3Invert(m, inverse) ? inverse : m;
}

Matrix3 mat3Normalised(const Matrix3& m)
{
    double sum = 0.0;
    for (int i = 0; i < 9; ++i)
        sum += m[i] * m[i];
    const double norm = std::sqrt(sum);
    return norm > 0.0 ? mat3Scale(m, 1.0 / norm) : m;
}

bool mat3ApproxEqual(const Matrix3& a, const Matrix3& b, double tolerance)
{
    const Matrix3 na = mat3Normalised(a);
    const Matrix3 nb = mat3Normalised(b);
    for (int i = 0; i < 9; ++i)
        if (!(std::fabs(na[i] - nb[i]) <= tolerance))
            return false;
    return true;
}

Matrix3 mat3CrossMatrix(const Vector3& v)
{
    return Matrix3{{0.0, -v.z, v.y, v.z, 0.0, -v.x, -v.y, v.x, 0.0}};
}

Matrix3 mat3DivideByLast(const Matrix3& m)
{
    Matrix3 r;
    const double d = m[8];
    for (int i = 0; i < 9; ++i)
        r[i] = m[i] / d;
    return r;
}

Vector3 mat3MulVec3(const Vector3& v, const Matrix3& m)
{
    return {m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
            m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z};
}

namespace {

int cyclicIndex(int i)
{
    const int r = i % 3;
    return r < 0 ? r + 3 : r;
}

} // namespace

Vector3 rotateVector3(const Vector3& v, int shift)
{
    return {v[cyclicIndex(shift)], v[cyclicIndex(shift + 1)], v[cyclicIndex(shift + 2)]};
}

Matrix3 permuteMatrix3(const Matrix3& m, int rowShift, int colShift)
{
    Matrix3 r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r(row, col) = m(cyclicIndex(row + rowShift), cyclicIndex(col + colShift));
    return r;
}

Point2 mat3ProjectPoint(const Point2& p, const Matrix3& h)
{
    const double d = h(2, 0) * p.x + h(2, 1) * p.y + h(2, 2);
    return {(h(0, 0) * p.x + h(0, 1) * p.y + h(0, 2)) / d, (h(1, 0) * p.x + h(1, 1) * p.y + h(1, 2)) / d};
}

Point2 mat3AffinePoint(const Point2& p, const Matrix3& m)
{
    return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

Matrix3 mat3FromEulerDegrees(const Vector3& angles)
{
    const double x = angles.x * kDegreesToRadians;
    const double y = angles.y * kDegreesToRadians;
    const double z = angles.z * kDegreesToRadians;
    const double cx = std::cos(x), sx = std::sin(x);
    const double cy = std::cos(y), sy = std::sin(y);
    const double cz = std::cos(z), sz = std::sin(z);
    return Matrix3{{cy * cz, sy * cz * sx - cx * sz, sy * cz * cx + sx * sz, cy * sz, sy * sz * sx + cx * cz,
                    sy * sz * cx - sx * cz, -sy, cy * sx, cy * cx}};
}

Matrix3 MatrixUnitSquareToQuad(const Point2 quad[4])
{
    const double x0 = quad[0].x, y0 = quad[0].y, x1 = quad[1].x, y1 = quad[1].y;
    const double x2 = quad[2].x, y2 = quad[2].y, x3 = quad[3].x, y3 = quad[3].y;
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    if (std::fabs(sx) < 1e-6 && std::fabs(sy) < 1e-6)
        return Matrix3{{x1 - x0, x2 - x1, x0, y1 - y0, y2 - y1, y0, 0.0, 0.0, 1.0}};
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double del = dx1 * dy2 - dx2 * dy1;
    KV_ASSERT(fabs(del) > 1e-6);
    const double g = (sx * dy2 - dx2 * sy) / del;
    const double h = (dx1 * sy - sx * dy1) / del;
    return Matrix3{{x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1.0}};
}

Matrix3 quadToQuad(const Point2 from[4], const Point2 to[4])
{
    const Matrix3 a = MatrixUnitSquareToQuad(from);
    const Matrix3 b = MatrixUnitSquareToQuad(to);
    return mat3DivideByLast(mat3Mul(b, mat3Adjugate(a)));
}

// ---- 3x4 and 4x3 matrices

Matrix3x4 mat34Identity()
{
    return Matrix3x4{{1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0}};
}

Matrix3x4 mat34FromMat3(const Matrix3& r)
{
    return Matrix3x4{{r[0], r[1], r[2], 0.0, r[3], r[4], r[5], 0.0, r[6], r[7], r[8], 0.0}};
}

Vector3 mat34MulPoint(const Vector3& p, const Matrix3x4& m)
{
    return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
            m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
            m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)};
}

Vector3 mat34MulVector4(const Vector4& p, const Matrix3x4& m)
{
    return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3) * p.w,
            m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3) * p.w,
            m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3) * p.w};
}

Matrix3x4 mat34PremulMat3(const Matrix3& r, const Matrix3x4& m)
{
    return product<Matrix3x4, 3, 4, 3>(r, m);
}

Matrix3x4 mat34MulMat4(const Matrix3x4& m, const Matrix4& n)
{
    return product<Matrix3x4, 3, 4, 4>(m, n);
}

Matrix3 mat34MulMat43(const Matrix3x4& m, const Matrix4x3& p)
{
    return product<Matrix3, 3, 3, 4>(m, p);
}

Matrix3x4 mat34Inverse(const Matrix3x4& m)
{
    Matrix4 inverse;
    if (!mat4Invert(extend(m), inverse))
        return m;
    Matrix3x4 out;
    for (int i = 0; i < 12; ++i)
        out.m[i] = inverse.m[i];
    return out;
}

bool isPointInFront(const Vector3& p, const Matrix3x4& m, double minimum)
{
    return m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3) > minimum;
}

bool isHomogeneousPointInFront(const Vector4& p, const Matrix3x4& m, double minimum)
{
    return m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3) * p.w > minimum;
}

Vector3 mat34Centre(const Matrix3x4& p)
{
    const double d012 = columnDet(p, 0, 1, 2);
    return {-columnDet(p, 1, 2, 3) / d012, columnDet(p, 0, 2, 3) / d012, -columnDet(p, 0, 1, 3) / d012};
}

Matrix4x3 mat43Identity()
{
    return Matrix4x3{{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0}};
}

Matrix4x3 mat43MulMat3(const Matrix4x3& a, const Matrix3& b)
{
    return product<Matrix4x3, 4, 3, 3>(a, b);
}

Matrix4x3 mat4MulMat43(const Matrix4& a, const Matrix4x3& b)
{
    return product<Matrix4x3, 4, 3, 4>(a, b);
}

// ---- 4x4 matrices

Matrix4 mat4Identity()
{
    Matrix4 r;
    r(0, 0) = r(1, 1) = r(2, 2) = r(3, 3) = 1.0;
    return r;
}

Matrix4 transposeMatrix4(const Matrix4& m)
{
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r(i, j) = m(j, i);
    return r;
}

Matrix4 mat4Mul(const Matrix4& a, const Matrix4& b)
{
    return product<Matrix4, 4, 4, 4>(a, b);
}

Matrix4 mat4Add(const Matrix4& a, const Matrix4& b)
{
    Matrix4 r;
    for (int i = 0; i < 16; ++i)
        r[i] = a[i] + b[i];
    return r;
}

Matrix4 mat4Sub(const Matrix4& a, const Matrix4& b)
{
    Matrix4 r;
    for (int i = 0; i < 16; ++i)
        r[i] = a[i] - b[i];
    return r;
}

Matrix4 mat4Scale(const Matrix4& m, double s)
{
    Matrix4 r;
    for (int i = 0; i < 16; ++i)
        r[i] = m[i] * s;
    return r;
}

double mat4Determinant(const Matrix4& m)
{
    return m(0, 0) * minor3(m, 1, 2, 3, 1, 2, 3) - m(0, 1) * minor3(m, 1, 2, 3, 0, 2, 3) +
           m(0, 2) * minor3(m, 1, 2, 3, 0, 1, 3) - m(0, 3) * minor3(m, 1, 2, 3, 0, 1, 2);
}

Matrix4 mat4Adjugate(const Matrix4& m)
{
    // Element (j, i) of the adjugate is the signed minor of row i, column j.
    static constexpr int others[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
    Matrix4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const double minor = minor3(m, others[i][0], others[i][1], others[i][2], others[j][0], others[j][1],
                                        others[j][2]);
            r(j, i) = ((i + j) & 1) ? -minor : minor;
        }
    }
    return r;
}

bool mat4Invert(const Matrix4& m, Matrix4& inverse)
{
    inverse = mat4Adjugate(m);
    const double det = mat4Determinant(m);
    if (!(std::fabs(det) >= 1e-16))
        return false;
    inverse = mat4Scale(inverse, 1.0 / det);
    return true;
}

Matrix4 mat4Inverse(const Matrix4& m)
{
    Matrix4 inverse;
    return mat4Invert(m, inverse) ? inverse : m;
}

Vector3 mat4TransformPoint(const Vector3& p, const Matrix4& m)
{
    Vector4 h;
    for (int i = 0; i < 4; ++i)
        h[i] = m(i, 0) * p.x + m(i, 1) * p.y + m(i, 2) * p.z + m(i, 3);
    return homogeneousDivide(h);
}

Vector3 eulerDegreesFromMatrix4(const Matrix4& in)
{
    const double length = std::sqrt(in(0, 0) * in(0, 0) + in(1, 0) * in(1, 0) + in(2, 0) * in(2, 0));
    double m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = in(i, j) / length;
    const double k = 1.0 - m[2][0] * m[2][0];
    double x, y, z;
    if (std::fabs(k) > 0.0001) {
        const double c = std::sqrt(k);
        x = std::atan2(m[2][1] / c, m[2][2] / c);
        y = std::atan2(-m[2][0], c);
        z = std::atan2(m[1][0] / c, m[0][0] / c);
    } else {
        x = std::atan2(-m[1][2], m[1][1]);
        y = std::atan2(-m[2][0], k);
        z = 0.0;
    }
    return {x * kRadiansToDegrees, y * kRadiansToDegrees, z * kRadiansToDegrees};
}
