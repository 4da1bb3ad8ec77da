#include "geometry/NonRigidTransform.h"

#include "geometry/CoordinateSystem.h"
#include "geometry/EulerAngles.h"
#include "geometry/MatrixUtils.h"
#include "geometry/RigidTransform.h"
#include "geometry/TransformKeys.h"
#include "utils/ApplicationLog.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/KvAssert.h"

#include <QMutexLocker>

#include <algorithm>
#include <map>
#include <cmath>
#include <string>

using namespace TransformKeys;

namespace {

constexpr unsigned kKeyed = 2;
constexpr int kProtectLocked = 8;
const Vector3 kUnitScale(1.0, 1.0, 1.0);

} // namespace

Matrix4 composeNonRigidMatrix(const Vector3& t, const Quaternion& q, const Vector3& s, bool inverse)
{
    const Matrix3 r = mat3FromQuaternion(q);
    // T (R S): the columns of R scaled by s, then t in the last column.
    Matrix4 m = mat4Identity();
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            m(row, c) = r(row, c) * s[c];
    m(0, 3) = t.x;
    m(1, 3) = t.y;
    m(2, 3) = t.z;
    if (inverse)
        m = mat4Inverse(m);
    return m;
}

void decomposeNonRigidMatrix(const Matrix4& m, Vector3& t, Quaternion& q, Vector3& s)
{
    for (int c = 0; c < 3; ++c)
        s[c] = std::sqrt(m(0, c) * m(0, c) + m(1, c) * m(1, c) + m(2, c) * m(2, c));
    Matrix3 r;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            r(row, c) = s[c] > 0.0 ? m(row, c) / s[c] : m(row, c);
    q = quatFromMatrix3(r);
    t = Vector3(m(0, 3), m(1, 3), m(2, 3));
}

NonRigidTransform::NonRigidTransform()
{
    reset();
}

NonRigidTransform::NonRigidTransform(const NonRigidTransform& other)
    : identity_(other.identity_.load()), translate_(other.translate_), rotate_(other.rotate_), scale_(other.scale_)
{
}

NonRigidTransform::NonRigidTransform(IOReadBuffer& buffer)
{
    read(buffer);
}

NonRigidTransform& NonRigidTransform::operator=(const NonRigidTransform& other)
{
    if (this == &other)
        return *this;
    translate_ = other.translate_;
    rotate_ = other.rotate_;
    scale_ = other.scale_;
    identity_ = other.identity_.load();
    return *this;
}

NonRigidTransform::~NonRigidTransform() = default;

NonRigidTransform* NonRigidTransform::clone() const
{
    return new NonRigidTransform(*this);
}

void NonRigidTransform::reset()
{
    removeKey(-1.0, ALL);
}

void NonRigidTransform::write(IOWriteBuffer& buffer) const
{
    buffer.putInt(version);
    const bool identity = identity_.load();
    buffer.putBool(identity);
    if (identity)
        return;
    translate_.write(buffer);
    rotate_.write(buffer);
    scale_.write(buffer);
}

bool NonRigidTransform::read(IOReadBuffer& buffer)
{
    reset();
    const int32_t recordVersion = buffer.getInt();
    if (buffer.failed())
        return false;
    if (recordVersion < 0 || recordVersion > version) {
        ApplicationLog::log("Non-rigid transform record of version " + std::to_string(recordVersion) +
                            " is not known (newest " + std::to_string(version) + "); the transform is left empty");
        return false;
    }
    const bool identity = buffer.getBool();
    if (!identity) {
        // Fresh channels, so a damaged record leaves nothing half read.
        BezierAnimParamType<Point3Param> translate;
        BezierAnimParamType<Point3Param> rotate;
        BezierAnimParamType<Point3Param> scale;
        const bool ok = readChannel(translate, buffer) && readChannel(rotate, buffer) && readChannel(scale, buffer);
        if (!ok || buffer.failed()) {
            ApplicationLog::log("Non-rigid transform record is damaged or cut short; the transform is left empty");
            return false;
        }
        translate_ = translate;
        rotate_ = rotate;
        scale_ = scale;
    }
    identity_ = identity;
    return true;
}

