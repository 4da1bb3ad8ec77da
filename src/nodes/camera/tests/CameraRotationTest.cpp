#include "geometry/EulerAngles.h"
#include "geometry/MatrixUtils.h"
#include "nodes/camera/CameraRotation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectSameRotation(const Quaternion& a, const Quaternion& b)
{
    // q and -q are the same rotation.
    const double dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-12);
}

} // namespace

TEST(CameraRotation, AllAnglesPutsTheWholeRotationBeforeTheBase)
{
    const Quaternion base = quaternionFromEulerDegrees(Vector3(10.0, -20.0, 5.0), 0);
    const Vector3 angles(3.0, 7.0, -11.0);
    expectSameRotation(combineRotations(angles, base, true),
                       quatMul(quaternionFromEulerDegrees(angles, 0), base));
}

TEST(CameraRotation, WithoutAllAnglesPansBeforeTiltsAfterAndIgnoresRoll)
{
    const Quaternion base = quaternionFromEulerDegrees(Vector3(10.0, -20.0, 5.0), 0);
    const Quaternion withRoll = combineRotations(Vector3(3.0, 7.0, 40.0), base, false);
    const Quaternion withoutRoll = combineRotations(Vector3(3.0, 7.0, 0.0), base, false);
    expectSameRotation(withRoll, withoutRoll);
    const Quaternion expected =
        quatMul(quaternionFromEulerDegrees(Vector3(0.0, 7.0, 0.0), 0),
                quatMul(base, quaternionFromEulerDegrees(Vector3(3.0, 0.0, 0.0), 0)));
    expectSameRotation(withRoll, expected);
    // Zero angles leave the base.
    expectSameRotation(combineRotations(Vector3(), base, false), base);
}

TEST(CameraRotation, FocalVariableIsThousandthsOfTheMagnitude)
{
    EXPECT_DOUBLE_EQ(focalToVariable(1200.0), 1.2);
    EXPECT_DOUBLE_EQ(focalToVariable(-1200.0), 1.2);
    EXPECT_DOUBLE_EQ(focalToVariable(0.0), 0.0);
}
