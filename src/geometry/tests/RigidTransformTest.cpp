#include "geometry/RigidTransform.h"

#include "geometry/BezierParam.h"
#include "geometry/EulerAngles.h"
#include "geometry/MatrixUtils.h"
#include "utils/DataFileReader.h"
#include "utils/DataFileWriter.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/XMLElement.h"

#include "testsupport/AssertionCapture.h"

#include "BinaryRoundTrip.h"
#include "RotationConversionReference.h"
#include "TransformTestKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace TransformTestKeys;

TEST(RigidTransformTest, NewTransformIsTheIdentity)
{
    RigidTransform t;
    EXPECT_TRUE(t.isIdentity());
    EXPECT_EQ(t.getScale(3.0), 1.0);
    EXPECT_EQ(t.getLookatDistance(3.0), 10.0);
    EXPECT_EQ(t.getMatrix(3.0, false), mat4Identity());
    EXPECT_EQ(t.getMatrix(3.0, true), mat4Identity());
    EXPECT_EQ(t.getRotationQuaternion(1.0), Quaternion());
    for (double f : {-5.0, 0.0, 12.5})
        EXPECT_FALSE(t.isKey(f, RigidTransform::ALL));
    EXPECT_EQ(t.fetchFlags(0, 4, RigidTransform::ALL), std::vector<int>(5, 0));
    EXPECT_EQ(t.getNumKeys(RigidTransform::ALL), 0);
    EXPECT_EQ(t.getNumKeys(0), 0);
}

// An unkeyed scale reads its identity, 1, as unkeyed translation and
// rotation read theirs, however the transform came to be keyed: a transform
// keyed in translation and rotation alone places points instead of sending
// them all to the origin.
TEST(RigidTransformTest, UnkeyedScaleReadsOne)
{
    RigidTransform keyed;
    keyed.setTranslation(4.0, Vector3(1, 2, 3), kKeyed, false);
    keyed.setRotation(4.0, Vector3(0, 0, 90), kKeyed, false);
    ASSERT_EQ(keyed.scaleParam().numKeys(0), 0);

    XMLElement element("transform");
    element.setAttribute("type", "SRT");
    XMLElement* translate = keyed.translateParam().getXML();
    translate->setAttribute("name", "translate");
    element.addChild(translate);
    element.addChild(new XMLElement("identity", "0"));
    RigidTransform fromXML;
    ASSERT_TRUE(fromXML.setXML(element));

    RigidTransform fromRecord;
    BinaryRoundTrip trip;
    ASSERT_TRUE(trip.run([&](IOWriteBuffer& b) { keyed.write(b); }, [&](IOReadBuffer& b) { fromRecord.read(b); }));

    const Vector3 p(0.5, -1, 2);
    for (const RigidTransform* t : {&keyed, &fromXML, &fromRecord}) {
        ASSERT_FALSE(t->isIdentity());
        for (double frame : {0.0, 4.0, 9.0}) {
            EXPECT_EQ(t->getScale(frame), 1.0) << frame;
            expectVectorNear(mat4TransformPoint(Vector3(), t->getMatrix(frame, false)), Vector3(1, 2, 3), 1e-6);
            const Vector3 moved = mat4TransformPoint(p, t->getMatrix(frame, false));
            EXPECT_NEAR(vec3Length(vec3Sub(moved, Vector3(1, 2, 3))), vec3Length(p), 1e-6) << frame;
            expectVectorNear(mat4TransformPoint(moved, t->getMatrix(frame, true)), p, 1e-9);
        }
    }

    // What is keyed from the current values keys that 1.
    RigidTransform all(keyed);
    all.keyAll(6.0, RigidTransform::SCALE);
    RigidTransform kept(keyed);
    kept.setTranslation(8.0, Vector3(), kKeyed, true);
    RigidTransform blended;
    blended.blend(2.0, 0.5, keyed, keyed, RigidTransform::SCALE);
    EXPECT_NEAR(all.getScale(0.0), 1.0, 1e-6);
    EXPECT_NEAR(kept.getScale(0.0), 1.0, 1e-6);
    EXPECT_NEAR(blended.getScale(2.0), 1.0, 1e-6);
}

TEST(RigidTransformTest, MatrixScalesTheTranslationToo)
{
    RigidTransform t;
    t.setTranslation(0.0, Vector3(1, 2, 3), kKeyed, false);
    t.setScale(0.0, 2.0, kKeyed, false);
    expectVectorNear(mat4TransformPoint(Vector3(), t.getMatrix(0.0, false)), Vector3(2, 4, 6));
    expectVectorNear(mat4TransformPoint(Vector3(2, 4, 6), t.getMatrix(0.0, true)), Vector3());

    double gl[16];
    t.getGLMatrix(0.0, gl, false);
    EXPECT_DOUBLE_EQ(gl[12], 2.0);
    EXPECT_DOUBLE_EQ(gl[13], 4.0);
    EXPECT_DOUBLE_EQ(gl[14], 6.0);
    EXPECT_DOUBLE_EQ(gl[15], 1.0);
}

