#include "geometry/Camera.h"
#include "geometry/LensModel.h"

#include "testsupport/AssertionCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const IntRectangle square(0, 99, 0, 99);

void expectNear(const Point2& a, const Point2& b, double tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

// The closed form written out from its definition, independently of the
// model's own evaluation.
Point2 polynomial(const Point2& p, const IntRectangle& r, Point2 centre, double squeeze, double low, double high)
{
    const double w = r.xmax - r.xmin + 1.0, h = r.ymax - r.ymin + 1.0;
    const double cx = centre.x * w, cy = centre.y * h;
    const double s = std::sqrt(2.0 / (w * w + h * h));
    const double u = s * (p.x - cx), v = s * (p.y - cy) / squeeze;
    const double r2 = u * u + v * v;
    const double k = r2 * (r2 * high + low);
    return Point2(p.x + k * (p.x - cx), p.y + k * (p.y - cy));
}

} // namespace

TEST(LensModel, NewModelMapsEveryPointToItself)
{
    LensModel lens;
    EXPECT_EQ(lens.name_, "Unnamed");
    EXPECT_EQ(lens.getModelName(), "Low Order");
    EXPECT_FALSE(lens.outputExtents_.isDefined());
    for (const Point2 p : {Point2(0, 0), Point2(12.5, 80), Point2(99, 99)}) {
        expectNear(lens.undistortPosition(0, 35, square, p, p), p, 1e-12);
        expectNear(lens.distortPosition(0, 35, square, p, p), p, 1e-12);
    }
    expectNear(lens.getCentre(20), Point2(0.5, 0.5), 0);
    EXPECT_EQ(lens.getLowOrder(20), 0.0f);
    EXPECT_EQ(lens.getZoomRing(3), 15.0f);
    EXPECT_EQ(lens.getObjectToImage(3), -1.0f);
}

TEST(LensModel, LowOrderCornerOfAHundredPixelSquare)
{
    LensModel lens;
    lens.setLowOrder(35, 0.1f);
    const Point2 undistorted = lens.undistortPosition(0, 35, square, Point2(0, 0), Point2(0, 0));
    expectNear(undistorted, Point2(-2.5, -2.5), 1e-6);
    const Point2 back = lens.distortPosition(0, 35, square, Point2(-2.5, -2.5), Point2(-2.5, -2.5));
    EXPECT_LT(std::hypot(back.x, back.y), 0.01);
}

TEST(LensModel, PolynomialsMatchTheirDefinitionWithCentreAndSqueeze)
{
    LensModel lens;
    lens.setModel(LensModel::MODEL_HIGH_ORDER_);
    lens.setSqueeze(2.0);
    lens.setCentre(35, Point2(0.45, 0.6));
    lens.setLowOrder(35, -0.08f);
    lens.setHighOrder(35, 0.03f);
    const IntRectangle r(0, 199, 0, 99);
    for (const Point2 p : {Point2(0, 0), Point2(150, 20), Point2(199, 99), Point2(90, 60)}) {
        const Point2 expected = polynomial(p, r, Point2(0.45, 0.6), 2.0, double(-0.08f), double(0.03f));
        expectNear(lens.evaluateModel(0, 35, r, p), expected, 1e-9);
        expectNear(lens.undistortPosition(0, 35, r, p, p), expected, 1e-9);
        // Newton brings the distorted point back from its image.
        expectNear(lens.distortPosition(0, 35, r, expected, expected), p, 0.02);
    }
}

TEST(LensModel, CoefficientsFollowTheirKeysOverFocalLength)
{
    LensModel lens;
    lens.setLowOrder(35, 0.1f);
    EXPECT_FLOAT_EQ(lens.getLowOrder(10), 0.1f);
    EXPECT_FLOAT_EQ(lens.getLowOrder(90), 0.1f);

    lens.setConstant(false);
    lens.setLowOrder(55, 0.3f);
    EXPECT_EQ(lens.lowOrder_.numKeys(0), 2);
    const float middle = lens.getLowOrder(45);
    EXPECT_GT(middle, 0.1f);
    EXPECT_LT(middle, 0.3f);

    // A constant lens keeps one key: the last one set.
    LensModel constant;
    constant.setLowOrder(35, 0.1f);
    constant.setLowOrder(50, 0.2f);
    ASSERT_EQ(constant.lowOrder_.numKeys(0), 1);
    EXPECT_DOUBLE_EQ(constant.lowOrder_.keyFrame(0, 0), 50.0);
    EXPECT_FLOAT_EQ(constant.getLowOrder(35), 0.2f);
}

