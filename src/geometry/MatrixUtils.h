#pragma once

#include "geometry/types/Matrix3.h"
#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Matrix4.h"
#include "geometry/types/Matrix4x3.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "geometry/types/Vector4.h"

#include <vector>

// Free functions over the geometry value types. All are pure and keep no
// state, so solvers call them from many worker threads at once. Matrices act
// on column vectors on their right; a product a*b applies b first. Angles
// crossing these interfaces are in degrees, rotation vectors in radians.

inline constexpr double kDegreesToRadians = 0.017453292519943295;
inline constexpr double kRadiansToDegrees = 57.29577951308232;

// Vectors.
Vector3 vec3Add(const Vector3& a, const Vector3& b);
Vector3 vec3Sub(const Vector3& a, const Vector3& b);
Vector3 vec3Scale(const Vector3& v, double s);
double vec3Dot(const Vector3& a, const Vector3& b);
Vector3 vec3Cross(const Vector3& a, const Vector3& b);
double vec3Length(const Vector3& v);
// The zero vector when the length is not above 1e-8.
Vector3 vec3Normalised(const Vector3& v);
// t*a + (1 - t)*b: t = 1 gives a, t = 0 gives b.
Vector3 vec3Interpolate(const Vector3& a, const Vector3& b, double t);
// (x/w, y/w, z/w); the caller guarantees w != 0.
Vector3 homogeneousDivide(const Vector4& p);
std::vector<Point2> makePointList(const Point2* points, int n);

// Quaternions.
Quaternion quatSet(double x, double y, double z, double w);
// The caller passes a non-zero quaternion.
Quaternion quatNormalised(const Quaternion& q);
Quaternion quatInverse(const Quaternion& q);
// The normalised Hamilton product a*b: rotation b first, then a.
Quaternion quatMul(const Quaternion& a, const Quaternion& b);
// The normalised component blend t*a + (1 - t)*b, without sign alignment;
// all zeros when the blend has zero length.
Quaternion quatInterpolate(const Quaternion& a, const Quaternion& b, double t);
Quaternion quatFromAxisAngleDegrees(const Vector3& axis, double angle);
void quatToAxisAngleDegrees(const Quaternion& q, Vector3& axis, double& angle);
// With wrap set, v is first wrapped into a rotation of at most pi.
Quaternion quatFromRotationVector(Vector3& v, bool wrap);
// Brings v to the same rotation with a length of at most pi; true when it
// changed. angle receives the resulting length.
bool wrapRotationVector(Vector3& v, double& angle);
// The shortest rotation turning direction a into direction b; a half-turn
// about an axis perpendicular to a when they are opposite.
Quaternion quatFromTwoVectors(const Vector3& a, const Vector3& b);
Quaternion quatFromMatrix3(const Matrix3& m);
// A rotation from a matrix whose columns are only roughly orthonormal.
Quaternion quatFromNearRotation(const Matrix3& m);
// The rotation matrix of a quaternion taken as unit.
Matrix3 mat3FromQuaternion(const Quaternion& q);