TEST(RigidTransformTest, ComposeAndDecomposeAreInverse)
{
    const Quaternion q = quaternionFromEulerDegrees(Vector3(20, -35, 110), 0);
    const Matrix4 m = composeTransformMatrix(Vector3(1, -2, 0.5), q, 1.5, false);
    Vector3 t;
    Quaternion r;
    double s = 0.0;
    decomposeTransformMatrix(m, t, r, s);
    EXPECT_NEAR(s, 1.5, 1e-12);
    expectVectorNear(t, Vector3(1, -2, 0.5), 1e-12);
    const double sign = (r.w * q.w < 0) ? -1.0 : 1.0;
    EXPECT_NEAR(r.x * sign, q.x, 1e-12);
    EXPECT_NEAR(r.w * sign, q.w, 1e-12);
    const Matrix4 inverse = composeTransformMatrix(Vector3(1, -2, 0.5), q, 1.5, true);
    const Matrix4 product = mat4Mul(m, inverse);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], mat4Identity()[i], 1e-12);
}

TEST(RigidTransformTest, RemovingTheLastKeysRestoresTheIdentity)
{
    RigidTransform t;
    t.setTranslation(5.0, Vector3(1, 0, 0), kKeyed, true);
    EXPECT_FALSE(t.isIdentity());
    EXPECT_EQ(t.getLookatDistance(5.0), 10.0) << "keepOthers keys the identity look-at distance";
    EXPECT_TRUE(t.lookatParam().isKey(5.0, 0));
    t.removeKey(5.0, RigidTransform::TRANSLATION | RigidTransform::SCALE);
    EXPECT_FALSE(t.isIdentity()) << "rotation keys remain";
    t.removeKey(-1.0, RigidTransform::ROTATION);
    EXPECT_TRUE(t.isIdentity());
    EXPECT_EQ(t.lookatParam().numKeys(0), 0) << "rotation bit also empties the look-at channel";

    t.setTranslation(1.0, Vector3(1, 0, 0), kKeyed, false);
    t.setLookatDistance(1.0, 4.0);
    t.removeKey(1.0, RigidTransform::TRANSLATION);
    EXPECT_TRUE(t.isIdentity()) << "look-at keys do not count";
    EXPECT_EQ(t.getLookatDistance(1.0), 10.0);
}

TEST(RigidTransformTest, LockedKeysKeepTheirValueButOthersAreKeyed)
{
    RigidTransform locked;
    locked.setTranslation(3.0, Vector3(1, 1, 1), kLocked, false);
    locked.setTranslation(3.0, Vector3(9, 9, 9), kKeyed, true);
    expectVectorNear(locked.getTranslation(3.0), Vector3(1, 1, 1));
    EXPECT_EQ(locked.getKeyFlags(3.0, RigidTransform::TRANSLATION), kLocked);
    EXPECT_TRUE(locked.getTranslationLockFlag(3.0, 0));
    EXPECT_FALSE(locked.getTranslationLockFlag(4.0, 0));
    EXPECT_TRUE(locked.rotateParam().isKey(3.0, 0));
    EXPECT_TRUE(locked.scaleParam().isKey(3.0, 0));
    EXPECT_EQ(locked.getKeyFlags(3.0, RigidTransform::ROTATION | RigidTransform::SCALE), kKeyed);
    EXPECT_FALSE(locked.isIdentity());

    AssertionCapture capture;
    EXPECT_FALSE(locked.getTranslationLockFlag(3.0, 3));
    EXPECT_FALSE(locked.getRotationLockFlag(3.0, -1));
    EXPECT_EQ(capture.reports(), 2);

    // A transform flagged as the identity over a locked key: the key stays,
    // the flag is cleared and the other channels are keyed.
    XMLElement element("matrix");
    element.setAttribute("type", "SRT");
    XMLElement* channel = locked.translateParam().getXML();
    channel->setAttribute("name", "translate");
    element.addChild(channel);
    RigidTransform flagged;
    ASSERT_TRUE(flagged.setXML(element));
    ASSERT_TRUE(flagged.isIdentity());
    flagged.setTranslation(3.0, Vector3(9, 9, 9), kKeyed, true);
    EXPECT_FALSE(flagged.isIdentity());
    expectVectorNear(flagged.getTranslation(3.0), Vector3(1, 1, 1), 1e-5);
    EXPECT_TRUE(flagged.scaleParam().isKey(3.0, 0));
    EXPECT_NEAR(flagged.getScale(3.0), 1.0, 1e-6);
    EXPECT_NEAR(flagged.getLookatDistance(3.0), 10.0, 1e-6);
}

TEST(RigidTransformTest, KeepOthersUsesCurrentValues)
{
    RigidTransform t;
    t.setScale(0.0, 3.0, kKeyed, false);
    t.setRotation(0.0, Vector3(10, 20, 30), kKeyed, false);
    t.setLookatDistance(0.0, 7.0);
    t.setTranslation(8.0, Vector3(4, 5, 6), kTracked, true);
    EXPECT_NEAR(t.getScale(8.0), 3.0, 1e-6);
    expectVectorNear(t.getRotation(8.0), Vector3(10, 20, 30), 1e-9);
    EXPECT_NEAR(t.getLookatDistance(8.0), 7.0, 1e-6);
    EXPECT_EQ(t.getKeyFlags(8.0, RigidTransform::ALL), kTracked) << "flag queries leave the look-at channel out";
    EXPECT_EQ(t.getKeyFlags(8.0, RigidTransform::SCALE), kTracked);
    EXPECT_EQ(t.lookatParam().curve(0).point(1).flags_, kKeyed);
}

