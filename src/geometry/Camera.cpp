#include "geometry/Camera.h"

#include "geometry/BezierParam.h"
#include "geometry/CoordinateSystem.h"
#include "geometry/EulerAngles.h"
#include "geometry/LinearAlgebra.h"
#include "geometry/MatrixUtils.h"
#include "geometry/MinimiseLM.h"
#include "geometry/TextNumbers.h"
#include "geometry/TransformKeys.h"
#include "geometry/TriangulateData.h"
#include "geometry/VectorMedian.h"
#include "utils/ApplicationLog.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/KvAssert.h"
#include "utils/SafeInputFile.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <QMutexLocker>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sys/stat.h>

using namespace TransformKeys;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInchesPerMm = 0.039370079;
// Frames in imported files beyond this are damage, not footage.
constexpr int kMaxImportFrame = 10000000;
// Camera description files are small; a larger file is not one.
constexpr long long kMaxCameraFileBytes = 64LL * 1024 * 1024;

// "%g" whatever locale Qt gave the C library: preset files are shared.
std::string formatG(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

double millimetresFromFilmBackUnits(double value, int units)
{
    switch (units) {
    case Camera::FILMBACK_INCHES: return value * 25.4;
    case Camera::FILMBACK_CM: return value * 10.0;
    default: return value;
    }
}

double filmBackUnitsFromMillimetres(double value, int units)
{
    switch (units) {
    case Camera::FILMBACK_INCHES: return value * kInchesPerMm;
    case Camera::FILMBACK_CM: return value * 0.1;
    default: return value;
    }
}

void logUnknown(const char* prefix, const std::string& text)
{
    ApplicationLog::log(std::string(prefix) + text + "]");
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The focal units a lower-cased text ends in, tested in the given order of
// endings; -1 when none matches.
int focalUnitsEnding(const std::string& lowered)
{
    if (endsWith(lowered, "mm"))
        return Camera::FOCAL_MM;
    if (endsWith(lowered, "cm"))
        return Camera::FOCAL_CM;
    if (endsWith(lowered, "in"))
        return Camera::FOCAL_INCHES;
    if (endsWith(lowered, "pix"))
        return Camera::FOCAL_PIXELS;
    return -1;
}

// "%d" of a frame attribute, held to frames a camera can have.
bool scanFrame(const std::string& text, int& frame)
{
    if (cScan(text, "%d", &frame) != 1)
        return false;
    return frame >= -kMaxImportFrame && frame <= kMaxImportFrame;
}

bool scanVector(const std::string& text, Vector3& v)
{
    return cScan(text, "%lg%lg%lg", &v.x, &v.y, &v.z) == 3 && std::isfinite(v.x) && std::isfinite(v.y) &&
           std::isfinite(v.z);
}

float focalValue(const BezierAnimParamType<FloatParam>& param, double frame)
{
    return float(param.evaluate(frame).getComponent(0));
}

// The GL projection of the image mapping g (pixels to normalised device
// x and y): its depth rows replaced by the perspective depth of the near and
// far distances, written column by column.
void glProjection(Matrix4 g, float nearDistance, float farDistance, double projection[16])
{
    const double u = -double(farDistance);
    const double v = -double(nearDistance);
    g(2, 0) = 0.0;
    g(2, 1) = 0.0;
    g(2, 2) = (u + v) / (u - v);
    g(2, 3) = 2.0 * u * v / (u - v);
    g(3, 0) = 0.0;
    g(3, 1) = 0.0;
    g(3, 2) = 1.0;
    g(3, 3) = 0.0;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            projection[4 * col + row] = g(row, col);
}

} // namespace

// ---------------------------------------------------------------- construction

Camera::Camera()
{
    setDefaults();
}

Camera::Camera(const Camera& other)
    : UniqueLabel(other)
    , linkedId_(other.linkedId_)
    , name_(other.name_)
    , focalType_(other.focalType_)
    , focalStatus_(other.focalStatus_)
    , focalUnits_(other.focalUnits_)
    , minFocalLength_(other.minFocalLength_)
    , maxFocalLength_(other.maxFocalLength_)
    , extents_(other.extents_)
    , frameRate_(other.frameRate_)
    , pixelAspect_(other.pixelAspect_)
    , filmBackHeight_(other.filmBackHeight_)
    , filmBackUnits_(other.filmBackUnits_)
    , transform_(other.transform_)
    , focalLength_(other.focalLength_)
    , translationConstraint_(other.translationConstraint_)
    , rotationConstraint_(other.rotationConstraint_)
    , translationSmoothing_(other.translationSmoothing_)
    , rotationSmoothing_(other.rotationSmoothing_)
    , focalSmoothing_(other.focalSmoothing_)
    , lockRoll_(other.lockRoll_)
    , isCopy_(other.isCopy_)
    , stereo_(other.stereo_)
    , helper_(other.helper_)
    , export_(other.export_)
    , nearDistance_(other.nearDistance_)
    , farDistance_(other.farDistance_)
    , solved_(other.solved_)
    , solverFlag_(other.solverFlag_)
{
}

Camera::Camera(IOReadBuffer& buffer)
{
    read(buffer);
}

Camera::~Camera() = default;

Camera* Camera::clone() const
{
    return new Camera(*this);
}

void Camera::setDefaults()
{
    focalStatus_ = UNKNOWN;
    focalUnits_ = FOCAL_MM;
    minFocalLength_ = -1.0f;
    maxFocalLength_ = -1.0f;
    nearDistance_ = -1.0f;
    farDistance_ = -1.0f;
    focalType_ = CONSTANT;
    extents_ = IntRectangle::nullRectangle;
    frameRate_ = 24.0;
    pixelAspect_ = 1.0;
    filmBackHeight_ = 1.0;
    filmBackUnits_ = FILMBACK_MM;
    translationConstraint_ = 3;
    rotationConstraint_ = 1;
    translationSmoothing_ = 0;
    rotationSmoothing_ = 0;
    focalSmoothing_ = 0;
    lockRoll_ = false;
    removeKey(-1.0, TRANSLATION | ROTATION | FOCAL);
}

void Camera::initFromFootage(const IntRectangle& extents, double frameRate, double pixelAspect, int firstFrame,
                             int lastFrame)
{
    extents_ = extents;
    frameRate_ = double(float(frameRate));
    pixelAspect_ = double(float(pixelAspect));
    filmBackHeight_ = 18.672;
    setRange(firstFrame, lastFrame);
}

void Camera::copyFocalModel(const Camera& other)
{
    focalType_ = other.focalType_;
    focalStatus_ = other.focalStatus_;
    focalUnits_ = other.focalUnits_;
    minFocalLength_ = other.minFocalLength_;
    maxFocalLength_ = other.maxFocalLength_;
    focalLength_ = other.focalLength_;
    focalSmoothing_ = other.focalSmoothing_;
}

void Camera::copyFilmBack(const Camera& other)
{
    filmBackHeight_ = other.getFilmBackHeight(FILMBACK_MM);
    filmBackUnits_ = other.filmBackUnits_;
    pixelAspect_ = other.pixelAspect_;
}

void Camera::applyPreset(const Preset& preset)
{
    filmBackHeight_ = preset.getFilmBackHeight(FILMBACK_MM);
    pixelAspect_ = preset.pixelAspect;
}

// ---------------------------------------------------------------- units

double Camera::convertFilmBackUnits(double value, int from, int to)
{
    if (from == to)
        return value;
    return filmBackUnitsFromMillimetres(millimetresFromFilmBackUnits(value, from), to);
}

double Camera::focalLengthUnitFactor(int from, int to) const
{
    if (from == to)
        return 1.0;
    const double H = imageHeight();
    double mm = 1.0;
    switch (from) {
    case FOCAL_INCHES: mm = 25.4; break;
    case FOCAL_CM: mm = 10.0; break;
    case FOCAL_PIXELS: mm = filmBackHeight_ * pixelAspect_ / H; break;
    default: break;
    }
    switch (to) {
    case FOCAL_INCHES: return mm * kInchesPerMm;
    case FOCAL_CM: return mm * 0.1;
    case FOCAL_PIXELS: return mm * H / (filmBackHeight_ * pixelAspect_);
    default: return mm;
    }
}

double Camera::convertFocalLength(double value, int from, int to) const
{
    return value * focalLengthUnitFactor(from, to);
}

int filmBackUnitsFromString(const std::string& text)
{
    if (text == "cm" || text == "centimeters" || text == "centimetres")
        return Camera::FILMBACK_CM;
    if (text == "in" || text == "inches")
        return Camera::FILMBACK_INCHES;
    if (text == "mm" || text == "millimeters" || text == "millimetres")
        return Camera::FILMBACK_MM;
    logUnknown("Camera: unknown film-back units [", text);
    return Camera::FILMBACK_MM;
}

int focalLengthUnitsFromString(const std::string& text)
{
    if (text == "cm" || text == "centimeters" || text == "centimetres")
        return Camera::FOCAL_CM;
    if (text == "in" || text == "inches")
        return Camera::FOCAL_INCHES;
    if (text == "mm" || text == "millimeters" || text == "millimetres")
        return Camera::FOCAL_MM;
    if (text == "px" || text == "pix" || text == "pixels")
        return Camera::FOCAL_PIXELS;
    logUnknown("Camera: unknown focal length units [", text);
    return Camera::FOCAL_MM;
}

std::string focalLengthUnitsName(int units)
{
    static const char* const names[] = {"pix", "mm", "in", "cm"};
    return units >= 0 && units < 4 ? names[units] : "error";
}

int focalTypeFromString(const std::string& text)
{
    if (text == "var" || text == "variable")
        return Camera::VARIABLE;
    if (text == "const" || text == "constant")
        return Camera::CONSTANT;
    logUnknown("Camera: unknown parameter type [", text);
    return Camera::CONSTANT;
}

std::string focalTypeName(int type)
{
    return type == 0 ? "constant" : (type == 1 ? "variable" : "error");
}

int focalStatusFromString(const std::string& text)
{
    if (text == "unknown")
        return Camera::UNKNOWN;
    if (text == "known")
        return Camera::KNOWN;
    if (text == "initialized" || text == "initialised")
        return Camera::INITIALIZED;
    logUnknown("Camera: unknown focal status [", text);
    return Camera::UNKNOWN;
}

std::string focalStatusName(int status)
{
    static const char* const names[] = {"known", "initialized", "unknown"};
    return status >= 0 && status < 3 ? names[status] : "error";
}

int fovUnitsFromString(const std::string& text)
{
    if (text == "deg" || text == "degrees")
        return Camera::DEGREES;
    if (text == "rad" || text == "radians")
        return Camera::RADIANS;
    logUnknown("Camera: unknown FOV units [", text);
    return Camera::DEGREES;
}

// ---------------------------------------------------------------- film back and focal length

double Camera::getFilmBackHeight(int units) const
{
    return convertFilmBackUnits(filmBackHeight_, FILMBACK_MM, units);
}

double Camera::setFilmBackHeight(double value, int units)
{
    filmBackHeight_ = convertFilmBackUnits(value, units, FILMBACK_MM);
    return filmBackHeight_;
}

double Camera::getFilmBackWidth(int units) const
{
    return convertFilmBackUnits(filmBackHeight_ * pixelAspect_ * imageWidth() / imageHeight(), FILMBACK_MM, units);
}

double Camera::setFilmBackWidth(double value, int units)
{
    filmBackHeight_ = convertFilmBackUnits(value, units, FILMBACK_MM) * imageHeight() / (imageWidth() * pixelAspect_);
    return filmBackHeight_;
}

float Camera::getFocalLength(double frame, int units) const
{
    return float(convertFocalLength(focalValue(focalLength_, frame), FOCAL_PIXELS, units));
}

void Camera::setFocalLength(double frame, float value, int units, int keyFlags)
{
    QMutexLocker lock(&mutex_);
    if (focalType_ == CONSTANT)
        focalLength_.removeAllKeys();
    const FloatParam pixels(double(float(convertFocalLength(double(value), units, FOCAL_PIXELS))));
    focalLength_.setKey(frame, pixels, keyFlags, 8);
}

void Camera::setFocalType(int type)
{
    focalType_ = type;
    fillDefaultFocalBounds();
}

void Camera::setFocalStatus(int status)
{
    focalStatus_ = status;
    fillDefaultFocalBounds();
}

void Camera::fillDefaultFocalBounds()
{
    if (focalStatus_ != INITIALIZED || (minFocalLength_ >= 0.0f && maxFocalLength_ >= 0.0f))
        return;
    minFocalLength_ = float(getDefaultMinFocalLength(FOCAL_PIXELS));
    maxFocalLength_ = float(getDefaultMaxFocalLength(FOCAL_PIXELS));
}

float Camera::getMinFocalLength(int units) const
{
    return minFocalLength_ < 0.0f ? -1.0f : float(convertFocalLength(minFocalLength_, FOCAL_PIXELS, units));
}

float Camera::getMaxFocalLength(int units) const
{
    return maxFocalLength_ < 0.0f ? -1.0f : float(convertFocalLength(maxFocalLength_, FOCAL_PIXELS, units));
}

void Camera::setMinFocalLength(float value, int units)
{
    minFocalLength_ = float(convertFocalLength(value, units, FOCAL_PIXELS));
}

void Camera::setMaxFocalLength(float value, int units)
{
    maxFocalLength_ = float(convertFocalLength(value, units, FOCAL_PIXELS));
}

double Camera::defaultFocalLength(double tangent, bool roundUp, int units) const
{
    const double pixels = imageWidth() / (2.0 * tangent);
    const double mm = convertFocalLength(pixels, FOCAL_PIXELS, FOCAL_MM);
    return convertFocalLength(roundUp ? std::ceil(mm) : std::floor(mm), FOCAL_MM, units);
}

double Camera::getDefaultMaxFocalLength(int units) const
{
    return defaultFocalLength(std::tan(0.1308996938995747), false, units);
}

double Camera::getDefaultMinFocalLength(int units) const
{
    return defaultFocalLength(std::tan(0.8726646259971648), true, units);
}

double Camera::getDefaultFocalLength(int units) const
{
    return defaultFocalLength(std::tan(0.39269908169872414), true, units);
}

void Camera::setHorizontalFOV(double frame, float fov, int fovUnits, int keyFlags)
{
    if (fovUnits == RADIANS)
        fov = fov * 57.29578f;
    const double f = imageWidth() / (std::tan(double(fov) * kPi / 360.0) * 2.0);
    setFocalLength(frame, float(f), FOCAL_PIXELS, keyFlags);
}

void Camera::setVerticalFOV(double frame, float fov, int fovUnits, int keyFlags)
{
    if (fovUnits == RADIANS)
        fov = fov * 57.29578f;
    const double f = imageHeight() / (std::tan(double(fov) * kPi / 360.0) * (pixelAspect_ * 2.0));
    setFocalLength(frame, float(f), FOCAL_PIXELS, keyFlags);
}

float Camera::horizontalFOVFromFocalLength(double focalPixels, int fovUnits) const
{
    const float degrees = float(std::atan(imageWidth() / (2.0 * focalPixels)) * 360.0 / kPi);
    return fovUnits == RADIANS ? degrees * 0.017453292f : degrees;
}

float Camera::verticalFOVFromFocalLength(double focalPixels, int fovUnits) const
{
    const double degrees = std::atan(imageHeight() / (2.0 * focalPixels * pixelAspect_)) * 360.0 / kPi;
    return float(fovUnits == RADIANS ? degrees * 0.01745329238474369 : degrees);
}

float Camera::getHorizontalFOV(double frame, int fovUnits) const
{
    return horizontalFOVFromFocalLength(getFocalLength(frame, FOCAL_PIXELS), fovUnits);
}

float Camera::getVerticalFOV(double frame, int fovUnits) const
{
    return verticalFOVFromFocalLength(getFocalLength(frame, FOCAL_PIXELS), fovUnits);
}

Point2 Camera::getImageCentre() const
{
    return Point2((double(extents_.xmin) + double(extents_.xmax)) * 0.5,
                  (double(extents_.ymin) + double(extents_.ymax)) * 0.5);
}

void Camera::getFocalLengthRange(double& min, double& max, int units) const
{
    min = HUGE_VAL;
    max = 0.0;
    const double first = std::floor(getInPoint());
    const double last = std::ceil(getOutPoint());
    if (!std::isfinite(first) || !std::isfinite(last))
        return;
    // Counted steps: far from zero, frame + 1 would be frame again.
    for (int step = 0; step <= maxFrameWalk && first + step <= last; ++step) {
        const double f = getFocalLength(first + step, units);
        if (f < min)
            min = f;
        if (f > max)
            max = f;
    }
}

bool Camera::hasConstantFocalLength() const
{
    const int n = keyCount(focalLength_);
    if (n == 0)
        return true;
    const double first = focalValue(focalLength_, keyFrame(focalLength_, 0));
    for (int i = 1; i < n; ++i)
        if (std::fabs(focalValue(focalLength_, keyFrame(focalLength_, i)) - first) > 1e-6)
            return false;
    return true;
}

bool Camera::getFocalLengthLockFlag(double frame) const
{
    KV_ASSERT(focalLength_.numCurves() == 1);
    if (focalLength_.numCurves() < 1)
        return false;
    return (componentFlagsAt(focalLength_, 0, frame) & 8u) != 0;
}

BezierAnimParamType<FloatParam> Camera::getFocalLengthAnimParam(int units) const
{
    BezierAnimParamType<FloatParam> fp(focalLength_);
    if (units != FOCAL_PIXELS) {
        KV_ASSERT(fp.numCurves() == 1);
        Matrix3 m = mat3Identity();
        m(1, 1) = focalLengthUnitFactor(FOCAL_PIXELS, units);
        for (unsigned c = 0; c < fp.numCurves(); ++c)
            fp.curve(c).transform(m);
    }
    return fp;
}

// ---------------------------------------------------------------- motion

Vector3 Camera::getTranslation(double frame) const
{
    return transform_.getTranslation(frame);
}

void Camera::setTranslation(double frame, const Vector3& t, int keyFlags, bool keepOthers)
{
    transform_.setTranslation(frame, t, unsigned(keyFlags), keepOthers);
}

Vector3 Camera::getRotation(double frame) const
{
    return transform_.getRotation(frame);
}

void Camera::setRotation(double frame, const Vector3& degrees, int keyFlags, bool keepOthers)
{
    transform_.setRotation(frame, degrees, unsigned(keyFlags), keepOthers);
}

Quaternion Camera::getRotationQuaternion(double frame) const
{
    return quaternionFromEulerDegrees(getRotation(frame), 0);
}

void Camera::setRotationQuaternion(double frame, const Quaternion& q, int keyFlags, bool keepOthers)
{
    setRotation(frame, quaternionToEulerDegrees(q, 0), keyFlags, keepOthers);
}

Matrix3 Camera::getRotationMatrix(double frame) const
{
    return mat3FromQuaternion(getRotationQuaternion(frame));
}

void Camera::setRotationMatrix(double frame, const Matrix3& m, int keyFlags, bool keepOthers)
{
    setRotationQuaternion(frame, quatFromMatrix3(m), keyFlags, keepOthers);
}

namespace {

Vector3 axisOf(const Matrix3& r, int index, bool transposed)
{
    if (transposed)
        return vec3Normalised(Vector3(r(index, 0), r(index, 1), r(index, 2)));
    return vec3Normalised(Vector3(r(0, index), r(1, index), r(2, index)));
}

} // namespace

Vector3 Camera::getXAxis(double frame, bool transposed) const
{
    return axisOf(getRotationMatrix(frame), 0, transposed);
}

Vector3 Camera::getYAxis(double frame, bool transposed) const
{
    return axisOf(getRotationMatrix(frame), 1, transposed);
}

Vector3 Camera::getZAxis(double frame, bool transposed) const
{
    return axisOf(getRotationMatrix(frame), 2, transposed);
}

double Camera::getScale(double frame) const
{
    return transform_.getScale(frame);
}

void Camera::setScale(double frame, double s, int keyFlags, bool keepOthers)
{
    transform_.setScale(frame, s, unsigned(keyFlags), keepOthers);
}

double Camera::getLookatDistance(double frame) const
{
    return transform_.getLookatDistance(frame);
}

void Camera::setLookatDistance(double frame, double distance)
{
    transform_.setLookatDistance(frame, distance);
}

void Camera::lookAt(double frame, const Vector3& target, double roll, int keyFlags, bool keepOthers)
{
    const Vector3 p = getTranslation(frame);
    setRotationQuaternion(frame, lookAtQuaternion(p, target, roll), keyFlags, keepOthers);
    setLookatDistance(frame, vec3Length(target - p));
}

Vector3 Camera::getLookAt(double frame, double distance, double& roll) const
{
    roll = getRotation(frame).z;
    return getTranslation(frame) + getZAxis(frame, false) * distance;
}

bool Camera::getTranslationLockFlag(double frame, int component) const
{
    return transform_.getTranslationLockFlag(frame, component);
}

bool Camera::getRotationLockFlag(double frame, int component) const
{
    return transform_.getRotationLockFlag(frame, component);
}

bool Camera::getTranslationBounds(Vector3& min, Vector3& max) const
{
    return transform_.getTranslationBounds(min, max);
}

void Camera::translate(const Vector3& v)
{
    transform_.translate(v);
}

void Camera::rotate(const Quaternion& q)
{
    transform_.rotate(q);
}

void Camera::transform(const Matrix4& m)
{
    transform_.transform(m);
    if (0.0f <= nearDistance_ && nearDistance_ <= farDistance_) {
        const float s = float((m(0, 0) + m(1, 1) + m(2, 2)) / 3.0);
        nearDistance_ *= s;
        farDistance_ *= s;
    }
}

void Camera::scalePositions(double s)
{
    transform_.scalePositions(s);
    if (0.0f <= nearDistance_ && nearDistance_ <= farDistance_) {
        nearDistance_ = float(double(nearDistance_) * s);
        farDistance_ = float(double(farDistance_) * s);
    }
}

void Camera::convertToCoordinateSystem(int handedness, int upAxis)
{
    transform_.convertToCoordinateSystem(handedness, upAxis);
}

void Camera::convertFromCoordinateSystem(int handedness, int upAxis)
{
    transform_.convertFromCoordinateSystem(handedness, upAxis);
}

void Camera::unwrapRotation()
{
    transform_.unwrapRotationKeys();
}

void Camera::smoothTranslation()
{
    transform_.smoothTranslation();
}

void Camera::smoothRotation()
{
    transform_.smoothRotation();
}

void Camera::setStaticConstraints()
{
    translationConstraint_ = 0;
    rotationConstraint_ = 0;
    transform_.flattenToMedian();
}

void Camera::setNormalConstraints()
{
    translationConstraint_ = 3;
    rotationConstraint_ = 1;
}

// ---------------------------------------------------------------- keys and range

void Camera::removeKey(double frame, int parts)
{
    if (parts & 7)
        transform_.removeKey(frame, parts & 7);
    if (parts & FOCAL) {
        if (frame < 0.0)
            focalLength_.removeAllKeys();
        else
            focalLength_.removeKey(frame);
    }
}

void Camera::removeKeysBetween(double from, double to, int parts)
{
    if (parts & 7)
        transform_.removeKeysBetween(from, to, parts & 7);
    if (parts & FOCAL)
        focalLength_.removeKeysBetween(from, to);
}

void Camera::keyAll(double frame, int parts)
{
    if (parts & 7)
        transform_.keyAll(frame, parts & 7);
    if (parts & FOCAL)
        setFocalLength(frame, getFocalLength(frame, FOCAL_PIXELS), FOCAL_PIXELS, 2);
}

bool Camera::isKeyFrame(double frame, int parts) const
{
    if (frame < getInPoint() || frame > getOutPoint())
        return false;
    bool key = (parts & 7) && transform_.isKey(frame, parts & 7);
    if (parts & FOCAL)
        key = key || focalLength_.isKey(frame, 0);
    return key;
}

bool Camera::isOnlyKey(double frame, int parts) const
{
    if (!isKeyFrame(frame, parts))
        return false;
    bool only = (parts & 7) && transform_.isOnlyKey(frame, parts & 7);
    if ((parts & FOCAL) && focalLength_.numKeys(0) == 1)
        only = true;
    return only;
}

unsigned Camera::getKeyFlags(double frame, int parts) const
{
    unsigned flags = (parts & 7) ? transform_.getKeyFlags(frame, parts & 7) : 0u;
    if (parts & FOCAL)
        flags |= flagsAt(focalLength_, frame);
    return flags;
}

void Camera::recalculateHandles(double frame, int parts)
{
    if (parts & FOCAL)
        recalculateHandlesAt(focalLength_, frame);
    if (parts & 7)
        transform_.recalculateHandles(frame, parts & 7);
}

double Camera::getInPoint() const
{
    return std::min(focalLength_.inPoint(), transform_.getInPoint());
}

double Camera::getOutPoint() const
{
    return std::max(focalLength_.outPoint(), transform_.getOutPoint());
}

void Camera::getRange(double& in, double& out) const
{
    in = getInPoint();
    out = getOutPoint();
}

void Camera::getFrameRange(int& first, int& last) const
{
    first = roundToInt(getInPoint());
    last = roundToInt(getOutPoint());
}

void Camera::setInPoint(double frame)
{
    transform_.setInPoint(frame);
    focalLength_.setInPoint(frame);
}

void Camera::setOutPoint(double frame)
{
    transform_.setOutPoint(frame);
    focalLength_.setOutPoint(frame);
}

void Camera::setRange(double in, double out)
{
    transform_.setRange(in, out);
    focalLength_.setRange(in, out);
}

// ---------------------------------------------------------------- presets

Camera::Preset::Preset()
    : name("Unknown")
    , frameAspect(1.0)
    , filmBackHeight(18.672)
    , pixelAspect(1.0)
    , frameAspectNumerator(-1.0)
    , frameAspectDenominator(-1.0)
{
}

Camera::Preset::Preset(const std::string& name, double frameAspect, double filmBackHeight, double pixelAspect,
                       double frameAspectNumerator, double frameAspectDenominator)
    : name(name)
    , frameAspect(frameAspect)
    , filmBackHeight(filmBackHeight)
    , pixelAspect(pixelAspect)
    , frameAspectNumerator(frameAspectNumerator)
    , frameAspectDenominator(frameAspectDenominator)
{
}

bool Camera::Preset::operator==(const Preset& other) const
{
    return name == other.name && std::fabs(frameAspect - other.frameAspect) < 1e-5 &&
           std::fabs(filmBackHeight - other.filmBackHeight) < 1e-5 && std::fabs(pixelAspect - other.pixelAspect) < 1e-5;
}

XMLElement* Camera::Preset::getXML() const
{
    auto* element = new XMLElement("cameraPreset");
    element->addChild(new XMLElement("name", name));
    element->addChild(new XMLElement("pixelAspect", formatG(pixelAspect)));
    const std::string aspect = (frameAspectNumerator > 0 && frameAspectDenominator > 0)
                                   ? formatG(frameAspectNumerator) + "/" + formatG(frameAspectDenominator)
                                   : formatG(frameAspect);
    element->addChild(new XMLElement("frameAspect", aspect));
    element->addChild(new XMLElement("filmBackHeight", formatG(filmBackHeight)));
    return element;
}

double Camera::Preset::getFilmBackHeight(int units) const
{
    return convertFilmBackUnits(filmBackHeight, FILMBACK_MM, units);
}

double Camera::Preset::setFilmBackHeight(double value, int units)
{
    filmBackHeight = convertFilmBackUnits(value, units, FILMBACK_MM);
    return filmBackHeight;
}

double Camera::Preset::getFilmBackWidth(int units) const
{
    return convertFilmBackUnits(pixelAspect * filmBackHeight * frameAspect, FILMBACK_MM, units);
}

double Camera::Preset::setFilmBackWidth(double value, int units)
{
    filmBackHeight = convertFilmBackUnits(value, units, FILMBACK_MM) / (pixelAspect * frameAspect);
    return filmBackHeight;
}

// ---------------------------------------------------------------- persistence

void Camera::write(IOWriteBuffer& buffer) const
{
    buffer.putInt(version);
    buffer.putString(name_);
    buffer.putBool(isCopy_);
    buffer.putBool(stereo_);
    buffer.putBool(helper_);
    buffer.putUniqueId(getId());
    buffer.putBool(export_);
    buffer.putFloat(nearDistance_);
    buffer.putFloat(farDistance_);
    buffer.putInt(focalType_);
    buffer.putInt(focalStatus_);
    buffer.putInt(focalUnits_);
    buffer.putFloat(minFocalLength_);
    buffer.putFloat(maxFocalLength_);
    buffer.putInt(extents_.xmin);
    buffer.putInt(extents_.xmax);
    buffer.putInt(extents_.ymin);
    buffer.putInt(extents_.ymax);
    buffer.putDouble(frameRate_);
    buffer.putDouble(pixelAspect_);
    buffer.putDouble(filmBackHeight_);
    buffer.putInt(filmBackUnits_);
    transform_.write(buffer);
    focalLength_.write(buffer);
    buffer.putInt(translationConstraint_);
    buffer.putInt(rotationConstraint_);
    buffer.putBool(lockRoll_);
    buffer.putInt(translationSmoothing_);
    buffer.putInt(rotationSmoothing_);
    buffer.putInt(focalSmoothing_);
}

bool Camera::read(IOReadBuffer& buffer)
{
    const bool ok = readFields(buffer);
    if (!ok) {
        // A half-read camera would carry keys and settings of a damaged
        // record into a solve: start again from a default camera.
        setDefaults();
        name_ = "Camera01";
        isCopy_ = stereo_ = helper_ = false;
        export_ = true;
        transform_.reset();
        focalLength_.removeAllKeys();
        focalLength_.setRange(0.0, 0.0);
    }
    linkedId_ = UniqueId();
    solved_ = false;
    solverFlag_ = false;
    return ok;
}

bool Camera::readFields(IOReadBuffer& buffer)
{
    const int v = buffer.getInt();
    if (buffer.failed()) {
        ApplicationLog::log("Camera: the camera record is missing");
        return false;
    }
    if (v < 1 || v > version) {
        ApplicationLog::log("Camera: unknown camera record version " + std::to_string(v) + " (newest known " +
                            std::to_string(version) + ")");
        return false;
    }
    name_ = buffer.getString();
    isCopy_ = buffer.getBool();
    stereo_ = v >= 4 ? buffer.getBool() : false;
    helper_ = v >= 8 ? buffer.getBool() : false;
    if (v >= 7) {
        const UniqueId id = buffer.getUniqueId();
        if (!id.isNil())
            setId(id);
        export_ = buffer.getBool();
    } else {
        export_ = false;
    }
    if (v >= 9) {
        nearDistance_ = buffer.getFloat();
        farDistance_ = buffer.getFloat();
    } else {
        nearDistance_ = -1.0f;
        farDistance_ = -1.0f;
    }
    focalType_ = buffer.getInt();
    focalStatus_ = buffer.getInt();
    focalUnits_ = buffer.getInt();
    minFocalLength_ = buffer.getFloat();
    maxFocalLength_ = buffer.getFloat();
    extents_.xmin = buffer.getInt();
    extents_.xmax = buffer.getInt();
    extents_.ymin = buffer.getInt();
    extents_.ymax = buffer.getInt();
    frameRate_ = v >= 2 ? buffer.getDouble() : 24.0;
    pixelAspect_ = buffer.getDouble();
    filmBackHeight_ = buffer.getDouble();
    filmBackUnits_ = buffer.getInt();
    if (buffer.failed()) {
        ApplicationLog::log("Camera: the camera record ends early");
        return false;
    }
    if (!transform_.read(buffer)) {
        ApplicationLog::log("Camera: the motion of camera " + name_ + " cannot be read");
        return false;
    }
    if (!focalLength_.read(buffer) || focalLength_.numCurves() != 1) {
        ApplicationLog::log("Camera: the focal length of camera " + name_ + " cannot be read");
        return false;
    }
    if (v >= 3) {
        translationConstraint_ = buffer.getInt();
        rotationConstraint_ = buffer.getInt();
        lockRoll_ = buffer.getBool();
    } else {
        translationConstraint_ = 3;
        rotationConstraint_ = 1;
        lockRoll_ = false;
    }
    if (rotationConstraint_ > 1)
        rotationConstraint_ = 1;
    if (v == 3 || v == 4) {
        (void)buffer.getDouble();
        (void)buffer.getDouble();
    }
    if (v >= 5) {
        translationSmoothing_ = buffer.getInt();
        rotationSmoothing_ = buffer.getInt();
    } else {
        translationSmoothing_ = 0;
        rotationSmoothing_ = 0;
    }
    focalSmoothing_ = v >= 6 ? buffer.getInt() : 0;
    if (buffer.failed()) {
        ApplicationLog::log("Camera: the camera record of " + name_ + " ends early");
        return false;
    }
    return true;
}

bool Camera::importXML(const XMLElement& root, bool focalOnly)
{
    isCopy_ = false;
    stereo_ = false;
    helper_ = false;
    export_ = true;
    removeKey(-1.0, focalOnly ? FOCAL : (TRANSLATION | ROTATION | FOCAL));

    int handedness = 0;
    int up = 0;
    int order = 0;
    if (const XMLElement* e = root.findChild("coordinateSystem"); e && lowerCase(e->getValue()) == "right")
        handedness = 1;
    if (const XMLElement* e = root.findChild("upVector"); e && lowerCase(e->getValue()) == "z")
        up = 1;
    if (const XMLElement* e = root.findChild("rotationOrder")) {
        const std::string text = lowerCase(e->getValue());
        order = text == "xyz" ? 1 : (text == "yxz" ? 2 : 0);
    }
    if (const XMLElement* e = root.findChild("pixelAspect")) {
        double aspect = 0.0;
        // A zero or negative aspect from a file would turn every focal
        // conversion into a division by zero.
        if (cScan(e->getValue(), "%lg", &aspect) == 1 && std::isfinite(aspect) && aspect > 0.0)
            pixelAspect_ = aspect;
    }
    if (const XMLElement* e = root.findChild("filmBack")) {
        double width = 0.0;
        double height = 0.0;
        if (cScan(e->getValue(), "%lg%lg", &width, &height) == 2 && std::isfinite(height) && height > 0.0) {
            const std::string text = lowerCase(e->getValue());
            int units = -1;
            if (endsWith(text, "mm"))
                units = FILMBACK_MM;
            else if (endsWith(text, "in"))
                units = FILMBACK_INCHES;
            else if (endsWith(text, "cm"))
                units = FILMBACK_CM;
            if (units >= 0) {
                setFilmBackHeight(height, units);
                filmBackUnits_ = units;
            }
        }
    }

    int first = -1;
    int last = -1;
    auto takeFrame = [&](int frame) {
        if (first < 0 || frame < first)
            first = frame;
        if (last < 0 || frame > last)
            last = frame;
    };
    bool haveConstant = false;
    bool sawLookAt = false;
    double constantValue = 0.0;
    int constantUnits = FOCAL_MM;
    for (int i = 0; i < root.getNumChildren(); ++i) {
        const XMLElement& child = *root.getChild(i);
        const std::string& name = child.getName();
        const bool hasFrame = child.hasAttribute("frame");
        int frame = 0;
        if (name == "translation" && hasFrame) {
            Vector3 p;
            if (!focalOnly && scanFrame(child.getAttribute("frame"), frame) && scanVector(child.getValue(), p)) {
                setTranslation(frame, convertCoordinateSystem(p, handedness, up, 0, 0), 2, false);
                takeFrame(frame);
            }
        } else if (name == "rotation" && hasFrame) {
            Vector3 angles;
            if (!focalOnly && scanFrame(child.getAttribute("frame"), frame) && scanVector(child.getValue(), angles)) {
                const Quaternion q = convertRotationCoordinateSystem(quaternionFromEulerDegrees(angles, order),
                                                                     handedness, up, 0, 0);
                setRotationQuaternion(frame, q, 2, false);
                takeFrame(frame);
            }
        } else if (name == "lookat" && hasFrame) {
            Vector3 target;
            if (!focalOnly && scanFrame(child.getAttribute("frame"), frame) && scanVector(child.getValue(), target)) {
                double roll = 0.0;
                if (child.hasAttribute("roll") && (cScan(child.getAttribute("roll"), "%lg", &roll) != 1 ||
                                                   !std::isfinite(roll)))
                    roll = 0.0;
                lookAt(frame, convertCoordinateSystem(target, handedness, up, 0, 0), roll, 2, false);
                sawLookAt = true;
                takeFrame(frame);
            }
        } else if (name == "focalLength") {
            double value = 0.0;
            if (hasFrame) {
                if (scanFrame(child.getAttribute("frame"), frame) && cScan(child.getValue(), "%lg", &value) == 1 &&
                    std::isfinite(value)) {
                    const int units = focalUnitsEnding(lowerCase(child.getValue()));
                    if (units >= 0) {
                        setFocalType(VARIABLE);
                        setFocalLength(frame, float(value), units, 4);
                    }
                    takeFrame(frame);
                }
            } else if (cScan(child.getValue(), "%lg", &value) == 1 && std::isfinite(value)) {
                const int units = focalUnitsEnding(lowerCase(child.getValue()));
                if (units >= 0) {
                    haveConstant = true;
                    constantValue = value;
                    constantUnits = units;
                }
            }
        }
    }

    const int start = (first >= 0 && last >= 0) ? first : 0;
    if (haveConstant) {
        setFocalType(CONSTANT);
        setFocalLength(start, float(constantValue), constantUnits, 4);
    }
    const bool haveFocal = focalLength_.numKeys(0) > 0;
    if (focalOnly)
        return haveFocal;
    if (!sawLookAt)
        setLookatDistance(start, 10.0);
    return haveFocal || transform_.translateParam().numKeys(0) > 0 || transform_.rotateParam().numKeys(0) > 0;
}

bool Camera::importXMLFile(const std::string& path, bool focalOnly, std::string& error)
{
    SafeInputFile opened;
    if (!opened.open(path)) {
        error = "Camera: cannot open camera file " + path;
        return false;
    }
    if (opened.size() > kMaxCameraFileBytes) {
        error = "Camera: camera file " + path + " is too large";
        return false;
    }
    FILE* file = opened.releaseStream();
    if (!file) {
        error = "Camera: cannot open camera file " + path;
        return false;
    }
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
    std::fclose(file);
    if (!root) {
        error = "Camera: camera file " + path + " is not valid XML: " + parser.getError();
        return false;
    }
    if (!importXML(*root, focalOnly)) {
        error = "Camera: camera file " + path + " holds no usable key";
        return false;
    }
    error.clear();
    return true;
}

// ---------------------------------------------------------------- projection

Matrix3 Camera::getIntrinsicMatrixForFocalLength(double focalPixels) const
{
    const Point2 c = getImageCentre();
    Matrix3 k;
    k(0, 0) = focalPixels;
    k(0, 2) = c.x;
    k(1, 1) = focalPixels * pixelAspect_;
    k(1, 2) = c.y;
    k(2, 2) = 1.0;
    return k;
}

Matrix3 Camera::getIntrinsicMatrix(double frame) const
{
    return getIntrinsicMatrixForFocalLength(getFocalLength(frame, FOCAL_PIXELS));
}

Matrix3x4 Camera::getProjectionMatrix(double frame) const
{
    const Matrix4 m = transform_.getMatrix(frame, true);
    Matrix3x4 lt;
    for (int i = 0; i < 12; ++i)
        lt[i] = m[i];
    return mat34PremulMat3(getIntrinsicMatrix(frame), lt);
}

void invertProjectionMatrix(const Matrix3x4& P, Matrix4& inverse, Matrix4& forward)
{
    inverse = mat4Identity();
    forward = mat4Identity();
    for (int i = 0; i < 12; ++i)
        forward[i] = P[i];

    double a[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r + 3 * c] = P(r, c);
    double u[9];
    double s[3];
    double vt[9];
    if (!svdFull(a, 3, 3, u, s, vt))
        return;
    // U column-major; V read row by row from vt.
    auto U = [&](int r, int c) { return u[r + 3 * c]; };
    auto V = [&](int r, int c) { return vt[3 * r + c]; };
    double x[3];
    for (int k = 0; k < 3; ++k) {
        double utt = 0.0;
        for (int r = 0; r < 3; ++r)
            utt += U(r, k) * P(r, 3);
        x[k] = std::fabs(s[k]) > 0.0 ? utt / s[k] : 0.0;
    }
    for (int r = 0; r < 3; ++r) {
        double c = 0.0;
        for (int k = 0; k < 3; ++k)
            c += V(r, k) * x[k];
        for (int col = 0; col < 3; ++col) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                if (std::fabs(s[k]) > 1e-10)
                    sum += V(r, k) / s[k] * U(col, k);
            inverse(r, col) = sum;
        }
        inverse(r, 3) = -c;
    }
}

