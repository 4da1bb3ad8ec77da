#pragma once

#include "geometry/BezierAnimParamType.h"
#include "geometry/FloatParam.h"
#include "geometry/types/Matrix3.h"
#include "geometry/types/Matrix4.h"
#include "geometry/Point3Param.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"

#include <QMutex>

#include <atomic>
#include <vector>

class IOReadBuffer;
class IOWriteBuffer;
class XMLElement;

// The animated placement of a camera or an object: a translation, a
// rotation (Euler degrees, rotation order 0) and a uniform scale keyed over
// frames, plus the look-at distance a camera keeps when aimed at a point.
// The base transform is carried data: copied, saved and converted with the
// transform, but not applied by the getters.
//
// While the transform is flagged as the identity every getter returns the
// identity value whatever the channels hold. Parts masks select channels:
// 1 translation, 2 rotation, 4 scale (2 also selects the look-at channel
// where keys are removed or handles recomputed). Key flags: 2 keyed,
// 4 tracked, 8 locked; the setters never overwrite a locked key.
//
// Threads: the key setters and recalculateHandles hold the transform's own
// mutex while they write one channel; getters, queries and the other edits
// take no lock.
class RigidTransform
{
public:
    static constexpr int version = 3;

    enum Parts
    {
        TRANSLATION = 1,
        ROTATION = 2,
        SCALE = 4,
        ALL = 7
    };

    RigidTransform();
    RigidTransform(const RigidTransform& other);
    // Reads the binary form; a record that cannot be read leaves the
    // transform reset (see read()).
    explicit RigidTransform(IOReadBuffer& buffer);
    RigidTransform& operator=(const RigidTransform& other);
    virtual ~RigidTransform();

    RigidTransform* clone() const;

    // The identity with empty channels and the default base transform.
    void reset();

    // Binary form, version 3.
    void write(IOWriteBuffer& buffer) const;
    // Reads the binary form of versions 1 to 3. False, with the transform
    // reset and the reason logged, for a newer version, a damaged channel or
    // data that ran short.
    bool read(IOReadBuffer& buffer);
    // The element of type "SRT"; false (transform reset) for another type.
    bool setXML(const XMLElement& element);

    // Reading at a frame.
    Vector3 getTranslation(double frame) const;
    Vector3 getRotation(double frame) const;
    Quaternion getRotationQuaternion(double frame) const;
    Matrix3 getRotationMatrix(double frame) const;
    double getScale(double frame) const;
    double getLookatDistance(double frame) const;
    Matrix4 getMatrix(double frame, bool inverse) const;
    // getMatrix column by column (OpenGL order).
    void getGLMatrix(double frame, double matrix[16], bool inverse) const;

    // Keying at a frame. With keepOthers the other channels are keyed at
    // the same frame with their current values.
    void setTranslation(double frame, const Vector3& translation, unsigned keyFlags, bool keepOthers);
    void setRotation(double frame, const Vector3& degrees, unsigned keyFlags, bool keepOthers);
    void setScale(double frame, double scale, unsigned keyFlags, bool keepOthers);
    void setRotationQuaternion(double frame, const Quaternion& q, unsigned keyFlags, bool keepOthers);
    void setRotationMatrix(double frame, const Matrix3& m, unsigned keyFlags, bool keepOthers);
    void setLookatDistance(double frame, double distance);
    void keyAll(double frame, int parts);

    // Key queries.
    int getNumKeys(int parts) const;
    bool isKey(double frame, int parts) const;
    bool isOnlyKey(double frame, int parts) const;
    unsigned getKeyFlags(double frame, int parts) const;
    // to - from + 1 entries: entry f - from ORs the flags of every key whose
    // frame rounds to f. Empty when to < from.
    std::vector<int> fetchFlags(int from, int to, int parts) const;
    void getKeyFrames(int from, int to, std::vector<int>& frames, unsigned mask, int parts) const;
    bool findPreviousKey(int frame, unsigned mask, int& previous, int parts) const;
    bool findNextKey(int frame, unsigned mask, int& next, int parts) const;
    bool findSurroundingKeys(int frame, unsigned mask, int& previous, int& next, int parts) const;
    bool getTranslationLockFlag(double frame, int component) const;
    bool getRotationLockFlag(double frame, int component) const;
    bool getTranslationBounds(Vector3& min, Vector3& max) const;

