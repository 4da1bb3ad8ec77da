#include "geometry/CoordinateSystem.h"
#include "geometry/EulerAngles.h"
#include "geometry/MatrixUtils.h"

#include "RotationConversionReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

constexpr double kPi = 3.141592653589793;

void expectNear(const Vector3& a, const Vector3& b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

Matrix3 axisRotation(int axis, double degrees)
{
    Vector3 a;
    a[axis] = 1;
    return mat3FromQuaternion(quatFromAxisAngleDegrees(a, degrees));
}

// The rotation of an order built independently: the three fixed-axis turns
// applied in the order's sequence, by the angles the order feeds them (order
// 0 turns about z by -z; order 2 turns by -y, -x, -z).
Matrix3 orderRotation(const Vector3& deg, int order)
{
    if (order == 0) // z first, then x, then y
        return mat3Mul(axisRotation(1, deg.y), mat3Mul(axisRotation(0, deg.x), axisRotation(2, -deg.z)));
    if (order == 2) // y first, then x, then z
        return mat3Mul(axisRotation(2, -deg.z), mat3Mul(axisRotation(0, -deg.x), axisRotation(1, -deg.y)));
    // x first, then y, then z
    return mat3Mul(axisRotation(2, deg.z), mat3Mul(axisRotation(1, deg.y), axisRotation(0, deg.x)));
}

TEST(EulerAnglesTest, MatchesTheOrdersAxisSequence)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> angle(-179, 179), middle(-89, 89);
    for (int order : {0, 1, 2, 7}) {
        for (int trial = 0; trial < 50; ++trial) {
            Vector3 deg{angle(rng), angle(rng), angle(rng)};
            // The order's second axis: x for order 0 and 2, y for order 1.
            if (order == 0 || order == 2)
                deg.x = middle(rng);
            else
                deg.y = middle(rng);
            const Quaternion q = quaternionFromEulerDegrees(deg, order);
            EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-12);
            const Matrix3 m = mat3FromQuaternion(q);
            const Matrix3 expected = orderRotation(deg, order);
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(m[i], expected[i], 1e-12) << "order " << order;
            expectNear(quaternionToEulerDegrees(q, order), deg, 1e-9);
        }
    }
    const Quaternion x30 = quaternionFromEulerDegrees({30, 0, 0}, 1);
    EXPECT_NEAR(x30.x, std::sin(kPi / 12), 1e-15);
    EXPECT_NEAR(x30.w, std::cos(kPi / 12), 1e-15);
    expectNear(quaternionToEulerDegrees(x30, 1), {30, 0, 0}, 1e-12);
    // Order 1 agrees with the fixed-order matrix of the matrix helpers.
    const Matrix3 fixed = mat3FromEulerDegrees({10, 20, 30});
    const Matrix3 viaQ = mat3FromQuaternion(quaternionFromEulerDegrees({10, 20, 30}, 1));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(viaQ[i], fixed[i], 1e-12);
}

TEST(EulerAnglesTest, GimbalLockPutsTheTurnOnTheFirstAxis)
{
    struct Case
    {
        int order;
        Vector3 deg;
        int lastAxis;
    };
    const Case cases[] = {{1, {20, 90, 35}, 2}, {1, {-40, -90, 10}, 2}, {0, {90, 25, 15}, 1}, {2, {-90, 30, 12}, 2}};
    for (const Case& c : cases) {
        const Quaternion q = quaternionFromEulerDegrees(c.deg, c.order);
        const Vector3 back = quaternionToEulerDegrees(q, c.order);
        EXPECT_NEAR(back[c.lastAxis], 0, 1e-9) << c.order;
        const Matrix3 a = mat3FromQuaternion(q), b = mat3FromQuaternion(quaternionFromEulerDegrees(back, c.order));
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-7) << c.order;
    }
}