void Camera::getGLMatrices(double frame, float nearDistance, float farDistance, double projection[16],
                           double modelView[16], bool halfPixel) const
{
    const Point2 c = getImageCentre();
    const double px = c.x + (halfPixel ? 0.5 : 0.0);
    const double py = c.y + (halfPixel ? 0.5 : 0.0);
    const double f = getFocalLength(frame, FOCAL_PIXELS);
    const double W = float(imageWidth());
    const double H = float(imageHeight());
    Matrix4 n = mat4Identity();
    n(0, 0) = 2.0 / W;
    n(0, 2) = -1.0;
    n(1, 1) = 2.0 / H;
    n(1, 2) = -1.0;
    Matrix4 k = mat4Identity();
    k(0, 0) = f;
    k(0, 2) = px;
    k(1, 1) = f * pixelAspect_;
    k(1, 2) = py;
    glProjection(mat4Mul(n, k), nearDistance, farDistance, projection);
    transform_.getGLMatrix(frame, modelView, true);
}

Matrix3x4 Camera::viewProjectionMatrix(float ox, float oy, float zoom, double frame, double aspect) const
{
    Matrix3 a;
    a(0, 0) = zoom;
    a(0, 2) = double(-zoom * ox);
    a(1, 1) = double(zoom / float(aspect));
    a(1, 2) = double(-zoom * oy);
    a(2, 2) = 1.0;
    return mat34PremulMat3(a, getProjectionMatrix(frame));
}