// 3x3 matrices.
Matrix3 mat3Identity();
Matrix3 mat3Transpose(const Matrix3& m);
Matrix3 mat3Mul(const Matrix3& a, const Matrix3& b);
Matrix3 mat3Scale(const Matrix3& m, double s);
double mat3Determinant(const Matrix3& m);
// Transposed cofactors: m * adj(m) = det(m) * I.
Matrix3 mat3Adjugate(const Matrix3& m);
// False when |det| < 1e-16; inverse then holds only the undivided adjugate.
bool mat3Invert(const Matrix3& m, Matrix3& inverse);
// The inverse, or m unchanged when it cannot be inverted.
Matrix3 mat3Inverse(const Matrix3& m);
// m over its Frobenius norm; m unchanged when the norm is 0.
Matrix3 mat3Normalised(const Matrix3& m);
// Every element of the Frobenius-normalised matrices within tolerance.
bool mat3ApproxEqual(const Matrix3& a, const Matrix3& b, double tolerance);
// The skew matrix with mat3CrossMatrix(v) * u = v x u.
Matrix3 mat3CrossMatrix(const Vector3& v);
// Every element over m22; the caller guarantees m22 != 0.
Matrix3 mat3DivideByLast(const Matrix3& m);
Vector3 mat3MulVec3(const Vector3& v, const Matrix3& m);
// The components of v read cyclically from index shift: (v[s], v[s+1], v[s+2])
// with indices modulo 3; any integer shift.
Vector3 rotateVector3(const Vector3& v, int shift);
// m with rows and columns read cyclically: element (r, c) of the result is
// m((r + rowShift) mod 3, (c + colShift) mod 3); any integer shifts.
Matrix3 permuteMatrix3(const Matrix3& m, int rowShift, int colShift);
// A homography with its projective divide (no guard on the denominator).
Point2 mat3ProjectPoint(const Point2& p, const Matrix3& h);
// The top two rows only, no divide.
Point2 mat3AffinePoint(const Point2& p, const Matrix3& m);
// Rz * Ry * Rx of angles in degrees.
Matrix3 mat3FromEulerDegrees(const Vector3& angles);
// The homography sending (0,0), (1,0), (1,1), (0,1) to quad[0..3]. A
// degenerate quadrilateral fails a check and gives a meaningless matrix.
Matrix3 MatrixUnitSquareToQuad(const Point2 quad[4]);
// The homography sending the quadrilateral from onto to, with h22 = 1.
Matrix3 quadToQuad(const Point2 from[4], const Point2 to[4]);

// 3x4 and 4x3 matrices.
Matrix3x4 mat34Identity();
Matrix3x4 mat34FromMat3(const Matrix3& r);
Vector3 mat34MulPoint(const Vector3& p, const Matrix3x4& m);
// L*(x, y, z) + w*t, no divide.
Vector3 mat34MulVector4(const Vector4& p, const Matrix3x4& m);
Matrix3x4 mat34PremulMat3(const Matrix3& r, const Matrix3x4& m);
Matrix3x4 mat34MulMat4(const Matrix3x4& m, const Matrix4& n);
Matrix3 mat34MulMat43(const Matrix3x4& m, const Matrix4x3& p);
// Inverted as a 4x4 matrix with bottom row (0, 0, 0, 1); m unchanged when
// that fails.
Matrix3x4 mat34Inverse(const Matrix3x4& m);
// Whether the depth row of a projection matrix gives more than minimum.
bool isPointInFront(const Vector3& p, const Matrix3x4& m, double minimum);
bool isHomogeneousPointInFront(const Vector4& p, const Matrix3x4& m, double minimum);
// The centre of projection; the caller guarantees a finite centre.
Vector3 mat34Centre(const Matrix3x4& p);
Matrix4x3 mat43Identity();
Matrix4x3 mat43MulMat3(const Matrix4x3& a, const Matrix3& b);
Matrix4x3 mat4MulMat43(const Matrix4& a, const Matrix4x3& b);

// 4x4 matrices.
Matrix4 mat4Identity();
Matrix4 transposeMatrix4(const Matrix4& m);
Matrix4 mat4Mul(const Matrix4& a, const Matrix4& b);
Matrix4 mat4Add(const Matrix4& a, const Matrix4& b);
Matrix4 mat4Sub(const Matrix4& a, const Matrix4& b);
Matrix4 mat4Scale(const Matrix4& m, double s);
double mat4Determinant(const Matrix4& m);
Matrix4 mat4Adjugate(const Matrix4& m);
// False when |det| < 1e-16; inverse then holds only the undivided adjugate.
bool mat4Invert(const Matrix4& m, Matrix4& inverse);
Matrix4 mat4Inverse(const Matrix4& m);
// M * (x, y, z, 1) with the homogeneous divide.
Vector3 mat4TransformPoint(const Vector3& p, const Matrix4& m);
// Euler angles in degrees (Rz * Ry * Rx) of the rotation part.
Vector3 eulerDegreesFromMatrix4(const Matrix4& m);
