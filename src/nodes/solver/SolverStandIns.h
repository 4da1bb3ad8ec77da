#pragma once

// Least versions of the shared solver conventions used by the survey and
// refinement passes until the node's own land.

#include "geometry/MatrixUtils.h"
#include "geometry/EulerAngles.h"
#include "geometry/MinimiseLM.h"
#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "nodes/solver/CameraSolveData.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>

inline double focalFromVariable(double x, double mn, double mx)
{
    double f = std::fabs(x) * 1000.0;
    if (mn > 0.0 && mn <= mx)
        f = std::clamp(f, mn, mx);
    return f;
}

inline double focalToVariable(double f) { return std::fabs(f) * 0.001; }

inline double boundedFromVariable(double x, double lo, double hi) { return (hi - lo) / (1.0 + std::exp(-x)) + lo; }

inline double boundedToVariable(double v, double lo, double hi)
{
    v = std::min(std::max(v, lo + 1e-6), hi - 1e-6);
    const double e = std::log((hi - lo) / (v - lo) - 1.0);
    return std::fabs(e) < 1e-4 ? 0.0 : -e;
}

inline Vector3 projectPointWithPose(const Vector3& t, const Vector3& basePosition, const Quaternion& baseRotation)
{
    return basePosition + mat3MulVec3(t, mat3FromQuaternion(baseRotation));
}

inline Quaternion combineRotations(const Vector3& angles, const Quaternion& q, bool allAngles)
{
    if (allAngles)
        return quatMul(quaternionFromEulerDegrees(angles, 0), q);
    return quatMul(quaternionFromEulerDegrees(Vector3(0.0, angles.y, 0.0), 0),
                   quatMul(q, quaternionFromEulerDegrees(Vector3(angles.x, 0.0, 0.0), 0)));
}

inline int fetchMotionVariables(int translationConstraint, bool rotate, int translationLocks, int rotationLocks,
                                int& translationMask, int& rotationMask)
{
    translationMask = 0;
    rotationMask = 0;
    int n = 0;
    if (translationConstraint >= 2 && translationConstraint <= 5) {
        translationMask = 7;
        n = 3;
    }
    if (rotate) {
        rotationMask = 7;
        n += 3;
    }
    for (int bit = 1; bit <= 4; bit <<= 1) {
        if ((translationMask & bit) && (translationLocks & bit)) {
            translationMask &= ~bit;
            --n;
        }
        if ((rotationMask & bit) && (rotationLocks & bit)) {
            rotationMask &= ~bit;
            --n;
        }
    }
    KV_ASSERT(n >= 0);
    return n;
}

inline void imageResidual(const Point2& projected, const Point2& measured, double r[2], bool robust)
{
    r[0] = measured.x - projected.x;
    r[1] = measured.y - projected.y;
    if (robust)
        for (int i = 0; i < 2; ++i)
            r[i] = std::sqrt(2.0 * (std::sqrt(r[i] * r[i] + 1.0) - 1.0));
}

inline Matrix3x4 cameraProjectionMatrix(const Vector3& position, const Quaternion& rotation, double focalVariable,
                                        double aspect, double cx, double cy)
{
    const Matrix3 R = mat3FromQuaternion(rotation);
    const double f = focalFromVariable(focalVariable, -1.0, -1.0);
    Matrix3x4 P;
    for (int r = 0; r < 3; ++r) {
        // Row r of R transposed is column r of R.
        double t = 0.0;
        for (int c = 0; c < 3; ++c) {
            P(r, c) = R(c, r);
            t -= R(c, r) * position[c];
        }
        P(r, 3) = t;
    }
    Matrix3 K;
    K(0, 0) = f;
    K(0, 2) = cx;
    K(1, 1) = f * aspect;
    K(1, 2) = cy;
    K(2, 2) = 1.0;
    return mat34PremulMat3(K, P);
}

inline bool solveLM(bool robust, MinimiseLMFunction objective, CameraSolveData* data, int m, int n, double* x,
                    double epsfcn)
{
    data->robust_ = robust;
    return minimiseLM(objective, data, m, n, x, epsfcn);
}
