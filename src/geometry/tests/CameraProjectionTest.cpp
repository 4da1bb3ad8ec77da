#include "geometry/Camera.h"

#include "geometry/MatrixUtils.h"
#include "geometry/RandomGenerator.h"
#include "geometry/TriangulateData.h"

#include <gtest/gtest.h>

#include <QRect>

#include <cmath>
#include <vector>

namespace {

// The camera of the worked example: identity pose, a 1000 x 500 window and a
// focal length of 1000 pixels.
Camera exampleCamera()
{
    Camera c;
    c.extents_ = IntRectangle(1000, 500);
    c.filmBackHeight_ = 10.0;
    c.setFocalLength(0.0, 1000.0f, Camera::FOCAL_PIXELS, 2);
    return c;
}

// Pinhole projection written out here: camera coordinates x = R^T (X - t),
// then (f x/z + cx, f a y/z + cy).
Point2 pinhole(const Vector3& X, const Matrix3& R, const Vector3& t, double f, double aspect, double cx, double cy)
{
    const Vector3 d = X - t;
    const double x = R(0, 0) * d.x + R(1, 0) * d.y + R(2, 0) * d.z;
    const double y = R(0, 1) * d.x + R(1, 1) * d.y + R(2, 1) * d.z;
    const double z = R(0, 2) * d.x + R(1, 2) * d.y + R(2, 2) * d.z;
    return Point2(f * x / z + cx, f * aspect * y / z + cy);
}

Point2 project(const Matrix3x4& P, const Vector3& X)
{
    const double u = P(0, 0) * X.x + P(0, 1) * X.y + P(0, 2) * X.z + P(0, 3);
    const double v = P(1, 0) * X.x + P(1, 1) * X.y + P(1, 2) * X.z + P(1, 3);
    const double w = P(2, 0) * X.x + P(2, 1) * X.y + P(2, 2) * X.z + P(2, 3);
    return Point2(u / w, v / w);
}

// Views on a circle around the origin, each looking at it.
std::vector<Matrix3x4> ringOfViews(int n)
{
    std::vector<Matrix3x4> P;
    for (int i = 0; i < n; ++i) {
        Camera c;
        c.extents_ = IntRectangle(1920, 1080);
        c.setFocalLength(0.0, 1500.0f, Camera::FOCAL_PIXELS, 2);
        const double a = 0.3 * i;
        c.setTranslation(0.0, Vector3(20.0 * std::sin(a), 1.0 * i, -20.0 * std::cos(a)), 2, true);
        c.lookAt(0.0, Vector3(0, 0, 0), 0.0, 2, false);
        P.push_back(c.getProjectionMatrix(0.0));
    }
    return P;
}

// A viewer showing the image at a zoom, the image point (offsetX, offsetY)
// at the widget's top-left pixel.
struct FakeView
{
    float zoom = 2.0f;
    float offsetX = -20.0f;
    float offsetY = 10.0f;
    QRect rect() const { return QRect(0, 0, 640, 360); }
    void getZoom(float& x, float& y) const { x = y = zoom; }
    void mapFromWindow(float x, float y, float& ix, float& iy) const
    {
        ix = x / zoom + offsetX;
        iy = y / zoom + offsetY;
    }
    void mapToWindow(float x, float y, float& wx, float& wy) const
    {
        wx = (x - offsetX) * zoom;
        wy = (y - offsetY) * zoom;
    }
};

} // namespace