void Camera::glMatricesForView(float zoom, float wx, float wy, int widgetWidth, int widgetHeight, double frame,
                               float aspect, float nearDistance, float farDistance, double projection[16],
                               double modelView[16]) const
{
    const float fz = getFocalLength(frame, FOCAL_PIXELS) * zoom;
    const double Ww = widgetWidth;
    const double Hw = widgetHeight;
    Matrix4 k = mat4Identity();
    k(0, 0) = fz;
    k(0, 2) = wx;
    k(1, 1) = double(fz) * pixelAspect_ / double(aspect);
    k(1, 2) = Hw - double(wy);
    Matrix4 n = mat4Identity();
    n(0, 0) = 2.0 / Ww;
    n(0, 2) = -1.0;
    n(1, 1) = 2.0 / Hw;
    n(1, 2) = -1.0;
    glProjection(mat4Mul(n, k), nearDistance, farDistance, projection);
    transform_.getGLMatrix(frame, modelView, true);
}

Vector3 Camera::getRayDirection(double frame, const Point2& position, bool normalise) const
{
    const Matrix3x4 q = mat34Inverse(getProjectionMatrix(frame));
    const Vector3 x = mat34MulPoint(Vector3(position.x, position.y, 1.0), q);
    const Vector3 d = x - getTranslation(frame);
    return normalise ? vec3Normalised(d) : d;
}

