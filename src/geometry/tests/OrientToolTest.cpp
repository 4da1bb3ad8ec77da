#include "geometry/OrientTool.h"

#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"

#include "XmlPythonRead.h"
#include "testsupport/AssertionCapture.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <string>

namespace {

// A camera moving past the scene: keyed at frames 10 and 20, looking at a
// point near the scene origin.
struct Scene
{
    Camera camera;
    // The orientation that the pins are made from: scene p maps to R (p + t).
    Vector3 t{-1.0, 0.5, -2.0};
    Quaternion q = quatMul(quatFromAxisAngleDegrees(Vector3(0, 1, 0), 25.0),
                           quatFromAxisAngleDegrees(Vector3(1, 0, 0), -10.0));
    Vector3 size{2.0, 1.5, 3.0};

    Scene()
    {
        camera.extents_ = IntRectangle(1920, 1080);
        camera.setFocalLength(10.0, 1500.0f, Camera::FOCAL_PIXELS, 2);
        camera.setTranslation(10.0, Vector3(-3.0, 2.0, -12.0), 2, true);
        camera.lookAt(10.0, Vector3(1.0, 0.0, 2.0), 0.0, 2, false);
        camera.setTranslation(20.0, Vector3(4.0, 3.0, -11.0), 2, true);
        camera.lookAt(20.0, Vector3(1.0, 0.0, 2.0), 0.0, 2, false);
    }

    // Where the true box puts a corner in the scene.
    Vector3 scenePoint(int corner) const
    {
        const Vector3 box = OrientTool::getVertex(corner, size);
        return mat3MulVec3(box, mat3Transpose(mat3FromQuaternion(q))) - t;
    }

    Point2 image(int corner, int frame) const
    {
        const Vector3 h = mat34MulPoint(scenePoint(corner), camera.getProjectionMatrix(frame));
        return Point2(h.x / h.z, h.y / h.z);
    }

    void pin(OrientTool& tool, int corner, int frame) const
    {
        const Point2 p = image(corner, frame);
        tool.pinVertex(frame, corner, p.x, p.y);
    }
};

// The rotation angle, in degrees, between two rotations.
double angleBetween(const Quaternion& a, const Quaternion& b)
{
    Vector3 axis;
    double angle = 0.0;
    quatToAxisAngleDegrees(quatMul(quatInverse(a), b), axis, angle);
    return std::fabs(std::remainder(angle, 360.0));
}

Vector3 column(const Matrix3& m, int c)
{
    return Vector3(m(0, c), m(1, c), m(2, c));
}

} // namespace

TEST(OrientTool, EveryCornerAtTwoFramesGivesTheTransformAndSize)
{
    const Scene scene;
    OrientTool tool;
    for (int c = 0; c < 8; ++c) {
        scene.pin(tool, c, 10);
        scene.pin(tool, c, 20);
    }
    Vector3 t = scene.t + Vector3(0.3, -0.2, 0.4);
    Quaternion q = quatMul(scene.q, quatFromAxisAngleDegrees(Vector3(1, 1, 0), 6.0));
    tool.estimateTransform(scene.camera, 10, t, q, false);
    EXPECT_TRUE(tool.isSolved());
    EXPECT_EQ(tool.size(), Vector3(1, 1, 1));
    // A unit box cannot fit: the pins pull it to a compromise, not the truth.
    tool.setSize(Vector3(1.8, 1.6, 2.9));
    tool.estimateTransform(scene.camera, 10, t, q, true);
    EXPECT_NEAR(vec3Length(t - scene.t), 0.0, 1e-4);
    EXPECT_LT(angleBetween(q, scene.q), 1e-3);
    EXPECT_NEAR(vec3Length(tool.size() - scene.size), 0.0, 1e-4);
}

