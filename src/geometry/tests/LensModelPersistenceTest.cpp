#include "geometry/LensModel.h"

#include "DataFileScratch.h"
#include "utils/IOWriteBuffer.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

const IntRectangle square(0, 99, 0, 99);

LensModel keyedLens()
{
    LensModel lens;
    lens.name_ = "Prime 35";
    lens.copied_ = true;
    lens.estimate_ = true;
    lens.setModel(LensModel::MODEL_HIGH_ORDER_);
    lens.setConstant(false);
    lens.setSqueeze(1.5);
    lens.minLow_ = -0.25f;
    lens.maxHigh_ = 0.05f;
    lens.setCentre(35, Point2(0.48, 0.52));
    lens.setLowOrder(35, -0.07f);
    lens.setLowOrder(50, -0.02f);
    lens.setHighOrder(35, 0.01f);
    lens.setObjectToImage(12, 3.5f);
    lens.setZoomRing(12, 22.0f);
    return lens;
}

// Same keys, positions and values; the stored forms keep six significant
// digits (XML) or single precision (binary).
void expectSameCurve(const BezierAnimParam& a, const BezierAnimParam& b)
{
    ASSERT_EQ(a.numCurves(), b.numCurves());
    for (unsigned c = 0; c < a.numCurves(); ++c) {
        ASSERT_EQ(a.numKeys(c), b.numKeys(c));
        for (int k = 0; k < a.numKeys(c); ++k) {
            EXPECT_NEAR(a.keyFrame(k, c), b.keyFrame(k, c), 1e-4);
            EXPECT_NEAR(a.curve(c).valueAt(a.keyFrame(k, c)), b.curve(c).valueAt(b.keyFrame(k, c)), 1e-5);
        }
    }
}

void expectSameLens(const LensModel& a, const LensModel& b)
{
    EXPECT_EQ(a.name_, b.name_);
    EXPECT_EQ(a.model_, b.model_);
    EXPECT_EQ(a.constant_, b.constant_);
    EXPECT_EQ(a.estimate_, b.estimate_);
    EXPECT_DOUBLE_EQ(a.squeeze_, b.squeeze_);
    EXPECT_DOUBLE_EQ(a.invSqueeze_, b.invSqueeze_);
    EXPECT_EQ(a.infO2I_, b.infO2I_);
    EXPECT_FLOAT_EQ(a.minLow_, b.minLow_);
    EXPECT_FLOAT_EQ(a.maxLow_, b.maxLow_);
    EXPECT_FLOAT_EQ(a.minHigh_, b.minHigh_);
    EXPECT_FLOAT_EQ(a.maxHigh_, b.maxHigh_);
    expectSameCurve(a.relCentre_, b.relCentre_);
    expectSameCurve(a.lowOrder_, b.lowOrder_);
    expectSameCurve(a.highOrder_, b.highOrder_);
    expectSameCurve(a.objectToImage_, b.objectToImage_);
    expectSameCurve(a.zoomRing_, b.zoomRing_);
}

// The fields of an older record, written field by field.
void writeOldRecord(IOWriteBuffer& out, int version, const LensModel& lens)
{
    out.putInt(version);
    out.putString(lens.name_);
    out.putBool(lens.copied_);
    if (version >= 2)
        out.putBool(lens.estimate_);
    out.putInt(lens.model_);
    out.putBool(lens.constant_);
    out.putDouble(lens.squeeze_);
    out.putBool(lens.infO2I_);
    if (version >= 3) {
        out.putFloat(lens.minLow_);
        out.putFloat(lens.maxLow_);
        out.putFloat(lens.minHigh_);
        out.putFloat(lens.maxHigh_);
    }
    lens.relCentre_.write(out);
    lens.lowOrder_.write(out);
    lens.highOrder_.write(out);
    lens.objectToImage_.write(out);
    lens.zoomRing_.write(out);
    for (int i = 0; i < (version >= 5 ? 8 : version >= 4 ? 4 : 0); ++i)
        out.putInt(10 + i);
}

} // namespace