void Camera::getFrustumCorners(double frame, Vector3 corners[8], double nearDepth, double farDepth,
                               const IntRectangle& window) const
{
    const Matrix3x4 q = mat34Inverse(getProjectionMatrix(frame));
    IntRectangle r = extents_;
    if (window != IntRectangle::nullRectangle) {
        const IntRectangle clipped(std::max(r.xmin, window.xmin), std::min(r.xmax, window.xmax),
                                   std::max(r.ymin, window.ymin), std::min(r.ymax, window.ymax));
        if (clipped.xmin <= clipped.xmax && clipped.ymin <= clipped.ymax)
            r = clipped;
    }
    const Vector3 c = getTranslation(frame);
    const Point2 image[4] = {Point2(r.xmin, r.ymin), Point2(r.xmax, r.ymin), Point2(r.xmax, r.ymax),
                             Point2(r.xmin, r.ymax)};
    for (int i = 0; i < 4; ++i) {
        const Vector3 x = mat34MulPoint(Vector3(image[i].x, image[i].y, 1.0), q);
        corners[i] = c + (x - c) * nearDepth;
        corners[i + 4] = c + (x - c) * farDepth;
    }
}

void Camera::getDepthRange(double frame, const Vector3& bmin, const Vector3& bmax, double& nearDepth,
                           double& farDepth) const
{
    const Vector3 c = getTranslation(frame);
    const Vector3 z = getZAxis(frame, false);
    auto depthOf = [&](const Vector3& k) { return vec3Dot(vec3Normalised(k - c), z) * vec3Length(k - c); };
    const Vector3 corners[8] = {
        Vector3(bmin.x, bmin.y, bmin.z), Vector3(bmax.x, bmin.y, bmin.z), Vector3(bmin.x, bmin.y, bmax.z),
        Vector3(bmax.x, bmin.y, bmax.z), Vector3(bmin.x, bmax.y, bmin.z), Vector3(bmax.x, bmax.y, bmin.z),
        Vector3(bmin.x, bmax.y, bmax.z), Vector3(bmax.x, bmax.y, bmax.z)};
    double far = vec3Length(corners[0] - c);
    for (int k = 1; k < 8; ++k)
        far = std::max(far, depthOf(corners[k]));
    const bool inside = bmin.x <= c.x && c.x <= bmax.x && bmin.y <= c.y && c.y <= bmax.y && bmin.z <= c.z &&
                        c.z <= bmax.z;
    if (inside) {
        nearDepth = 0.01;
        farDepth = far * 1.01;
        return;
    }
    const Vector3 p(std::clamp(c.x, bmin.x, bmax.x), std::clamp(c.y, bmin.y, bmax.y), std::clamp(c.z, bmin.z, bmax.z));
    const double dp = depthOf(p);
    nearDepth = 0.95 * dp;
    farDepth = far + dp - 0.95 * dp;
}

