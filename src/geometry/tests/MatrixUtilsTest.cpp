#include "geometry/MatrixUtils.h"

#include "utils/KvAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr double kPi = 3.141592653589793;

void expectNear(const Vector3& a, const Vector3& b, double tol = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void expectNear(const Quaternion& a, const Quaternion& b, double tol = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

template <class M>
void expectNearM(const M& a, const M& b, double tol = 1e-12)
{
    for (int i = 0; i < M::rows * M::columns; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

// A rotation matrix from Euler angles in degrees, built independently as the
// product of the three elementary rotations.
Matrix3 rotationXYZ(double xd, double yd, double zd)
{
    const double x = xd * kPi / 180, y = yd * kPi / 180, z = zd * kPi / 180;
    const Matrix3 rx{{1, 0, 0, 0, std::cos(x), -std::sin(x), 0, std::sin(x), std::cos(x)}};
    const Matrix3 ry{{std::cos(y), 0, std::sin(y), 0, 1, 0, -std::sin(y), 0, std::cos(y)}};
    const Matrix3 rz{{std::cos(z), -std::sin(z), 0, std::sin(z), std::cos(z), 0, 0, 0, 1}};
    return mat3Mul(rz, mat3Mul(ry, rx));
}

Matrix4 toMatrix4(const Matrix3& r)
{
    Matrix4 m = mat4Identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = r(i, j);
    return m;
}

TEST(MatrixUtilsTest, VectorHelpers)
{
    expectNear(vec3Normalised({1e-9, 0, 0}), {0, 0, 0}, 0);
    expectNear(vec3Normalised({2, 0, 0}), {1, 0, 0}, 0);
    const Vector3 a{1, 2, 3}, b{-4, 5, 0.5};
    expectNear(vec3Interpolate(a, b, 1), a, 0);
    expectNear(vec3Interpolate(a, b, 0), b, 0);
    expectNear(vec3Cross(a, b), {2 * 0.5 - 3 * 5, 3 * -4 - 1 * 0.5, 1 * 5 - 2 * -4}, 0);
    EXPECT_DOUBLE_EQ(vec3Dot(vec3Cross(a, b), a), 0);
    // Cross-product matrix agrees with the cross product.
    expectNear(mat3MulVec3(b, mat3CrossMatrix(a)), vec3Cross(a, b));
    expectNear(homogeneousDivide({2, 4, 6, 2}), {1, 2, 3});
    const Point2 pts[] = {{1, 2}, {3, 4}};
    EXPECT_EQ(makePointList(pts, 2), std::vector<Point2>({{1, 2}, {3, 4}}));
    EXPECT_TRUE(makePointList(pts, 0).empty());
}

TEST(MatrixUtilsTest, QuaternionProductsAndBlends)
{
    const Quaternion q = quatNormalised({0.1, -0.7, 0.3, 0.6});
    expectNear(quatMul(Quaternion(), q), q);
    expectNear(quatMul(q, Quaternion()), q);
    const Quaternion p = quatMul({1, 2, 3, 4}, {-2, 0.5, 1, 3});
    EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z + p.w * p.w, 1.0, 1e-12);
    // Product order: rotation b first, then a, as for the matrices.
    const Quaternion a = quatFromAxisAngleDegrees({0, 0, 1}, 90), b = quatFromAxisAngleDegrees({1, 0, 0}, 90);
    expectNearM(mat3FromQuaternion(quatMul(a, b)), mat3Mul(mat3FromQuaternion(a), mat3FromQuaternion(b)));
    expectNear(quatMul(q, quatInverse(q)), Quaternion());
    const Quaternion minus{-q.x, -q.y, -q.z, -q.w};
    expectNear(quatInterpolate(q, minus, 0.5), {0, 0, 0, 0}, 0);
    expectNear(quatInterpolate(q, a, 1), q);
}

TEST(MatrixUtilsTest, AxisAngleRoundTrip)
{
    // The axis is not normalised first: the whole quaternion is.
    const Quaternion q2 = quatFromAxisAngleDegrees({0, 2, 0}, 60);
    const double n = std::sqrt(1.0 + 0.75);
    expectNear(q2, {0, 1 / n, 0, std::cos(kPi / 6) / n});
    const Quaternion q = quatFromAxisAngleDegrees({0, 1, 0}, 60);
    expectNear(q, {0, std::sin(kPi / 6), 0, std::cos(kPi / 6)});
    Vector3 axis;
    double angle = 0;
    quatToAxisAngleDegrees(q, axis, angle);
    EXPECT_NEAR(angle, 60, 1e-10);
    expectNear(axis, {0, 1, 0});
    quatToAxisAngleDegrees(Quaternion(), axis, angle);
    EXPECT_EQ(angle, 0);
    expectNear(axis, {0, 0, 0}, 0);
    // A w that rounds above 1 still reads as no rotation, not NaN.
    quatToAxisAngleDegrees({1e-9, 0, 0, 1}, axis, angle);
    EXPECT_FALSE(std::isnan(angle));
    EXPECT_NEAR(angle, 0, 1e-6);
}

TEST(MatrixUtilsTest, QuaternionFromMatrixEveryBranch)
{
    expectNear(quatFromMatrix3(mat3Identity()), {0, 0, 0, 1});
    expectNear(quatFromMatrix3(Matrix3{{1, 0, 0, 0, -1, 0, 0, 0, -1}}), {1, 0, 0, 0});
    // Half-turns about each axis reach the three diagonal branches; the rest
    // the trace branch.
    const Matrix3 cases[] = {rotationXYZ(180, 0, 0), rotationXYZ(0, 180, 0), rotationXYZ(0, 0, 180),
                             rotationXYZ(175, 3, -2), rotationXYZ(2, 178, 1), rotationXYZ(-1, 3, 179),
                             rotationXYZ(10, 20, 30), rotationXYZ(-80, 45, 120)};
    for (const Matrix3& r : cases) {
        const Matrix3 back = mat3FromQuaternion(quatFromMatrix3(r));
        expectNearM(back, r, 1e-12);
    }
    // Matrix of a quaternion agrees with the Euler product for the same axis.
    expectNearM(mat3FromQuaternion(quatFromAxisAngleDegrees({0, 1, 0}, 35)), rotationXYZ(0, 35, 0));
}

TEST(MatrixUtilsTest, NearRotationConverges)
{
    const Matrix3 r = rotationXYZ(20, -30, 50);
    Matrix3 noisy = r;
    noisy[0] *= 1.02;
    noisy[4] += 0.01;
    noisy[7] -= 0.015;
    noisy = mat3Scale(noisy, 3.0);
    const Quaternion q = quatFromNearRotation(noisy);
    expectNearM(mat3FromQuaternion(q), r, 0.03);
    expectNear(quatFromNearRotation(r), quatFromMatrix3(r), 1e-9);
}

TEST(MatrixUtilsTest, RotationVectors)
{
    const Vector3 axis = vec3Normalised({1, 2, -2});
    struct Case
    {
        double length;
        bool changed;
        double angle;
        double axisSign;
    };
    const Case cases[] = {{3 * kPi, true, kPi, 1}, {1.5 * kPi, true, 0.5 * kPi, -1}, {kPi, false, kPi, 1},
                          {0.5, false, 0.5, 1},    {4.5 * kPi, true, 0.5 * kPi, 1}};
    for (const Case& c : cases) {
        Vector3 v = vec3Scale(axis, c.length);
        double angle = -1;
        EXPECT_EQ(wrapRotationVector(v, angle), c.changed) << c.length;
        EXPECT_NEAR(angle, c.angle, 1e-9) << c.length;
        expectNear(v, vec3Scale(axis, c.axisSign * c.angle), 1e-9);
    }
    Vector3 zero;
    expectNear(quatFromRotationVector(zero, true), Quaternion(), 0);
    Vector3 halfTurn{kPi, 0, 0};
    expectNear(quatFromRotationVector(halfTurn, false), {1, 0, 0, 0}, 1e-15);
    Vector3 tiny{1e-9, 0, 0};
    expectNear(quatFromRotationVector(tiny, false), {0.5e-9, 0, 0, 1}, 1e-20);
    // Wrapping a rotation vector does not change the rotation.
    Vector3 big = vec3Scale(axis, 5.0);
    Vector3 plain = big;
    const Quaternion wrapped = quatFromRotationVector(big, true);
    EXPECT_NEAR(vec3Length(big), 2 * kPi - 5.0, 1e-12);
    expectNearM(mat3FromQuaternion(wrapped), mat3FromQuaternion(quatFromRotationVector(plain, false)));
}

TEST(MatrixUtilsTest, ShortestRotationBetweenDirections)
{
    struct Case
    {
        Vector3 a, b;
    };
    const Case cases[] = {{{1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {-3, 0.5, 2}}, {{0, 0, 5}, {0, 0, 2}},
                          {{1, 0, 0}, {-1, 0, 0}}, {{0, 3, 0}, {0, -1, 0}},  {{1, 1, 1}, {-2, -2, -2}}};
    for (const Case& c : cases) {
        const Quaternion q = quatFromTwoVectors(c.a, c.b);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-12);
        expectNear(mat3MulVec3(vec3Normalised(c.a), mat3FromQuaternion(q)), vec3Normalised(c.b), 1e-12);
    }
    const Quaternion half = quatFromTwoVectors({1, 1, 1}, {-1, -1, -1});
    EXPECT_EQ(half.w, 0);
    EXPECT_NEAR(vec3Dot({half.x, half.y, half.z}, {1, 1, 1}), 0, 1e-12);
    expectNear(quatFromTwoVectors({0, 0, 5}, {0, 0, 2}), Quaternion(), 0);
}

TEST(MatrixUtilsTest, Matrix3Algebra)
{
    const Matrix3 m{{2, -1, 0.5, 3, 4, -2, 1, 0, 5}};
    EXPECT_NEAR(mat3Determinant(m), 2 * (20 - 0) + 1 * (15 + 2) + 0.5 * (0 - 4), 1e-12);
    expectNearM(mat3Mul(m, mat3Adjugate(m)), mat3Scale(mat3Identity(), mat3Determinant(m)), 1e-12);
    Matrix3 inv;
    ASSERT_TRUE(mat3Invert(m, inv));
    expectNearM(mat3Mul(m, inv), mat3Identity(), 1e-12);
    expectNearM(mat3Transpose(mat3Transpose(m)), m, 0);
    // Singular below 1e-16: input back unchanged, adjugate only in the output.
    const Matrix3 small{{1e-17, 0, 0, 0, 1, 0, 0, 0, 1}};
    EXPECT_EQ(mat3Inverse(small), small);
    EXPECT_FALSE(mat3Invert(small, inv));
    EXPECT_EQ(inv, mat3Adjugate(small));
    EXPECT_EQ(mat3Normalised(Matrix3()), Matrix3());
    EXPECT_TRUE(mat3ApproxEqual(m, mat3Scale(m, -7.0 * -1), 1e-12));
    EXPECT_FALSE(mat3ApproxEqual(m, mat3Scale(m, -1), 1e-3));
    EXPECT_EQ(mat3DivideByLast(m)[8], 1.0);
    const Point2 p{2, -3};
    const Point2 projected = mat3ProjectPoint(p, m);
    const double d = 1 * 2 + 0 * -3 + 5;
    EXPECT_NEAR(projected.x, (2 * 2 + -1 * -3 + 0.5) / d, 1e-15);
    EXPECT_NEAR(projected.y, (3 * 2 + 4 * -3 - 2) / d, 1e-15);
    const Point2 affine = mat3AffinePoint(p, m);
    EXPECT_EQ(affine, Point2(2 * 2 + -1 * -3 + 0.5, 3 * 2 + 4 * -3 - 2));
}

TEST(MatrixUtilsTest, CyclicShifts)
{
    const Vector3 v{1, 2, 3};
    struct Row
    {
        int shift;
        Vector3 expected;
    };
    for (const Row& r : {Row{0, {1, 2, 3}}, Row{1, {2, 3, 1}}, Row{2, {3, 1, 2}}, Row{3, {1, 2, 3}},
                         Row{-1, {3, 1, 2}}, Row{-5, {2, 3, 1}}})
        EXPECT_EQ(rotateVector3(v, r.shift), r.expected) << r.shift;

    const Matrix3 m{{0, 1, 2, 10, 11, 12, 20, 21, 22}}; // element (r, c) = 10 r + c
    for (int rs = -3; rs <= 3; ++rs)
        for (int cs = -3; cs <= 3; ++cs) {
            const Matrix3 p = permuteMatrix3(m, rs, cs);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(p(r, c), 10 * ((r + rs + 6) % 3) + (c + cs + 6) % 3) << rs << ' ' << cs;
            // Shifting back restores the matrix.
            EXPECT_EQ(permuteMatrix3(p, -rs, -cs), m);
        }
}

TEST(MatrixUtilsTest, EulerAnglesRoundTrip)
{
    expectNearM(mat3FromEulerDegrees({10, 20, 30}), rotationXYZ(10, 20, 30), 1e-15);
    const Vector3 cases[] = {{10, 20, 30}, {-170, 89, 45}, {0, -89.3, -120}, {179, 1, -179}, {0, 0, 0}};
    for (const Vector3& e : cases)
        expectNear(eulerDegreesFromMatrix4(toMatrix4(mat3FromEulerDegrees(e))), e, 1e-7);
    // Scale in the upper-left block is divided out; translation ignored.
    Matrix4 scaled = mat4Scale(toMatrix4(mat3FromEulerDegrees({15, -25, 35})), 4.0);
    scaled(0, 3) = 100;
    expectNear(eulerDegreesFromMatrix4(scaled), {15, -25, 35}, 1e-9);
    // At y = 90 the rotation about z folds into x.
    const Vector3 gimbal = eulerDegreesFromMatrix4(toMatrix4(mat3FromEulerDegrees({10, 90, 30})));
    EXPECT_EQ(gimbal.z, 0);
    EXPECT_NEAR(gimbal.y, 90, 1e-6);
    expectNearM(mat3FromEulerDegrees(gimbal), mat3FromEulerDegrees({10, 90, 30}), 1e-9);
}

TEST(MatrixUtilsTest, QuadrilateralHomographies)
{
    const Point2 unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    expectNearM(MatrixUnitSquareToQuad(unit), mat3Identity(), 0);
    const Point2 quads[][4] = {{{10, 20}, {110, 25}, {100, 130}, {5, 115}},
                               {{-1, -1}, {3, 0}, {2.5, 4}, {0, 2}},
                               {{0, 0}, {2, 0}, {3, 1}, {1, 1}}}; // the last one affine
    for (const auto& q : quads) {
        const Matrix3 h = MatrixUnitSquareToQuad(q);
        for (int i = 0; i < 4; ++i) {
            const Point2 p = mat3ProjectPoint(unit[i], h);
            EXPECT_NEAR(p.x, q[i].x, 1e-9);
            EXPECT_NEAR(p.y, q[i].y, 1e-9);
        }
        expectNearM(quadToQuad(q, q), mat3Identity(), 1e-12);
    }
    const Matrix3 h = quadToQuad(quads[0], quads[1]);
    EXPECT_EQ(h[8], 1.0);
    for (int i = 0; i < 4; ++i) {
        const Point2 p = mat3ProjectPoint(quads[0][i], h);
        EXPECT_NEAR(p.x, quads[1][i].x, 1e-9);
        EXPECT_NEAR(p.y, quads[1][i].y, 1e-9);
    }
}

TEST(MatrixUtilsTest, DegenerateQuadrilateralFailsItsCheck)
{
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    kvSetAssertionStream(&stream);
    // The last three corners on one line, and not a parallelogram.
    const Point2 bad[4] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}};
    MatrixUnitSquareToQuad(bad);
    kvSetAssertionStream(nullptr);
    std::rewind(stream);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), stream), nullptr);
    std::fclose(stream);
    EXPECT_NE(std::string(line).find("MatrixUnitSquareToQuad"), std::string::npos);
    EXPECT_NE(std::string(line).find("Assertion 'fabs(del) > 1e-6' failed."), std::string::npos);
}