TEST(LensModelPersistence, BinaryRoundTripWithUnsetCaches)
{
    const LensModel lens = keyedLens();
    (void)lens.getOutputExtents(nullptr, square);
    (void)lens.getInverseOutputExtents(nullptr, square);
    ASSERT_TRUE(lens.outputExtents_.isDefined());

    DataFileScratch file;
    file.write([&](IOWriteBuffer& out) {
        lens.write(out);
        out.putInt(777); // what follows the record
    });

    // The layout, read without the program's reader.
    const std::vector<unsigned char> bytes = file.bytes();
    ByteCursor cursor(bytes);
    EXPECT_EQ(cursor.i32(), 5);
    EXPECT_EQ(cursor.str(), "Prime 35");
    EXPECT_EQ(cursor.u8(), 1);
    EXPECT_EQ(cursor.u8(), 1);
    EXPECT_EQ(cursor.i32(), 1);
    EXPECT_EQ(cursor.u8(), 0);
    EXPECT_DOUBLE_EQ(cursor.f64(), 1.5);
    EXPECT_EQ(cursor.u8(), 0);
    EXPECT_FLOAT_EQ(cursor.f32(), -0.25f);
    EXPECT_FLOAT_EQ(cursor.f32(), 0.3f);
    EXPECT_FLOAT_EQ(cursor.f32(), -0.1f);
    EXPECT_FLOAT_EQ(cursor.f32(), 0.05f);
    ASSERT_TRUE(cursor.ok());
    // The record ends with the two stored rectangles, then the sentinel.
    ASSERT_GE(bytes.size(), 36u);
    auto intAt = [&](size_t offset) {
        return int32_t(uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
                       uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24);
    };
    const size_t end = bytes.size() - 4;
    EXPECT_EQ(intAt(end), 777);
    EXPECT_EQ(intAt(end - 32), lens.outputExtents_.xmin);
    EXPECT_EQ(intAt(end - 28), lens.outputExtents_.xmax);
    EXPECT_EQ(intAt(end - 16), lens.inverseOutputExtents_.xmin);

    IOReadBuffer& in = file.read();
    LensModel back(in);
    EXPECT_EQ(in.getInt(), 777);
    EXPECT_FALSE(in.failed());
    expectSameLens(back, lens);
    EXPECT_TRUE(back.copied_);
    EXPECT_FALSE(back.outputExtents_.isDefined());
    EXPECT_FALSE(back.inverseOutputExtents_.isDefined());
}

TEST(LensModelPersistence, OlderRecords)
{
    LensModel lens = keyedLens();
    for (int version : {1, 2, 3, 4}) {
        DataFileScratch file;
        file.write([&](IOWriteBuffer& out) {
            writeOldRecord(out, version, lens);
            out.putInt(4242);
        });
        IOReadBuffer& in = file.read();
        LensModel back;
        ASSERT_TRUE(back.read(in)) << version;
        // Exactly the record's bytes were taken.
        EXPECT_EQ(in.getInt(), 4242) << version;
        EXPECT_EQ(back.estimate_, version >= 2) << version;
        EXPECT_FLOAT_EQ(back.minLow_, version >= 3 ? -0.25f : -0.3f) << version;
        EXPECT_FLOAT_EQ(back.maxHigh_, version >= 3 ? 0.05f : 0.1f) << version;
        expectSameCurve(back.lowOrder_, lens.lowOrder_);
        EXPECT_FALSE(back.outputExtents_.isDefined());
    }
}

TEST(LensModelPersistence, NewerDamagedAndShortRecordsLeaveADefaultLens)
{
    const LensModel lens = keyedLens();
    IOWriteBuffer out(nullptr, 4096);
    lens.write(out);
    std::vector<unsigned char> good(out.data(), out.data() + out.size());

    std::vector<std::vector<unsigned char>> damaged;
    std::vector<unsigned char> newer = good;
    newer[0] = 6;
    damaged.push_back(newer);
    std::vector<unsigned char> zero = good;
    zero[0] = 0;
    damaged.push_back(zero);
    for (size_t cut : {size_t(2), size_t(20), good.size() / 2, good.size() - 1})
        damaged.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(cut));
    // A squeeze of 0 would divide every vertical offset by zero.
    std::vector<unsigned char> flat = good;
    const size_t squeezeAt = 4 + 4 + lens.name_.size() + 3 + 4;
    for (int i = 0; i < 8; ++i)
        flat[squeezeAt + size_t(i)] = 0;
    damaged.push_back(flat);

    for (const auto& bytes : damaged) {
        DataFileScratch file;
        file.writeBytes(bytes);
        LensModel back = keyedLens();
        EXPECT_FALSE(back.read(file.read())) << bytes.size();
        EXPECT_EQ(back.name_, "Unnamed");
        EXPECT_EQ(back.model_, 0);
        EXPECT_DOUBLE_EQ(back.squeeze_, 1.0);
        EXPECT_EQ(back.lowOrder_.numKeys(0), 0);
        EXPECT_EQ(back.relCentre_.numKeys(0), 0);
    }
}