TEST(OrientTool, NearestCornerInTheImage)
{
    // The corners as the box's own coordinates place them in the scene.
    const Scene scene;
    OrientTool tool;
    tool.setSize(scene.size);
    const Matrix3x4 P = scene.camera.getProjectionMatrix(20.0);
    for (int c = 0; c < 8; ++c) {
        const Vector3 h = mat34MulPoint(OrientTool::getVertex(c, scene.size), P);
        double d = -1.0;
        EXPECT_EQ(tool.findNearestVertex(scene.camera, 20, Point2(h.x / h.z + 0.5, h.y / h.z), d), c);
        EXPECT_NEAR(d, 0.5, 1e-6);
    }
    // A box shrunk to a point: every corner ties and the lowest wins.
    tool.setSize(Vector3());
    double d = -1.0;
    EXPECT_EQ(tool.findNearestVertex(scene.camera, 20, Point2(), d), 0);
}

TEST(OrientTool, OneCornerMovesInTheImagePlaneUnlessSeenAtTwoFrames)
{
    const Scene scene;
    const Matrix3 C = scene.camera.getRotationMatrix(10.0);
    const Vector3 start = scene.t + Vector3(0.5, 0.5, 0.5);

    OrientTool single;
    scene.pin(single, 0, 10);
    Vector3 t = start;
    Quaternion q = scene.q;
    single.estimateTransform(scene.camera, 10, t, q, true);
    ASSERT_TRUE(single.isSolved());
    EXPECT_NEAR(vec3Dot(t - start, column(C, 2)), 0.0, 1e-9);
    EXPECT_GT(vec3Length(t - start), 0.01);
    EXPECT_EQ(q, scene.q);
    EXPECT_EQ(single.size(), Vector3(1, 1, 1));

    OrientTool twice;
    scene.pin(twice, 0, 10);
    scene.pin(twice, 0, 20);
    t = start;
    twice.estimateTransform(scene.camera, 10, t, q, false);
    // Corner 0 is the oriented origin: the scene point -t.
    EXPECT_NEAR(vec3Length(t - scene.t), 0.0, 1e-5);

    // Two corners at two different frames, one pin each, are not a corner
    // seen twice: the translation keeps to the image plane.
    OrientTool apart;
    scene.pin(apart, 0, 10);
    scene.pin(apart, 1, 20);
    t = start;
    q = scene.q;
    apart.estimateTransform(scene.camera, 10, t, q, false);
    ASSERT_TRUE(apart.isSolved());
    EXPECT_NEAR(vec3Dot(t - start, column(C, 2)), 0.0, 1e-9);
}

TEST(OrientTool, SpaceDiagonalSolvesOneSharedSizeAndARollAboutTheView)
{
    const Scene scene;
    const Matrix3 C = scene.camera.getRotationMatrix(10.0);
    OrientTool tool;
    tool.setSize(Vector3(2.0, 1.5, 3.0));
    scene.pin(tool, 0, 10);
    scene.pin(tool, 6, 10);
    Vector3 t = scene.t + Vector3(0.1, 0.1, 0.0);
    Quaternion q = scene.q;
    const Quaternion before = q;
    tool.estimateTransform(scene.camera, 10, t, q, true);
    ASSERT_TRUE(tool.isSolved());
    const Vector3 grown = tool.size() - Vector3(2.0, 1.5, 3.0);
    EXPECT_NEAR(grown.x, grown.y, 1e-12);
    EXPECT_NEAR(grown.x, grown.z, 1e-12);
    // The increment turns about the camera's viewing axis only.
    Vector3 axis;
    double angle = 0.0;
    quatToAxisAngleDegrees(quatMul(quatInverse(before), q), axis, angle);
    ASSERT_GT(std::fabs(angle), 1e-6);
    EXPECT_NEAR(std::fabs(vec3Dot(vec3Normalised(axis), column(C, 2))), 1.0, 1e-9);
    // Both pins are met by the solved box.
    const Matrix3x4 P = scene.camera.getProjectionMatrix(10.0);
    for (int c : {0, 6}) {
        const Vector3 X = mat3MulVec3(OrientTool::getVertex(c, tool.size()), mat3Transpose(mat3FromQuaternion(q))) - t;
        const Vector3 h = mat34MulPoint(X, P);
        const Point2 pin = scene.image(c, 10);
        EXPECT_NEAR(std::hypot(h.x / h.z - pin.x, h.y / h.z - pin.y), 0.0, 1e-3) << c;
    }
}

