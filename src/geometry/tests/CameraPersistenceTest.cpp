#include "geometry/Camera.h"

#include "geometry/CoordinateSystem.h"
#include "geometry/EulerAngles.h"
#include "utils/IOWriteBuffer.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include "DataFileScratch.h"
#include "RotationConversionReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

namespace {

Camera fullCamera()
{
    Camera c;
    c.name_ = "Main camera";
    c.isCopy_ = true;
    c.stereo_ = true;
    c.helper_ = true;
    c.export_ = false;
    c.nearDistance_ = 0.5f;
    c.farDistance_ = 250.0f;
    c.focalType_ = Camera::VARIABLE;
    c.focalStatus_ = Camera::INITIALIZED;
    c.focalUnits_ = Camera::FOCAL_INCHES;
    c.minFocalLength_ = 300.0f;
    c.maxFocalLength_ = 4000.0f;
    c.extents_ = IntRectangle(-2, 2045, 1, 1556);
    c.frameRate_ = 25.0;
    c.pixelAspect_ = 2.0;
    c.filmBackHeight_ = 12.5;
    c.filmBackUnits_ = Camera::FILMBACK_CM;
    c.setTranslation(3.0, Vector3(1, 2, 3), 2, false);
    c.setRotation(7.0, Vector3(10, 20, 30), 8, false);
    c.setFocalLength(3.0, 1500.0f, Camera::FOCAL_PIXELS, 4);
    c.setFocalLength(9.0, 1800.0f, Camera::FOCAL_PIXELS, 2);
    c.translationConstraint_ = 5;
    c.rotationConstraint_ = 0;
    c.lockRoll_ = true;
    c.translationSmoothing_ = 1;
    c.rotationSmoothing_ = 2;
    c.focalSmoothing_ = 3;
    c.linkedId_ = UniqueId::createRandom();
    c.solved_ = true;
    c.solverFlag_ = true;
    return c;
}

// A record of an older version, laid out by hand as that version stored it.
void writeOldRecord(IOWriteBuffer& b, int v, const Camera& c, const UniqueId& id, int rotationConstraint)
{
    b.putInt(v);
    b.putString(c.name_);
    b.putBool(c.isCopy_);
    if (v >= 4)
        b.putBool(c.stereo_);
    if (v >= 8)
        b.putBool(c.helper_);
    if (v >= 7) {
        b.putUniqueId(id);
        b.putBool(true);
    }
    b.putInt(c.focalType_);
    b.putInt(c.focalStatus_);
    b.putInt(c.focalUnits_);
    b.putFloat(c.minFocalLength_);
    b.putFloat(c.maxFocalLength_);
    b.putInt(c.extents_.xmin);
    b.putInt(c.extents_.xmax);
    b.putInt(c.extents_.ymin);
    b.putInt(c.extents_.ymax);
    if (v >= 2)
        b.putDouble(30.0);
    b.putDouble(c.pixelAspect_);
    b.putDouble(c.filmBackHeight_);
    b.putInt(c.filmBackUnits_);
    c.transform_.write(b);
    c.focalLength_.write(b);
    if (v >= 3) {
        b.putInt(1);
        b.putInt(rotationConstraint);
        b.putBool(true);
    }
    if (v == 3 || v == 4) {
        b.putDouble(123.0);
        b.putDouble(456.0);
    }
    if (v >= 5) {
        b.putInt(2);
        b.putInt(3);
    }
    if (v >= 6)
        b.putInt(1);
}

std::unique_ptr<XMLElement> parse(const std::string& text)
{
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parseString(text.c_str()));
    EXPECT_TRUE(root) << parser.getError();
    return root;
}

} // namespace