TEST(MatrixUtilsTest, ProjectionMatrices)
{
    const Vector3 c{3, -2, 7};
    const Matrix3 r = rotationXYZ(12, -40, 75);
    Matrix3x4 p{{1, 0, 0, -c.x, 0, 1, 0, -c.y, 0, 0, 1, -c.z}};
    expectNear(mat34Centre(p), c, 1e-12);
    // A rotated, scaled camera still projects its centre to zero.
    const Matrix3 k{{800, 0, 320, 0, 810, 240, 0, 0, 1}};
    const Matrix3x4 full = mat34PremulMat3(mat3Mul(k, r), p);
    expectNear(mat34Centre(full), c, 1e-9);
    expectNear(mat34MulPoint(mat34Centre(full), full), {0, 0, 0}, 1e-9);
    expectNear(mat34MulVector4({1, 2, 3, 0}, p), {1, 2, 3}, 0);
    expectNear(mat34MulVector4({1, 2, 3, 2}, p), vec3Add({1, 2, 3}, vec3Scale(c, -2)), 0);

    EXPECT_FALSE(isPointInFront({0, 0, 8}, p, 1.0)); // depth exactly the minimum
    EXPECT_TRUE(isPointInFront({0, 0, 8.001}, p, 1.0));
    EXPECT_TRUE(isHomogeneousPointInFront({0, 0, 18, 2}, p, 1.0)); // 18 - 14 = 4
    EXPECT_FALSE(isHomogeneousPointInFront({0, 0, 16, 2}, p, 2.0));

    // Inverse of a rigid map undoes it.
    const Matrix3x4 rigid = mat34PremulMat3(r, p);
    const Matrix3x4 inv = mat34Inverse(rigid);
    const Vector3 x{0.5, 9, -4};
    expectNear(mat34MulPoint(mat34MulPoint(x, rigid), inv), x, 1e-12);
    const Matrix3x4 flat{{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 0, 3}};
    EXPECT_EQ(mat34Inverse(flat), flat);

    // Products with 4x4 and 4x3 matrices against the plain definitions.
    Matrix4 n = toMatrix4(r);
    n(0, 3) = 1;
    n(1, 3) = -2;
    n(3, 0) = 0.5;
    const Matrix3x4 pn = mat34MulMat4(p, n);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k2 = 0; k2 < 4; ++k2)
                s += p(i, k2) * n(k2, j);
            EXPECT_DOUBLE_EQ(pn(i, j), s);
        }
    Matrix4x3 a = mat43Identity();
    a(3, 0) = 2;
    const Matrix3 pa = mat34MulMat43(p, a);
    EXPECT_DOUBLE_EQ(pa(0, 0), 1 + -c.x * 2);
    const Matrix4x3 ar = mat43MulMat3(a, r);
    EXPECT_DOUBLE_EQ(ar(3, 1), 2 * r(0, 1));
    const Matrix4x3 na = mat4MulMat43(n, a);
    EXPECT_DOUBLE_EQ(na(3, 0), n(3, 0) * 1 + n(3, 3) * 2);
    EXPECT_EQ(mat34FromMat3(r)(2, 2), r(2, 2));
    EXPECT_EQ(mat34FromMat3(r)(2, 3), 0);
}