TEST(LensModel, SetConstantKeepsTheFirstKeyOfEveryCurve)
{
    LensModel lens;
    lens.setConstant(false);
    for (double f : {20.0, 35.0, 50.0}) {
        lens.setLowOrder(f, float(f / 100));
        lens.setCentre(f, Point2(0.5, f / 100));
        lens.setZoomRing(f, float(f));
    }
    lens.setConstant(true);
    EXPECT_EQ(lens.lowOrder_.numKeys(0), 1);
    EXPECT_EQ(lens.relCentre_.numKeys(0), 1);
    EXPECT_EQ(lens.relCentre_.numKeys(1), 1);
    EXPECT_EQ(lens.zoomRing_.numKeys(0), 1);
    EXPECT_FLOAT_EQ(lens.getLowOrder(50), 0.2f);
    expectNear(lens.getCentre(50), Point2(0.5, 0.2), 1e-6);

    // A second call finds nothing to do, and the caches stay as they are.
    const IntRectangle before = lens.getOutputExtents(nullptr, square);
    lens.setConstant(true);
    EXPECT_EQ(lens.outputExtents_, before);
}

TEST(LensModel, ModelNamesAreMatchedExactly)
{
    LensModel lens;
    const std::vector<std::pair<std::string, int>> cases = {
        {"Cooke S4 50mm", 13}, {"Cooke CXX 15-40mm Zoom", 2}, {"High Order", 1}, {"Cooke S4 180mm", 19},
        {"Low Order", 0},      {"Unknown", 0},                {"cooke s4 50mm", 0},
    };
    for (const auto& [name, model] : cases) {
        lens.setModel(7);
        lens.setModelFromName(name);
        EXPECT_EQ(lens.model_, model) << name;
    }
    EXPECT_EQ(LensModel::modelName(20), "Unknown");
    EXPECT_EQ(LensModel::modelName(-1), "Unknown");
    EXPECT_EQ(LensModel::modelName(3), "Cooke S4 12mm");
    EXPECT_EQ(LensModel::minimumFocusDistance(2), 450.0);
    EXPECT_EQ(LensModel::minimumFocusDistance(19), 1300.0);
    EXPECT_EQ(LensModel::minimumFocusDistance(4), 225.0);
    EXPECT_EQ(LensModel::minimumFocusDistance(99), 225.0);
}

TEST(LensModel, CookeCoefficientsAndFocus)
{
    LensModel lens;
    lens.setModel(LensModel::MODEL_COOKE_CXX_);
    double a0, a1, a2, a3;
    lens.getCookeA03(0, a0, a1, a2, a3);
    EXPECT_DOUBLE_EQ(a0, -11.97857);
    EXPECT_DOUBLE_EQ(a3, -0.91072);
    lens.setZoomRing(0, 40.0f);
    lens.getCookeA03(0, a0, a1, a2, a3);
    EXPECT_NEAR(a0, 4.45646, 1e-3);
    EXPECT_NEAR(a2, 0.97904, 1e-3);
    lens.setZoomRing(0, 90.0f); // held to the end of the table
    lens.getCookeA03(0, a0, a1, a2, a3);
    EXPECT_NEAR(a1, -1.00267, 1e-3);

    lens.setModel(13);
    lens.getCookeA03(0, a0, a1, a2, a3);
    EXPECT_DOUBLE_EQ(a0, -1.029024);
    EXPECT_DOUBLE_EQ(a3, -0.424508);

    // Focus: 0 at infinity, 1 inside the minimum distance, m / d beyond.
    EXPECT_EQ(lens.getFocusParameter(0), 0.0);
    lens.setObjectToImage(0, 0.3f);
    EXPECT_EQ(lens.getFocusParameter(0), 1.0);
    lens.setObjectToImage(0, 2.2f);
    EXPECT_NEAR(lens.getFocusParameter(0), 550.0 / 2200.0, 1e-6);
    lens.setInfiniteObjectToImage(true);
    EXPECT_EQ(lens.getObjectToImage(0), -1.0f);
    EXPECT_EQ(lens.getFocusParameter(0), 0.0);
    lens.setInfiniteObjectToImage(false);
    EXPECT_FLOAT_EQ(lens.getObjectToImage(0), 2.2f);
}