TEST(CameraPersistence, CurrentRecordRoundTripsAndHasTheDocumentedLayout)
{
    const Camera c = fullCamera();
    DataFileScratch file;
    file.write([&](IOWriteBuffer& b) { c.write(b); });

    // Read independently of the program's reader.
    const std::vector<unsigned char> bytes = file.bytes();
    ByteCursor raw(bytes);
    EXPECT_EQ(raw.i32(), 9);
    EXPECT_EQ(raw.str(), "Main camera");
    EXPECT_EQ(raw.u8(), 1);
    EXPECT_EQ(raw.u8(), 1);
    EXPECT_EQ(raw.u8(), 1);
    EXPECT_EQ(raw.str(), c.getIdString());
    EXPECT_EQ(raw.u8(), 0);
    EXPECT_EQ(raw.f32(), 0.5f);
    EXPECT_EQ(raw.f32(), 250.0f);
    EXPECT_EQ(raw.i32(), 1);
    EXPECT_EQ(raw.i32(), 1);
    EXPECT_EQ(raw.i32(), 2);
    EXPECT_EQ(raw.f32(), 300.0f);
    EXPECT_EQ(raw.f32(), 4000.0f);
    EXPECT_EQ(raw.i32(), -2);
    EXPECT_EQ(raw.i32(), 2045);
    EXPECT_EQ(raw.i32(), 1);
    EXPECT_EQ(raw.i32(), 1556);
    EXPECT_EQ(raw.f64(), 25.0);
    EXPECT_EQ(raw.f64(), 2.0);
    EXPECT_EQ(raw.f64(), 12.5);
    EXPECT_EQ(raw.i32(), 2);
    EXPECT_TRUE(raw.ok());

    Camera back(file.read());
    EXPECT_EQ(back.getId(), c.getId());
    EXPECT_TRUE(back.linkedId_.isNil());
    EXPECT_FALSE(back.solved_ || back.solverFlag_);
    EXPECT_EQ(back.name_, c.name_);
    EXPECT_TRUE(back.isCopy_ && back.stereo_ && back.helper_);
    EXPECT_FALSE(back.export_);
    EXPECT_EQ(back.nearDistance_, 0.5f);
    EXPECT_EQ(back.farDistance_, 250.0f);
    EXPECT_EQ(back.focalType_, Camera::VARIABLE);
    EXPECT_EQ(back.focalStatus_, Camera::INITIALIZED);
    EXPECT_EQ(back.focalUnits_, Camera::FOCAL_INCHES);
    EXPECT_EQ(back.minFocalLength_, 300.0f);
    EXPECT_EQ(back.maxFocalLength_, 4000.0f);
    EXPECT_EQ(back.extents_, c.extents_);
    EXPECT_EQ(back.frameRate_, 25.0);
    EXPECT_EQ(back.pixelAspect_, 2.0);
    EXPECT_EQ(back.filmBackHeight_, 12.5);
    EXPECT_EQ(back.filmBackUnits_, Camera::FILMBACK_CM);
    EXPECT_TRUE(back.focalLength_ == c.focalLength_);
    EXPECT_EQ(back.getTranslation(3.0), Vector3(1, 2, 3));
    EXPECT_EQ(back.getKeyFlags(7.0, Camera::ROTATION), 8u);
    EXPECT_EQ(back.translationConstraint_, 5);
    EXPECT_EQ(back.rotationConstraint_, 0);
    EXPECT_TRUE(back.lockRoll_);
    EXPECT_EQ(back.translationSmoothing_, 1);
    EXPECT_EQ(back.rotationSmoothing_, 2);
    EXPECT_EQ(back.focalSmoothing_, 3);
}

