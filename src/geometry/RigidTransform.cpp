#include "geometry/RigidTransform.h"

#include "geometry/CoordinateSystem.h"
#include "geometry/EulerAngles.h"
#include "geometry/MatrixUtils.h"
#include "geometry/TextNumbers.h"
#include "geometry/TransformKeys.h"
#include "utils/ApplicationLog.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <QMutexLocker>

#include <algorithm>
#include <map>
#include <cmath>
#include <string>

using namespace TransformKeys;

namespace {

constexpr unsigned kKeyed = 2;
constexpr int kProtectLocked = 8;
constexpr double kIdentityLookat = 10.0;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

// ---------------------------------------------------------------------------
// Free functions

Matrix4 composeTransformMatrix(const Vector3& t, const Quaternion& q, double s, bool inverse)
{
    Matrix4 translation = mat4Identity();
    translation(0, 3) = t.x;
    translation(1, 3) = t.y;
    translation(2, 3) = t.z;
    const Matrix3 r3 = mat3FromQuaternion(q);
    Matrix4 rotation = mat4Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation(r, c) = r3(r, c);
    Matrix4 scale = mat4Identity();
    scale(0, 0) = s;
    scale(1, 1) = s;
    scale(2, 2) = s;
    Matrix4 m = mat4Mul(scale, mat4Mul(translation, rotation));
    if (inverse)
        m = mat4Inverse(m);
    return m;
}

void decomposeTransformMatrix(const Matrix4& m, Vector3& t, Quaternion& q, double& s)
{
    double length[3];
    for (int c = 0; c < 3; ++c)
        length[c] = std::sqrt(m(0, c) * m(0, c) + m(1, c) * m(1, c) + m(2, c) * m(2, c));
    s = (length[0] + length[1] + length[2]) / 3.0;
    Matrix3 r;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            r(row, c) = m(row, c) / length[c];
    q = quatFromMatrix3(r);
    t = Vector3(m(0, 3) / length[0], m(1, 3) / length[1], m(2, 3) / length[2]);
}

Quaternion lookAtQuaternion(const Vector3& eye, const Vector3& target, double roll)
{
    const Vector3 d = vec3Normalised(vec3Sub(target, eye));
    Vector3 u(0.0, 1.0, 0.0);
    if (std::fabs(vec3Dot(d, u)) == 1.0)
        u = vec3Normalised(vec3Cross(d, Vector3(1.0, 0.0, 0.0)));
    const Vector3 right = vec3Normalised(vec3Cross(u, d));
    const Vector3 up = vec3Normalised(vec3Cross(d, right));
    Matrix3 basis;
    for (int r = 0; r < 3; ++r) {
        basis(r, 0) = right[r];
        basis(r, 1) = up[r];
        basis(r, 2) = d[r];
    }
    const Matrix3 rollMatrix = mat3FromQuaternion(quaternionFromEulerDegrees(Vector3(0.0, 0.0, roll), 0));
    return quatFromMatrix3(mat3Mul(basis, rollMatrix));
}

bool unwrapAngle(double reference, double& angle)
{
    const double e = std::fabs(angle - reference);
    if (std::fabs(angle + 360.0 - reference) < e) {
        angle += 360.0;
        return true;
    }
    if (std::fabs(angle - 360.0 - reference) < e) {
        angle -= 360.0;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Construction and persistence

RigidTransform::RigidTransform()
{
    reset();
}

RigidTransform::RigidTransform(const RigidTransform& other)
    : identity_(other.identity_.load()),
      translate_(other.translate_),
      rotate_(other.rotate_),
      scale_(other.scale_),
      lookat_(other.lookat_),
      baseTranslate_(other.baseTranslate_),
      baseRotate_(other.baseRotate_),
      baseScale_(other.baseScale_)
{
}

RigidTransform::RigidTransform(IOReadBuffer& buffer)
{
    read(buffer);
}

RigidTransform& RigidTransform::operator=(const RigidTransform& other)
{
    if (this == &other)
        return *this;
    translate_ = other.translate_;
    rotate_ = other.rotate_;
    scale_ = other.scale_;
    lookat_ = other.lookat_;
    baseTranslate_ = other.baseTranslate_;
    baseRotate_ = other.baseRotate_;
    baseScale_ = other.baseScale_;
    identity_ = other.identity_.load();
    return *this;
}

RigidTransform::~RigidTransform() = default;

RigidTransform* RigidTransform::clone() const
{
    return new RigidTransform(*this);
}

void RigidTransform::reset()
{
    baseTranslate_ = Vector3();
    baseRotate_ = Quaternion();
    baseScale_ = 1.0;
    removeKey(-1.0, ALL);
}

void RigidTransform::write(IOWriteBuffer& buffer) const
{
    buffer.putInt(version);
    const bool identity = identity_.load();
    buffer.putBool(identity);
    if (identity)
        return;
    translate_.write(buffer);
    rotate_.write(buffer);
    scale_.write(buffer);
    lookat_.write(buffer);
    buffer.putPoint3(baseTranslate_);
    buffer.putQuaternion(baseRotate_);
    buffer.putDouble(baseScale_);
}

bool RigidTransform::read(IOReadBuffer& buffer)
{
    reset();
    const int32_t recordVersion = buffer.getInt();
    if (buffer.failed())
        return false;
    if (recordVersion < 0 || recordVersion > version) {
        ApplicationLog::log("Rigid transform record of version " + std::to_string(recordVersion) +
                            " is not known (newest " + std::to_string(version) + "); the transform is left empty");
        return false;
    }
    const bool identity = buffer.getBool();
    if (!identity) {
        // Read into fresh channels so that a damaged record leaves nothing
        // half read (or with a wrong number of components) behind.
        BezierAnimParamType<Point3Param> translate;
        BezierAnimParamType<Point3Param> rotate;
        BezierAnimParamType<FloatParam> scale;
        BezierAnimParamType<FloatParam> lookat;
        bool ok = readChannel(translate, buffer) && readChannel(rotate, buffer) && readChannel(scale, buffer);
        if (ok && recordVersion > 1)
            ok = readChannel(lookat, buffer);
        Vector3 baseTranslate;
        Quaternion baseRotate;
        double baseScale = 1.0;
        if (ok && recordVersion > 2) {
            buffer.getPoint3(baseTranslate);
            buffer.readQuaternion(baseRotate);
            baseScale = buffer.getDouble();
        }
        if (!ok || buffer.failed()) {
            ApplicationLog::log("Rigid transform record is damaged or cut short; the transform is left empty");
            return false;
        }
        translate_ = translate;
        rotate_ = rotate;
        scale_ = scale;
        if (recordVersion > 1)
            lookat_ = lookat;
        baseTranslate_ = baseTranslate;
        baseRotate_ = baseRotate;
        baseScale_ = baseScale;
    }
    identity_ = identity;
    return true;
}

bool RigidTransform::setXML(const XMLElement& element)
{
    reset();
    if (element.getAttribute("type") != "SRT")
        return false;
    for (int i = 0; i < element.getNumChildren(); ++i) {
        const XMLElement* child = element.getChild(i);
        if (!child)
            continue;
        const std::string& name = child->getName();
        if (name == "bezierAnimParam") {
            const std::string channel = child->getAttribute("name");
            if (channel == "translate")
                translate_.setXML(*child);
            else if (channel == "rotate")
                rotate_.setXML(*child);
            else if (channel == "scale")
                scale_.setXML(*child);
            else if (channel == "lookat")
                lookat_.setXML(*child);
        } else if (name == "identity") {
            identity_ = child->getValue() == "1";
        } else if (name == "baseTranslate") {
            double x, y, z;
            if (cScan(child->getValue(), "%lg%lg%lg", &x, &y, &z) == 3)
                baseTranslate_ = Vector3(x, y, z);
        } else if (name == "baseRotate") {
            double x, y, z, w;
            if (cScan(child->getValue(), "%lg%lg%lg%lg", &x, &y, &z, &w) == 4)
                baseRotate_ = Quaternion(x, y, z, w);
        } else if (name == "baseScale") {
            double s;
            if (cScan(child->getValue(), "%lg", &s) == 1)
                baseScale_ = s;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reading at a frame

Vector3 RigidTransform::translationAt(double frame) const
{
    return vectorAt(translate_, frame);
}

Vector3 RigidTransform::rotationAt(double frame) const
{
    return vectorAt(rotate_, frame);
}

double RigidTransform::scaleAt(double frame) const
{
    return floatAt(scale_, frame, 1.0);
}

double RigidTransform::lookatAt(double frame) const
{
    return floatAt(lookat_, frame);
}

Vector3 RigidTransform::getTranslation(double frame) const
{
    return identity_ ? Vector3() : translationAt(frame);
}

Vector3 RigidTransform::getRotation(double frame) const
{
    return identity_ ? Vector3() : rotationAt(frame);
}

Quaternion RigidTransform::getRotationQuaternion(double frame) const
{
    return identity_ ? Quaternion() : quaternionFromEulerDegrees(rotationAt(frame), 0);
}

Matrix3 RigidTransform::getRotationMatrix(double frame) const
{
    return mat3FromQuaternion(getRotationQuaternion(frame));
}

double RigidTransform::getScale(double frame) const
{
    return identity_ ? 1.0 : scaleAt(frame);
}

double RigidTransform::getLookatDistance(double frame) const
{
    return identity_ ? kIdentityLookat : lookatAt(frame);
}

Matrix4 RigidTransform::getMatrix(double frame, bool inverse) const
{
    if (identity_)
        return mat4Identity();
    return composeTransformMatrix(translationAt(frame), quaternionFromEulerDegrees(rotationAt(frame), 0),
                                  scaleAt(frame), inverse);
}

void RigidTransform::getGLMatrix(double frame, double matrix[16], bool inverse) const
{
    const Matrix4 m = getMatrix(frame, inverse);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            matrix[c * 4 + r] = m(r, c);
}

// ---------------------------------------------------------------------------
// Keying

void RigidTransform::keyTranslation(double frame, const Vector3& v, unsigned keyFlags)
{
    QMutexLocker lock(&mutex_);
    translate_.setKey(frame, Point3Param(v), static_cast<int>(keyFlags), kProtectLocked);
}

void RigidTransform::keyRotation(double frame, const Vector3& v, unsigned keyFlags)
{
    QMutexLocker lock(&mutex_);
    rotate_.setKey(frame, Point3Param(v), static_cast<int>(keyFlags), kProtectLocked);
}

void RigidTransform::keyScale(double frame, double s, unsigned keyFlags)
{
    QMutexLocker lock(&mutex_);
    scale_.setKey(frame, FloatParam(s), static_cast<int>(keyFlags), kProtectLocked);
}

void RigidTransform::keyLookat(double frame, double distance)
{
    QMutexLocker lock(&mutex_);
    lookat_.setKey(frame, FloatParam(distance), static_cast<int>(kKeyed), kProtectLocked);
}

void RigidTransform::setTranslation(double frame, const Vector3& translation, unsigned keyFlags, bool keepOthers)
{
    const bool wasIdentity = identity_;
    keyTranslation(frame, translation, keyFlags);
    if (keepOthers) {
        keyScale(frame, wasIdentity ? 1.0 : scaleAt(frame), keyFlags);
        keyRotation(frame, wasIdentity ? Vector3() : rotationAt(frame), keyFlags);
        keyLookat(frame, wasIdentity ? kIdentityLookat : lookatAt(frame));
    }
    identity_ = false;
}

void RigidTransform::setRotation(double frame, const Vector3& degrees, unsigned keyFlags, bool keepOthers)
{
    const bool wasIdentity = identity_;
    keyRotation(frame, degrees, keyFlags);
    if (keepOthers) {
        keyTranslation(frame, wasIdentity ? Vector3() : translationAt(frame), keyFlags);
        keyScale(frame, wasIdentity ? 1.0 : scaleAt(frame), keyFlags);
        keyLookat(frame, wasIdentity ? kIdentityLookat : lookatAt(frame));
    }
    identity_ = false;
}

void RigidTransform::setScale(double frame, double s, unsigned keyFlags, bool keepOthers)
{
    const bool wasIdentity = identity_;
    keyScale(frame, s, keyFlags);
    if (keepOthers) {
        keyTranslation(frame, wasIdentity ? Vector3() : translationAt(frame), keyFlags);
        keyRotation(frame, wasIdentity ? Vector3() : rotationAt(frame), keyFlags);
        keyLookat(frame, wasIdentity ? kIdentityLookat : lookatAt(frame));
    }
    identity_ = false;
}

void RigidTransform::setRotationQuaternion(double frame, const Quaternion& q, unsigned keyFlags, bool keepOthers)
{
    setRotation(frame, quaternionToEulerDegrees(q, 0), keyFlags, keepOthers);
}

void RigidTransform::setRotationMatrix(double frame, const Matrix3& m, unsigned keyFlags, bool keepOthers)
{
    setRotationQuaternion(frame, quatFromMatrix3(m), keyFlags, keepOthers);
}

void RigidTransform::setLookatDistance(double frame, double distance)
{
    keyLookat(frame, distance);
    identity_ = false;
}

void RigidTransform::keyAll(double frame, int parts)
{
    // Every value is read before the first key clears the identity flag.
    const Vector3 t = getTranslation(frame);
    const Vector3 r = getRotation(frame);
    const double s = getScale(frame);
    if (parts & TRANSLATION)
        setTranslation(frame, t, kKeyed, false);
    if (parts & ROTATION)
        setRotation(frame, r, kKeyed, false);
    if (parts & SCALE)
        setScale(frame, s, kKeyed, false);
}

// ---------------------------------------------------------------------------
// Key queries

std::vector<BezierAnimParam*> RigidTransform::selected(int parts, bool withLookat)
{
    std::vector<BezierAnimParam*> channels;
    if (parts & TRANSLATION)
        channels.push_back(&translate_);
    if (parts & ROTATION) {
        channels.push_back(&rotate_);
        if (withLookat)
            channels.push_back(&lookat_);
    }
    if (parts & SCALE)
        channels.push_back(&scale_);
    return channels;
}

std::vector<const BezierAnimParam*> RigidTransform::selected(int parts) const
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

int RigidTransform::getNumKeys(int parts) const
{
    int count = 0;
    for (const BezierAnimParam* channel : selected(parts))
        count = std::max(count, keyCount(*channel));
    return count;
}

bool RigidTransform::isKey(double frame, int parts) const
{
    return !identity_ && isKeyAt(selected(parts), frame);
}

bool RigidTransform::isOnlyKey(double frame, int parts) const
{
    if (!isKey(frame, parts))
        return false;
    for (const BezierAnimParam* channel : selected(parts))
        if (channel->isKey(frame, 0) && keyCount(*channel) == 1)
            return true;
    return false;
}

unsigned RigidTransform::getKeyFlags(double frame, int parts) const
{
    return identity_ ? 0 : flagsAt(selected(parts), frame);
}

std::vector<int> RigidTransform::fetchFlags(int from, int to, int parts) const
{
    KV_ASSERT(to >= from);
    if (to < from)
        return {};
    return TransformKeys::fetchFlags(identity_ ? std::vector<const BezierAnimParam*>() : selected(parts), from, to);
}

void RigidTransform::getKeyFrames(int from, int to, std::vector<int>& frames, unsigned mask, int parts) const
{
    frames.clear();
    if (to < from || identity_)
        return;
    frames = keyFramesIn(selected(parts), from, to, mask);
}

bool RigidTransform::findPreviousKey(int frame, unsigned mask, int& previous, int parts) const
{
    previous = findPreviousFrame(frame, mask, std::floor(getInPoint() + 0.5), keyedWholeFrames(selected(parts)),
                                 [&](double f) { return getKeyFlags(f, parts); });
    return previous >= 0;
}

bool RigidTransform::findNextKey(int frame, unsigned mask, int& next, int parts) const
{
    next = findNextFrame(frame, mask, std::floor(getOutPoint() + 0.5), keyedWholeFrames(selected(parts)),
                         [&](double f) { return getKeyFlags(f, parts); });
    return next >= 0;
}

bool RigidTransform::findSurroundingKeys(int frame, unsigned mask, int& previous, int& next, int parts) const
{
    findPreviousKey(frame, mask, previous, parts);
    findNextKey(frame, mask, next, parts);
    return previous >= 0 && previous < next;
}

bool RigidTransform::getTranslationLockFlag(double frame, int component) const
{
    KV_ASSERT(component >= 0 && component < (int)translate_.numCurves());
    if (component < 0 || component >= static_cast<int>(translate_.numCurves()))
        return false;
    return (componentFlagsAt(translate_, static_cast<unsigned>(component), frame) & 8) != 0;
}

bool RigidTransform::getRotationLockFlag(double frame, int component) const
{
    KV_ASSERT(component >= 0 && component < (int)rotate_.numCurves());
    if (component < 0 || component >= static_cast<int>(rotate_.numCurves()))
        return false;
    return (componentFlagsAt(rotate_, static_cast<unsigned>(component), frame) & 8) != 0;
}

bool RigidTransform::getTranslationBounds(Vector3& min, Vector3& max) const
{
    const int count = keyCount(translate_);
    if (count < 2)
        return false;
    for (int k = 0; k < count; ++k) {
        const Vector3 t = getTranslation(keyFrame(translate_, k));
        if (k == 0) {
            min = max = t;
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            min[c] = std::min(min[c], t[c]);
            max[c] = std::max(max[c], t[c]);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Removing keys and ranges

void RigidTransform::recomputeIdentity()
{
    identity_ = keyCount(translate_) == 0 && keyCount(rotate_) == 0 && keyCount(scale_) == 0;
}

void RigidTransform::removeKey(double frame, int parts)
{
    TransformKeys::removeKeys(selected(parts, true), frame);
    recomputeIdentity();
}

void RigidTransform::removeKeysBetween(double from, double to, int parts)
{
    for (BezierAnimParam* channel : selected(parts, true))
        channel->removeKeysBetween(from, to);
    recomputeIdentity();
}

void RigidTransform::recalculateHandles(double frame, int parts)
{
    QMutexLocker lock(&mutex_);
    for (BezierAnimParam* channel : selected(parts, true))
        recalculateHandlesAt(*channel, frame);
}

double RigidTransform::getInPoint() const
{
    return std::min({translate_.inPoint(), rotate_.inPoint(), scale_.inPoint()});
}

double RigidTransform::getOutPoint() const
{
    return std::max({translate_.outPoint(), rotate_.outPoint(), scale_.outPoint()});
}

void RigidTransform::getRange(double& in, double& out) const
{
    in = getInPoint();
    out = getOutPoint();
}

void RigidTransform::setInPoint(double in)
{
    translate_.setInPoint(in);
    rotate_.setInPoint(in);
    scale_.setInPoint(in);
    lookat_.setInPoint(in);
}

void RigidTransform::setOutPoint(double out)
{
    translate_.setOutPoint(out);
    rotate_.setOutPoint(out);
    scale_.setOutPoint(out);
    lookat_.setOutPoint(out);
}

void RigidTransform::setRange(double in, double out)
{
    translate_.setRange(in, out);
    rotate_.setRange(in, out);
    scale_.setRange(in, out);
    lookat_.setRange(in, out);
}

// ---------------------------------------------------------------------------
// Edits of the whole path

void RigidTransform::transformTranslate(const Matrix4& m)
{
    transformPoints(translate_, m);
}

void RigidTransform::rationalizeCurve(BezierAnimParam& param)
{
    rationalize(param);
}

void RigidTransform::translate(const Vector3& v)
{
    Matrix4 m = mat4Identity();
    m(0, 3) = v.x;
    m(1, 3) = v.y;
    m(2, 3) = v.z;
    transformTranslate(m);
}

void RigidTransform::scalePositions(double s)
{
    Matrix4 m = mat4Identity();
    m(0, 0) = s;
    m(1, 1) = s;
    m(2, 2) = s;
    transformTranslate(m);
    for (int k = 0; k < keyCount(lookat_); ++k) {
        const double f = keyFrame(lookat_, k);
        lookat_.setValue(f, FloatParam(floatAt(lookat_, f) * s));
    }
}

void RigidTransform::scale(double s)
{
    for (BezierAnimParam* channel : {static_cast<BezierAnimParam*>(&scale_), static_cast<BezierAnimParam*>(&lookat_)}) {
        for (int k = 0; k < keyCount(*channel); ++k) {
            const double f = keyFrame(*channel, k);
            channel->setValue(f, FloatParam(floatAt(*channel, f) * s));
        }
    }
}

void RigidTransform::turnRotationKeys(const Quaternion& q)
{
    for (int k = 0; k < keyCount(rotate_); ++k) {
        const double f = keyFrame(rotate_, k);
        const Quaternion qk = quaternionFromEulerDegrees(rotationAt(f), 0);
        rotate_.setValue(f, Point3Param(quaternionToEulerDegrees(quatMul(q, qk), 0)));
    }
}

void RigidTransform::rotate(const Quaternion& q)
{
    const Matrix3 r = mat3FromQuaternion(q);
    Matrix4 m = mat4Identity();
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            m(row, c) = r(row, c);
    transformTranslate(m);
    turnRotationKeys(q);
    unwrapRotationKeys();
}

void RigidTransform::transform(const Matrix4& m)
{
    transformTranslate(m);
    const double length = std::sqrt(m(0, 0) * m(0, 0) + m(1, 0) * m(1, 0) + m(2, 0) * m(2, 0));
    Matrix3 r;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            r(row, c) = m(row, c) / length;
    turnRotationKeys(quatFromMatrix3(r));
    unwrapRotationKeys();
}

void RigidTransform::shiftKeys(int offset)
{
    const double in = getInPoint();
    const double out = getOutPoint();
    shiftChannel(translate_, offset);
    shiftChannel(rotate_, offset);
    shiftChannel(scale_, offset);
    shiftChannel(lookat_, offset);
    setRange(std::max(in + offset, 0.0), std::max(out + offset, 0.0));
}

void RigidTransform::unwrapRotationKeys()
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

void RigidTransform::smoothTranslation()
{
    smoothChannel(translate_);
}

void RigidTransform::smoothRotation()
{
    if (keyCount(rotate_) < 3)
        return;
    unwrapRotationKeys();
    smoothChannel(rotate_);
    unwrapRotationKeys();
}

void RigidTransform::flattenToMedian()
{
    const auto flatten = [this](BezierAnimParam& channel, bool rotation) {
        const int count = keyCount(channel);
        if (count == 0)
            return;
        std::vector<double> frames;
        std::vector<double> axis[3];
        for (int k = 0; k < count; ++k) {
            const double f = keyFrame(channel, k);
            const Vector3 v = rotation ? getRotation(f) : getTranslation(f);
            frames.push_back(f);
            for (int c = 0; c < 3; ++c)
                axis[c].push_back(v[c]);
        }
        const Vector3 m(median(axis[0]), median(axis[1]), median(axis[2]));
        channel.removeAllKeys();
        for (double f : frames) {
            if (rotation)
                setRotation(f, m, kKeyed, false);
            else
                setTranslation(f, m, kKeyed, false);
        }
    };
    flatten(translate_, false);
    if (keyCount(rotate_) > 0) {
        unwrapRotationKeys();
        flatten(rotate_, true);
    }
}

void RigidTransform::blend(double frame, double weight, const RigidTransform& a, const RigidTransform& b, int parts)
{
    // Everything is read before this transform is keyed: a or b may be
    // this transform itself.
    const Vector3 ta = a.getTranslation(frame), tb = b.getTranslation(frame);
    const Quaternion qa = a.getRotationQuaternion(frame), qb = b.getRotationQuaternion(frame);
    const double la = a.getLookatDistance(frame), lb = b.getLookatDistance(frame);
    const double sa = a.getScale(frame), sb = b.getScale(frame);
    const unsigned translationFlags = a.getKeyFlags(frame, TRANSLATION) | b.getKeyFlags(frame, TRANSLATION);
    const unsigned rotationFlags = a.getKeyFlags(frame, ROTATION) | b.getKeyFlags(frame, ROTATION);
    const unsigned scaleFlags = a.getKeyFlags(frame, SCALE) | b.getKeyFlags(frame, SCALE);
    if (parts & TRANSLATION)
        setTranslation(frame, vec3Interpolate(ta, tb, weight), translationFlags, false);
    if (parts & ROTATION) {
        setRotationQuaternion(frame, quatInterpolate(qa, qb, weight), rotationFlags, false);
        setLookatDistance(frame, weight * la + (1.0 - weight) * lb);
    }
    if (parts & SCALE)
        setScale(frame, weight * sa + (1.0 - weight) * sb, scaleFlags, false);
}

void RigidTransform::convertCoordinateSystem(int fromHandedness, int fromUp, int toHandedness, int toUp)
{
    if (identity_)
        return;
    baseTranslate_ = ::convertCoordinateSystem(baseTranslate_, fromHandedness, fromUp, toHandedness, toUp);
    baseRotate_ = convertRotationCoordinateSystem(baseRotate_, fromHandedness, fromUp, toHandedness, toUp);
    for (int k = 0; k < keyCount(translate_); ++k) {
        const double f = keyFrame(translate_, k);
        translate_.setValue(
            f, Point3Param(::convertCoordinateSystem(translationAt(f), fromHandedness, fromUp, toHandedness, toUp)));
    }
    for (int k = 0; k < keyCount(rotate_); ++k) {
        const double f = keyFrame(rotate_, k);
        const Quaternion q = quaternionFromEulerDegrees(rotationAt(f), 0);
        const Quaternion converted = convertRotationCoordinateSystem(q, fromHandedness, fromUp, toHandedness, toUp);
        rotate_.setValue(f, Point3Param(quaternionToEulerDegrees(converted, 0)));
    }
    unwrapRotationKeys();
}

void RigidTransform::convertToCoordinateSystem(int handedness, int upAxis)
{
    convertCoordinateSystem(0, 0, handedness, upAxis);
}

void RigidTransform::convertFromCoordinateSystem(int handedness, int upAxis)
{
    convertCoordinateSystem(handedness, upAxis, 0, 0);
}
