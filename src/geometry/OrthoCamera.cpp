#include "geometry/OrthoCamera.h"

#include "geometry/types/Matrix4.h"
#include "geometry/MatrixUtils.h"
#include "geometry/RigidTransform.h"

#include <cmath>

namespace {

// [R^T | -R^T c] with bottom row (0, 0, 0, 1).
Matrix4 sceneToCamera(const Matrix3& r, const Vector3& c)
{
    const Matrix3 rt = mat3Transpose(r);
    const Vector3 t = mat3MulVec3(c, rt);
    Matrix4 m = mat4Identity();
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            m(row, col) = rt(row, col);
    }
    m(0, 3) = -t.x;
    m(1, 3) = -t.y;
    m(2, 3) = -t.z;
    return m;
}

} // namespace

OrthoCamera* OrthoCamera::clone() const
{
    return new OrthoCamera(*this);
}

void OrthoCamera::lookAt(const Vector3& target, double roll)
{
    rotation_ = lookAtQuaternion(position_, target, roll);
}

Matrix3 OrthoCamera::getRotationMatrix() const
{
    return mat3FromQuaternion(rotation_);
}

Vector3 OrthoCamera::getXAxis() const
{
    const Matrix3 r = getRotationMatrix();
    return vec3Normalised(Vector3(r(0, 0), r(1, 0), r(2, 0)));
}

Vector3 OrthoCamera::getYAxis() const
{
    const Matrix3 r = getRotationMatrix();
    return vec3Normalised(Vector3(r(0, 1), r(1, 1), r(2, 1)));
}

Vector3 OrthoCamera::getZAxis() const
{
    const Matrix3 r = getRotationMatrix();
    return vec3Normalised(Vector3(r(0, 2), r(1, 2), r(2, 2)));
}

Matrix3x4 OrthoCamera::getIntrinsicMatrix() const
{
    Matrix3 a;
    a(0, 0) = width_ / 2.0;
    a(0, 2) = width_ / 2.0;
    a(1, 1) = height_ / 2.0;
    a(1, 2) = height_ / 2.0;
    a(2, 2) = 1.0;
    Matrix3x4 b;
    b(0, 0) = 2.0 / (scale_ * width_);
    b(1, 1) = 2.0 / (scale_ * height_);
    b(2, 3) = 1.0;
    return mat34PremulMat3(a, b);
}

Matrix3x4 OrthoCamera::getProjectionMatrix() const
{
    return mat34MulMat4(getIntrinsicMatrix(), sceneToCamera(getRotationMatrix(), position_));
}

Point2 OrthoCamera::windowToPlane(const Point2& window) const
{
    const Vector3 rc = mat3MulVec3(position_, mat3Transpose(getRotationMatrix()));
    return Point2(rc.x - (width_ / 2.0 - window.x) * scale_, rc.y - (height_ / 2.0 - window.y) * scale_);
}

void OrthoCamera::getGLMatrices(float nearDistance, float farDistance, double projection[16],
                                double modelView[16]) const
{
    for (int i = 0; i < 16; ++i)
        projection[i] = 0.0;
    const double n = nearDistance;
    const double f = farDistance;
    projection[0] = 2.0 / (scale_ * width_);
    projection[5] = 2.0 / (scale_ * height_);
    projection[10] = 2.0 / (f - n);
    projection[14] = -(f + n) / (f - n);
    projection[15] = 1.0;
    const Matrix4 m = sceneToCamera(getRotationMatrix(), position_);
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            modelView[4 * col + row] = m(row, col);
}

Vector3 trackballCircle(const IntRectangle& r)
{
    const long long w = (long long)r.xmax - r.xmin + 1;
    const long long h = (long long)r.ymax - r.ymin + 1;
    return Vector3((double(r.xmin) + double(r.xmax)) * 0.5, (double(r.ymin) + double(r.ymax)) * 0.5,
                   0.5 * std::sqrt(double(w * w + h * h)));
}

Vector3 vec3FromPoint2(const Point2& p, double z)
{
    return Vector3(p.x, p.y, z);
}

Quaternion trackballRotation(const Vector3& circle, const Point2& from, const Point2& to)
{
    const double r = circle.z;
    auto inside = [&](const Point2& p) { return std::hypot(p.x - circle.x, p.y - circle.y) <= r; };
    if (!(r > 0.0) || !inside(from) || !inside(to))
        return Quaternion();
    auto ball = [&](const Point2& p) {
        Vector3 a((circle.x - p.x) / r, (circle.y - p.y) / r, 0.0);
        // One minus the length, not the squared length: the ball is a cone
        // near its rim, which is how the drag has always felt.
        a.z = std::sqrt(std::max(0.0, 1.0 - vec3Length(a)));
        return a;
    };
    const Vector3 a = ball(from);
    const Vector3 b = ball(to);
    const Vector3 axis = vec3Cross(a, b);
    return quatNormalised(Quaternion(axis.x, axis.y, axis.z, vec3Dot(a, b)));
}