TEST(LensModel, CookeClosedFormAndDirections)
{
    const IntRectangle r(0, 159, 0, 89);
    const double w = 160, h = 90;
    const double s = std::sqrt(2.0 / (w * w + h * h));
    const double rc2 = s * s * (80.0 * 80.0 + 45.0 * 45.0);
    const Point2 p(10, 7);
    const double r2 = s * s * ((p.x - 80) * (p.x - 80) + (p.y - 45) * (p.y - 45));
    const double rho2 = r2 / rc2;

    // A prime: the closed form undistorts.
    LensModel prime;
    prime.setModel(3);
    const double P = -23.889602 * rho2 + 23.855568 * rho2 * rho2;
    const Point2 expected(p.x + P / 100 * (p.x - 80), p.y + P / 100 * (p.y - 45));
    expectNear(prime.undistortPosition(0, 35, r, p, p), expected, 1e-9);
    expectNear(prime.distortPosition(0, 35, r, expected, expected), p, 0.02);

    // The zoom: the closed form distorts.
    LensModel zoom;
    zoom.setModel(LensModel::MODEL_COOKE_CXX_);
    const double Pz = -11.97857 * rho2 + 7.6389 * rho2 * rho2;
    const Point2 distorted(p.x + Pz / 100 * (p.x - 80), p.y + Pz / 100 * (p.y - 45));
    expectNear(zoom.distortPosition(0, 35, r, p, p), distorted, 1e-9);
    expectNear(zoom.undistortPosition(0, 35, r, distorted, distorted), p, 0.02);
}

TEST(LensModel, TransformPointsBetweenImagesOfDifferentSizes)
{
    const IntRectangle distorted(0, 199, 0, 99);
    const IntRectangle undistorted(0, 219, 0, 113);
    for (int model : {0, 1, 2, 7}) {
        LensModel lens;
        lens.setModel(model);
        lens.setCentre(35, Point2(0.52, 0.47));
        lens.setLowOrder(35, -0.05f);
        lens.setHighOrder(35, 0.02f);
        for (const Point2 p : {Point2(10, 10), Point2(150, 80), Point2(110, 50)}) {
            const Point2 d = lens.transformPoint(0, 35, distorted, undistorted, p);
            const Point2 back = lens.inverseTransformPoint(0, 35, undistorted, distorted, d);
            expectNear(back, p, 0.02);
        }
        // Identity lens: only the alignment of the centres remains.
        LensModel identity;
        identity.setCentre(35, Point2(0.52, 0.47));
        expectNear(identity.transformPoint(0, 35, distorted, undistorted, Point2(0, 0)),
                   Point2(-20 * 0.52, -14 * 0.47), 1e-9);
    }
}

TEST(LensModel, ModelsOutsideTheTableLeavePointsAlone)
{
    const Point2 p(3, 90);
    {
        AssertionCapture capture;
        LensModel lens;
        lens.setModel(25);
        expectNear(lens.undistortPosition(0, 35, square, p, p), p, 1e-12);
        EXPECT_GE(capture.reports(), 1);
        EXPECT_NE(capture.text().find("getCookeA03"), std::string::npos);
    }
    {
        AssertionCapture capture;
        LensModel lens;
        lens.setModel(-1);
        expectNear(lens.undistortPosition(0, 35, square, p, p), p, 0);
        expectNear(lens.distortPosition(0, 35, square, p, p), p, 0);
        EXPECT_EQ(capture.reports(), 0);
    }
}

TEST(LensModel, OutputExtents)
{
    LensModel lens;
    EXPECT_EQ(lens.getOutputExtents(nullptr, square), IntRectangle(0, 99, 0, 99));

    LensModel barrel;
    barrel.setModel(LensModel::MODEL_HIGH_ORDER_);
    barrel.setLowOrder(0, 0.3f);
    barrel.setHighOrder(0, 0.1f);
    const IntRectangle undistorted = barrel.getOutputExtents(nullptr, square);
    EXPECT_GT(undistorted.xmax, 99);
    EXPECT_LE(undistorted.xmax, 299);
    EXPECT_LE(undistorted.ymax, 299);
    LensModel extreme;
    extreme.setLowOrder(0, 50.0f);
    EXPECT_EQ(extreme.getOutputExtents(nullptr, square), IntRectangle(0, 299, 0, 299));

    // The cache answers only for the rectangle it was made for.
    const IntRectangle wide(0, 199, 0, 99);
    EXPECT_EQ(barrel.getOutputExtents(nullptr, wide), barrel.computeOutputExtents(nullptr, wide, 0));
    EXPECT_NE(barrel.getOutputExtents(nullptr, wide), undistorted);
    EXPECT_EQ(barrel.getOutputExtents(nullptr, square), undistorted);

    // The distorting direction shrinks a barrel-corrected image.
    const IntRectangle back = barrel.getInverseOutputExtents(nullptr, square);
    EXPECT_LT(back.xmax, 99);

    // One-pixel edges are sampled once.
    for (const IntRectangle thin : {IntRectangle(0, 0, 0, 99), IntRectangle(0, 99, 5, 5), IntRectangle(3, 3, 7, 7)}) {
        const IntRectangle e = barrel.computeOutputExtents(nullptr, thin, 0);
        EXPECT_GE(e.xmax, 0);
        EXPECT_LE(e.xmax, 3 * thin.width() - 1);
        EXPECT_LE(e.ymax, 3 * thin.height() - 1);
    }
}

