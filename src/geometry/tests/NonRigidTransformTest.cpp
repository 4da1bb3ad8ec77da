#include "geometry/NonRigidTransform.h"

#include "geometry/EulerAngles.h"
#include "geometry/MatrixUtils.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include "BinaryRoundTrip.h"
#include "RotationConversionReference.h"
#include "TransformTestKeys.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace TransformTestKeys;

TEST(NonRigidTransformTest, NewTransformIsTheIdentity)
{
    const NonRigidTransform t;
    EXPECT_TRUE(t.isIdentity());
    EXPECT_EQ(t.getScale(2.0), Vector3(1, 1, 1));
    EXPECT_EQ(t.getMatrix(2.0, false), mat4Identity());
    EXPECT_EQ(t.getKeyFlags(2.0, NonRigidTransform::ALL), 0u);
    EXPECT_FALSE(t.isKey(2.0, NonRigidTransform::ALL));
}

TEST(NonRigidTransformTest, ScaleIsAppliedFirst)
{
    NonRigidTransform t;
    t.setTranslation(0.0, Vector3(1, 2, 3), kKeyed, false);
    t.setScale(0.0, Vector3(2, 2, 2), kKeyed, false);
    expectVectorNear(mat4TransformPoint(Vector3(), t.getMatrix(0.0, false)), Vector3(1, 2, 3));
    expectVectorNear(mat4TransformPoint(Vector3(1, 1, 1), t.getMatrix(0.0, false)), Vector3(3, 4, 5));
    expectVectorNear(mat4TransformPoint(Vector3(3, 4, 5), t.getMatrix(0.0, true)), Vector3(1, 1, 1));
}

// An unkeyed scale reads (1, 1, 1), as an unkeyed translation and rotation
// read their identities, and what is keyed from current values keys it.
TEST(NonRigidTransformTest, UnkeyedScaleReadsOne)
{
    NonRigidTransform t;
    t.setTranslation(4.0, Vector3(1, 2, 3), kKeyed, false);
    t.setRotation(4.0, Vector3(0, 0, 90), kKeyed, false);
    ASSERT_EQ(t.scaleParam().numKeys(0), 0);
    for (double frame : {0.0, 4.0, 9.0}) {
        EXPECT_EQ(t.getScale(frame), Vector3(1, 1, 1)) << frame;
        // Order 0 turns about z by minus the z angle: x goes to -y.
        expectVectorNear(mat4TransformPoint(Vector3(1, 0, 0), t.getMatrix(frame, false)), Vector3(1, 1, 3), 1e-9);
        expectVectorNear(mat4TransformPoint(Vector3(1, 1, 3), t.getMatrix(frame, true)), Vector3(1, 0, 0), 1e-9);
    }
    NonRigidTransform kept(t);
    kept.setTranslation(8.0, Vector3(), kKeyed, true);
    EXPECT_EQ(kept.scaleParam().numKeys(0), 1);
    expectVectorNear(kept.getScale(8.0), Vector3(1, 1, 1), 1e-6);
}

TEST(NonRigidTransformTest, DecomposeUndoesCompose)
{
    const Quaternion q = quaternionFromEulerDegrees(Vector3(-40, 15, 75), 0);
    const Matrix4 m = composeNonRigidMatrix(Vector3(4, -5, 6), q, Vector3(1, 2, 3), false);
    Vector3 t, s;
    Quaternion r;
    decomposeNonRigidMatrix(m, t, r, s);
    expectVectorNear(s, Vector3(1, 2, 3), 1e-12);
    expectVectorNear(t, Vector3(4, -5, 6), 1e-12);
    const Matrix3 a = mat3FromQuaternion(q), b = mat3FromQuaternion(r);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-12);

    NonRigidTransform fromMatrix;
    fromMatrix.setFromMatrix(3.0, m, kTracked);
    expectVectorNear(fromMatrix.getScale(3.0), Vector3(1, 2, 3), 1e-12);
    expectVectorNear(fromMatrix.getTranslation(3.0), Vector3(4, -5, 6), 1e-12);
    const Matrix4 back = fromMatrix.getMatrix(3.0, false);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(back[i], m[i], 1e-9);
    EXPECT_EQ(fromMatrix.getKeyFlags(3.0, NonRigidTransform::ALL), kTracked);
}