TEST(RigidTransformTest, UnwrapAngleMovesByOneTurnAtMost)
{
    struct Case
    {
        double reference, angle, expected;
        bool changed;
    };
    const Case cases[] = {{0, 350, -10, true}, {0, 700, 340, true}, {0, 180, 180, false},
                          {0, -350, 10, true}, {170, -175, 185, true}, {0, 0, 0, false}};
    for (const Case& c : cases) {
        double angle = c.angle;
        EXPECT_EQ(unwrapAngle(c.reference, angle), c.changed) << c.angle;
        EXPECT_EQ(angle, c.expected) << c.angle;
    }
}

TEST(RigidTransformTest, FlagsAreCountedOnRoundedFrames)
{
    RigidTransform t;
    t.setTranslation(4.6, Vector3(1, 0, 0), kTracked, false);
    t.setRotation(7.0, Vector3(), kLocked, false);
    t.setScale(7.0, 2.0, kKeyed, false);

    const std::vector<int> flags = t.fetchFlags(3, 8, RigidTransform::ALL);
    EXPECT_EQ(flags, std::vector<int>({0, 0, static_cast<int>(kTracked), 0, static_cast<int>(kLocked | kKeyed), 0}));
    EXPECT_EQ(t.fetchFlags(3, 8, RigidTransform::ROTATION)[4], static_cast<int>(kLocked));

    std::vector<int> frames{99};
    t.getKeyFrames(0, 10, frames, kLocked | kTracked, RigidTransform::ALL);
    EXPECT_EQ(frames, std::vector<int>({5, 7}));
    t.getKeyFrames(10, 0, frames, ~0u, RigidTransform::ALL);
    EXPECT_TRUE(frames.empty());
    // Any range, however long, lists only the keyed frames.
    t.getKeyFrames(-2000000000, 2000000000, frames, ~0u, RigidTransform::ALL);
    EXPECT_EQ(frames, std::vector<int>({5, 7}));

    // Exact flag queries want the key's own frame.
    EXPECT_EQ(t.getKeyFlags(5.0, RigidTransform::ALL), 0u);
    EXPECT_EQ(t.getKeyFlags(4.6, RigidTransform::ALL), kTracked);
    EXPECT_TRUE(t.isKey(4.6, RigidTransform::TRANSLATION));
    EXPECT_TRUE(t.isKey(4.60005, RigidTransform::TRANSLATION));
    EXPECT_FALSE(t.isKey(4.6, RigidTransform::SCALE));

    AssertionCapture capture;
    EXPECT_TRUE(t.fetchFlags(5, 4, RigidTransform::ALL).empty());
    EXPECT_EQ(capture.reports(), 1);
}

TEST(RigidTransformTest, PreviousAndNextKeysStayInsideTheRange)
{
    RigidTransform t;
    for (double f : {2.0, 6.0, 9.0, 30.0})
        t.setTranslation(f, Vector3(f, 0, 0), f == 6.0 ? kTracked : kKeyed, false);
    t.setRange(0.0, 20.0);
    int previous = 0, next = 0;
    EXPECT_TRUE(t.findPreviousKey(9, kKeyed, previous, RigidTransform::ALL));
    EXPECT_EQ(previous, 2);
    EXPECT_TRUE(t.findNextKey(2, kKeyed | kTracked, next, RigidTransform::ALL));
    EXPECT_EQ(next, 6);
    EXPECT_FALSE(t.findNextKey(9, kKeyed, next, RigidTransform::ALL)) << "frame 30 is past the out point";
    EXPECT_EQ(next, -1);
    EXPECT_TRUE(t.findSurroundingKeys(7, kKeyed | kTracked, previous, next, RigidTransform::ALL));
    EXPECT_EQ(previous, 6);
    EXPECT_EQ(next, 9);
    EXPECT_FALSE(t.findSurroundingKeys(1, kKeyed, previous, next, RigidTransform::ALL));

    // A far-away in point costs nothing: only frames next to keys are tried.
    t.setInPoint(-2.0e9);
    EXPECT_FALSE(t.findPreviousKey(2, kKeyed, previous, RigidTransform::ALL));
    EXPECT_EQ(previous, -1);
}