Vector3 NonRigidTransform::getTranslation(double frame) const
{
    return identity_ ? Vector3() : vectorAt(translate_, frame);
}

Vector3 NonRigidTransform::getRotation(double frame) const
{
    return identity_ ? Vector3() : vectorAt(rotate_, frame);
}

Quaternion NonRigidTransform::getRotationQuaternion(double frame) const
{
    return identity_ ? Quaternion() : quaternionFromEulerDegrees(vectorAt(rotate_, frame), 0);
}

Vector3 NonRigidTransform::scaleAt(double frame) const
{
    return vectorAt(scale_, frame, kUnitScale);
}

Vector3 NonRigidTransform::getScale(double frame) const
{
    return identity_ ? kUnitScale : scaleAt(frame);
}

Matrix4 NonRigidTransform::getMatrix(double frame, bool inverse) const
{
    if (identity_)
        return mat4Identity();
    return composeNonRigidMatrix(vectorAt(translate_, frame), quaternionFromEulerDegrees(vectorAt(rotate_, frame), 0),
                                 scaleAt(frame), inverse);
}

void NonRigidTransform::keyChannel(BezierAnimParam& channel, double frame, const Vector3& v, unsigned keyFlags)
{
    QMutexLocker lock(&mutex_);
    channel.setKey(frame, Point3Param(v), static_cast<int>(keyFlags), kProtectLocked);
}

void NonRigidTransform::setTranslation(double frame, const Vector3& translation, unsigned keyFlags, bool keepOthers)
{
    const bool wasIdentity = identity_;
    keyChannel(translate_, frame, translation, keyFlags);
    if (keepOthers) {
        keyChannel(scale_, frame, wasIdentity ? kUnitScale : scaleAt(frame), keyFlags);
        keyChannel(rotate_, frame, wasIdentity ? Vector3() : vectorAt(rotate_, frame), keyFlags);
    }
    identity_ = false;
}

void NonRigidTransform::setRotation(double frame, const Vector3& degrees, unsigned keyFlags, bool keepOthers)
{
    const bool wasIdentity = identity_;
    keyChannel(rotate_, frame, degrees, keyFlags);
    if (keepOthers) {
        keyChannel(translate_, frame, wasIdentity ? Vector3() : vectorAt(translate_, frame), keyFlags);
        keyChannel(scale_, frame, wasIdentity ? kUnitScale : scaleAt(frame), keyFlags);
    }
    identity_ = false;
}

void NonRigidTransform::setScale(double frame, const Vector3& scale, unsigned keyFlags, bool keepOthers)
{
    const bool wasIdentity = identity_;
    keyChannel(scale_, frame, scale, keyFlags);
    if (keepOthers) {
        keyChannel(translate_, frame, wasIdentity ? Vector3() : vectorAt(translate_, frame), keyFlags);
        keyChannel(rotate_, frame, wasIdentity ? Vector3() : vectorAt(rotate_, frame), keyFlags);
    }
    identity_ = false;
}

void NonRigidTransform::setRotationQuaternion(double frame, const Quaternion& q, unsigned keyFlags, bool keepOthers)
{
    setRotation(frame, quaternionToEulerDegrees(q, 0), keyFlags, keepOthers);
}

void NonRigidTransform::setFromMatrix(double frame, const Matrix4& m, unsigned keyFlags)
{
    Vector3 t, s;
    Quaternion q;
    decomposeNonRigidMatrix(m, t, q, s);
    setTranslation(frame, t, keyFlags, false);
    setRotationQuaternion(frame, q, keyFlags, false);
    setScale(frame, s, keyFlags, false);
}

void NonRigidTransform::keyAll(double frame, int parts)
{
    const Vector3 t = getTranslation(frame);
    const Vector3 r = getRotation(frame);
    const Vector3 s = getScale(frame);
    if (parts & TRANSLATION)
        setTranslation(frame, t, kKeyed, false);
    if (parts & ROTATION)
        setRotation(frame, r, kKeyed, false);
    if (parts & SCALE)
        setScale(frame, s, kKeyed, false);
}

