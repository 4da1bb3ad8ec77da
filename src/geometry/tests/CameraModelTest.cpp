#include "geometry/Camera.h"

#include "geometry/MatrixUtils.h"
#include "utils/ApplicationLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

Camera hdCamera()
{
    Camera c;
    c.extents_ = IntRectangle(1920, 1080);
    c.filmBackHeight_ = 18.672;
    return c;
}

class CameraLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path_ = "/tmp/kv-camera-model-" + std::to_string(getpid()) + ".log";
        std::remove(path_.c_str());
        ApplicationLog::openLogFile(path_);
    }
    void TearDown() override
    {
        ApplicationLog::closeLogFile();
        std::remove(path_.c_str());
    }
    bool logged(const std::string& text) const
    {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str().find(" " + text + "\n") != std::string::npos;
    }
    std::string path_;
};

} // namespace

TEST(CameraModel, DefaultCamera)
{
    const Camera c;
    EXPECT_EQ(c.name_, "Camera01");
    EXPECT_EQ(c.focalStatus_, Camera::UNKNOWN);
    EXPECT_EQ(c.focalType_, Camera::CONSTANT);
    EXPECT_EQ(c.focalUnits_, Camera::FOCAL_MM);
    EXPECT_EQ(c.getMinFocalLength(Camera::FOCAL_PIXELS), -1.0f);
    EXPECT_EQ(c.getMaxFocalLength(Camera::FOCAL_MM), -1.0f);
    EXPECT_EQ(c.frameRate_, 24.0);
    EXPECT_EQ(c.pixelAspect_, 1.0);
    EXPECT_EQ(c.filmBackHeight_, 1.0);
    EXPECT_TRUE(c.export_);
    EXPECT_FALSE(c.isCopy_ || c.stereo_ || c.helper_ || c.solved_ || c.solverFlag_);
    EXPECT_EQ(c.nearDistance_, -1.0f);
    EXPECT_EQ(c.farDistance_, -1.0f);
    EXPECT_FALSE(c.extents_.isDefined());
    EXPECT_EQ(c.focalLength_.numCurves(), 1u);
    EXPECT_EQ(c.focalLength_.numKeys(0), 0);
    EXPECT_TRUE(c.transform_.isIdentity());
    EXPECT_FALSE(c.getId().isNil());
    EXPECT_TRUE(c.linkedId_.isNil());
    EXPECT_DOUBLE_EQ(c.getLookatDistance(0.0), 10.0);
}

TEST(CameraModel, HdWindowFocalLengthFilmBackAndFieldOfView)
{
    Camera c = hdCamera();
    c.setFocalLength(0.0, 1920.0f, Camera::FOCAL_PIXELS, 2);
    const double mm = 1920.0 * 18.672 / 1080.0;
    EXPECT_NEAR(c.getFocalLength(0.0, Camera::FOCAL_MM), mm, 1e-4);
    EXPECT_NEAR(c.getFilmBackWidth(Camera::FILMBACK_MM), mm, 1e-9);
    EXPECT_NEAR(c.getHorizontalFOV(0.0, Camera::DEGREES), 2.0 * std::atan(0.5) * 180.0 / kPi, 1e-4);
    EXPECT_NEAR(c.getHorizontalFOV(0.0, Camera::RADIANS), 2.0 * std::atan(0.5), 1e-6);
    EXPECT_NEAR(c.getVerticalFOV(0.0, Camera::DEGREES), 2.0 * std::atan(540.0 / 1920.0) * 180.0 / kPi, 1e-4);

    // Millimetres and inches in, pixels stored.
    c.setFocalLength(0.0, 1.0f, Camera::FOCAL_INCHES, 2);
    EXPECT_NEAR(c.getFocalLength(0.0, Camera::FOCAL_PIXELS), 25.4 * 1080.0 / 18.672, 1e-2);
    EXPECT_NEAR(c.getFocalLength(0.0, Camera::FOCAL_CM), 2.54, 1e-5);

    // A field of view set and read back; the vertical one uses the pixel aspect.
    c.pixelAspect_ = 2.0;
    c.setHorizontalFOV(3.0, 40.0f, Camera::DEGREES, 2);
    EXPECT_NEAR(c.getFocalLength(3.0, Camera::FOCAL_PIXELS), 1920.0 / (2.0 * std::tan(20.0 * kPi / 180.0)), 1e-2);
    c.setVerticalFOV(3.0, float(30.0 * kPi / 180.0), Camera::RADIANS, 2);
    EXPECT_NEAR(c.getFocalLength(3.0, Camera::FOCAL_PIXELS), 1080.0 / (2.0 * 2.0 * std::tan(15.0 * kPi / 180.0)), 1e-2);
    EXPECT_NEAR(c.getVerticalFOV(3.0, Camera::DEGREES), 30.0, 1e-4);

    const Point2 centre = c.getImageCentre();
    EXPECT_EQ(centre, Point2(959.5, 539.5));
}