TEST(RigidTransformTest, OnlyKeyAndBoundsAndRanges)
{
    RigidTransform t;
    t.setTranslation(1.0, Vector3(1, 5, -2), kKeyed, false);
    EXPECT_TRUE(t.isOnlyKey(1.0, RigidTransform::TRANSLATION));
    Vector3 lo, hi;
    EXPECT_FALSE(t.getTranslationBounds(lo, hi));
    t.setTranslation(4.0, Vector3(-3, 6, 0), kKeyed, false);
    EXPECT_FALSE(t.isOnlyKey(1.0, RigidTransform::TRANSLATION));
    EXPECT_TRUE(t.getTranslationBounds(lo, hi));
    expectVectorNear(lo, Vector3(-3, 5, -2));
    expectVectorNear(hi, Vector3(1, 6, 0));
    EXPECT_EQ(t.getNumKeys(RigidTransform::ALL), 2);

    t.translateParam().setRange(5.0, 50.0);
    t.rotateParam().setRange(2.0, 60.0);
    t.scaleParam().setRange(3.0, 40.0);
    double in = 0, out = 0;
    t.getRange(in, out);
    EXPECT_EQ(in, 2.0);
    EXPECT_EQ(out, 60.0);
    t.setRange(1.0, 9.0);
    EXPECT_EQ(t.lookatParam().inPoint(), 1.0);
    EXPECT_EQ(t.lookatParam().outPoint(), 9.0);

    t.setTranslation(2.0, Vector3(), kKeyed, false);
    t.removeKeysBetween(1.0, 4.0, RigidTransform::TRANSLATION);
    EXPECT_EQ(t.translateParam().numKeys(0), 2) << "keys at the bounds stay";
}

TEST(RigidTransformTest, KeyAllKeysCurrentValues)
{
    RigidTransform t;
    t.setTranslation(0.0, Vector3(0, 0, 0), kKeyed, false);
    t.setTranslation(10.0, Vector3(10, 0, 0), kKeyed, false);
    t.keyAll(5.0, RigidTransform::TRANSLATION | RigidTransform::ROTATION);
    EXPECT_TRUE(t.translateParam().isKey(5.0, 0));
    EXPECT_TRUE(t.rotateParam().isKey(5.0, 0));
    EXPECT_FALSE(t.scaleParam().isKey(5.0, 0));
    EXPECT_NEAR(t.getTranslation(5.0).x, 5.0, 1e-6);
}

TEST(RigidTransformTest, RecalculateHandlesSmoothsAroundAKey)
{
    RigidTransform t;
    t.setTranslation(0.0, Vector3(0, 0, 0), kKeyed, false);
    t.setTranslation(10.0, Vector3(10, 0, 0), kKeyed, false);
    t.setTranslation(20.0, Vector3(0, 0, 0), kKeyed, false);
    t.recalculateHandles(10.0, RigidTransform::TRANSLATION);
    const BezierParam& x = t.translateParam().curve(0);
    EXPECT_FALSE(x.hasZeroHandles(0));
    EXPECT_FALSE(x.hasZeroHandles(2));
}

TEST(RigidTransformTest, LookAtQuaternionPointsTheThirdAxis)
{
    const Quaternion q = lookAtQuaternion(Vector3(1, 1, 1), Vector3(4, 5, 1), 0.0);
    const Matrix3 r = mat3FromQuaternion(q);
    EXPECT_NEAR(r(0, 2), 0.6, 1e-12);
    EXPECT_NEAR(r(1, 2), 0.8, 1e-12);
    EXPECT_NEAR(r(2, 2), 0.0, 1e-12);

    // Straight along y: the fallback up axis still gives a unit rotation.
    const Quaternion straight = lookAtQuaternion(Vector3(), Vector3(0, 5, 0), 30.0);
    EXPECT_NEAR(straight.x * straight.x + straight.y * straight.y + straight.z * straight.z + straight.w * straight.w,
                1.0, 1e-12);
    const Matrix3 s = mat3FromQuaternion(straight);
    EXPECT_NEAR(s(1, 2), 1.0, 1e-12);
}

TEST(RigidTransformTest, BinaryRoundTripAndOldVersions)
{
    RigidTransform t;
    t.setTranslation(1.0, Vector3(1, 2, 3), kTracked, true);
    t.setRotation(6.0, Vector3(10, 20, 30), kLocked, false);
    t.setLookatDistance(6.0, 12.5);
    t.setBaseTranslate(Vector3(0.5, 0.25, 0.125));
    t.setBaseRotate(Quaternion(0, 0, 1, 0));
    t.setBaseScale(3.0);

    BinaryRoundTrip trip;
    RigidTransform back;
    bool ok = false;
    ASSERT_TRUE(trip.run([&](IOWriteBuffer& b) { t.write(b); }, [&](IOReadBuffer& b) { ok = back.read(b); }));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(back.isIdentity());
    expectVectorNear(back.getTranslation(1.0), Vector3(1, 2, 3), 1e-6);
    expectVectorNear(back.getRotation(6.0), Vector3(10, 20, 30), 1e-5);
    EXPECT_NEAR(back.getLookatDistance(6.0), 12.5, 1e-6);
    EXPECT_EQ(back.getKeyFlags(6.0, RigidTransform::ROTATION), kLocked);
    EXPECT_EQ(back.baseTranslate(), Vector3(0.5, 0.25, 0.125));
    EXPECT_EQ(back.baseRotate(), Quaternion(0, 0, 1, 0));
    EXPECT_EQ(back.baseScale(), 3.0);

    // The identity writes only its version and flag.
    RigidTransform identity;
    ASSERT_TRUE(trip.run([&](IOWriteBuffer& b) { identity.write(b); },
                         [&](IOReadBuffer& b) {
                             EXPECT_EQ(b.size(), 5);
                             EXPECT_TRUE(RigidTransform(b).isIdentity());
                         }));

    // Version 1: no look-at channel and no base transform.
    ASSERT_TRUE(trip.run(
        [&](IOWriteBuffer& b) {
            b.putInt(1);
            b.putBool(false);
            t.translateParam().write(b);
            t.rotateParam().write(b);
            t.scaleParam().write(b);
        },
        [&](IOReadBuffer& b) { ok = back.read(b); }));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(trip.failed());
    EXPECT_EQ(back.lookatParam().numKeys(0), 0);
    EXPECT_EQ(back.baseScale(), 1.0);
    EXPECT_EQ(back.baseRotate(), Quaternion());
    expectVectorNear(back.getTranslation(1.0), Vector3(1, 2, 3), 1e-6);
}