    // Removing keys and ranges.
    void removeKey(double frame, int parts);
    void removeKeysBetween(double from, double to, int parts);
    void recalculateHandles(double frame, int parts);
    double getInPoint() const;
    double getOutPoint() const;
    void getRange(double& in, double& out) const;
    void setInPoint(double in);
    void setOutPoint(double out);
    void setRange(double in, double out);

    // Edits of the whole path.
    void transformTranslate(const Matrix4& m);
    void rationalizeCurve(BezierAnimParam& param);
    void translate(const Vector3& v);
    void scalePositions(double s);
    void scale(double s);
    void rotate(const Quaternion& q);
    void transform(const Matrix4& m);
    void shiftKeys(int offset);
    void unwrapRotationKeys();
    void smoothTranslation();
    void smoothRotation();
    void flattenToMedian();
    void blend(double frame, double weight, const RigidTransform& a, const RigidTransform& b, int parts);
    void convertToCoordinateSystem(int handedness, int upAxis);
    void convertFromCoordinateSystem(int handedness, int upAxis);

    bool isIdentity() const { return identity_.load(); }

    // The channels, for editors and persistence of their holders.
    BezierAnimParamType<Point3Param>& translateParam() { return translate_; }
    BezierAnimParamType<Point3Param>& rotateParam() { return rotate_; }
    BezierAnimParamType<FloatParam>& scaleParam() { return scale_; }
    BezierAnimParamType<FloatParam>& lookatParam() { return lookat_; }
    const BezierAnimParamType<Point3Param>& translateParam() const { return translate_; }
    const BezierAnimParamType<Point3Param>& rotateParam() const { return rotate_; }
    const BezierAnimParamType<FloatParam>& scaleParam() const { return scale_; }
    const BezierAnimParamType<FloatParam>& lookatParam() const { return lookat_; }

    const Vector3& baseTranslate() const { return baseTranslate_; }
    const Quaternion& baseRotate() const { return baseRotate_; }
    double baseScale() const { return baseScale_; }
    void setBaseTranslate(const Vector3& t) { baseTranslate_ = t; }
    void setBaseRotate(const Quaternion& q) { baseRotate_ = q; }
    void setBaseScale(double s) { baseScale_ = s; }

private:
    // Key one channel under the mutex without touching the identity flag.
    void keyTranslation(double frame, const Vector3& v, unsigned keyFlags);
    void keyRotation(double frame, const Vector3& v, unsigned keyFlags);
    void keyScale(double frame, double s, unsigned keyFlags);
    void keyLookat(double frame, double distance);
    // The channels' values whatever the identity flag says.
    Vector3 translationAt(double frame) const;
    Vector3 rotationAt(double frame) const;
    double scaleAt(double frame) const;
    double lookatAt(double frame) const;

    void recomputeIdentity();
    void turnRotationKeys(const Quaternion& q);
    void convertCoordinateSystem(int fromHandedness, int fromUp, int toHandedness, int toUp);
    // The channels a parts mask selects; withLookat adds the look-at
    // channel when rotation is selected.
    std::vector<BezierAnimParam*> selected(int parts, bool withLookat);
    std::vector<const BezierAnimParam*> selected(int parts) const;

    mutable QMutex mutex_;
    std::atomic<bool> identity_{true};
    BezierAnimParamType<Point3Param> translate_;
    BezierAnimParamType<Point3Param> rotate_;
    BezierAnimParamType<FloatParam> scale_;
    BezierAnimParamType<FloatParam> lookat_;
    Vector3 baseTranslate_;
    Quaternion baseRotate_;
    double baseScale_ = 1.0;
};

// The matrix of a translation t, a rotation q and a uniform scale s: a point
// p maps to s * (R p + t). With inverse, its inverse (a singular matrix is
// left as it is).
Matrix4 composeTransformMatrix(const Vector3& t, const Quaternion& q, double s, bool inverse);
// Undoes composeTransformMatrix.
void decomposeTransformMatrix(const Matrix4& m, Vector3& t, Quaternion& q, double& s);
// The rotation that looks from eye towards target (third axis), turned by
// roll degrees about the viewing direction.
Quaternion lookAtQuaternion(const Vector3& eye, const Vector3& target, double roll);
// Moves angle (degrees) by at most one turn towards reference; true when
// it moved.
bool unwrapAngle(double reference, double& angle);