TEST(OrientTool, FourCornersOfAFaceLeaveItsNormalSize)
{
    const Scene scene;
    OrientTool tool;
    tool.setSize(Vector3(1.7, 1.2, 2.6));
    for (int c : {0, 1, 2, 3})
        scene.pin(tool, c, 10);
    Vector3 t = scene.t + Vector3(0.05, 0.0, -0.05);
    Quaternion q = quatMul(scene.q, quatFromAxisAngleDegrees(Vector3(0, 1, 0), 2.0));
    tool.estimateTransform(scene.camera, 10, t, q, true);
    ASSERT_TRUE(tool.isSolved());
    EXPECT_EQ(tool.size().y, 1.2);
    EXPECT_NE(tool.size().x, 1.7);
    EXPECT_NE(tool.size().z, 2.6);
}

TEST(OrientTool, PinLayoutsThatFixNothingChangeNothing)
{
    const Scene scene;
    OrientTool none;
    Vector3 t = scene.t;
    Quaternion q = scene.q;
    none.estimateTransform(scene.camera, 10, t, q, true);
    EXPECT_FALSE(none.isSolved());

    // Three corners on no common face and with no edge first: no size rule.
    OrientTool odd;
    for (int c : {0, 2, 5})
        scene.pin(odd, c, 10);
    t = scene.t + Vector3(1, 1, 1);
    odd.estimateTransform(scene.camera, 10, t, q, true);
    EXPECT_FALSE(odd.isSolved());
    EXPECT_EQ(t, scene.t + Vector3(1, 1, 1));
    EXPECT_EQ(q, scene.q);
    // Without size they fix the rotation.
    odd.estimateTransform(scene.camera, 10, t, q, false);
    EXPECT_TRUE(odd.isSolved());
}

TEST(OrientTool, PinsPerCornerAndFrame)
{
    OrientTool tool;
    tool.pinVertex(5, 3, 10, 20);
    tool.pinVertex(5, 3, 11, 21);
    tool.pinVertex(6, 3, 12, 22);
    tool.pinVertex(5, 7, 1, 2);
    ASSERT_EQ(tool.pins(3).size(), 2u);
    EXPECT_EQ(tool.pins(3)[0].x, 11);
    EXPECT_TRUE(tool.hasPin(3, 6));
    EXPECT_FALSE(tool.hasPin(2, 5));
    EXPECT_TRUE(tool.hasPinsAtFrame(5));
    tool.removePinsAtFrame(5);
    EXPECT_FALSE(tool.hasPinsAtFrame(5));
    ASSERT_EQ(tool.pins(3).size(), 1u);
    EXPECT_EQ(tool.pins(3)[0].frame, 6);

    AssertionCapture capture;
    tool.pinVertex(1, 8, 0, 0);
    tool.pinVertex(1, -1, 0, 0);
    EXPECT_EQ(OrientTool::getVertex(9, Vector3(1, 2, 3)), Vector3());
    EXPECT_EQ(capture.reports(), 3);
    EXPECT_NE(capture.text().find("idx >= 0 && idx < 8"), std::string::npos);
    EXPECT_FALSE(tool.hasPinsAtFrame(1));
    EXPECT_TRUE(tool.pins(8).empty());

    EXPECT_TRUE(OrientTool::isFaceVisible(Vector3(0, 0, -5), Vector3(0, 0, 0), Vector3(0, 0, -2)));
    EXPECT_FALSE(OrientTool::isFaceVisible(Vector3(0, 0, -5), Vector3(0, 0, 0), Vector3(0, 0, 1)));
    EXPECT_FALSE(OrientTool::isFaceVisible(Vector3(3, 0, 0), Vector3(0, 0, 0), Vector3(0, 1, 0)));
}