TEST(CameraModel, UnitConversions)
{
    EXPECT_EQ(Camera::convertFilmBackUnits(1.0, Camera::FILMBACK_MM, Camera::FILMBACK_INCHES), 0.039370079);
    EXPECT_DOUBLE_EQ(Camera::convertFilmBackUnits(1.0, Camera::FILMBACK_INCHES, Camera::FILMBACK_CM), 25.4 * 0.1);
    EXPECT_DOUBLE_EQ(Camera::convertFilmBackUnits(3.0, Camera::FILMBACK_CM, Camera::FILMBACK_MM), 30.0);
    EXPECT_EQ(Camera::convertFilmBackUnits(7.25, Camera::FILMBACK_CM, Camera::FILMBACK_CM), 7.25);

    // Equal units need no window.
    const Camera noWindow;
    EXPECT_EQ(noWindow.convertFocalLength(35.0, Camera::FOCAL_PIXELS, Camera::FOCAL_PIXELS), 35.0);
    EXPECT_EQ(noWindow.convertFocalLength(35.0, Camera::FOCAL_MM, Camera::FOCAL_MM), 35.0);
    EXPECT_DOUBLE_EQ(noWindow.convertFocalLength(2.0, Camera::FOCAL_CM, Camera::FOCAL_MM), 20.0);

    Camera c = hdCamera();
    EXPECT_NEAR(c.convertFocalLength(1080.0, Camera::FOCAL_PIXELS, Camera::FOCAL_MM), 18.672, 1e-12);
    EXPECT_NEAR(c.focalLengthUnitFactor(Camera::FOCAL_MM, Camera::FOCAL_PIXELS) *
                    c.focalLengthUnitFactor(Camera::FOCAL_PIXELS, Camera::FOCAL_MM),
                1.0, 1e-12);

    // Film back width from height and back.
    c.pixelAspect_ = 1.5;
    EXPECT_NEAR(c.getFilmBackWidth(Camera::FILMBACK_MM), 18.672 * 1.5 * 1920.0 / 1080.0, 1e-9);
    c.setFilmBackWidth(1.0, Camera::FILMBACK_INCHES);
    EXPECT_NEAR(c.getFilmBackWidth(Camera::FILMBACK_MM), 25.4, 1e-9);
    EXPECT_DOUBLE_EQ(c.setFilmBackHeight(2.0, Camera::FILMBACK_CM), 20.0);
    EXPECT_DOUBLE_EQ(c.getFilmBackHeight(Camera::FILMBACK_MM), 20.0);
}

