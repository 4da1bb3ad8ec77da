#include "clips/ClipFrameMapPanAndScan.h"

#include "IndependentXmlReader.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"
#include "testsupport/GermanLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using PanAndScan = ClipFrameMap::PanAndScan;
using AnimValue = PanAndScan::AnimValue;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

std::vector<double> keyTimes(const AnimValue& value)
{
    std::vector<double> times;
    for (int k = 0; k < value.numKeys(0); ++k)
        times.push_back(value.keyFrame(k, 0));
    return times;
}

float at(const AnimValue& value, double time)
{
    return float(value.evaluate(time).getComponent(0));
}

// A record whose every stored field differs from its default.
PanAndScan busyRecord()
{
    PanAndScan r;
    r.valid_ = true;
    r.active_ = true;
    r.preview_ = false;
    r.previewRetiming_ = 2;
    r.previewScaling_ = 9;
    r.previewBitDepth_ = 3;
    r.previewDequantize_ = true;
    r.outputRetiming_ = 1;
    r.outputScaling_ = 7;
    r.outputBitDepth_ = 2;
    r.outputDequantize_ = true;
    r.interlace_ = 1;
    r.dominance_ = 1;
    r.aspectMapping_ = -1.0f;
    r.pixelAspect_ = 2.5f;
    PanAndScan::setPanAndScanKey(r.xTranslate_, 10.0, 12.5f);
    PanAndScan::setPanAndScanKey(r.xTranslate_, 30.0, -40.0f);
    PanAndScan::makeStaticParam(r.yTranslate_, 3.0f);
    PanAndScan::setPanAndScanKey(r.scale_, 12.0, 1.5f);
    PanAndScan::makeStaticParam(r.aspect_, 1.25f);
    PanAndScan::setPanAndScanKey(r.rotate_, 0.0, 45.0f);
    r.transferable_ = UniqueId::createRandom();
    return r;
}

// The record's "data" wrapped the way a virtual clip's entry wraps it.
std::unique_ptr<XMLElement> wrapped(const PanAndScan& record)
{
    auto wrapper = std::make_unique<XMLElement>("panAndScan");
    wrapper->addChild(record.getXML());
    return wrapper;
}

// Curves go to XML with six decimals, so a value read back equals the
// written one in its keys and, closely, between them.
void expectSameAnimation(const AnimValue& a, const AnimValue& b, const char* name)
{
    EXPECT_EQ(keyTimes(a), keyTimes(b)) << name;
    for (double t = -5.0; t <= 40.0; t += 0.5)
        EXPECT_NEAR(at(a, t), at(b, t), 1e-3) << name << " at " << t;
}

void expectSameStoredFields(const PanAndScan& a, const PanAndScan& b, bool exactCurves = true)
{
    EXPECT_EQ(a.active_, b.active_);
    EXPECT_EQ(a.preview_, b.preview_);
    EXPECT_EQ(a.previewRetiming_, b.previewRetiming_);
    EXPECT_EQ(a.previewScaling_, b.previewScaling_);
    EXPECT_EQ(a.previewBitDepth_, b.previewBitDepth_);
    EXPECT_EQ(a.previewDequantize_, b.previewDequantize_);
    EXPECT_EQ(a.outputRetiming_, b.outputRetiming_);
    EXPECT_EQ(a.outputScaling_, b.outputScaling_);
    EXPECT_EQ(a.outputBitDepth_, b.outputBitDepth_);
    EXPECT_EQ(a.outputDequantize_, b.outputDequantize_);
    EXPECT_EQ(a.interlace_, b.interlace_);
    EXPECT_EQ(a.dominance_, b.dominance_);
    EXPECT_FLOAT_EQ(a.aspectMapping_, b.aspectMapping_);
    EXPECT_FLOAT_EQ(a.pixelAspect_, b.pixelAspect_);
    if (exactCurves) {
        EXPECT_TRUE(a.xTranslate_ == b.xTranslate_);
        EXPECT_TRUE(a.yTranslate_ == b.yTranslate_);
        EXPECT_TRUE(a.scale_ == b.scale_);
        EXPECT_TRUE(a.aspect_ == b.aspect_);
        EXPECT_TRUE(a.rotate_ == b.rotate_);
    } else {
        expectSameAnimation(a.xTranslate_, b.xTranslate_, "xTranslate");
        expectSameAnimation(a.yTranslate_, b.yTranslate_, "yTranslate");
        expectSameAnimation(a.scale_, b.scale_, "scale");
        expectSameAnimation(a.aspect_, b.aspect_, "aspect");
        expectSameAnimation(a.rotate_, b.rotate_, "rotate");
    }
    EXPECT_EQ(a.transferable_, b.transferable_);
}

