#pragma once

#include "geometry/types/IntRectangle.h"
#include "geometry/types/Matrix3.h"
#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"

#include <string>

// The free orthographic camera of the perspective viewer: a pose in the
// scene, a viewport in pixels and a scale in scene units per pixel. The
// rotation maps camera axes to scene axes; its third column is the viewing
// direction. No animation and no persistence.
class OrthoCamera
{
public:
    OrthoCamera() = default;
    OrthoCamera(const OrthoCamera& other) = default;
    OrthoCamera& operator=(const OrthoCamera& other) = default;
    virtual ~OrthoCamera() = default;
    virtual OrthoCamera* clone() const;

    void lookAt(const Vector3& target, double roll);
    Matrix3 getRotationMatrix() const;
    Vector3 getXAxis() const;
    Vector3 getYAxis() const;
    Vector3 getZAxis() const;
    Matrix3x4 getIntrinsicMatrix() const;
    // Scene point X to the pixel ((R^T(X - c)).x / s + w/2, (R^T(X - c)).y / s + h/2).
    Matrix3x4 getProjectionMatrix() const;
    // The camera-axis x and y of every scene point that projects to the pixel.
    Point2 windowToPlane(const Point2& window) const;
    // OpenGL matrices in column order: an orthographic projection with depth
    // -1 at near and +1 at far, and the scene-to-camera model-view.
    void getGLMatrices(float nearDistance, float farDistance, double projection[16], double modelView[16]) const;

    std::string name_ = "OrthoCamera01";
    double width_ = 1.0;
    double height_ = 1.0;
    Vector3 position_;
    Quaternion rotation_;
    double scale_ = 1.0;
};

// (cx, cy, radius) of the circle through the window's corners.
Vector3 trackballCircle(const IntRectangle& r);
Vector3 vec3FromPoint2(const Point2& p, double z);
// The rotation of a drag from `from` to `to` on the trackball; the identity
// without a circle or for a point outside it.
Quaternion trackballRotation(const Vector3& circle, const Point2& from, const Point2& to);