bool Camera::focalLengthFromVanishingPoints(const Point2& a, const Point2& b, double& focal) const
{
    const Point2 c = getImageCentre();
    const double r = pixelAspect_;
    const double q = -((a.x - c.x) * (b.x - c.x) + ((a.y - c.y) / r) * ((b.y - c.y) / r));
    if (!(q > 0.0))
        return false;
    focal = std::sqrt(q);
    return true;
}

// ---------------------------------------------------------------- triangulation

Vector3 Camera::triangulate(const std::vector<Matrix3x4>& P, const std::vector<Point2>& p, bool refine)
{
    KV_ASSERT(P.size() == p.size());
    const size_t views = std::min(P.size(), p.size());
    if (views == 0 || views > size_t(std::numeric_limits<int>::max() / 8))
        return Vector3();
    const int rows = int(2 * views);
    std::vector<double> a(size_t(rows) * 4);
    for (size_t i = 0; i < views; ++i) {
        const Matrix3x4& m = P[i];
        for (int c = 0; c < 4; ++c) {
            a[2 * i + size_t(rows) * c] = p[i].x * m(2, c) - m(0, c);
            a[2 * i + 1 + size_t(rows) * c] = p[i].y * m(2, c) - m(1, c);
        }
    }
    equilibrateRows(a.data(), rows, 4);
    Vector3 X;
    double h[4];
    if (nullVector(a.data(), rows, 4, h) && h[3] != 0.0)
        X = Vector3(h[0], h[1], h[2]) * (1.0 / h[3]);
    if (refine) {
        std::vector<Matrix3x4> matrices(P.begin(), P.begin() + long(views));
        std::vector<Point2> positions(p.begin(), p.begin() + long(views));
        TriangulateData data(matrices, positions);
        const double e0 = triangulationError(data, X);
        double x0[3] = {X.x, X.y, X.z};
        if (minimiseLM(&Camera::triangulateObjectiveLM, &data, rows, 3, x0, 1e-6)) {
            const Vector3 refined(x0[0], x0[1], x0[2]);
            if (triangulationError(data, refined) < e0)
                X = refined;
        }
    }
    return X;
}