TEST_F(CameraLog, ParsersNamersAndTheirMessages)
{
    struct Case { int (*parse)(const std::string&); const char* text; int expected; };
    const Case cases[] = {
        {filmBackUnitsFromString, "centimetres", 2}, {filmBackUnitsFromString, "inches", 1},
        {filmBackUnitsFromString, "mm", 0},          {focalLengthUnitsFromString, "cm", 3},
        {focalLengthUnitsFromString, "in", 2},       {focalLengthUnitsFromString, "millimeters", 1},
        {focalLengthUnitsFromString, "px", 0},       {focalLengthUnitsFromString, "pixels", 0},
        {focalTypeFromString, "var", 1},             {focalTypeFromString, "constant", 0},
        {focalStatusFromString, "known", 0},         {focalStatusFromString, "initialised", 1},
        {focalStatusFromString, "unknown", 2},       {fovUnitsFromString, "rad", 1},
        {fovUnitsFromString, "degrees", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.parse(c.text), c.expected) << c.text;

    EXPECT_EQ(focalLengthUnitsFromString("feet"), Camera::FOCAL_MM);
    EXPECT_EQ(focalStatusFromString("Known"), Camera::UNKNOWN);
    EXPECT_EQ(filmBackUnitsFromString("yards"), Camera::FILMBACK_MM);
    EXPECT_EQ(focalTypeFromString("Variable"), Camera::CONSTANT);
    EXPECT_EQ(fovUnitsFromString("grad"), Camera::DEGREES);
    EXPECT_TRUE(logged("Camera: unknown focal length units [feet]"));
    EXPECT_TRUE(logged("Camera: unknown focal status [Known]"));
    EXPECT_TRUE(logged("Camera: unknown film-back units [yards]"));
    EXPECT_TRUE(logged("Camera: unknown parameter type [Variable]"));
    EXPECT_TRUE(logged("Camera: unknown FOV units [grad]"));

    EXPECT_EQ(focalLengthUnitsName(0), "pix");
    EXPECT_EQ(focalLengthUnitsName(3), "cm");
    EXPECT_EQ(focalLengthUnitsName(4), "error");
    EXPECT_EQ(focalTypeName(1), "variable");
    EXPECT_EQ(focalTypeName(-1), "error");
    EXPECT_EQ(focalStatusName(1), "initialized");
    EXPECT_EQ(focalStatusName(3), "error");
}

TEST(CameraModel, ConstantTypeKeepsOneKeyAndLockedKeysStay)
{
    Camera c = hdCamera();
    c.setFocalLength(1.0, 1000.0f, Camera::FOCAL_PIXELS, 2);
    c.setFocalLength(5.0, 1200.0f, Camera::FOCAL_PIXELS, 2);
    ASSERT_EQ(c.focalLength_.numKeys(0), 1);
    EXPECT_EQ(c.focalLength_.keyFrame(0, 0), 5.0);
    EXPECT_FLOAT_EQ(c.getFocalLength(5.0, Camera::FOCAL_PIXELS), 1200.0f);

    c.setFocalType(Camera::VARIABLE);
    c.setFocalLength(9.0, 1400.0f, Camera::FOCAL_PIXELS, 2 | 8);
    EXPECT_EQ(c.focalLength_.numKeys(0), 2);
    EXPECT_TRUE(c.getFocalLengthLockFlag(9.0));
    EXPECT_FALSE(c.getFocalLengthLockFlag(5.0));
    EXPECT_FALSE(c.getFocalLengthLockFlag(7.0));

    c.setFocalLength(9.0, 500.0f, Camera::FOCAL_PIXELS, 2);
    EXPECT_FLOAT_EQ(c.getFocalLength(9.0, Camera::FOCAL_PIXELS), 1400.0f);
    EXPECT_EQ(c.getKeyFlags(9.0, Camera::FOCAL) & 10u, 10u);
    EXPECT_FALSE(c.hasConstantFocalLength());
}

TEST(CameraModel, DefaultFocalBoundsFollowTheFieldsOfView)
{
    Camera c = hdCamera();
    c.focalStatus_ = Camera::INITIALIZED;
    c.setFocalType(Camera::CONSTANT);
    const double perMm = 1080.0 / 18.672;
    const double minMm = std::ceil(1920.0 / (2.0 * std::tan(50.0 * kPi / 180.0)) / perMm);
    const double maxMm = std::floor(1920.0 / (2.0 * std::tan(7.5 * kPi / 180.0)) / perMm);
    EXPECT_NEAR(c.getMinFocalLength(Camera::FOCAL_MM), minMm, 1e-4);
    EXPECT_NEAR(c.getMaxFocalLength(Camera::FOCAL_MM), maxMm, 1e-4);
    EXPECT_NEAR(c.getDefaultFocalLength(Camera::FOCAL_MM),
                std::ceil(1920.0 / (2.0 * std::tan(22.5 * kPi / 180.0)) / perMm), 1e-9);

    // Set bounds are not replaced.
    c.setMinFocalLength(10.0f, Camera::FOCAL_MM);
    c.setMaxFocalLength(20.0f, Camera::FOCAL_MM);
    c.setFocalStatus(Camera::INITIALIZED);
    EXPECT_NEAR(c.getMinFocalLength(Camera::FOCAL_MM), 10.0, 1e-4);
    EXPECT_NEAR(c.getMaxFocalLength(Camera::FOCAL_MM), 20.0, 1e-4);

    // Another status leaves unset bounds unset.
    Camera unknown = hdCamera();
    unknown.setFocalType(Camera::VARIABLE);
    EXPECT_EQ(unknown.getMinFocalLength(Camera::FOCAL_MM), -1.0f);
}

TEST(CameraModel, RangesKeysAndFlagsAcrossTransformAndFocalCurve)
{
    Camera empty;
    double lo = -1.0, hi = -1.0;
    empty.getFocalLengthRange(lo, hi, Camera::FOCAL_PIXELS);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 0.0);

    Camera c = hdCamera();
    c.setFocalType(Camera::VARIABLE);
    c.setFocalLength(2.0, 1000.0f, Camera::FOCAL_PIXELS, 2);
    c.setFocalLength(6.0, 1400.0f, Camera::FOCAL_PIXELS, 4);
    c.setTranslation(4.0, Vector3(1, 2, 3), 2, false);
    c.setRange(3.0, 5.0);
    EXPECT_EQ(c.getInPoint(), 3.0);
    EXPECT_EQ(c.getOutPoint(), 5.0);
    EXPECT_FALSE(c.isKeyFrame(2.0, 15));  // a key, but outside the range
    EXPECT_TRUE(c.isKeyFrame(4.0, Camera::TRANSLATION));
    EXPECT_FALSE(c.isKeyFrame(4.0, Camera::FOCAL));
    c.setRange(0.0, 10.0);
    EXPECT_TRUE(c.isKeyFrame(2.0, Camera::FOCAL));
    EXPECT_TRUE(c.isOnlyKey(4.0, Camera::TRANSLATION));
    EXPECT_EQ(c.getKeyFlags(6.0, 15), 4u);
    int first = 0, last = 0;
    c.getFrameRange(first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 10);

    c.getFocalLengthRange(lo, hi, Camera::FOCAL_PIXELS);
    EXPECT_NEAR(lo, 1000.0, 1e-3);
    EXPECT_NEAR(hi, 1400.0, 1e-3);

    c.removeKeysBetween(1.0, 7.0, Camera::FOCAL);
    EXPECT_EQ(c.focalLength_.numKeys(0), 0);
    c.keyAll(3.0, Camera::FOCAL);
    EXPECT_EQ(c.focalLength_.numKeys(0), 1);

    // The defaults drop translation, rotation and focal keys but keep scale.
    c.setScale(8.0, 2.0, 2, false);
    c.setRotation(8.0, Vector3(0, 10, 0), 2, false);
    c.setDefaults();
    EXPECT_EQ(c.focalLength_.numKeys(0), 0);
    EXPECT_EQ(c.transform_.getNumKeys(Camera::TRANSLATION | Camera::ROTATION), 0);
    EXPECT_EQ(c.transform_.getNumKeys(Camera::SCALE), 1);
}