TEST(CameraPersistence, OlderVersionsTakeTheirDefaults)
{
    const Camera c = fullCamera();
    const UniqueId stored = UniqueId::createRandom();
    struct Expect { int v; bool stereo; bool helper; bool idFromFile; bool exportFlag; double frameRate;
                    int tConstraint; int rConstraint; bool lockRoll; int tSmooth; int rSmooth; int fSmooth; };
    const Expect cases[] = {
        {1, false, false, false, false, 24.0, 3, 1, false, 0, 0, 0},
        {2, false, false, false, false, 30.0, 3, 1, false, 0, 0, 0},
        {3, false, false, false, false, 30.0, 1, 1, true, 0, 0, 0},
        {4, true, false, false, false, 30.0, 1, 1, true, 0, 0, 0},
        {5, true, false, false, false, 30.0, 1, 1, true, 2, 3, 0},
        {6, true, false, false, false, 30.0, 1, 1, true, 2, 3, 1},
        {7, true, false, true, true, 30.0, 1, 1, true, 2, 3, 1},
        {8, true, true, true, true, 30.0, 1, 1, true, 2, 3, 1},
    };
    for (const Expect& e : cases) {
        SCOPED_TRACE("version " + std::to_string(e.v));
        DataFileScratch file;
        // A stored rotation constraint of 5 reads as 1.
        file.write([&](IOWriteBuffer& b) { writeOldRecord(b, e.v, c, stored, 5); });
        Camera back;
        const UniqueId fresh = back.getId();
        ASSERT_TRUE(back.read(file.read()));
        EXPECT_EQ(back.name_, "Main camera");
        EXPECT_EQ(back.stereo_, e.stereo);
        EXPECT_EQ(back.helper_, e.helper);
        EXPECT_EQ(back.getId(), e.idFromFile ? stored : fresh);
        EXPECT_EQ(back.export_, e.exportFlag);
        EXPECT_EQ(back.nearDistance_, -1.0f);
        EXPECT_EQ(back.farDistance_, -1.0f);
        EXPECT_EQ(back.frameRate_, e.frameRate);
        EXPECT_EQ(back.translationConstraint_, e.tConstraint);
        EXPECT_EQ(back.rotationConstraint_, e.rConstraint);
        EXPECT_EQ(back.lockRoll_, e.lockRoll);
        EXPECT_EQ(back.translationSmoothing_, e.tSmooth);
        EXPECT_EQ(back.rotationSmoothing_, e.rSmooth);
        EXPECT_EQ(back.focalSmoothing_, e.fSmooth);
        EXPECT_EQ(back.extents_, c.extents_);
        EXPECT_TRUE(back.focalLength_ == c.focalLength_);
        EXPECT_EQ(back.getTranslation(3.0), Vector3(1, 2, 3));
    }
}

TEST(CameraPersistence, NewerDamagedAndShortRecordsAreRefused)
{
    const Camera c = fullCamera();
    auto expectDefault = [](const Camera& back) {
        EXPECT_EQ(back.name_, "Camera01");
        EXPECT_EQ(back.focalLength_.numKeys(0), 0);
        EXPECT_TRUE(back.transform_.isIdentity());
        EXPECT_FALSE(back.extents_.isDefined());
        EXPECT_TRUE(back.export_);
    };
    {
        DataFileScratch file;
        file.write([&](IOWriteBuffer& b) { writeOldRecord(b, 10, c, UniqueId::createRandom(), 1); });
        Camera back;
        EXPECT_FALSE(back.read(file.read()));
        expectDefault(back);
    }
    {
        DataFileScratch file;
        file.write([&](IOWriteBuffer& b) { b.putInt(0); });
        Camera back;
        EXPECT_FALSE(back.read(file.read()));
    }
    // Every cut of a good record is refused and leaves a default camera.
    DataFileScratch whole;
    whole.write([&](IOWriteBuffer& b) { c.write(b); });
    const std::vector<unsigned char> bytes = whole.bytes();
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        SCOPED_TRACE(cut);
        DataFileScratch file;
        file.writeBytes(std::vector<unsigned char>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)));
        Camera back(file.read());
        expectDefault(back);
    }
}

