#pragma once

#include "geometry/BezierAnimParamType.h"
#include "geometry/types/Matrix4.h"
#include "geometry/Point3Param.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"

#include <QMutex>

#include <atomic>
#include <vector>

class IOReadBuffer;
class IOWriteBuffer;

// The animated transform of a group of mesh parts: a translation, a
// rotation (Euler degrees, rotation order 0) and a scale with its own factor
// per axis, keyed over frames. Unlike RigidTransform the scale is applied
// first (p maps to R (S p) + t), and there is no look-at distance and no
// base transform. Identity flag, key flags, parts masks (here 2 selects the
// rotation alone) and locking follow RigidTransform.
class NonRigidTransform
{
public:
    static constexpr int version = 1;

    enum Parts
    {
        TRANSLATION = 1,
        ROTATION = 2,
        SCALE = 4,
        ALL = 7
    };

    NonRigidTransform();
    NonRigidTransform(const NonRigidTransform& other);
    // Reads the binary form; a record that cannot be read leaves the
    // transform reset (see read()).
    explicit NonRigidTransform(IOReadBuffer& buffer);
    NonRigidTransform& operator=(const NonRigidTransform& other);
    virtual ~NonRigidTransform();

    NonRigidTransform* clone() const;
    void reset();

    void write(IOWriteBuffer& buffer) const;
    // False, with the transform reset and the reason logged, for a newer
    // version, a damaged channel or data that ran short.
    bool read(IOReadBuffer& buffer);

    Vector3 getTranslation(double frame) const;
    Vector3 getRotation(double frame) const;
    Quaternion getRotationQuaternion(double frame) const;
    Vector3 getScale(double frame) const;
    Matrix4 getMatrix(double frame, bool inverse) const;

    void setTranslation(double frame, const Vector3& translation, unsigned keyFlags, bool keepOthers);
    void setRotation(double frame, const Vector3& degrees, unsigned keyFlags, bool keepOthers);
    void setScale(double frame, const Vector3& scale, unsigned keyFlags, bool keepOthers);
    void setRotationQuaternion(double frame, const Quaternion& q, unsigned keyFlags, bool keepOthers);
    void setFromMatrix(double frame, const Matrix4& m, unsigned keyFlags);
    void keyAll(double frame, int parts);

    unsigned getKeyFlags(double frame, int parts) const;
    bool isKey(double frame, int parts) const;
    std::vector<int> fetchFlags(int from, int to, int parts) const;
    void getKeyFrames(int from, int to, std::vector<int>& frames, unsigned mask, int parts) const;
    bool findPreviousKey(int frame, unsigned mask, int& previous, int parts) const;
    bool findNextKey(int frame, unsigned mask, int& next, int parts) const;
    bool findSurroundingKeys(int frame, unsigned mask, int& previous, int& next, int parts) const;

    void removeKey(double frame, int parts);
    double getInPoint() const;
    double getOutPoint() const;
    void getRange(double& in, double& out) const;
    void setInPoint(double in);
    void setOutPoint(double out);
    void setRange(double in, double out);

    void shiftKeys(int offset);
    void unwrapRotationKeys();
    void blend(double frame, double weight, const NonRigidTransform& a, const NonRigidTransform& b, int parts);
    void convertToCoordinateSystem(int handedness, int upAxis);
    void convertFromCoordinateSystem(int handedness, int upAxis);

    bool isIdentity() const { return identity_.load(); }

    BezierAnimParamType<Point3Param>& translateParam() { return translate_; }
    BezierAnimParamType<Point3Param>& rotateParam() { return rotate_; }
    BezierAnimParamType<Point3Param>& scaleParam() { return scale_; }
    const BezierAnimParamType<Point3Param>& translateParam() const { return translate_; }
    const BezierAnimParamType<Point3Param>& rotateParam() const { return rotate_; }
    const BezierAnimParamType<Point3Param>& scaleParam() const { return scale_; }

private:
    // The scale channel at a frame; unkeyed components read 1.
    Vector3 scaleAt(double frame) const;
    void keyChannel(BezierAnimParam& channel, double frame, const Vector3& v, unsigned keyFlags);
    void recomputeIdentity();
    void convertCoordinateSystem(int fromHandedness, int fromUp, int toHandedness, int toUp, bool positiveScale);
    std::vector<BezierAnimParam*> selected(int parts);
    std::vector<const BezierAnimParam*> selected(int parts) const;

    mutable QMutex mutex_;
    std::atomic<bool> identity_{true};
    BezierAnimParamType<Point3Param> translate_;
    BezierAnimParamType<Point3Param> rotate_;
    BezierAnimParamType<Point3Param> scale_;
};

// p maps to R (S p) + t with S = diag(s); with inverse, the inverse (a
// singular matrix is left as it is).
Matrix4 composeNonRigidMatrix(const Vector3& t, const Quaternion& q, const Vector3& s, bool inverse);
// Undoes composeNonRigidMatrix.
void decomposeNonRigidMatrix(const Matrix4& m, Vector3& t, Quaternion& q, Vector3& s);