Vector3 Camera::triangulate(const Matrix3x4& P1, const Point2& p1, const Matrix3x4& P2, const Point2& p2, bool refine)
{
    return triangulate(std::vector<Matrix3x4>{P1, P2}, std::vector<Point2>{p1, p2}, refine);
}

int Camera::triangulateObjectiveLM(void* data, int* m, int*, const double* x, double* residuals, int*)
{
    const TriangulateData& d = *static_cast<const TriangulateData*>(data);
    int fidx = 0;
    for (size_t i = 0; i < d.P.size() && fidx + 2 <= *m; ++i) {
        const Vector3 h = mat34MulPoint(Vector3(x[0], x[1], x[2]), d.P[i]);
        const double iw = 1.0 / h.z;
        residuals[fidx++] = d.p[i].x - h.x * iw;
        residuals[fidx++] = d.p[i].y - h.y * iw;
    }
    KV_ASSERT(fidx == *m);
    return 0;
}

double triangulationError(const TriangulateData& data, const Vector3& X)
{
    const size_t n = std::min(data.P.size(), data.p.size());
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Vector3 h = mat34MulPoint(X, data.P[i]);
        const double du = data.p[i].x - h.x / h.z;
        const double dv = data.p[i].y - h.y / h.z;
        sum += du * du + dv * dv;
    }
    return std::sqrt(sum / double(n));
}

