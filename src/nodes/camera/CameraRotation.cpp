#include "nodes/camera/CameraRotation.h"

#include "geometry/EulerAngles.h"
#include "geometry/MatrixUtils.h"

#include <cmath>

Quaternion combineRotations(const Vector3& anglesDegrees, const Quaternion& base, bool allAngles)
{
    if (allAngles)
        return quatMul(quaternionFromEulerDegrees(anglesDegrees, 0), base);
    const Quaternion pan = quaternionFromEulerDegrees(Vector3(0.0, anglesDegrees.y, 0.0), 0);
    const Quaternion tilt = quaternionFromEulerDegrees(Vector3(anglesDegrees.x, 0.0, 0.0), 0);
    return quatMul(pan, quatMul(base, tilt));
}

double focalToVariable(double focalPixels)
{
    return std::fabs(focalPixels) * 0.001;
}