TEST(CameraModel, CopiesAndFocalParameterInOtherUnits)
{
    Camera c = hdCamera();
    c.name_ = "Shot";
    c.linkedId_ = UniqueId::createRandom();
    c.setFocalType(Camera::VARIABLE);
    c.setFocalLength(0.0, 1080.0f, Camera::FOCAL_PIXELS, 2);
    c.setFocalLength(10.0, 2160.0f, Camera::FOCAL_PIXELS, 2);
    c.solved_ = true;

    const Camera copy(c);
    EXPECT_EQ(copy.getId(), c.getId());
    EXPECT_EQ(copy.linkedId_, c.linkedId_);
    EXPECT_EQ(copy.name_, "Shot");
    EXPECT_TRUE(copy.solved_);
    EXPECT_TRUE(copy.focalLength_ == c.focalLength_);
    std::unique_ptr<Camera> clone(c.clone());
    EXPECT_EQ(clone->getId(), c.getId());

    const BezierAnimParamType<FloatParam> mm = c.getFocalLengthAnimParam(Camera::FOCAL_MM);
    ASSERT_EQ(mm.numKeys(0), 2);
    EXPECT_EQ(mm.keyFrame(1, 0), 10.0);
    EXPECT_NEAR(mm.evaluate(0.0).getComponent(0), 18.672, 1e-4);
    EXPECT_NEAR(mm.evaluate(10.0).getComponent(0), 2 * 18.672, 1e-4);

    Camera other;
    other.copyFocalModel(c);
    EXPECT_EQ(other.focalType_, Camera::VARIABLE);
    EXPECT_EQ(other.focalLength_.numKeys(0), 2);
    other.copyFilmBack(c);
    EXPECT_EQ(other.filmBackHeight_, 18.672);

    Camera::Preset preset("Wide", 2.0, 10.0, 1.5, -1, -1);
    EXPECT_DOUBLE_EQ(preset.getFilmBackWidth(Camera::FILMBACK_MM), 30.0);
    EXPECT_DOUBLE_EQ(preset.setFilmBackWidth(6.0, Camera::FILMBACK_CM), 20.0);
    EXPECT_NEAR(preset.getFilmBackHeight(Camera::FILMBACK_INCHES), 20.0 * 0.039370079, 1e-12);
    other.applyPreset(preset);
    EXPECT_EQ(other.filmBackHeight_, 20.0);
    EXPECT_EQ(other.pixelAspect_, 1.5);
}