TEST(CameraProjection, ViewerMatrices)
{
    Camera c;
    c.extents_ = IntRectangle(1000, 500);
    c.pixelAspect_ = 1.5;
    c.setFocalLength(0.0, 900.0f, Camera::FOCAL_PIXELS, 2);
    c.setTranslation(0.0, Vector3(0.5, -0.25, -2.0), 2, true);
    const FakeView view;
    const double aspect = 2.0;
    const Vector3 X(1.0, 0.5, 6.0);
    const Point2 image = project(c.getProjectionMatrix(0.0), X);

    // The image position at the bottom-left widget pixel is (-20, 10 + 359 / 2).
    const double ox = -20.0, oy = 10.0 + 359.0 / 2.0;
    const Point2 w = project(c.getViewProjectionMatrix(view, 0.0, aspect), X);
    EXPECT_NEAR(w.x, 2.0 * (image.x - ox), 1e-3);
    EXPECT_NEAR(w.y, 2.0 / aspect * image.y - 2.0 * oy, 1e-3);

    double proj[16], mv[16];
    c.getGLMatricesForView(view, 0.0, float(aspect), 1.0f, 50.0f, proj, mv);
    const double Xh[4] = {X.x, X.y, X.z, 1.0};
    double cam[4] = {0, 0, 0, 0}, clip[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            cam[r] += mv[4 * k + r] * Xh[k];
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            clip[r] += proj[4 * k + r] * cam[k];
    const double wx = (499.5 + 20.0) * 2.0;
    const double wy = (249.5 / aspect - 10.0) * 2.0;
    const double u = 1800.0 * cam[0] / cam[2] + wx;
    const double v = 1800.0 * 1.5 / aspect * cam[1] / cam[2] + 360.0 - wy;
    EXPECT_NEAR(clip[0] / clip[3], 2.0 * u / 640.0 - 1.0, 1e-6);
    EXPECT_NEAR(clip[1] / clip[3], 2.0 * v / 360.0 - 1.0, 1e-6);
}

TEST(CameraProjection, WorkedExampleMatrixRayAndIntrinsics)
{
    const Camera c = exampleCamera();
    const Matrix3x4 P = c.getProjectionMatrix(0.0);
    const double expected[12] = {1000, 0, 499.5, 0, 0, 1000, 249.5, 0, 0, 0, 1, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(P[i], expected[i], 1e-9) << i;
    const Point2 p = project(P, Vector3(0, 0, 10));
    EXPECT_NEAR(p.x, 499.5, 1e-9);
    EXPECT_NEAR(p.y, 249.5, 1e-9);

    for (bool normalise : {false, true}) {
        const Vector3 d = c.getRayDirection(0.0, Point2(499.5, 249.5), normalise);
        EXPECT_NEAR(d.x, 0.0, 1e-12);
        EXPECT_NEAR(d.y, 0.0, 1e-12);
        EXPECT_NEAR(d.z, 1.0, 1e-12);
    }
    const Matrix3 k = c.getIntrinsicMatrixForFocalLength(800.0);
    EXPECT_EQ(k(0, 0), 800.0);
    EXPECT_EQ(k(1, 2), 249.5);
}

TEST(CameraProjection, PosedCameraMatchesThePinholeFormula)
{
    Camera c;
    c.extents_ = IntRectangle(10, 2057, -4, 1551);
    c.pixelAspect_ = 1.25;
    c.setFocalLength(4.0, 1800.0f, Camera::FOCAL_PIXELS, 2);
    const Vector3 t(3, -2, 5);
    const Vector3 angles(12, -30, 7);
    c.setTranslation(4.0, t, 2, true);
    c.setRotation(4.0, angles, 2, false);
    const Matrix3 R = c.getRotationMatrix(4.0);
    const Point2 centre = c.getImageCentre();
    const Matrix3x4 P = c.getProjectionMatrix(4.0);

    for (const Vector3& X : {Vector3(0, 0, 30), Vector3(-4, 7, 22), Vector3(10, 1, 40)}) {
        const Point2 expected = pinhole(X, R, t, 1800.0, 1.25, centre.x, centre.y);
        const Point2 got = project(P, X);
        EXPECT_NEAR(got.x, expected.x, 1e-6);
        EXPECT_NEAR(got.y, expected.y, 1e-6);

        // The ray through the projection points back at X from the centre.
        const Vector3 d = c.getRayDirection(4.0, got, true);
        const Vector3 toX = vec3Normalised(X - t);
        EXPECT_NEAR(vec3Dot(d, toX), 1.0, 1e-9);

        // OpenGL: the same pixel in normalised device coordinates.
        double proj[16], mv[16];
        c.getGLMatrices(4.0, 1.0f, 100.0f, proj, mv, false);
        double cam[4] = {0, 0, 0, 0};
        const double Xh[4] = {X.x, X.y, X.z, 1.0};
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                cam[r] += mv[4 * k + r] * Xh[k];
        double clip[4] = {0, 0, 0, 0};
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                clip[r] += proj[4 * k + r] * cam[k];
        EXPECT_NEAR(clip[0] / clip[3], 2.0 * expected.x / 2048.0 - 1.0, 1e-9);
        EXPECT_NEAR(clip[1] / clip[3], 2.0 * expected.y / 1556.0 - 1.0, 1e-9);
    }

    // Depth -1 at near and +1 at far along the view axis.
    double proj[16], mv[16];
    c.getGLMatrices(4.0, 2.0f, 50.0f, proj, mv, true);
    for (double z : {2.0, 50.0}) {
        const double zc = proj[10] * z + proj[14];
        const double wc = proj[11] * z + proj[15];
        EXPECT_NEAR(zc / wc, z == 2.0 ? -1.0 : 1.0, 1e-12);
    }
}

// A camera keyed in translation and rotation only, with nothing else kept,
// projects as the pinhole formula says: its unkeyed scale reads 1.
TEST(CameraProjection, CameraWithoutScaleKeysProjects)
{
    Camera c;
    c.extents_ = IntRectangle(2048, 1556);
    c.setFocalLength(0.0, 1800.0f, Camera::FOCAL_PIXELS, 2);
    const Vector3 t(3, -2, 5);
    c.setTranslation(4.0, t, 2, false);
    c.setRotation(4.0, Vector3(12, -30, 7), 2, false);
    const Point2 centre = c.getImageCentre();
    const Matrix3x4 P = c.getProjectionMatrix(4.0);
    const Vector3 X(-4, 7, 22);
    const Point2 expected = pinhole(X, c.getRotationMatrix(4.0), t, 1800.0, 1.0, centre.x, centre.y);
    const Point2 got = project(P, X);
    EXPECT_NEAR(got.x, expected.x, 1e-6);
    EXPECT_NEAR(got.y, expected.y, 1e-6);
}

TEST(CameraProjection, InvertProjectionMatrix)
{
    Matrix3x4 P = mat34Identity();
    P(0, 3) = 1.0;
    P(1, 3) = -2.0;
    P(2, 3) = 3.0;
    Matrix4 inverse, forward;
    invertProjectionMatrix(P, inverse, forward);
    EXPECT_NEAR(inverse(0, 3), -1.0, 1e-12);
    EXPECT_NEAR(inverse(1, 3), 2.0, 1e-12);
    EXPECT_NEAR(inverse(2, 3), -3.0, 1e-12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(forward[i], P[i]);
    EXPECT_EQ(forward(3, 3), 1.0);

    // A general camera: the 3x3 block is inverted and -c is its centre term.
    const Camera c = exampleCamera();
    const Matrix3x4 Q = c.getProjectionMatrix(0.0);
    invertProjectionMatrix(Q, inverse, forward);
    const Matrix4 product = mat4Mul(forward, inverse);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(product(r, k), r == k ? 1.0 : 0.0, 1e-9);
}

TEST(CameraProjection, FrustumDepthRangeAndVanishingPoints)
{
    Camera c = exampleCamera();
    c.setTranslation(0.0, Vector3(1, 1, 1), 2, true);
    Vector3 corners[8];
    c.getFrustumCorners(0.0, corners, 2.0, 10.0, IntRectangle::nullRectangle);
    EXPECT_NEAR(corners[0].z, 3.0, 1e-9);
    EXPECT_NEAR(corners[6].z, 11.0, 1e-9);
    EXPECT_NEAR(corners[4].x, 1.0 + 10.0 * (0.0 - 499.5) / 1000.0, 1e-9);
    EXPECT_NEAR(corners[6].y, 1.0 + 10.0 * (499.0 - 249.5) / 1000.0, 1e-9);
    // Clipped to a window inside the image.
    c.getFrustumCorners(0.0, corners, 1.0, 1.0, IntRectangle(100, 199, 50, 59));
    EXPECT_NEAR(corners[0].x, 1.0 + (100.0 - 499.5) / 1000.0, 1e-9);
    EXPECT_NEAR(corners[2].y, 1.0 + (59.0 - 249.5) / 1000.0, 1e-9);

    double nearD = 0, farD = 0;
    c.getDepthRange(0.0, Vector3(-5, -5, -5), Vector3(5, 5, 5), nearD, farD);
    EXPECT_EQ(nearD, 0.01);
    EXPECT_GT(farD, 0.0);
    c.getDepthRange(0.0, Vector3(-1, -1, 10), Vector3(1, 1, 20), nearD, farD);
    EXPECT_NEAR(nearD, 0.95 * 9.0, 1e-9);
    EXPECT_NEAR(farD, 19.0 + 0.05 * 9.0, 1e-9);

    double focal = -1.0;
    const Point2 centre = c.getImageCentre();
    EXPECT_TRUE(c.focalLengthFromVanishingPoints(Point2(centre.x + 1000, centre.y), Point2(centre.x - 1000, centre.y),
                                                 focal));
    EXPECT_NEAR(focal, 1000.0, 1e-9);
    focal = -1.0;
    EXPECT_FALSE(c.focalLengthFromVanishingPoints(Point2(centre.x + 10, centre.y), Point2(centre.x + 20, centre.y + 5),
                                                  focal));
    EXPECT_EQ(focal, -1.0);
}

TEST(CameraProjection, TriangulationExactNoisyAndSingleView)
{
    const std::vector<Matrix3x4> P = ringOfViews(5);
    const Vector3 X(0.7, -1.2, 2.5);
    std::vector<Point2> p;
    for (const Matrix3x4& m : P)
        p.push_back(project(m, X));

    for (bool refine : {false, true}) {
        const Vector3 got = Camera::triangulate(P, p, refine);
        EXPECT_NEAR(got.x, X.x, 1e-6);
        EXPECT_NEAR(got.y, X.y, 1e-6);
        EXPECT_NEAR(got.z, X.z, 1e-6);
    }
    const Vector3 two = Camera::triangulate(P[0], p[0], P[3], p[3], false);
    EXPECT_NEAR(vec3Length(two - X), 0.0, 1e-6);

    // Noisy positions: the refined point never has a larger error.
    RandomGenerator random(17);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<Point2> noisy = p;
        for (Point2& q : noisy)
            q = q + Point2(6.0 * random.uniform() - 3.0, 6.0 * random.uniform() - 3.0);
        const TriangulateData data(P, noisy);
        const double linear = triangulationError(data, Camera::triangulate(P, noisy, false));
        const double refined = triangulationError(data, Camera::triangulate(P, noisy, true));
        EXPECT_LE(refined, linear + 1e-12);
    }

    // One view: some point on its ray, or the origin.
    const Vector3 single = Camera::triangulate(std::vector<Matrix3x4>{P[1]}, std::vector<Point2>{p[1]}, true);
    if (vec3Length(single) > 0.0) {
        const Point2 back = project(P[1], single);
        EXPECT_NEAR(back.x, p[1].x, 1e-6);
        EXPECT_NEAR(back.y, p[1].y, 1e-6);
    }
    EXPECT_EQ(Camera::triangulate(std::vector<Matrix3x4>{}, std::vector<Point2>{}, true), Vector3());
}