TEST(RigidTransformTest, DamagedRecordsAreRefused)
{
    RigidTransform t;
    t.setTranslation(1.0, Vector3(1, 2, 3), kKeyed, true);
    BinaryRoundTrip trip;
    RigidTransform back;
    back.setScale(0.0, 4.0, kKeyed, false);
    bool ok = true;

    // A newer version.
    ASSERT_TRUE(trip.run(
        [&](IOWriteBuffer& b) {
            b.putInt(4);
            b.putBool(true);
        },
        [&](IOReadBuffer& b) { ok = back.read(b); }));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(back.isIdentity());

    // Cut short in the middle of the channels.
    ASSERT_TRUE(trip.run(
        [&](IOWriteBuffer& b) {
            b.putInt(3);
            b.putBool(false);
            t.translateParam().write(b);
        },
        [&](IOReadBuffer& b) { ok = back.read(b); }));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(back.isIdentity());
    EXPECT_EQ(back.translateParam().numKeys(0), 0);

    // A translation channel stored with one curve instead of three keeps its
    // three components.
    ASSERT_TRUE(trip.run(
        [&](IOWriteBuffer& b) {
            b.putInt(3);
            b.putBool(false);
            t.scaleParam().write(b);
            t.rotateParam().write(b);
            t.scaleParam().write(b);
            t.lookatParam().write(b);
            b.putPoint3(0.0, 0.0, 0.0);
            b.putQuaternion(0.0, 0.0, 0.0, 1.0);
            b.putDouble(1.0);
        },
        [&](IOReadBuffer& b) { ok = back.read(b); }));
    EXPECT_FALSE(trip.failed());
    EXPECT_EQ(back.translateParam().numCurves(), 3u);
    EXPECT_EQ(back.getTranslation(1.0).y, 0.0);
}

TEST(RigidTransformTest, ReadsTheSRTElement)
{
    RigidTransform source;
    source.setTranslation(2.0, Vector3(7, 8, 9), kKeyed, false);
    source.setScale(2.0, 0.5, kKeyed, false);

    XMLElement element("transform");
    element.setAttribute("type", "SRT");
    XMLElement* translate = source.translateParam().getXML();
    translate->setAttribute("name", "translate");
    element.addChild(translate);
    XMLElement* scale = source.scaleParam().getXML();
    scale->setAttribute("name", "scale");
    element.addChild(scale);
    element.addChild(new XMLElement("baseTranslate", "1.5 -2 3e1"));
    element.addChild(new XMLElement("baseRotate", "0 0.5 0 x"));
    element.addChild(new XMLElement("baseScale", "2.25"));

    RigidTransform t;
    ASSERT_TRUE(t.setXML(element));
    EXPECT_TRUE(t.isIdentity()) << "without an identity child the transform stays the identity";
    EXPECT_EQ(t.getTranslation(2.0), Vector3());
    EXPECT_EQ(t.baseTranslate(), Vector3(1.5, -2, 30));
    EXPECT_EQ(t.baseRotate(), Quaternion()) << "three numbers of four leave the default";
    EXPECT_EQ(t.baseScale(), 2.25);

    element.addChild(new XMLElement("identity", "0"));
    ASSERT_TRUE(t.setXML(element));
    EXPECT_FALSE(t.isIdentity());
    expectVectorNear(t.getTranslation(2.0), Vector3(7, 8, 9), 1e-4);
    EXPECT_NEAR(t.getScale(2.0), 0.5, 1e-6);

    XMLElement other("transform");
    other.setAttribute("type", "TRS");
    other.addChild(new XMLElement("identity", "0"));
    EXPECT_FALSE(t.setXML(other));
    EXPECT_TRUE(t.isIdentity());
    EXPECT_EQ(t.baseScale(), 1.0);
}

TEST(RigidTransformTest, CopiesAreIndependent)
{
    RigidTransform a;
    a.setTranslation(0.0, Vector3(1, 1, 1), kKeyed, false);
    a.setBaseScale(2.0);
    RigidTransform b(a);
    std::unique_ptr<RigidTransform> c(a.clone());
    b.setTranslation(0.0, Vector3(5, 5, 5), kKeyed, false);
    RigidTransform d;
    d = a;
    d = d;
    expectVectorNear(a.getTranslation(0.0), Vector3(1, 1, 1));
    expectVectorNear(c->getTranslation(0.0), Vector3(1, 1, 1));
    expectVectorNear(d.getTranslation(0.0), Vector3(1, 1, 1));
    EXPECT_EQ(d.baseScale(), 2.0);
    EXPECT_FALSE(d.isIdentity());
}