TEST(OrientTool, XmlFormReadByAnIndependentParser)
{
    OrientTool tool;
    tool.reset(2.5);
    tool.pinVertex(12, 0, 100.25, 200.5);
    tool.pinVertex(13, 0, 1234567.0, -0.5);
    tool.pinVertex(12, 6, 7, 8);
    tool.setSelectedVertex(4);

    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    std::unique_ptr<XMLElement> xml(tool.getXML());
    OrientTool back;
    back.pinVertex(1, 1, 1, 1);
    const bool read = back.setXML(*xml);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german)
        std::fprintf(stderr, "no German locale installed; checked in the C locale only\n");

    ASSERT_TRUE(read);
    ASSERT_EQ(xml->getNumChildren(), 5);
    EXPECT_EQ(xml->getChild(1)->getValue(), "2.5 2.5 2.5");
    EXPECT_EQ(xml->getChild(3)->getValue(), "13 1.23457e+06 -0.5");
    EXPECT_EQ(back.size(), Vector3(2.5, 2.5, 2.5));
    EXPECT_FALSE(back.isSolved());
    EXPECT_EQ(back.selectedVertex(), -1);
    EXPECT_TRUE(back.pins(1).empty());
    ASSERT_EQ(back.pins(0).size(), 2u);
    EXPECT_EQ(back.pins(0)[1].x, 1234570.0);
    EXPECT_EQ(back.pins(6)[0].y, 8.0);

    XmlPythonRead file;
    ASSERT_TRUE(file.write(tool.getXML()));
    const QString python = ReferencePython::find();
    if (python.isEmpty())
        GTEST_SKIP() << "no Python";
    const auto result = file.read(python,
                                  "import sys, xml.etree.ElementTree as ET\n"
                                  "r = ET.parse(sys.argv[1]).getroot()\n"
                                  "print(r.tag, [c.tag for c in r])\n"
                                  "print([(p.get('v'), p.text) for p in r.findall('pin')])\n");
    ASSERT_TRUE(result.succeeded()) << result.err;
    EXPECT_EQ(result.out, "OrientTool ['solved', 'size', 'pin', 'pin', 'pin']\n"
                          "[('0', '12 100.25 200.5'), ('0', '13 1.23457e+06 -0.5'), ('6', '12 7 8')]\n");
}

TEST(OrientTool, XmlReadingDropsWhatItCannotUse)
{
    XMLElement e("OrientTool");
    e.addChild(new XMLElement("solved", "1"));
    e.addChild(new XMLElement("size", "1 2"));
    auto* far = new XMLElement("pin", "3 4 5");
    far->setAttribute("v", "8");
    e.addChild(far);
    e.addChild(new XMLElement("pin", "3 4 5"));
    auto* bad = new XMLElement("pin", "3 nan 5");
    bad->setAttribute("v", "1");
    e.addChild(bad);
    auto* good = new XMLElement("pin", "3 4 5");
    good->setAttribute("v", "2");
    e.addChild(good);

    OrientTool tool;
    AssertionCapture capture;
    ASSERT_TRUE(tool.setXML(e));
    EXPECT_NE(capture.text().find("vid >= 0 && vid < 8"), std::string::npos);
    EXPECT_TRUE(tool.isSolved());
    EXPECT_EQ(tool.size(), Vector3(1, 1, 1));
    EXPECT_TRUE(tool.pins(1).empty());
    ASSERT_EQ(tool.pins(2).size(), 1u);

    tool.setSize(Vector3(4, 4, 4));
    EXPECT_FALSE(tool.setXML(XMLElement("OrientTool")));
    EXPECT_EQ(tool.size(), Vector3(1, 1, 1));
    EXPECT_FALSE(tool.isSolved());
    EXPECT_TRUE(tool.pins(2).empty());
}
