#include "geometry/Camera.h"

#include "geometry/BezierParam.h"
#include "geometry/EulerAngles.h"
#include "geometry/MatrixUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

Camera windowed(int width, int height)
{
    Camera c;
    c.extents_ = IntRectangle(width, height);
    c.filmBackHeight_ = 18.672;
    return c;
}

float focal(const Camera& c, double frame)
{
    return c.getFocalLength(frame, Camera::FOCAL_PIXELS);
}

} // namespace

TEST(CameraAnimation, ExtentsRescaleFocalKeysExceptLockedOnes)
{
    Camera c = windowed(1000, 500);
    c.setFocalType(Camera::VARIABLE);
    c.setFocalLength(1.0, 800.0f, Camera::FOCAL_PIXELS, 2);
    c.setFocalLength(5.0, 900.0f, Camera::FOCAL_PIXELS, 2 | 8);
    c.setFocalLength(9.0, 1000.0f, Camera::FOCAL_PIXELS, 4);
    const float fov = c.getHorizontalFOV(1.0, Camera::DEGREES);

    c.setExtents(IntRectangle(2000, 1000));
    EXPECT_EQ(c.extents_, IntRectangle(2000, 1000));
    EXPECT_FLOAT_EQ(focal(c, 1.0), 1600.0f);
    EXPECT_FLOAT_EQ(focal(c, 5.0), 900.0f);
    EXPECT_FLOAT_EQ(focal(c, 9.0), 2000.0f);
    EXPECT_EQ(c.getKeyFlags(9.0, Camera::FOCAL), 4u);
    EXPECT_NEAR(c.getHorizontalFOV(1.0, Camera::DEGREES), fov, 1e-4);

    // The same window again changes nothing.
    c.setExtents(IntRectangle(2000, 1000));
    EXPECT_FLOAT_EQ(focal(c, 1.0), 1600.0f);

    // Keys without a window to measure them against are left alone.
    Camera unset;
    unset.setFocalLength(0.0, 1200.0f, Camera::FOCAL_PIXELS, 2);
    unset.setExtents(IntRectangle(1920, 1080));
    EXPECT_FLOAT_EQ(focal(unset, 0.0), 1200.0f);
}

TEST(CameraAnimation, ShiftKeysMovesFocalKeysToZeroAndDropsEarlyMotionKeys)
{
    Camera c = windowed(1000, 500);
    c.setFocalType(Camera::VARIABLE);
    c.setFocalLength(5.0, 700.0f, Camera::FOCAL_PIXELS, 2);
    c.setFocalLength(20.0, 900.0f, Camera::FOCAL_PIXELS, 2);
    c.setTranslation(5.0, Vector3(1, 2, 3), 2, true);
    c.setTranslation(30.0, Vector3(4, 5, 6), 2, true);
    c.setRange(5.0, 30.0);

    c.shiftKeys(-10);
    ASSERT_EQ(c.focalLength_.numKeys(0), 2);
    EXPECT_EQ(c.focalLength_.keyFrame(0, 0), 0.0);
    EXPECT_EQ(c.focalLength_.keyFrame(1, 0), 10.0);
    EXPECT_FLOAT_EQ(focal(c, 0.0), 700.0f);
    EXPECT_EQ(c.transform_.getNumKeys(Camera::TRANSLATION), 1);
    EXPECT_EQ(c.getTranslation(20.0), Vector3(4, 5, 6));
    EXPECT_EQ(c.getInPoint(), 0.0);
    EXPECT_EQ(c.getOutPoint(), 20.0);
}