TEST(PanAndScan, DefaultRecordHoldsNoSettings)
{
    const PanAndScan& r = PanAndScan::defaultRecord();
    EXPECT_FALSE(r.valid_);
    EXPECT_FALSE(r.active_);
    EXPECT_TRUE(r.preview_);
    for (int code : {r.previewRetiming_, r.previewScaling_, r.previewBitDepth_, r.outputRetiming_,
                     r.outputScaling_, r.outputBitDepth_, r.interlace_, r.dominance_})
        EXPECT_EQ(code, 0);
    EXPECT_FALSE(r.previewDequantize_);
    EXPECT_FALSE(r.outputDequantize_);
    EXPECT_EQ(r.aspectMapping_, 1.0f);
    EXPECT_EQ(r.pixelAspect_, 1.0f);
    for (const AnimValue* v : {&r.xTranslate_, &r.yTranslate_, &r.scale_, &r.aspect_, &r.rotate_})
        EXPECT_EQ(v->numKeys(0), 0);
    EXPECT_EQ(r.intFrame_, -1);
    EXPECT_EQ(r.floatFrame_, -1.0f);
    EXPECT_TRUE(r.transferable_.isNil());
    EXPECT_EQ(&r, &PanAndScan::defaultRecord());
}

// Checked by xmllint and Python, written under a German locale.
TEST(PanAndScan, DataElementOfTheDefaultRecordReadsBackIndependently)
{
    GermanLocale german;
    std::unique_ptr<XMLElement> wrapper = wrapped(PanAndScan::defaultRecord());
    const std::string path = IndependentXmlReader::writeTemporary(*wrapper, "defaultPanAndScan.xml");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(IndependentXmlReader::xmllintErrors(path), "");
    struct Remove
    {
        std::string path;
        ~Remove() { std::remove(path.c_str()); }
    } removeAtEnd{path};
    EXPECT_EQ(IndependentXmlReader::etreeOutline(path, 3),
              "panAndScan\n"
              "  data\n"
              "    active=false\n"
              "    preview=true\n"
              "    previewRetiming=0\n"
              "    previewScaling=0\n"
              "    previewBitDepth=0\n"
              "    previewDequantize=false\n"
              "    outputRetiming=0\n"
              "    outputScaling=0\n"
              "    outputBitDepth=0\n"
              "    outputDequantize=false\n"
              "    interlace=0\n"
              "    dominance=0\n"
              "    aspectMapping=1.000000\n"
              "    pixelAspect=1.000000\n"
              "    xTranslate\n"
              "      bezierAnimParam\n"
              "    yTranslate\n"
              "      bezierAnimParam\n"
              "    scale\n"
              "      bezierAnimParam\n"
              "    aspect\n"
              "      bezierAnimParam\n"
              "    rotate\n"
              "      bezierAnimParam\n"
              "    transferable=00000000-0000-0000-0000-000000000000\n");
    if (!german.active())
        GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed; written in the C locale only";
}