// ---------------------------------------------------------------- whole-animation edits

void Camera::setFocalLengthCurve(int units, unsigned curveIndex, const BezierParam& curve)
{
    if (units != FOCAL_PIXELS) {
        BezierParam copy(curve);
        Matrix3 m = mat3Identity();
        m(1, 1) = focalLengthUnitFactor(units, FOCAL_PIXELS);
        copy.transform(m);
        focalLength_.setCurve(curveIndex, copy);
    } else {
        focalLength_.setCurve(curveIndex, curve);
    }
    const double in = focalLength_.inPoint();
    if (focalLength_.outPoint() < in) {
        setFocalType(CONSTANT);
        return;
    }
    double lo = HUGE_VAL;
    double hi = -HUGE_VAL;
    int steps = 0;
    for (double frame = in; frame <= focalLength_.outPoint() && steps <= maxFrameWalk; frame += 1.0, ++steps) {
        const double v = focalValue(focalLength_, frame);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (hi - lo > 1e-16) {
            setFocalType(VARIABLE);
            return;
        }
    }
    setFocalType(CONSTANT);
}

void Camera::setFocalLengthConstant()
{
    setFocalType(CONSTANT);
    const int n = keyCount(focalLength_);
    if (n == 0)
        return;
    const double firstFrame = keyFrame(focalLength_, 0);
    std::vector<double> values;
    values.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        values.push_back(getFocalLength(keyFrame(focalLength_, i), FOCAL_PIXELS));
    const double median = doubleVectorMedian(values);
    setFocalLength(firstFrame, float(median), FOCAL_PIXELS, 4);
}