TEST(CoordinateSystemTest, VectorsRotationsAndMatrices)
{
    expectNear(convertCoordinateSystem({1, 2, 3}, 0, 1, 0, 0), {1, 3, 2}, 0);
    expectNear(convertCoordinateSystem({1, 2, 3}, 1, 0, 0, 0), {1, 2, -3}, 0);
    expectNear(convertCoordinateSystem({1, 2, 3}, 1, 1, 1, 1), {1, 2, 3}, 0);
    expectNear(convertCoordinateSystem({1, 2, 3}, 0, 0, 1, 1), {1, -3, 2}, 0);
    // Round trips.
    for (int h = 0; h < 2; ++h)
        for (int u = 0; u < 2; ++u)
            expectNear(convertCoordinateSystem(convertCoordinateSystem({4, 5, 6}, 0, 0, h, u), h, u, 0, 0),
                       {4, 5, 6}, 0);

    const Quaternion unnormalised{0.2, 0.4, 0.1, 3};
    EXPECT_EQ(convertRotationCoordinateSystem(unnormalised, 1, 0, 1, 0), unnormalised);
    // A turn about y in a z-up system is a turn about z here, the other way
    // round: exchanging y and z is a mirror.
    const Quaternion aboutY = quatFromAxisAngleDegrees({0, 1, 0}, 40);
    const Quaternion converted = convertRotationCoordinateSystem(aboutY, 0, 1, 0, 0);
    const Quaternion aboutZ = quatFromAxisAngleDegrees({0, 0, 1}, -40);
    EXPECT_NEAR(converted.z, aboutZ.z, 1e-12);
    EXPECT_NEAR(converted.w, aboutZ.w, 1e-12);
    const Quaternion identity = convertRotationCoordinateSystem(Quaternion(), 0, 1, 0, 0);
    EXPECT_NEAR(identity.w, 1, 1e-15);

    // The rotation and the matrix conversions agree (here for both flags;
    // every pair is checked below).
    const Quaternion q = quatFromAxisAngleDegrees(vec3Normalised({1, -2, 0.5}), 70);
    Matrix4 m = mat4Identity();
    const Matrix3 r = mat3FromQuaternion(q);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = r(i, j);
    convertMatrixCoordinateSystem(1, 1, m);
    const Matrix3 rc = mat3FromQuaternion(convertRotationCoordinateSystem(q, 1, 1, 0, 0));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m(i, j), rc(i, j), 1e-12);

    // A translation in a z-up system moves along its converted axis.
    Matrix4 t = mat4Identity();
    t(2, 3) = 5; // up by 5 in a z-up system
    convertMatrixCoordinateSystem(0, 1, t);
    expectNear(mat4TransformPoint({0, 0, 0}, t), {0, 5, 0}, 1e-15);
    Matrix4 same = t;
    convertMatrixCoordinateSystem(0, 0, same);
    EXPECT_EQ(same, t);
}

// Every pair of systems against rotations converted by SciPy (the table and
// the script that made it sit beside this test): the Euler orders give the
// same rotations, and a rotation converts as its matrix does, so a mirror
// (exactly one flag differing) turns it the other way round its axis.
TEST(CoordinateSystemTest, RotationsAgreeWithAnIndependentRotationLibrary)
{
    auto expectSameRotation = [](const Quaternion& q, const double (&expected)[4], const std::string& what) {
        const double sign = q.w < 0 ? -1.0 : 1.0;
        EXPECT_NEAR(sign * q.x, expected[0], 1e-12) << what;
        EXPECT_NEAR(sign * q.y, expected[1], 1e-12) << what;
        EXPECT_NEAR(sign * q.z, expected[2], 1e-12) << what;
        EXPECT_NEAR(sign * q.w, expected[3], 1e-12) << what;
    };
    for (const RotationConversionReference::Row& row : RotationConversionReference::kRows) {
        const std::string what = "(" + std::to_string(row.fromHandedness) + ", " + std::to_string(row.fromUp) +
                                 ") to (" + std::to_string(row.toHandedness) + ", " + std::to_string(row.toUp) +
                                 "), order " + std::to_string(row.order) + ", angles " +
                                 std::to_string(row.angles[0]) + " " + std::to_string(row.angles[1]) + " " +
                                 std::to_string(row.angles[2]);
        const Quaternion q = quaternionFromEulerDegrees({row.angles[0], row.angles[1], row.angles[2]}, row.order);
        expectSameRotation(q, row.source, what);
        const Quaternion converted =
            convertRotationCoordinateSystem(q, row.fromHandedness, row.fromUp, row.toHandedness, row.toUp);
        expectSameRotation(converted, row.converted, what);

        // Into the program's system the matrix conversion gives the same.
        if (row.toHandedness == 0 && row.toUp == 0) {
            const Matrix3 r = mat3FromQuaternion(q);
            Matrix4 m = mat4Identity();
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    m(i, j) = r(i, j);
            convertMatrixCoordinateSystem(row.fromHandedness, row.fromUp, m);
            const Matrix3 rc = mat3FromQuaternion(converted);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_NEAR(m(i, j), rc(i, j), 1e-12) << what;
        }
    }
}

TEST(CoordinateSystemTest, PerpendicularBasis)
{
    Vector3 u, v;
    perpendicularBasis({0, 1, 0}, u, v);
    expectNear(u, {1, 0, 0}, 0);
    expectNear(v, {0, 0, 1}, 0);
    const Vector3 dirs[] = {{1, 0, 0}, {0, 0, -1}, vec3Normalised({1, 2, 3}), vec3Normalised({0.1, -0.95, 0.2})};
    for (const Vector3& d : dirs) {
        perpendicularBasis(d, u, v);
        EXPECT_NEAR(vec3Length(u), 1, 1e-12);
        EXPECT_NEAR(vec3Length(v), 1, 1e-12);
        EXPECT_NEAR(vec3Dot(u, d), 0, 1e-12);
        EXPECT_NEAR(vec3Dot(v, d), 0, 1e-12);
        EXPECT_NEAR(vec3Dot(u, v), 0, 1e-12);
    }
}

} // namespace
