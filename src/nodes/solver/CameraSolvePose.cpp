#include "nodes/solver/CameraSolvePose.h"

#include "geometry/MatrixUtils.h"
#include "geometry/types/Matrix3.h"

namespace {

Vector3 zAxis(const Quaternion& q)
{
    const Matrix3 r = mat3FromQuaternion(q);
    return vec3Normalised(Vector3(r(0, 2), r(1, 2), r(2, 2)));
}

} // namespace

Vector3 offCentrePosition(const Vector3& referencePosition, const Quaternion& referenceRotation,
                          const Quaternion& q, double radius)
{
    return referencePosition - zAxis(referenceRotation) * radius + zAxis(q) * radius;
}

Vector3 projectPointWithPose(const Vector3& offset, const Vector3& basePosition, const Quaternion& baseRotation)
{
    return basePosition + mat3MulVec3(offset, mat3FromQuaternion(baseRotation));
}

Quaternion applyRotationVector(const Vector3& v, const Quaternion& baseRotation)
{
    Vector3 wrapped = v;
    return quatMul(quatFromRotationVector(wrapped, true), baseRotation);
}