void Camera::setFocalLengthVariable()
{
    setFocalType(VARIABLE);
    const double frame0 = keyCount(focalLength_) > 0 ? keyFrame(focalLength_, 0) : 0.0;
    const float f = getFocalLength(frame0, FOCAL_PIXELS);
    focalLength_.removeAllKeys();
    const BezierAnimParam& translation = transform_.translateParam();
    const int n = keyCount(translation);
    for (int i = 0; i < n; ++i)
        setFocalLength(keyFrame(translation, i), f, FOCAL_PIXELS, 4);
}

void Camera::smoothFocalLength()
{
    if (keyCount(focalLength_) < 3 || focalType_ == CONSTANT)
        return;
    for (int pass = 0; pass < 3; ++pass) {
        const BezierAnimParamType<FloatParam> copy(focalLength_);
        for (int i = 1; i < keyCount(focalLength_) - 1; ++i) {
            const double x = keyFrame(focalLength_, i);
            const float v = 0.5f * focalValue(copy, x) + 0.25f * focalValue(copy, x - 1.0) +
                            0.25f * focalValue(copy, x + 1.0);
            focalLength_.setKey(x, FloatParam(v), 2, 0);
        }
    }
}

void Camera::shiftKeys(int offset)
{
    const double in = getInPoint();
    const double out = getOutPoint();
    transform_.shiftKeys(offset);
    BezierAnimParamType<FloatParam> copy(focalLength_);
    copy.removeAllKeys();
    const int n = keyCount(focalLength_);
    for (int i = 0; i < n; ++i) {
        const double k = keyFrame(focalLength_, i);
        copy.setValue(std::max(0.0, k + offset), focalLength_.evaluate(k));
    }
    focalLength_ = copy;
    setRange(std::max(0.0, in + offset), std::max(0.0, out + offset));
}

void Camera::setExtents(const IntRectangle& e)
{
    if (e == extents_)
        return;
    // Keys measured against no window (or an empty one) have no field of
    // view to keep; scaling them by the new width would only invent one.
    const double oldWidth = imageWidth();
    if (extents_.isDefined() && oldWidth > 0.0) {
        const float s = float(double(e.xmax) - double(e.xmin) + 1.0) / float(oldWidth);
        for (int i = 0; i < keyCount(focalLength_); ++i) {
            const double x = keyFrame(focalLength_, i);
            const float f = getFocalLength(x, FOCAL_PIXELS);
            const unsigned flags = getKeyFlags(x, FOCAL);
            setFocalLength(x, f * s, FOCAL_PIXELS, int(flags));
        }
    }
    extents_ = e;
}

void Camera::initFocalLengthFromMetadata(int firstFrame, int lastFrame,
                                         const std::function<std::map<std::string, std::string>(int)>& metadataAt)
{
    static const std::string key = "FocalLengthIn35mmFilm";
    if (!metadataAt || lastFrame < firstFrame)
        return;
    if (int64_t(lastFrame) - int64_t(firstFrame) >= maxFrameWalk) {
        ApplicationLog::log("Camera: footage range " + std::to_string(firstFrame) + " to " +
                            std::to_string(lastFrame) + " is too long to read focal lengths from");
        return;
    }
    auto valueOf = [&](int frame, std::string& text) {
        const std::map<std::string, std::string> data = metadataAt(frame);
        const auto it = data.find(key);
        if (it == data.end() || it->second.empty())
            return false;
        text = it->second;
        return true;
    };
    std::string text;
    if (!valueOf(int((int64_t(firstFrame) + lastFrame) / 2), text))
        return;
    bool firstKey = true;
    float prev = -1.0f;
    for (int64_t frame = firstFrame; frame <= lastFrame; ++frame) {
        const int i = int(frame);
        float v = 0.0f;
        if (!valueOf(i, text) || cScan(text, "%f", &v) != 1 || !std::isfinite(v))
            continue;
        const float f = float(getFilmBackWidth(FILMBACK_MM) * double(v) / 35.0);
        if (firstKey) {
            setFocalLength(i, f, FOCAL_MM, 2);
            setFocalStatus(KNOWN);
            setFocalType(CONSTANT);
            firstKey = false;
        } else {
            if (focalType_ == CONSTANT && std::fabs(prev - f) > 1e-4f)
                setFocalType(VARIABLE);
            if (focalType_ == VARIABLE)
                setFocalLength(i, f, FOCAL_MM, 2);
        }
        prev = f;
    }
}

void Camera::setStereoPose(double frame, const Vector3& position, const Quaternion& rotation, const Vector3& offsets,
                           const Vector3& angles)
{
    const double a = angles.y < 0.0 ? 0.0 : std::atan2(0.5 * offsets.x, angles.y) * 57.29577951308232;
    const Quaternion q1 = quaternionFromEulerDegrees(Vector3(angles.x, -a, angles.z), 0);
    const Quaternion q2 = quaternionFromEulerDegrees(Vector3(0.0, -a, 0.0), 0);
    Vector3 d = mat3MulVec3(Vector3(offsets.x, 0.0, 0.0), mat3FromQuaternion(q2));
    d.y += offsets.y;
    d.z += offsets.z;
    setTranslation(frame, position + mat3MulVec3(d, mat3FromQuaternion(rotation)), 2, false);
    setRotationQuaternion(frame, quatMul(rotation, quatMul(q2, q1)), 2, false);
}