TEST(NonRigidTransformTest, KeepOthersKeysIdentityValuesOnANewTransform)
{
    NonRigidTransform t;
    t.setScale(4.0, Vector3(1, 2, 3), kKeyed, true);
    EXPECT_TRUE(t.translateParam().isKey(4.0, 0));
    EXPECT_TRUE(t.rotateParam().isKey(4.0, 0));
    expectVectorNear(t.getTranslation(4.0), Vector3());
    expectVectorNear(t.getRotation(4.0), Vector3());

    t.setTranslation(8.0, Vector3(1, 1, 1), kKeyed, true);
    // Current values after the first key.
    expectVectorNear(t.getScale(8.0), Vector3(1, 2, 3));

    // Locked keys keep their value.
    t.setScale(4.0, Vector3(7, 7, 7), kLocked, false);
    t.setScale(4.0, Vector3(9, 9, 9), kKeyed, false);
    expectVectorNear(t.getScale(4.0), Vector3(7, 7, 7));
}

TEST(NonRigidTransformTest, RemovalAndRangesFollowTheThreeChannels)
{
    NonRigidTransform t;
    t.setRotation(2.0, Vector3(0, 10, 0), kKeyed, false);
    t.setScale(6.0, Vector3(2, 2, 2), kKeyed, false);
    t.removeKey(2.0, NonRigidTransform::ROTATION);
    EXPECT_FALSE(t.isIdentity());
    t.removeKey(-1.0, NonRigidTransform::SCALE);
    EXPECT_TRUE(t.isIdentity());

    t.setTranslation(10.0, Vector3(), kKeyed, false);
    t.setRange(10.0, 30.0);
    t.shiftKeys(-15);
    EXPECT_EQ(t.translateParam().numKeys(0), 0);
    EXPECT_EQ(t.getInPoint(), 0.0);
    EXPECT_EQ(t.getOutPoint(), 15.0);
}

TEST(NonRigidTransformTest, BlendMixesScalesPerAxis)
{
    NonRigidTransform a, b;
    a.setScale(1.0, Vector3(1, 2, 3), kTracked, true);
    b.setScale(1.0, Vector3(3, 2, 1), kLocked, false);
    b.setTranslation(1.0, Vector3(4, 0, 0), kLocked, false);
    b.setRotation(1.0, Vector3(), kLocked, false);
    NonRigidTransform t;
    t.blend(1.0, 0.25, a, b, NonRigidTransform::ALL);
    expectVectorNear(t.getScale(1.0), Vector3(2.5, 2, 1.5));
    expectVectorNear(t.getTranslation(1.0), Vector3(3, 0, 0));
    EXPECT_EQ(t.getKeyFlags(1.0, NonRigidTransform::SCALE), kTracked | kLocked);
}

TEST(NonRigidTransformTest, ConvertingKeepsScalesPositive)
{
    NonRigidTransform t;
    t.setScale(0.0, Vector3(1, 2, 3), kKeyed, true);
    t.setTranslation(0.0, Vector3(1, 2, 3), kKeyed, false);
    t.convertToCoordinateSystem(1, 0);
    expectVectorNear(t.getScale(0.0), Vector3(1, 2, 3));
    expectVectorNear(t.getTranslation(0.0), Vector3(1, 2, -3));
    t.convertFromCoordinateSystem(1, 0);
    // Converting back keeps the signs the conversion gives.
    expectVectorNear(t.getScale(0.0), Vector3(1, 2, -3));
    expectVectorNear(t.getTranslation(0.0), Vector3(1, 2, 3));
}