TEST(CameraAnimation, FocalCurveSetsTheType)
{
    Camera c = windowed(1080, 1080);
    c.filmBackHeight_ = 10.0;
    c.setFocalLengthCurve(Camera::FOCAL_PIXELS, 0, BezierParam({Point2(0, 500), Point2(10, 500)}));
    EXPECT_EQ(c.focalType_, Camera::CONSTANT);
    EXPECT_EQ(c.focalLength_.numKeys(0), 2);

    c.setFocalLengthCurve(Camera::FOCAL_MM, 0, BezierParam({Point2(0, 10), Point2(4, 10), Point2(10, 20)}));
    EXPECT_EQ(c.focalType_, Camera::VARIABLE);
    EXPECT_NEAR(focal(c, 0.0), 1080.0, 1e-2);
    EXPECT_NEAR(focal(c, 10.0), 2160.0, 1e-2);
    EXPECT_EQ(c.focalLength_.keyFrame(2, 0), 10.0);
}

TEST(CameraAnimation, ConstantVariableAndSmoothing)
{
    Camera c = windowed(1000, 500);
    c.setFocalType(Camera::VARIABLE);
    const float values[] = {30.0f, 10.0f, 20.0f, 40.0f};
    for (int i = 0; i < 4; ++i)
        c.setFocalLength(2.0 + 3.0 * i, values[i], Camera::FOCAL_PIXELS, 2);
    c.setFocalLengthConstant();
    EXPECT_EQ(c.focalType_, Camera::CONSTANT);
    ASSERT_EQ(c.focalLength_.numKeys(0), 1);
    EXPECT_EQ(c.focalLength_.keyFrame(0, 0), 2.0);
    EXPECT_FLOAT_EQ(focal(c, 2.0), 30.0f);
    EXPECT_EQ(c.getKeyFlags(2.0, Camera::FOCAL), 4u);

    // Variable without motion keys leaves no focal key...
    Camera still = c;
    still.setFocalLengthVariable();
    EXPECT_EQ(still.focalType_, Camera::VARIABLE);
    EXPECT_EQ(still.focalLength_.numKeys(0), 0);
    // ...and with them one key at every translation key, holding the old value.
    c.setTranslation(1.0, Vector3(), 2, false);
    c.setTranslation(6.0, Vector3(1, 0, 0), 2, false);
    c.setTranslation(8.0, Vector3(2, 0, 0), 2, false);
    c.setFocalLengthVariable();
    ASSERT_EQ(c.focalLength_.numKeys(0), 3);
    EXPECT_EQ(c.focalLength_.keyFrame(2, 0), 8.0);
    EXPECT_FLOAT_EQ(focal(c, 6.0), 30.0f);

    // Smoothing: inner keys only, locked ones too, with C evaluated one frame
    // either side.
    Camera s = windowed(1000, 500);
    s.setFocalType(Camera::VARIABLE);
    s.setFocalLength(0.0, 100.0f, Camera::FOCAL_PIXELS, 2);
    s.setFocalLength(1.0, 200.0f, Camera::FOCAL_PIXELS, 2 | 8);
    s.setFocalLength(2.0, 100.0f, Camera::FOCAL_PIXELS, 2);
    s.smoothFocalLength();
    EXPECT_FLOAT_EQ(focal(s, 0.0), 100.0f);
    EXPECT_FLOAT_EQ(focal(s, 2.0), 100.0f);
    EXPECT_LT(focal(s, 1.0), 200.0f);
    EXPECT_GT(focal(s, 1.0), 100.0f);
    // A constant focal length is not smoothed.
    s.setFocalType(Camera::CONSTANT);
    const float before = focal(s, 1.0);
    s.smoothFocalLength();
    EXPECT_FLOAT_EQ(focal(s, 1.0), before);
}