TEST(PanAndScan, BusyRecordSurvivesTheFileUnderAGermanLocale)
{
    GermanLocale german;
    const PanAndScan written = busyRecord();
    std::unique_ptr<XMLElement> wrapper = wrapped(written);
    const std::string path = IndependentXmlReader::writeTemporary(*wrapper, "busyPanAndScan.xml");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(IndependentXmlReader::xmllintErrors(path), "");
    struct Remove
    {
        std::string path;
        ~Remove() { std::remove(path.c_str()); }
    } removeAtEnd{path};
    const std::string outline = IndependentXmlReader::etreeOutline(path, 2);
    EXPECT_NE(outline.find("    aspectMapping=-1.000000\n    pixelAspect=2.500000\n"), std::string::npos) << outline;
    EXPECT_NE(outline.find("    transferable=" + written.transferable_.toString() + "\n"), std::string::npos);

    PanAndScan read;
    EXPECT_TRUE(read.setXML(*wrapper));
    EXPECT_TRUE(read.valid_);
    expectSameStoredFields(read, written, false);
    EXPECT_EQ(read.intFrame_, -1);
    EXPECT_EQ(read.floatFrame_, -1.0f);
    EXPECT_FLOAT_EQ(at(read.xTranslate_, 20.0), at(written.xTranslate_, 20.0));
    EXPECT_FLOAT_EQ(at(read.yTranslate_, 1000.0), 3.0f);
}

// A file written by Python's xml.etree, with the integer forms C reads and
// curves written by hand.
TEST(PanAndScan, ReadsAnElementWrittenByAnotherWriter)
{
    GermanLocale german;
    const char* script = R"PY(
import sys
import xml.etree.ElementTree as ET
wrapper = ET.Element("defaultPanAndScan")
data = ET.SubElement(wrapper, "data")
def text(name, value):
    ET.SubElement(data, name).text = value
def curve(name, keys):
    value = ET.SubElement(ET.SubElement(data, name), "bezierAnimParam", type="bezierAnimParam")
    c = ET.SubElement(value, "curve", type="bezier1d", componentName="Value")
    for time, key in keys:
        ET.SubElement(c, "pA").text = "%r %r 0" % (time, key)
text("transferable", "6F1C3A52-0D4E-4B7A-9C11-2E5F60718293")
text("active", "true")
text("preview", "TRUE")
for name, value in [("previewRetiming", "0x1"), ("previewScaling", "010"), ("previewBitDepth", "3"),
                    ("outputRetiming", "2"), ("outputScaling", "9"), ("outputBitDepth", " 1")]:
    text(name, value)
text("previewDequantize", "false")
text("outputDequantize", "true")
text("interlace", "1")
text("dominance", "-0")
text("aspectMapping", "-1")
text("pixelAspect", "1.0925e0")
curve("xTranslate", [(-1.0, 12.5)])
curve("yTranslate", [(0.0, 1.0), (10.0, 3.0)])
curve("scale", [(-1.0, 1.0)])
curve("aspect", [(-1.0, 1.0)])
curve("rotate", [(4.0, -90.0)])
ET.ElementTree(wrapper).write(sys.argv[1], encoding="UTF-8", xml_declaration=True)
)PY";
    const std::string path = IndependentXmlReader::writeWithPython(script, "pythonPanAndScan.xml");
    ASSERT_FALSE(path.empty());
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
    std::fclose(file);
    std::remove(path.c_str());
    ASSERT_NE(root, nullptr) << parser.getError();

    PanAndScan r;
    EXPECT_TRUE(r.setXML(*root));
    EXPECT_TRUE(r.valid_);
    EXPECT_TRUE(r.active_);
    EXPECT_FALSE(r.preview_); // only "true" is true
    EXPECT_EQ(r.previewRetiming_, 1);
    EXPECT_EQ(r.previewScaling_, 8);
    EXPECT_EQ(r.previewBitDepth_, 3);
    EXPECT_EQ(r.outputRetiming_, 2);
    EXPECT_EQ(r.outputScaling_, 9);
    EXPECT_EQ(r.outputBitDepth_, 1);
    EXPECT_FALSE(r.previewDequantize_);
    EXPECT_TRUE(r.outputDequantize_);
    EXPECT_EQ(r.interlace_, 1);
    EXPECT_EQ(r.dominance_, 0);
    EXPECT_EQ(r.aspectMapping_, -1.0f);
    EXPECT_FLOAT_EQ(r.pixelAspect_, 1.0925f);
    UniqueId id;
    ASSERT_EQ(id.setFromString("6f1c3a52-0d4e-4b7a-9c11-2e5f60718293"), 0);
    EXPECT_EQ(r.transferable_, id);
    float x, y, scale, aspect, rotate;
    ASSERT_TRUE(r.evaluate(5.0f, x, y, scale, aspect, rotate));
    EXPECT_FLOAT_EQ(x, 12.5f);
    EXPECT_GT(y, 1.0f);
    EXPECT_LT(y, 3.0f);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    EXPECT_FLOAT_EQ(rotate, -90.0f);
    const std::vector<std::pair<int, float>> expected = {{-1, 0.0f}, {-1, 4.0f}, {-1, 10.0f}};
    EXPECT_EQ(r.getKeyTimes(), expected);
}