// Rotation keys convert as SciPy converts the same rotations, into every
// system and back out of it.
TEST(NonRigidTransformTest, RotationsConvertAsAnIndependentRotationLibraryConvertsThem)
{
    for (const RotationConversionReference::Row& row : RotationConversionReference::kRows) {
        if (row.order != 0)
            continue;
        SCOPED_TRACE(describeConversion(row));
        NonRigidTransform t;
        t.setRotation(3.0, Vector3(row.angles[0], row.angles[1], row.angles[2]), kKeyed, false);
        if (row.toHandedness == 0 && row.toUp == 0)
            t.convertFromCoordinateSystem(row.fromHandedness, row.fromUp);
        else
            t.convertToCoordinateSystem(row.toHandedness, row.toUp);
        const Quaternion q = t.getRotationQuaternion(3.0);
        const double sign = q.w < 0 ? -1.0 : 1.0;
        EXPECT_NEAR(sign * q.x, row.converted[0], 1e-7);
        EXPECT_NEAR(sign * q.y, row.converted[1], 1e-7);
        EXPECT_NEAR(sign * q.z, row.converted[2], 1e-7);
        EXPECT_NEAR(sign * q.w, row.converted[3], 1e-7);
    }
}

TEST(NonRigidTransformTest, BinaryRoundTripAndDamagedRecords)
{
    NonRigidTransform t;
    t.setScale(2.0, Vector3(0.5, 1.5, 2.5), kTracked, true);
    t.setRotation(5.0, Vector3(10, 0, -20), kKeyed, false);
    NonRigidTransform back;
    bool ok = false;
    ASSERT_TRUE(binaryRoundTrip([&](IOWriteBuffer& b) { t.write(b); }, [&](IOReadBuffer& b) { ok = back.read(b); }));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(back.isIdentity());
    expectVectorNear(back.getScale(2.0), Vector3(0.5, 1.5, 2.5), 1e-6);
    expectVectorNear(back.getRotation(5.0), Vector3(10, 0, -20), 1e-5);
    EXPECT_EQ(back.getKeyFlags(2.0, NonRigidTransform::SCALE), kTracked);

    ASSERT_TRUE(binaryRoundTrip(
        [&](IOWriteBuffer& b) {
            b.putInt(2);
            b.putBool(true);
        },
        [&](IOReadBuffer& b) { ok = back.read(b); }));
    EXPECT_FALSE(ok) << "a newer version is refused";
    EXPECT_TRUE(back.isIdentity());

    ASSERT_TRUE(binaryRoundTrip(
        [&](IOWriteBuffer& b) {
            b.putInt(1);
            b.putBool(false);
            t.translateParam().write(b);
        },
        [&](IOReadBuffer& b) { ok = back.read(b); }));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(back.isIdentity());
    EXPECT_EQ(back.translateParam().numKeys(0), 0);
}

TEST(NonRigidTransformTest, UnwrapAndCopies)
{
    NonRigidTransform t;
    t.setRotation(0.0, Vector3(0, 0, 170), kKeyed, false);
    t.setRotation(1.0, Vector3(0, 0, -175), kKeyed, false);
    t.unwrapRotationKeys();
    EXPECT_NEAR(t.getRotation(1.0).z, 185.0, 1e-9);

    std::unique_ptr<NonRigidTransform> copy(t.clone());
    NonRigidTransform assigned;
    assigned = t;
    t.setRotation(1.0, Vector3(), kKeyed, false);
    EXPECT_NEAR(copy->getRotation(1.0).z, 185.0, 1e-9);
    EXPECT_NEAR(assigned.getRotation(1.0).z, 185.0, 1e-9);

    std::vector<int> frames;
    assigned.getKeyFrames(0, 5, frames, kKeyed, NonRigidTransform::ROTATION);
    EXPECT_EQ(frames, std::vector<int>({0, 1}));
    int previous = 0, next = 0;
    assigned.setRange(0.0, 5.0);
    EXPECT_TRUE(assigned.findSurroundingKeys(1, kKeyed, previous, next, NonRigidTransform::ALL) == false);
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(next, -1);
}

} // namespace