TEST(CameraPersistence, ImportsCoordinateSystemFilmBackAndKeys)
{
    const std::unique_ptr<XMLElement> root = parse(
        "<camera><coordinateSystem>Right</coordinateSystem><upVector>Z</upVector>"
        "<rotationOrder>XYZ</rotationOrder><pixelAspect>1.5</pixelAspect><filmBack>36 24 mm</filmBack>"
        "<translation frame=\"10\">1 2 3</translation>"
        "<rotation frame=\"12\">10 20 30</rotation>"
        "<translation>9 9 9</translation>"
        "<focalLength frame=\"11\">50 pixels</focalLength>"
        "<translation frame=\"20\">4 5 6</translation>"
        "<focalLength>35mm</focalLength></camera>");
    ASSERT_TRUE(root);
    Camera c;
    c.extents_ = IntRectangle(1000, 500);
    c.helper_ = true;
    c.export_ = false;
    EXPECT_TRUE(c.importXML(*root, false));
    EXPECT_FALSE(c.helper_);
    EXPECT_TRUE(c.export_);
    EXPECT_EQ(c.pixelAspect_, 1.5);
    EXPECT_EQ(c.filmBackHeight_, 24.0);
    EXPECT_EQ(c.filmBackUnits_, Camera::FILMBACK_MM);

    const Vector3 expected = convertCoordinateSystem(Vector3(1, 2, 3), 1, 1, 0, 0);
    EXPECT_EQ(c.getTranslation(10.0), expected);
    EXPECT_NE(expected, Vector3(1, 2, 3));
    const Quaternion q =
        convertRotationCoordinateSystem(quaternionFromEulerDegrees(Vector3(10, 20, 30), 1), 1, 1, 0, 0);
    const Quaternion got = c.getRotationQuaternion(12.0);
    EXPECT_NEAR(std::fabs(got.x * q.x + got.y * q.y + got.z * q.z + got.w * q.w), 1.0, 1e-9);
    EXPECT_EQ(c.transform_.translateParam().numKeys(0), 2);
    // The file keys no scale: a scale of 1 keeps the imported motion invertible.
    EXPECT_DOUBLE_EQ(c.getScale(15.0), 1.0);
    const Matrix3x4 P = c.getProjectionMatrix(10.0);
    EXPECT_TRUE(std::isfinite(P(0, 3)) && std::isfinite(P(2, 3)));

    // One constant focal key of 35 mm at the first keyed frame (the ignored
    // "50 pixels" element still counts for the frame range).
    EXPECT_EQ(c.focalType_, Camera::CONSTANT);
    ASSERT_EQ(c.focalLength_.numKeys(0), 1);
    EXPECT_EQ(c.focalLength_.keyFrame(0, 0), 10.0);
    EXPECT_NEAR(c.getFocalLength(10.0, Camera::FOCAL_MM), 35.0, 1e-4);
    EXPECT_EQ(c.getKeyFlags(10.0, Camera::FOCAL), 4u);
    // No "lookat": the look-at distance 10 is keyed at the first frame.
    EXPECT_EQ(c.transform_.lookatParam().numKeys(0), 1);
    EXPECT_EQ(c.transform_.lookatParam().keyFrame(0, 0), 10.0);
}

// A described rotation comes in as SciPy converts it, in every coordinate
// system a description can name (a right-handed, y-up camera among them).
TEST(CameraPersistence, ImportedRotationsAgreeWithAnIndependentRotationLibrary)
{
    const char* orderNames[] = {"ZXY", "XYZ", "YXZ"};
    for (const RotationConversionReference::Row& row : RotationConversionReference::kRows) {
        if (row.toHandedness != 0 || row.toUp != 0)
            continue;
        const std::string text = std::string("<camera><coordinateSystem>") +
                                 (row.fromHandedness ? "right" : "left") + "</coordinateSystem><upVector>" +
                                 (row.fromUp ? "z" : "y") + "</upVector><rotationOrder>" + orderNames[row.order] +
                                 "</rotationOrder><translation frame=\"1\">0 0 0</translation><rotation frame=\"1\">" +
                                 std::to_string(row.angles[0]) + " " + std::to_string(row.angles[1]) + " " +
                                 std::to_string(row.angles[2]) + "</rotation></camera>";
        const std::unique_ptr<XMLElement> root = parse(text);
        ASSERT_TRUE(root);
        Camera c;
        c.extents_ = IntRectangle(1000, 500);
        ASSERT_TRUE(c.importXML(*root, false)) << text;
        const Quaternion q = c.getRotationQuaternion(1.0);
        const double sign = q.w < 0 ? -1.0 : 1.0;
        EXPECT_NEAR(sign * q.x, row.converted[0], 1e-7) << text;
        EXPECT_NEAR(sign * q.y, row.converted[1], 1e-7) << text;
        EXPECT_NEAR(sign * q.z, row.converted[2], 1e-7) << text;
        EXPECT_NEAR(sign * q.w, row.converted[3], 1e-7) << text;
    }
}