TEST(PanAndScan, WrongWrapperChangesNothing)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> children;
    };
    const Case cases[] = {
        {"no child", {}},
        {"two data children", {"data", "data"}},
        {"one child of another name", {"settings"}},
        {"data and another", {"data", "extra"}},
    };
    for (const Case& c : cases) {
        XMLElement wrapper("panAndScan");
        for (const char* name : c.children) {
            XMLElement* child = name == std::string("data") ? busyRecord().getXML() : new XMLElement(name);
            wrapper.addChild(child);
        }
        PanAndScan record;
        EXPECT_FALSE(record.setXML(wrapper)) << c.what;
        EXPECT_FALSE(record.valid_) << c.what;
        expectSameStoredFields(record, PanAndScan::defaultRecord());
    }
}

// One damaged key costs its own field and the answer; the rest is read.
TEST(PanAndScan, DamagedKeysKeepTheirFieldsAndTheRestIsRead)
{
    struct Case
    {
        const char* key;
        const char* text; // null: the key is removed
        bool (*unchanged)(const PanAndScan&);
    };
    const Case cases[] = {
        {"interlace", nullptr, [](const PanAndScan& r) { return r.interlace_ == 0; }},
        {"previewScaling", "bilinear", [](const PanAndScan& r) { return r.previewScaling_ == 0; }},
        {"outputBitDepth", "99999999999", [](const PanAndScan& r) { return r.outputBitDepth_ == 0; }},
        {"pixelAspect", "nan", [](const PanAndScan& r) { return r.pixelAspect_ == 1.0f; }},
        {"aspectMapping", "inf", [](const PanAndScan& r) { return r.aspectMapping_ == 1.0f; }},
        {"aspectMapping", "", [](const PanAndScan& r) { return r.aspectMapping_ == 1.0f; }},
        {"active", nullptr, [](const PanAndScan& r) { return !r.active_; }},
        {"scale", nullptr, [](const PanAndScan& r) { return r.scale_.numKeys(0) == 0; }},
        {"transferable", nullptr, [](const PanAndScan& r) { return r.transferable_.isNil(); }},
        {"transferable", "not-an-id", [](const PanAndScan& r) { return r.transferable_.isNil(); }},
    };
    const PanAndScan source = busyRecord();
    for (const Case& c : cases) {
        std::unique_ptr<XMLElement> wrapper = wrapped(source);
        XMLElement* data = wrapper->getChild(0);
        XMLElement* key = data->findChild(c.key, 0);
        ASSERT_NE(key, nullptr) << c.key;
        if (c.text) {
            key->setValue(c.text);
        } else {
            data->removeChild(key);
            delete key;
        }
        PanAndScan record;
        EXPECT_FALSE(record.setXML(*wrapper)) << c.key << " " << (c.text ? c.text : "(missing)");
        EXPECT_TRUE(record.valid_);
        EXPECT_TRUE(c.unchanged(record)) << c.key;
        // A field read after the damaged one still arrives.
        EXPECT_EQ(record.dominance_, 1) << c.key;
        EXPECT_EQ(record.rotate_.numKeys(0), 1) << c.key;
    }
}