TEST(RigidTransformTest, KeyWritersFromManyThreadsLoseNoKey)
{
    RigidTransform t;
    std::vector<std::thread> threads;
    for (int w = 0; w < 4; ++w) {
        threads.emplace_back([&t, w] {
            for (int i = 0; i < 200; ++i) {
                const double frame = i * 4 + w;
                t.setTranslation(frame, Vector3(frame, 0, 0), kKeyed, false);
                t.setScale(frame, 1.0 + w, kKeyed, false);
                t.setLookatDistance(frame, 5.0);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(t.translateParam().numKeys(0), 800);
    EXPECT_EQ(t.scaleParam().numKeys(0), 800);
    EXPECT_EQ(t.lookatParam().numKeys(0), 800);
    for (int f = 0; f < 800; f += 37)
        EXPECT_DOUBLE_EQ(t.getTranslation(f).x, f);
}

// ---------------------------------------------------------------------------
// Path edits

TEST(RigidTransformPathTest, ShiftKeysDropsKeysBeforeFrameZero)
{
    RigidTransform t;
    t.setTranslation(5.0, Vector3(1, 0, 0), kKeyed, true);
    t.setTranslation(20.0, Vector3(2, 0, 0), kKeyed, true);
    t.setRange(5.0, 20.0);
    t.shiftKeys(-10);
    EXPECT_EQ(t.translateParam().numKeys(0), 1);
    EXPECT_EQ(t.translateParam().keyFrame(0, 0), 10.0);
    EXPECT_NEAR(t.getTranslation(10.0).x, 2.0, 1e-9);
    EXPECT_EQ(t.lookatParam().numKeys(0), 1);
    EXPECT_EQ(t.getInPoint(), 0.0);
    EXPECT_EQ(t.getOutPoint(), 10.0);
}

TEST(RigidTransformPathTest, RationalizeGivesEveryComponentTheSameFrames)
{
    RigidTransform t;
    BezierAnimParamType<Point3Param>& p = t.translateParam();
    p.curve(0).setKey(0.2, 1.0);
    p.curve(0).setKey(10.0, 3.0, kLocked, 0);
    p.curve(1).setKey(0.0, 5.0);
    p.curve(2).setKey(0.0, 7.0);
    t.rationalizeCurve(p);
    for (unsigned c = 0; c < 3; ++c) {
        ASSERT_EQ(p.numKeys(c), 2) << c;
        EXPECT_EQ(p.keyFrame(0, c), 0.0);
        EXPECT_EQ(p.keyFrame(1, c), 10.0);
    }
    EXPECT_DOUBLE_EQ(p.curve(1).valueAt(10.0), 5.0);
    EXPECT_DOUBLE_EQ(p.curve(2).valueAt(10.0), 7.0);
    EXPECT_TRUE(t.getTranslationLockFlag(10.0, 1)) << "a key added beside a locked key is locked";
    EXPECT_FALSE(t.getTranslationLockFlag(0.0, 1));
    EXPECT_EQ(p.curve(0).outPoint(), 10.0);

    // Frames far from zero still get their own keys.
    RigidTransform far;
    BezierAnimParamType<Point3Param>& q = far.translateParam();
    q.curve(0).setKey(1.0e8, 1.0);
    q.curve(0).setKey(1.0e8 + 3.0, 2.0);
    q.curve(1).setKey(1.0e8, 5.0);
    far.rationalizeCurve(q);
    EXPECT_EQ(q.numKeys(1), 2);
    EXPECT_EQ(q.numKeys(2), 2);
    EXPECT_EQ(q.keyFrame(1, 2), 1.0e8 + 3.0);

    AssertionCapture capture;
    t.rationalizeCurve(t.scaleParam());
    EXPECT_EQ(capture.reports(), 1);
}

TEST(RigidTransformPathTest, TranslateMovesKeysAndKeepsHandleOffsets)
{
    RigidTransform t;
    t.setTranslation(0.0, Vector3(0, 0, 0), kKeyed, false);
    t.setTranslation(10.0, Vector3(4, 2, 0), kKeyed, false);
    t.setTranslation(20.0, Vector3(0, 6, 1), kKeyed, false);
    t.recalculateHandles(10.0, RigidTransform::TRANSLATION);
    const BezierParam before = t.translateParam().curve(0);
    t.translate(Vector3(1, 0, 0));
    const BezierParam& after = t.translateParam().curve(0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(after.anchor(k).y, before.anchor(k).y + 1.0);
        EXPECT_NEAR(after.getControlPoint(k, 1).y - after.anchor(k).y,
                    before.getControlPoint(k, 1).y - before.anchor(k).y, 1e-12);
        EXPECT_NEAR(after.getControlPoint(k, 2).y - after.anchor(k).y,
                    before.getControlPoint(k, 2).y - before.anchor(k).y, 1e-12);
        EXPECT_EQ(after.getControlPoint(k, 2).x, before.getControlPoint(k, 2).x);
    }
    EXPECT_NEAR(t.getTranslation(20.0).y, 6.0, 1e-12);
}

TEST(RigidTransformPathTest, RotateTurnsPathAndRotationKeys)
{
    RigidTransform t;
    t.setTranslation(0.0, Vector3(1, 0, 0), kKeyed, true);
    t.setRotation(5.0, Vector3(0, 0, 10), kKeyed, true);
    const Quaternion quarter = quatFromAxisAngleDegrees(Vector3(0, 0, 1), 90.0);
    const auto turned = [&](const Vector3& degrees) {
        return quaternionToEulerDegrees(quatMul(quarter, quaternionFromEulerDegrees(degrees, 0)), 0);
    };
    t.rotate(quarter);
    expectVectorNear(t.getTranslation(0.0), Vector3(0, 1, 0), 1e-9);
    expectVectorNear(t.getRotation(5.0), turned(Vector3(0, 0, 10)), 1e-6);
    expectVectorNear(t.getRotation(0.0), turned(Vector3()), 1e-6);
    EXPECT_NEAR(std::fabs(t.getRotation(5.0).z - t.getRotation(0.0).z), 10.0, 1e-6);
}

TEST(RigidTransformPathTest, TransformByAMatrixIgnoresItsScaleForRotations)
{
    RigidTransform t;
    t.setTranslation(0.0, Vector3(1, 0, 0), kKeyed, true);
    Matrix4 m = composeTransformMatrix(Vector3(0, 0, 2), quatFromAxisAngleDegrees(Vector3(0, 0, 1), 90.0), 3.0,
                                       false);
    t.transform(m);
    expectVectorNear(t.getTranslation(0.0), Vector3(0, 3, 6), 1e-9);
    const Quaternion q = t.getRotationQuaternion(0.0);
    const Quaternion quarter = quatFromAxisAngleDegrees(Vector3(0, 0, 1), 90.0);
    EXPECT_NEAR(std::fabs(q.x * quarter.x + q.y * quarter.y + q.z * quarter.z + q.w * quarter.w), 1.0, 1e-9);
    EXPECT_NEAR(t.getScale(0.0), 1.0, 1e-6);
}

TEST(RigidTransformPathTest, ScaleAndScalePositions)
{
    RigidTransform t;
    t.setTranslation(0.0, Vector3(1, 2, 3), kKeyed, true);
    t.setLookatDistance(0.0, 4.0);
    t.setScale(0.0, 1.5, kKeyed, false);
    t.scalePositions(2.0);
    expectVectorNear(t.getTranslation(0.0), Vector3(2, 4, 6));
    EXPECT_NEAR(t.getLookatDistance(0.0), 8.0, 1e-6);
    EXPECT_NEAR(t.getScale(0.0), 1.5, 1e-6);
    t.scale(2.0);
    expectVectorNear(t.getTranslation(0.0), Vector3(2, 4, 6));
    EXPECT_NEAR(t.getScale(0.0), 3.0, 1e-6);
    EXPECT_NEAR(t.getLookatDistance(0.0), 16.0, 1e-6);
}

TEST(RigidTransformPathTest, SmoothRotationUnwrapsFirst)
{
    RigidTransform t;
    t.setRotation(0.0, Vector3(0, 0, 0), kKeyed, false);
    t.setRotation(1.0, Vector3(350, 0, 0), kKeyed, false);
    t.setRotation(2.0, Vector3(20, 0, 0), kKeyed, false);
    t.unwrapRotationKeys();
    EXPECT_NEAR(t.getRotation(1.0).x, -10.0, 1e-9);
    EXPECT_NEAR(t.getRotation(2.0).x, 20.0, 1e-9);

    RigidTransform s;
    s.setRotation(0.0, Vector3(0, 0, 0), kKeyed, false);
    s.setRotation(1.0, Vector3(350, 0, 0), kKeyed, false);
    s.setRotation(2.0, Vector3(20, 0, 0), kKeyed, false);
    s.smoothRotation();
    const double middle = s.getRotation(1.0).x;
    EXPECT_GT(middle, -10.0);
    EXPECT_LT(middle, 10.0) << "smoothing worked on the unwrapped angles";
    EXPECT_NEAR(s.getRotation(0.0).x, 0.0, 1e-9);
    EXPECT_NEAR(s.getRotation(2.0).x, 20.0, 1e-9);
}

TEST(RigidTransformPathTest, SmoothTranslationKeepsEndsAndFlattensSpikes)
{
    RigidTransform t;
    for (int f = 0; f <= 4; ++f)
        t.setTranslation(f, Vector3(f == 2 ? 8.0 : 0.0, 0, 0), kKeyed, false);
    t.smoothTranslation();
    EXPECT_NEAR(t.getTranslation(0.0).x, 0.0, 1e-12);
    EXPECT_NEAR(t.getTranslation(4.0).x, 0.0, 1e-12);
    EXPECT_LT(t.getTranslation(2.0).x, 4.0);
    EXPECT_GT(t.getTranslation(1.0).x, 0.0);
    EXPECT_EQ(t.getKeyFlags(2.0, RigidTransform::TRANSLATION), kKeyed);
}

TEST(RigidTransformPathTest, FlattenToMedianTakesTheUpperMiddle)
{
    RigidTransform t;
    const double xs[4] = {4, 1, 3, 2};
    for (int f = 0; f < 4; ++f) {
        t.setTranslation(f, Vector3(xs[f], -xs[f], 0), kTracked, false);
        t.setRotation(f, Vector3(0, 10.0 * f, 0), kTracked, false);
    }
    t.flattenToMedian();
    for (int f = 0; f < 4; ++f) {
        expectVectorNear(t.getTranslation(f), Vector3(3, -2, 0));
        expectVectorNear(t.getRotation(f), Vector3(0, 20, 0));
        EXPECT_EQ(t.getKeyFlags(f, RigidTransform::TRANSLATION), kKeyed);
    }
}

TEST(RigidTransformPathTest, BlendKeysAMixture)
{
    RigidTransform a, b;
    a.setTranslation(3.0, Vector3(2, 0, 0), kTracked, true);
    a.setScale(3.0, 2.0, kTracked, false);
    a.setLookatDistance(3.0, 20.0);
    b.setTranslation(3.0, Vector3(0, 4, 0), kLocked, true);
    b.removeKey(3.0, RigidTransform::ROTATION);
    b.setRotation(3.0, Vector3(0, 0, 40), kLocked, false);
    b.setLookatDistance(3.0, 10.0);

    for (double w : {1.0, 0.0, 0.25}) {
        RigidTransform t;
        t.blend(3.0, w, a, b, RigidTransform::ALL);
        expectVectorNear(t.getTranslation(3.0), Vector3(2 * w, 4 * (1 - w), 0), 1e-9);
        EXPECT_NEAR(t.getScale(3.0), 2.0 * w + (1 - w), 1e-6);
        EXPECT_NEAR(t.getLookatDistance(3.0), 20.0 * w + 10.0 * (1 - w), 1e-5);
        if (w == 1.0)
            expectVectorNear(t.getRotation(3.0), Vector3(0, 0, 0), 1e-6);
        if (w == 0.0)
            expectVectorNear(t.getRotation(3.0), Vector3(0, 0, 40), 1e-6);
        EXPECT_EQ(t.getKeyFlags(3.0, RigidTransform::TRANSLATION), kTracked | kLocked);
    }
}

// Rotation keys and the base rotation convert as SciPy converts the same
// rotations, into every system and back out of it.
TEST(RigidTransformPathTest, RotationsConvertAsAnIndependentRotationLibraryConvertsThem)
{
    auto expectRotation = [](const Quaternion& q, const double (&expected)[4], double tolerance) {
        const double sign = q.w < 0 ? -1.0 : 1.0;
        EXPECT_NEAR(sign * q.x, expected[0], tolerance);
        EXPECT_NEAR(sign * q.y, expected[1], tolerance);
        EXPECT_NEAR(sign * q.z, expected[2], tolerance);
        EXPECT_NEAR(sign * q.w, expected[3], tolerance);
    };
    for (const RotationConversionReference::Row& row : RotationConversionReference::kRows) {
        if (row.order != 0)
            continue;
        SCOPED_TRACE(describeConversion(row));
        RigidTransform t;
        t.setRotation(3.0, Vector3(row.angles[0], row.angles[1], row.angles[2]), kKeyed, false);
        t.setBaseRotate(Quaternion(row.source[0], row.source[1], row.source[2], row.source[3]));
        if (row.toHandedness == 0 && row.toUp == 0)
            t.convertFromCoordinateSystem(row.fromHandedness, row.fromUp);
        else
            t.convertToCoordinateSystem(row.toHandedness, row.toUp);
        expectRotation(t.getRotationQuaternion(3.0), row.converted, 1e-7);
        expectRotation(t.baseRotate(), row.converted, 1e-12);
    }
}

TEST(RigidTransformPathTest, CoordinateSystemsConvertThereAndBack)
{
    RigidTransform t;
    t.setTranslation(0.0, Vector3(1, 2, 3), kKeyed, true);
    t.setRotation(0.0, Vector3(10, 20, 30), kKeyed, false);
    t.setBaseTranslate(Vector3(4, 5, 6));
    t.convertToCoordinateSystem(0, 1);
    expectVectorNear(t.getTranslation(0.0), Vector3(1, 3, 2));
    EXPECT_EQ(t.baseTranslate(), Vector3(4, 6, 5));
    t.convertFromCoordinateSystem(0, 1);
    expectVectorNear(t.getTranslation(0.0), Vector3(1, 2, 3));
    expectVectorNear(t.getRotation(0.0), Vector3(10, 20, 30), 1e-6);

    RigidTransform identity;
    identity.setBaseTranslate(Vector3(4, 5, 6));
    identity.convertToCoordinateSystem(1, 1);
    EXPECT_EQ(identity.baseTranslate(), Vector3(4, 5, 6)) << "the identity is left alone";
}

} // namespace