TEST(LensModelPersistence, XmlElementTexts)
{
    LensModel lens = keyedLens();
    lens.infO2I_ = true;
    std::unique_ptr<XMLElement> root(lens.getXML());
    ASSERT_EQ(root->getName(), "LensModel");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"name", "Prime 35"}, {"model", "1"},       {"constant", "0"},       {"estimate", "1"},
        {"squeeze", "1.5"},   {"minLow", "-0.25"},  {"maxLow", "0.3"},       {"minHigh", "-0.1"},
        {"maxHigh", "0.05"},  {"bezierAnimParam", "relCentre"}, {"bezierAnimParam", "lowOrder"},
        {"bezierAnimParam", "highOrder"}, {"infO2I", "1"}, {"bezierAnimParam", "objectToImage"},
        {"bezierAnimParam", "zoomRing"},
    };
    ASSERT_EQ(root->getNumChildren(), int(expected.size()));
    for (int i = 0; i < root->getNumChildren(); ++i) {
        const XMLElement* child = root->getChild(i);
        EXPECT_EQ(child->getName(), expected[size_t(i)].first);
        if (child->getName() == "bezierAnimParam")
            EXPECT_EQ(child->getAttribute("name"), expected[size_t(i)].second);
        else
            EXPECT_EQ(child->getValue(), expected[size_t(i)].second);
    }

    LensModel back;
    ASSERT_TRUE(back.setXML(*root));
    expectSameLens(back, lens);
    EXPECT_FALSE(back.copied_);
}

TEST(LensModelPersistence, XmlReadByAnIndependentReader)
{
    char pattern[] = "/tmp/kv-lens-xml-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string path = dir + "/lens.xml";
    {
        XMLDocument document;
        document.setRootElement(keyedLens().getXML());
        ASSERT_TRUE(document.writeFile(path));
    }
    QProcess python;
    python.start("python3", {"-c",
                             "import sys, xml.etree.ElementTree as ET\n"
                             "root = ET.parse(sys.argv[1]).getroot()\n"
                             "for c in root:\n"
                             "    print(c.tag + ':' + (c.get('name') if c.tag == 'bezierAnimParam' else (c.text or '').strip()))\n",
                             QString::fromStdString(path)});
    if (python.waitForStarted() && python.waitForFinished()) {
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        EXPECT_EQ(python.readAllStandardOutput().toStdString(),
                  "name:Prime 35\nmodel:1\nconstant:0\nestimate:1\nsqueeze:1.5\nminLow:-0.25\nmaxLow:0.3\n"
                  "minHigh:-0.1\nmaxHigh:0.05\nbezierAnimParam:relCentre\nbezierAnimParam:lowOrder\n"
                  "bezierAnimParam:highOrder\ninfO2I:0\nbezierAnimParam:objectToImage\nbezierAnimParam:zoomRing\n");
    } else {
        GTEST_SKIP() << "python3 is not available";
    }
    std::filesystem::remove_all(dir);
}

TEST(LensModelPersistence, XmlReadingRules)
{
    {
        XMLElement e("LensModel");
        e.addChild(new XMLElement("constant", "true"));
        e.addChild(new XMLElement("maxLow", "0.5"));
        e.addChild(new XMLElement("squeeze", "2"));
        e.addChild(new XMLElement("model", "seven"));
        e.addChild(new XMLElement("somethingElse", "1"));
        LensModel lens = keyedLens();
        ASSERT_TRUE(lens.setXML(e));
        EXPECT_FALSE(lens.constant_);
        EXPECT_FLOAT_EQ(lens.minLow_, -0.3f);
        EXPECT_FLOAT_EQ(lens.maxLow_, 0.5f);
        EXPECT_DOUBLE_EQ(lens.invSqueeze_, 0.5);
        EXPECT_EQ(lens.model_, 0);
        EXPECT_EQ(lens.name_, "Unnamed");
        // Curves missing from the element keep their keys.
        EXPECT_EQ(lens.lowOrder_.numKeys(0), 2);
    }
    {
        XMLElement e("LensModel");
        LensModel lens = keyedLens();
        EXPECT_FALSE(lens.setXML(e));
        EXPECT_EQ(lens.name_, "Unnamed");
        EXPECT_FALSE(lens.estimate_);
        EXPECT_EQ(lens.lowOrder_.numKeys(0), 2);
    }
    {
        // A squeeze that is no positive number keeps the reset value.
        XMLElement e("LensModel");
        e.addChild(new XMLElement("squeeze", "0"));
        LensModel lens;
        EXPECT_TRUE(lens.setXML(e));
        EXPECT_DOUBLE_EQ(lens.squeeze_, 1.0);
        EXPECT_DOUBLE_EQ(lens.invSqueeze_, 1.0);
    }
}