TEST(PanAndScan, AnimatedValueElementMustHoldExactlyOneValue)
{
    for (int extra : {0, 2}) {
        std::unique_ptr<XMLElement> wrapper = wrapped(busyRecord());
        XMLElement* x = wrapper->getChild(0)->findChild("xTranslate", 0);
        if (extra == 0) {
            XMLElement* value = x->getChild(0);
            x->removeChild(value);
            delete value;
        } else {
            x->addChild(new XMLElement("bezierAnimParam"));
        }
        PanAndScan record;
        EXPECT_FALSE(record.setXML(*wrapper)) << extra;
        EXPECT_EQ(record.xTranslate_.numKeys(0), 0) << extra;
        EXPECT_EQ(record.scale_.numKeys(0), 1) << extra;
    }
}

TEST(PanAndScan, IntegersReadAsCDoes)
{
    struct Case
    {
        const char* text;
        int value;
    };
    const Case cases[] = {{"7", 7}, {"-3", -3}, {"0x10", 16}, {"010", 8}, {" 12", 12}, {"2147483647", 2147483647}};
    for (const Case& c : cases) {
        std::unique_ptr<XMLElement> wrapper = wrapped(busyRecord());
        wrapper->getChild(0)->findChild("interlace", 0)->setValue(c.text);
        PanAndScan record;
        EXPECT_TRUE(record.setXML(*wrapper)) << c.text;
        EXPECT_EQ(record.interlace_, c.value) << c.text;
    }
}

TEST(PanAndScan, ToStringForDumps)
{
    GermanLocale german;
    PanAndScan r;
    EXPECT_EQ(r.toString(), "F IF=-1 FF=-1.000000");
    r.active_ = true;
    r.intFrame_ = 10;
    r.floatFrame_ = 10.25f;
    EXPECT_EQ(r.toString(), "T IF=10 FF=10.250000");
}

TEST(PanAndScan, RecordsWithoutSettingsAlwaysMatch)
{
    PanAndScan a;
    PanAndScan b = busyRecord();
    b.valid_ = false;
    b.intFrame_ = 77;
    EXPECT_TRUE(a.matches(b));
    EXPECT_TRUE(b.matches(a, 3, 8.5f));
    // One with settings and one without never match.
    EXPECT_FALSE(busyRecord().matches(a));
}