TEST(CameraAnimation, FocalLengthFromFootageMetadata)
{
    Camera c = windowed(1920, 1080);
    const double filmBackWidth = c.getFilmBackWidth(Camera::FILMBACK_MM);
    auto constant = [](int) { return std::map<std::string, std::string>{{"FocalLengthIn35mmFilm", "35"}}; };
    c.initFocalLengthFromMetadata(1, 50, constant);
    EXPECT_EQ(c.focalStatus_, Camera::KNOWN);
    EXPECT_EQ(c.focalType_, Camera::CONSTANT);
    ASSERT_EQ(c.focalLength_.numKeys(0), 1);
    EXPECT_EQ(c.focalLength_.keyFrame(0, 0), 1.0);
    EXPECT_NEAR(c.getFocalLength(1.0, Camera::FOCAL_MM), filmBackWidth, 1e-4);

    Camera zoom = windowed(1920, 1080);
    auto zooming = [](int frame) {
        return std::map<std::string, std::string>{{"FocalLengthIn35mmFilm", frame < 10 ? "35" : "70"}};
    };
    zoom.initFocalLengthFromMetadata(1, 20, zooming);
    EXPECT_EQ(zoom.focalType_, Camera::VARIABLE);
    EXPECT_EQ(zoom.focalLength_.numKeys(0), 12);  // frame 1, then every frame from 10
    EXPECT_NEAR(zoom.getFocalLength(15.0, Camera::FOCAL_MM), 2.0 * filmBackWidth, 1e-4);

    // Nothing at the middle frame: nothing is keyed; absurd ranges are refused.
    Camera none = windowed(1920, 1080);
    none.initFocalLengthFromMetadata(1, 20, [](int frame) {
        return frame == 10 ? std::map<std::string, std::string>{} :
                             std::map<std::string, std::string>{{"FocalLengthIn35mmFilm", "35"}};
    });
    EXPECT_EQ(none.focalLength_.numKeys(0), 0);
    int calls = 0;
    none.initFocalLengthFromMetadata(-2000000000, 2000000000, [&](int) {
        ++calls;
        return std::map<std::string, std::string>{{"FocalLengthIn35mmFilm", "35"}};
    });
    EXPECT_EQ(calls, 0);
}

TEST(CameraAnimation, StereoPose)
{
    const Vector3 position(1, 2, 3);
    const Quaternion rotation = quaternionFromEulerDegrees(Vector3(5, 40, -3), 0);
    Camera c;
    c.setStereoPose(3.0, position, rotation, Vector3(0, 0, 0), Vector3(0, -1, 0));
    const Vector3 t = c.getTranslation(3.0);
    EXPECT_NEAR(vec3Length(t - position), 0.0, 1e-12);
    const Quaternion q = c.getRotationQuaternion(3.0);
    EXPECT_NEAR(std::fabs(q.x * rotation.x + q.y * rotation.y + q.z * rotation.z + q.w * rotation.w), 1.0, 1e-9);

    // Interocular 0.1 converging at 2: the eye sits along the first camera's
    // x axis (turned by the half convergence angle) and is turned inwards.
    Camera right;
    right.setStereoPose(0.0, position, rotation, Vector3(0.1, 0.02, 0.0), Vector3(0.0, 2.0, 0.0));
    const double a = std::atan2(0.05, 2.0) * 180.0 / 3.14159265358979323846;
    const Matrix3 r2 = mat3FromQuaternion(quaternionFromEulerDegrees(Vector3(0, -a, 0), 0));
    const Vector3 d(r2(0, 0) * 0.1, r2(1, 0) * 0.1 + 0.02, r2(2, 0) * 0.1);
    const Matrix3 r = mat3FromQuaternion(rotation);
    const Vector3 expected = position + Vector3(r(0, 0) * d.x + r(0, 1) * d.y + r(0, 2) * d.z,
                                                r(1, 0) * d.x + r(1, 1) * d.y + r(1, 2) * d.z,
                                                r(2, 0) * d.x + r(2, 1) * d.y + r(2, 2) * d.z);
    EXPECT_NEAR(vec3Length(right.getTranslation(0.0) - expected), 0.0, 1e-12);
    const Vector3 zFirst(r(0, 2), r(1, 2), r(2, 2));
    EXPECT_NEAR(std::acos(std::min(1.0, vec3Dot(right.getZAxis(0.0, false), zFirst))) * 180.0 / 3.14159265358979323846,
                2.0 * a, 1e-6);
}