TEST(LensModel, OutputExtentsFollowTheCamera)
{
    Camera camera;
    camera.initFromFootage(square, 24.0, 1.0, 1, 10);
    camera.setFocalLength(1, 35.0f, Camera::FOCAL_MM, 2);

    LensModel lens;
    lens.setConstant(false);
    lens.setLowOrder(35, 0.05f);
    lens.setLowOrder(50, 0.3f);
    const IntRectangle at35 = lens.getOutputExtents(&camera, square);
    EXPECT_EQ(at35, lens.computeOutputExtents(&camera, square, 0));

    // A changed camera is not answered from the cache.
    camera.setFocalLength(1, 50.0f, Camera::FOCAL_MM, 2);
    const IntRectangle at50 = lens.getOutputExtents(&camera, square);
    EXPECT_GT(at50.xmax, at35.xmax);
    EXPECT_EQ(at50, lens.computeOutputExtents(&camera, square, 0));

    // A camera whose range runs backwards gives the rectangle itself.
    Camera backwards;
    backwards.initFromFootage(square, 24.0, 1.0, 1, 10);
    backwards.setRange(10, 2);
    const IntRectangle r(5, 60, 7, 40);
    ASSERT_LT(backwards.getOutPoint(), backwards.getInPoint());
    EXPECT_EQ(lens.computeOutputExtents(&backwards, r, 0), r);
    EXPECT_EQ(lens.getOutputExtents(&backwards, r), r);
}

TEST(LensModel, InitialisersAndPreset)
{
    Camera camera;
    camera.initFromFootage(IntRectangle(0, 1919, 0, 1079), 24.0, 2.0, 5, 50);
    camera.setFocalType(Camera::VARIABLE);
    LensModel lens;
    lens.estimate_ = true;
    lens.setLowOrder(10, 0.2f);
    lens.initialiseForCamera(camera);
    EXPECT_FALSE(lens.constant_);
    EXPECT_TRUE(lens.estimate_);
    EXPECT_DOUBLE_EQ(lens.squeeze_, 2.0);
    EXPECT_DOUBLE_EQ(lens.invSqueeze_, 0.5);
    EXPECT_EQ(lens.lowOrder_.numKeys(0), 1);
    EXPECT_EQ(lens.getLowOrder(10), 0.0f);
    EXPECT_DOUBLE_EQ(lens.relCentre_.outPoint(), 100.0);
    EXPECT_DOUBLE_EQ(lens.zoomRing_.inPoint(), camera.getInPoint());
    EXPECT_DOUBLE_EQ(lens.zoomRing_.outPoint(), camera.getOutPoint());

    lens.initialiseForClip(1.5, 3, 30);
    EXPECT_TRUE(lens.constant_);
    EXPECT_DOUBLE_EQ(lens.squeeze_, 1.5);
    EXPECT_DOUBLE_EQ(lens.objectToImage_.inPoint(), 3.0);
    EXPECT_DOUBLE_EQ(lens.objectToImage_.outPoint(), 30.0);

    Camera::Preset preset;
    preset.pixelAspect = 4.0;
    EXPECT_DOUBLE_EQ(lens.applyPreset(preset), 0.25);
    EXPECT_FALSE(lens.setSqueeze(0.0));
    EXPECT_FALSE(lens.setSqueeze(std::nan("")));
    EXPECT_DOUBLE_EQ(lens.squeeze_, 4.0);
}

TEST(LensModel, SmoothingAndRanges)
{
    LensModel lens;
    lens.setConstant(false);
    lens.setModel(LensModel::MODEL_HIGH_ORDER_);
    lens.setLowOrder(20, 0.0f);
    lens.setLowOrder(30, 0.3f);
    lens.setLowOrder(40, 0.0f);
    lens.setHighOrder(70.4, 0.1f);
    lens.smoothCurves();
    EXPECT_EQ(lens.lowOrder_.numKeys(0), 3);
    lens.updateRanges();
    EXPECT_DOUBLE_EQ(lens.lowOrder_.inPoint(), 19.0);
    EXPECT_DOUBLE_EQ(lens.lowOrder_.outPoint(), 71.0);
    EXPECT_DOUBLE_EQ(lens.relCentre_.outPoint(), 71.0);

    LensModel copy(lens);
    LensModel* cloned = lens.clone();
    EXPECT_FLOAT_EQ(copy.getLowOrder(30), lens.getLowOrder(30));
    EXPECT_FLOAT_EQ(cloned->getHighOrder(70.4), 0.1f);
    delete cloned;
}