// A frame cached with a record at 10 / 10.2 asked for at 10 / 10.7.
TEST(PanAndScan, MatchesFollowTheRetimingAndTheAnimation)
{
    struct Case
    {
        const char* what;
        int retiming;
        bool animated; // values change between 10.2 and 10.7
        int frame;
        float time;
        bool match;
    };
    const Case cases[] = {
        {"nearest frame, same integer frame", 0, false, 10, 10.7f, true},
        {"blended, another time", 1, false, 10, 10.7f, false},
        {"blended, the same time", 1, false, 10, 10.2f, true},
        {"blended, within 1e-4", 1, false, 10, 10.20005f, true},
        {"motion, another time", 2, false, 10, 10.7f, false},
        {"nearest frame, another integer frame", 0, false, 11, 10.7f, false},
        {"nearest frame, animated", 0, true, 10, 10.7f, false},
        {"blended, animated", 1, true, 10, 10.7f, false},
        {"nearest frame, time not a number", 0, false, 10, NaN, false},
        {"blended, time not a number", 1, false, 10, NaN, false},
        {"nearest frame, infinite time", 0, false, 10, Inf, false},
    };
    for (const Case& c : cases) {
        PanAndScan cached = busyRecord();
        cached.preview_ = true;
        cached.previewRetiming_ = c.retiming;
        for (AnimValue* v : {&cached.xTranslate_, &cached.yTranslate_, &cached.scale_, &cached.aspect_,
                             &cached.rotate_})
            PanAndScan::makeStaticParam(*v, 2.0f);
        if (c.animated) {
            PanAndScan::setPanAndScanKey(cached.scale_, 10.0, 1.0f);
            PanAndScan::setPanAndScanKey(cached.scale_, 11.0, 2.0f);
        }
        PanAndScan asked = cached;
        cached.intFrame_ = 10;
        cached.floatFrame_ = 10.2f;
        EXPECT_EQ(cached.matches(asked, c.frame, c.time), c.match) << c.what;
        asked.intFrame_ = c.frame;
        asked.floatFrame_ = c.time;
        EXPECT_EQ(cached.matches(asked), c.match) << c.what << " (short form)";
    }
}

TEST(PanAndScan, EverySettingTakesPartInMatchingButThePreset)
{
    using Change = void (*)(PanAndScan&);
    struct Case
    {
        const char* what;
        Change change;
        bool match;
    };
    const Case cases[] = {
        {"active", [](PanAndScan& r) { r.active_ = !r.active_; }, false},
        {"preview", [](PanAndScan& r) { r.preview_ = !r.preview_; }, false},
        {"preview scaling", [](PanAndScan& r) { r.previewScaling_ = 1; }, false},
        {"output de-quantize", [](PanAndScan& r) { r.outputDequantize_ = false; }, false},
        {"dominance", [](PanAndScan& r) { r.dominance_ = 0; }, false},
        {"pixel aspect", [](PanAndScan& r) { r.pixelAspect_ += 0.001f; }, false},
        {"pixel aspect within 1e-4", [](PanAndScan& r) { r.pixelAspect_ += 0.00005f; }, true},
        {"aspect mapping", [](PanAndScan& r) { r.aspectMapping_ = 1.0f; }, false},
        {"a key", [](PanAndScan& r) { PanAndScan::setPanAndScanKey(r.rotate_, 50.0, 1.0f); }, false},
        {"preset applied", [](PanAndScan& r) { r.transferable_ = UniqueId::createRandom(); }, true},
    };
    PanAndScan base = busyRecord();
    base.intFrame_ = 4;
    base.floatFrame_ = 4.0f;
    for (const Case& c : cases) {
        PanAndScan other = base;
        c.change(other);
        EXPECT_EQ(base.matches(other), c.match) << c.what;
    }
}

TEST(PanAndScan, EvaluatesTheFiveValues)
{
    PanAndScan r = busyRecord();
    float x = 0, y = 0, scale = 0, aspect = 0, rotate = 0;
    EXPECT_TRUE(r.evaluate(10.0f, x, y, scale, aspect, rotate));
    EXPECT_FLOAT_EQ(x, 12.5f);
    EXPECT_FLOAT_EQ(y, 3.0f);
    EXPECT_FLOAT_EQ(scale, 1.5f);
    EXPECT_FLOAT_EQ(aspect, 1.25f);
    EXPECT_FLOAT_EQ(rotate, 45.0f);
    // Before the first key and after the last the end values hold.
    EXPECT_TRUE(r.evaluate(-500.0f, x, y, scale, aspect, rotate));
    EXPECT_FLOAT_EQ(x, 12.5f);
    EXPECT_TRUE(r.evaluate(500.0f, x, y, scale, aspect, rotate));
    EXPECT_FLOAT_EQ(x, -40.0f);

    PanAndScan none;
    EXPECT_TRUE(none.evaluate(3.0f, x, y, scale, aspect, rotate));
    EXPECT_EQ(x + y + scale + aspect + rotate, 0.0f);

    x = 99.0f;
    EXPECT_FALSE(r.evaluate(NaN, x, y, scale, aspect, rotate));
    EXPECT_FALSE(r.evaluate(-Inf, x, y, scale, aspect, rotate));
    EXPECT_EQ(x, 99.0f);
}