TEST(CameraPersistence, ImportFocalOnlyLookAtAndUnusableTexts)
{
    const std::unique_ptr<XMLElement> focal = parse(
        "<c><filmBack>36 24</filmBack><translation frame=\"10\">1 2 3</translation>"
        "<focalLength>35mm</focalLength></c>");
    Camera c;
    c.extents_ = IntRectangle(1000, 500);
    c.setTranslation(4.0, Vector3(7, 7, 7), 2, false);
    EXPECT_TRUE(c.importXML(*focal, true));
    EXPECT_EQ(c.filmBackHeight_, 1.0);  // no units: unchanged
    EXPECT_EQ(c.getTranslation(4.0), Vector3(7, 7, 7));
    EXPECT_EQ(c.transform_.translateParam().numKeys(0), 1);
    ASSERT_EQ(c.focalLength_.numKeys(0), 1);
    EXPECT_EQ(c.focalLength_.keyFrame(0, 0), 0.0);

    const std::unique_ptr<XMLElement> keyed = parse(
        "<c><focalLength frame=\"3\">2cm</focalLength><focalLength frame=\"8\">1 in</focalLength>"
        "<lookat frame=\"5\" roll=\"15\">0 0 20</lookat></c>");
    Camera k;
    k.extents_ = IntRectangle(1000, 500);
    EXPECT_TRUE(k.importXML(*keyed, false));
    EXPECT_EQ(k.focalType_, Camera::VARIABLE);
    EXPECT_EQ(k.focalLength_.numKeys(0), 2);
    EXPECT_NEAR(k.getFocalLength(8.0, Camera::FOCAL_MM), 25.4, 1e-3);
    EXPECT_NEAR(k.getLookatDistance(5.0), 20.0, 1e-9);
    EXPECT_NEAR(k.getRotation(5.0).z, 15.0, 1e-6);

    // A zero pixel aspect or film back from a file is not taken.
    const std::unique_ptr<XMLElement> zero =
        parse("<c><pixelAspect>0</pixelAspect><filmBack>36 0 mm</filmBack>"
              "<translation frame=\"1\">1 2 3</translation></c>");
    Camera z;
    EXPECT_TRUE(z.importXML(*zero, false));
    EXPECT_EQ(z.pixelAspect_, 1.0);
    EXPECT_EQ(z.filmBackHeight_, 1.0);

    const std::unique_ptr<XMLElement> useless =
        parse("<c><focalLength>50 pixels</focalLength><translation frame=\"x\">1 2 3</translation>"
              "<rotation frame=\"99999999999\">1 2 3</rotation></c>");
    Camera u;
    EXPECT_FALSE(u.importXML(*useless, false));
    EXPECT_EQ(u.focalLength_.numKeys(0), 0);
}

TEST(CameraPersistence, ImportFileReportsBadFiles)
{
    DataFileScratch scratch;
    char pattern[] = "/tmp/kv-camera-xml-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    Camera c;
    std::string error;
    EXPECT_FALSE(c.importXMLFile(dir + "/missing.xml", false, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);

    std::ofstream(dir + "/broken.xml") << "<camera><translation frame=\"1\">1 2 3</camera";
    EXPECT_FALSE(c.importXMLFile(dir + "/broken.xml", false, error));
    EXPECT_NE(error.find("not valid XML"), std::string::npos);

    std::ofstream(dir + "/empty.xml") << "<camera/>";
    EXPECT_FALSE(c.importXMLFile(dir + "/empty.xml", false, error));
    EXPECT_NE(error.find("no usable key"), std::string::npos);

    std::ofstream(dir + "/good.xml") << "<?xml version=\"1.0\"?>\n<camera><translation frame=\"2\">1 2 3</translation></camera>\n";
    EXPECT_TRUE(c.importXMLFile(dir + "/good.xml", false, error)) << error;
    EXPECT_EQ(c.getTranslation(2.0), Vector3(1, 2, 3));
    std::filesystem::remove_all(dir);
}