TEST(CameraModel, MotionAimsAndRescalesClippingDistances)
{
    Camera c;
    c.setTranslation(0.0, Vector3(1, 2, 3), 2, false);
    c.lookAt(0.0, Vector3(1, 2, 13), 0.0, 2, false);
    const Vector3 z = c.getZAxis(0.0, false);
    EXPECT_NEAR(z.x, 0.0, 1e-9);
    EXPECT_NEAR(z.y, 0.0, 1e-9);
    EXPECT_NEAR(z.z, 1.0, 1e-9);
    EXPECT_NEAR(c.getLookatDistance(0.0), 10.0, 1e-9);
    double roll = 1.0;
    const Vector3 target = c.getLookAt(0.0, 4.0, roll);
    EXPECT_NEAR(target.z, 7.0, 1e-9);
    EXPECT_NEAR(roll, 0.0, 1e-9);

    // The rotation matrix round-trips through Euler angles.
    const Matrix3 r = mat3FromEulerDegrees(Vector3(10, 20, 30));
    c.setRotationMatrix(1.0, r, 2, false);
    EXPECT_TRUE(mat3ApproxEqual(c.getRotationMatrix(1.0), r, 1e-9));
    const Vector3 y = c.getYAxis(1.0, true);
    EXPECT_NEAR(y.x, r(1, 0), 1e-9);

    c.nearDistance_ = 1.0f;
    c.farDistance_ = 100.0f;
    Matrix4 m = mat4Identity();
    m(0, 0) = m(1, 1) = m(2, 2) = 2.0;
    c.transform(m);
    EXPECT_FLOAT_EQ(c.nearDistance_, 2.0f);
    EXPECT_FLOAT_EQ(c.farDistance_, 200.0f);
    c.scalePositions(0.5);
    EXPECT_FLOAT_EQ(c.farDistance_, 100.0f);
    c.nearDistance_ = -1.0f;
    c.scalePositions(3.0);
    EXPECT_FLOAT_EQ(c.farDistance_, 100.0f);

    c.setStaticConstraints();
    EXPECT_EQ(c.translationConstraint_, 0);
    EXPECT_EQ(c.rotationConstraint_, 0);
    c.setNormalConstraints();
    EXPECT_EQ(c.translationConstraint_, 3);
    EXPECT_EQ(c.rotationConstraint_, 1);
}

TEST(CameraModel, FocalKeysFromFourThreadsAreAllKept)
{
    Camera c = hdCamera();
    c.setFocalType(Camera::VARIABLE);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&c, t] {
            for (int i = 0; i < 200; ++i)
                c.setFocalLength(double(4 * i + t), float(1000 + 4 * i + t), Camera::FOCAL_PIXELS, 2);
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(c.focalLength_.numKeys(0), 800);
    for (int f = 0; f < 800; f += 37)
        EXPECT_FLOAT_EQ(c.getFocalLength(f, Camera::FOCAL_PIXELS), float(1000 + f));
}