TEST(PanAndScan, KeyingAConstantValueLeavesOnlyTheNewKey)
{
    AnimValue value;
    PanAndScan::makeStaticParam(value, 4.0f);
    EXPECT_EQ(keyTimes(value), std::vector<double>{-1.0});
    EXPECT_FLOAT_EQ(at(value, 1e6), 4.0f);

    EXPECT_TRUE(PanAndScan::setPanAndScanKey(value, 20.0, 7.0f));
    EXPECT_EQ(keyTimes(value), std::vector<double>{20.0});
    EXPECT_FLOAT_EQ(at(value, 0.0), 7.0f);

    // A key within 1e-4 is moved rather than doubled.
    EXPECT_TRUE(PanAndScan::setPanAndScanKey(value, 20.00005, 8.0f));
    EXPECT_EQ(value.numKeys(0), 1);
    EXPECT_FLOAT_EQ(at(value, 20.0), 8.0f);

    // Making it constant again forgets the keys.
    PanAndScan::makeStaticParam(value, 1.0f);
    EXPECT_EQ(keyTimes(value), std::vector<double>{-1.0});
}

TEST(PanAndScan, NonFiniteKeysAreRefused)
{
    struct Case
    {
        double time;
        float value;
    };
    const Case cases[] = {{double(NaN), 1.0f}, {double(Inf), 1.0f}, {-double(Inf), 1.0f}, {5.0, NaN}, {5.0, Inf}};
    for (const Case& c : cases) {
        AnimValue value;
        PanAndScan::makeStaticParam(value, 3.0f);
        EXPECT_FALSE(PanAndScan::setPanAndScanKey(value, c.time, c.value));
        EXPECT_EQ(keyTimes(value), std::vector<double>{-1.0});
        EXPECT_FLOAT_EQ(at(value, 5.0), 3.0f);
    }
    AnimValue value;
    PanAndScan::makeStaticParam(value, NaN);
    EXPECT_FLOAT_EQ(at(value, 5.0), 0.0f);
}

TEST(PanAndScan, KeyTimesAreSortedAndNearKeysCountOnce)
{
    PanAndScan r;
    PanAndScan::setPanAndScanKey(r.scale_, 12.0, 1.0f);
    PanAndScan::setPanAndScanKey(r.xTranslate_, 5.0, 1.0f);
    PanAndScan::setPanAndScanKey(r.rotate_, 5.00005, 1.0f);
    PanAndScan::makeStaticParam(r.yTranslate_, 2.0f); // the constant key is no key time
    PanAndScan::setPanAndScanKey(r.aspect_, 0.0, 1.0f);
    PanAndScan::setPanAndScanKey(r.aspect_, 12.00002, 1.0f);
    const std::vector<std::pair<int, float>> expected = {{-1, 0.0f}, {-1, 5.0f}, {-1, 12.0f}};
    EXPECT_EQ(r.getKeyTimes(), expected);
    EXPECT_TRUE(PanAndScan().getKeyTimes().empty());
}

TEST(PanAndScan, CopiesCarryTheirOwnCurves)
{
    PanAndScan a = busyRecord();
    PanAndScan b = a;
    PanAndScan::setPanAndScanKey(b.xTranslate_, 20.0, 0.0f);
    EXPECT_EQ(a.xTranslate_.numKeys(0), 2);
    EXPECT_EQ(b.xTranslate_.numKeys(0), 3);
    PanAndScan c;
    c = a;
    expectSameStoredFields(c, a);
    EXPECT_TRUE(c.valid_);
}

} // namespace