std::vector<BezierAnimParam*> NonRigidTransform::selected(int parts)
{
    std::vector<BezierAnimParam*> channels;
    if (parts & TRANSLATION)
        channels.push_back(&translate_);
    if (parts & ROTATION)
        channels.push_back(&rotate_);
    if (parts & SCALE)
        channels.push_back(&scale_);
    return channels;
}

std::vector<const BezierAnimParam*> NonRigidTransform::selected(int parts) const
{
    std::vector<const BezierAnimParam*> channels;
    if (parts & TRANSLATION)
        channels.push_back(&translate_);
    if (parts & ROTATION)
        channels.push_back(&rotate_);
    if (parts & SCALE)
        channels.push_back(&scale_);
    return channels;
}

unsigned NonRigidTransform::getKeyFlags(double frame, int parts) const
{
    return identity_ ? 0 : flagsAt(selected(parts), frame);
}

bool NonRigidTransform::isKey(double frame, int parts) const
{
    return !identity_ && isKeyAt(selected(parts), frame);
}

std::vector<int> NonRigidTransform::fetchFlags(int from, int to, int parts) const
{
    KV_ASSERT(to >= from);
    if (to < from)
        return {};
    return TransformKeys::fetchFlags(identity_ ? std::vector<const BezierAnimParam*>() : selected(parts), from, to);
}

void NonRigidTransform::getKeyFrames(int from, int to, std::vector<int>& frames, unsigned mask, int parts) const
{
    frames.clear();
    if (to < from || identity_)
        return;
    frames = keyFramesIn(selected(parts), from, to, mask);
}

bool NonRigidTransform::findPreviousKey(int frame, unsigned mask, int& previous, int parts) const
{
    previous = findPreviousFrame(frame, mask, std::floor(getInPoint() + 0.5), keyedWholeFrames(selected(parts)),
                                 [&](double f) { return getKeyFlags(f, parts); });
    return previous >= 0;
}

bool NonRigidTransform::findNextKey(int frame, unsigned mask, int& next, int parts) const
{
    next = findNextFrame(frame, mask, std::floor(getOutPoint() + 0.5), keyedWholeFrames(selected(parts)),
                         [&](double f) { return getKeyFlags(f, parts); });
    return next >= 0;
}

bool NonRigidTransform::findSurroundingKeys(int frame, unsigned mask, int& previous, int& next, int parts) const
{
    findPreviousKey(frame, mask, previous, parts);
    findNextKey(frame, mask, next, parts);
    return previous >= 0 && previous < next;
}

void NonRigidTransform::recomputeIdentity()
{
    identity_ = keyCount(translate_) == 0 && keyCount(rotate_) == 0 && keyCount(scale_) == 0;
}

void NonRigidTransform::removeKey(double frame, int parts)
{
    TransformKeys::removeKeys(selected(parts), frame);
    recomputeIdentity();
}

double NonRigidTransform::getInPoint() const
{
    return std::min({translate_.inPoint(), rotate_.inPoint(), scale_.inPoint()});
}

double NonRigidTransform::getOutPoint() const
{
    return std::max({translate_.outPoint(), rotate_.outPoint(), scale_.outPoint()});
}

void NonRigidTransform::getRange(double& in, double& out) const
{
    in = getInPoint();
    out = getOutPoint();
}

void NonRigidTransform::setInPoint(double in)
{
    translate_.setInPoint(in);
    rotate_.setInPoint(in);
    scale_.setInPoint(in);
}

void NonRigidTransform::setOutPoint(double out)
{
    translate_.setOutPoint(out);
    rotate_.setOutPoint(out);
    scale_.setOutPoint(out);
}

void NonRigidTransform::setRange(double in, double out)
{
    translate_.setRange(in, out);
    rotate_.setRange(in, out);
    scale_.setRange(in, out);
}