TEST(MatrixUtilsTest, Matrix4Algebra)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int trial = 0; trial < 20; ++trial) {
        Matrix4 m;
        for (double& v : m.m)
            v = u(rng);
        // Adjugate against the determinant identity; inverse against I.
        expectNearM(mat4Mul(m, mat4Adjugate(m)), mat4Scale(mat4Identity(), mat4Determinant(m)), 1e-10);
        Matrix4 inv;
        if (mat4Invert(m, inv))
            expectNearM(mat4Mul(inv, m), mat4Identity(), 1e-8);
        expectNearM(transposeMatrix4(transposeMatrix4(m)), m, 0);
        expectNearM(mat4Sub(mat4Add(m, m), m), m, 1e-15);
        EXPECT_NEAR(mat4Determinant(transposeMatrix4(m)), mat4Determinant(m), 1e-10);
    }
    Matrix4 diag = mat4Identity();
    diag(0, 0) = 2;
    diag(3, 3) = 4;
    EXPECT_DOUBLE_EQ(mat4Determinant(diag), 8);
    Matrix4 singular = mat4Identity();
    singular(2, 2) = 0;
    EXPECT_EQ(mat4Inverse(singular), singular);
    Matrix4 t = mat4Identity();
    t(0, 3) = 5;
    t(3, 3) = 2;
    expectNear(mat4TransformPoint({1, 1, 1}, t), {3, 0.5, 0.5});
}

} // namespace