void NonRigidTransform::shiftKeys(int offset)
{
    const double in = getInPoint();
    const double out = getOutPoint();
    shiftChannel(translate_, offset);
    shiftChannel(rotate_, offset);
    shiftChannel(scale_, offset);
    setRange(std::max(in + offset, 0.0), std::max(out + offset, 0.0));
}

void NonRigidTransform::unwrapRotationKeys()
{
    const int count = keyCount(rotate_);
    if (identity_ || count < 2)
        return;
    for (int i = 1; i < count; ++i) {
        const Vector3 previous = getRotation(keyFrame(rotate_, i - 1));
        const double frame = keyFrame(rotate_, i);
        Vector3 current = getRotation(frame);
        bool changed = false;
        for (int c = 0; c < 3; ++c)
            changed = unwrapAngle(previous[c], current[c]) || changed;
        if (!changed)
            continue;
        const unsigned flags = keyFlags(rotate_, i, 0) | keyFlags(rotate_, i, 1) | keyFlags(rotate_, i, 2);
        setRotation(frame, current, flags, false);
    }
}

void NonRigidTransform::blend(double frame, double weight, const NonRigidTransform& a, const NonRigidTransform& b,
                              int parts)
{
    const Vector3 ta = a.getTranslation(frame), tb = b.getTranslation(frame);
    const Quaternion qa = a.getRotationQuaternion(frame), qb = b.getRotationQuaternion(frame);
    const Vector3 sa = a.getScale(frame), sb = b.getScale(frame);
    const unsigned translationFlags = a.getKeyFlags(frame, TRANSLATION) | b.getKeyFlags(frame, TRANSLATION);
    const unsigned rotationFlags = a.getKeyFlags(frame, ROTATION) | b.getKeyFlags(frame, ROTATION);
    const unsigned scaleFlags = a.getKeyFlags(frame, SCALE) | b.getKeyFlags(frame, SCALE);
    if (parts & TRANSLATION)
        setTranslation(frame, vec3Interpolate(ta, tb, weight), translationFlags, false);
    if (parts & ROTATION)
        setRotationQuaternion(frame, quatInterpolate(qa, qb, weight), rotationFlags, false);
    if (parts & SCALE)
        setScale(frame, vec3Interpolate(sa, sb, weight), scaleFlags, false);
}

void NonRigidTransform::convertCoordinateSystem(int fromHandedness, int fromUp, int toHandedness, int toUp,
                                                bool positiveScale)
{
    if (identity_)
        return;
    for (int k = 0; k < keyCount(translate_); ++k) {
        const double f = keyFrame(translate_, k);
        translate_.setValue(f, Point3Param(::convertCoordinateSystem(vectorAt(translate_, f), fromHandedness, fromUp,
                                                                     toHandedness, toUp)));
    }
    for (int k = 0; k < keyCount(rotate_); ++k) {
        const double f = keyFrame(rotate_, k);
        const Quaternion q = quaternionFromEulerDegrees(vectorAt(rotate_, f), 0);
        const Quaternion converted = convertRotationCoordinateSystem(q, fromHandedness, fromUp, toHandedness, toUp);
        rotate_.setValue(f, Point3Param(quaternionToEulerDegrees(converted, 0)));
    }
    for (int k = 0; k < keyCount(scale_); ++k) {
        const double f = keyFrame(scale_, k);
        Vector3 s = ::convertCoordinateSystem(vectorAt(scale_, f), fromHandedness, fromUp, toHandedness, toUp);
        if (positiveScale)
            s = Vector3(std::fabs(s.x), std::fabs(s.y), std::fabs(s.z));
        scale_.setValue(f, Point3Param(s));
    }
    unwrapRotationKeys();
}

void NonRigidTransform::convertToCoordinateSystem(int handedness, int upAxis)
{
    convertCoordinateSystem(0, 0, handedness, upAxis, true);
}

void NonRigidTransform::convertFromCoordinateSystem(int handedness, int upAxis)
{
    convertCoordinateSystem(handedness, upAxis, 0, 0, false);
}
