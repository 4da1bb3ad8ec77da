#include "clips/UserPanAndScan.h"

#include "IndependentXmlReader.h"
#include "utils/XMLElement.h"
#include "testsupport/GermanLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using PanAndScan = ClipFrameMap::PanAndScan;
using AnimValue = PanAndScan::AnimValue;

UserPanAndScan busyPreset()
{
    UserPanAndScan p;
    EXPECT_TRUE(p.setName(QString::fromUtf8("Nahaufnahme & <Kopf> \xc3\xa4")));
    p.x_ = 12.5f;
    p.y_ = -3.25f;
    p.scale_ = 1.75f;
    p.aspect_ = 0.5f;
    p.rotate_ = 90.0f;
    return p;
}

std::vector<double> keyTimes(const AnimValue& value)
{
    std::vector<double> times;
    for (int k = 0; k < value.numKeys(0); ++k)
        times.push_back(value.keyFrame(k, 0));
    return times;
}

void expectSamePreset(const UserPanAndScan& a, const UserPanAndScan& b)
{
    EXPECT_EQ(a.id_, b.id_);
    EXPECT_EQ(a.name_, b.name_);
    EXPECT_EQ(a.x_, b.x_);
    EXPECT_EQ(a.y_, b.y_);
    EXPECT_EQ(a.scale_, b.scale_);
    EXPECT_EQ(a.aspect_, b.aspect_);
    EXPECT_EQ(a.rotate_, b.rotate_);
}

TEST(UserPanAndScan, NewPresetHasItsOwnIdAndNoName)
{
    UserPanAndScan a, b;
    EXPECT_FALSE(a.id_.isNil());
    EXPECT_NE(a.id_, b.id_);
    EXPECT_EQ(a.name_, QStringLiteral("UNKNOWN"));
    EXPECT_EQ(a.scale_, 1.0f);
    EXPECT_EQ(a.aspect_, 1.0f);
}

TEST(UserPanAndScan, ElementReadsBackIndependentlyAndRoundTrips)
{
    GermanLocale german;
    const UserPanAndScan written = busyPreset();
    std::unique_ptr<XMLElement> element(written.getXML());
    const std::string path = IndependentXmlReader::writeTemporary(*element, "userPanAndScan.xml");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(IndependentXmlReader::xmllintErrors(path), "");
    struct Remove
    {
        std::string path;
        ~Remove() { std::remove(path.c_str()); }
    } removeAtEnd{path};
    EXPECT_EQ(IndependentXmlReader::etreeOutline(path),
              "panAndScan\n"
              "  id=" + written.id_.toString() + "\n"
              "  name=Nahaufnahme & <Kopf> \xc3\xa4\n"
              "  x=12.500000\n"
              "  y=-3.250000\n"
              "  scale=1.750000\n"
              "  aspect=0.500000\n"
              "  rotate=90.000000\n");

    UserPanAndScan read;
    EXPECT_TRUE(read.setXML(*element));
    expectSamePreset(read, written);
}

TEST(UserPanAndScan, PresetMissingAChildIsRejectedWhole)
{
    for (const char* missing : {"id", "name", "x", "y", "scale", "aspect", "rotate"}) {
        std::unique_ptr<XMLElement> element(busyPreset().getXML());
        XMLElement* child = element->findChild(missing, 0);
        ASSERT_NE(child, nullptr);
        element->removeChild(child);
        delete child;
        UserPanAndScan read;
        const UserPanAndScan before = read;
        EXPECT_FALSE(read.setXML(*element)) << missing;
        expectSamePreset(read, before);
    }
}

TEST(UserPanAndScan, DamagedPresetIsRejectedWhole)
{
    struct Case
    {
        const char* child;
        const char* text;
    };
    const Case cases[] = {
        {"id", "12345"},       {"x", "left"},          {"y", ""},      {"scale", "nan"},
        {"aspect", "inf"},     {"rotate", "-inf"},     {"name", ""},   {"name", "../../etc"},
        {"name", "a/b"},       {"name", ".."},         {"name", "."},  {"name", "back\\slash"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<XMLElement> element(busyPreset().getXML());
        element->findChild(c.child, 0)->setValue(c.text);
        UserPanAndScan read;
        const UserPanAndScan before = read;
        EXPECT_FALSE(read.setXML(*element)) << c.child << " = " << c.text;
        expectSamePreset(read, before);
    }
}

TEST(UserPanAndScan, NamesAreSinglePathComponents)
{
    struct Case
    {
        const char* name;
        bool valid;
    };
    const Case cases[] = {{"User 1", true}, {"wide.shot", true}, {"..x", true}, {"", false},   {".", false},
                          {"..", false},    {"a/b", false},      {"/", false},  {"a\\b", false}};
    for (const Case& c : cases) {
        UserPanAndScan p;
        EXPECT_EQ(UserPanAndScan::isValidName(QString::fromUtf8(c.name)), c.valid) << c.name;
        EXPECT_EQ(p.setName(QString::fromUtf8(c.name)), c.valid) << c.name;
        EXPECT_EQ(p.name_, c.valid ? QString::fromUtf8(c.name) : QStringLiteral("UNKNOWN")) << c.name;
    }
    QString withNul = QStringLiteral("ab");
    withNul.insert(1, QChar(0));
    EXPECT_FALSE(UserPanAndScan::isValidName(withNul));
}

TEST(UserPanAndScan, ApplyingReplacesEveryKeyAndRemembersThePreset)
{
    PanAndScan record;
    for (AnimValue* v : {&record.xTranslate_, &record.yTranslate_, &record.scale_})
        PanAndScan::makeStaticParam(*v, 9.0f);
    PanAndScan::setPanAndScanKey(record.aspect_, 3.0, 2.0f);
    PanAndScan::setPanAndScanKey(record.aspect_, 70.0, 4.0f);
    PanAndScan::setPanAndScanKey(record.rotate_, 5.0, 1.0f);

    const UserPanAndScan preset = busyPreset();
    EXPECT_TRUE(preset.applyTo(42.5f, record));
    EXPECT_EQ(record.transferable_, preset.id_);
    for (const AnimValue* v : {&record.xTranslate_, &record.yTranslate_, &record.scale_, &record.aspect_,
                               &record.rotate_})
        EXPECT_EQ(keyTimes(*v), std::vector<double>{42.5});

    float x, y, scale, aspect, rotate;
    ASSERT_TRUE(record.evaluate(0.0f, x, y, scale, aspect, rotate));
    EXPECT_EQ(x, 12.5f);
    EXPECT_EQ(y, -3.25f);
    EXPECT_EQ(scale, 1.75f);
    EXPECT_EQ(aspect, 0.5f);
    EXPECT_EQ(rotate, 90.0f);
}

TEST(UserPanAndScan, NonFiniteTimesChangeNothing)
{
    for (float time : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        PanAndScan record;
        PanAndScan::setPanAndScanKey(record.scale_, 3.0, 2.0f);
        const PanAndScan before = record;
        EXPECT_FALSE(busyPreset().applyTo(time, record));
        EXPECT_TRUE(record.scale_ == before.scale_);
        EXPECT_TRUE(record.transferable_.isNil());

        UserPanAndScan preset = busyPreset();
        EXPECT_FALSE(preset.setFrom(time, record));
        EXPECT_EQ(preset.scale_, 1.75f);
    }
}

TEST(UserPanAndScan, TakesTheRecordsValuesAtATime)
{
    PanAndScan record;
    PanAndScan::setPanAndScanKey(record.xTranslate_, 10.0, 100.0f);
    PanAndScan::setPanAndScanKey(record.xTranslate_, 20.0, 200.0f);
    PanAndScan::makeStaticParam(record.scale_, 2.0f);
    UserPanAndScan preset = busyPreset();
    EXPECT_TRUE(preset.setFrom(20.0f, record));
    EXPECT_EQ(preset.x_, 200.0f);
    EXPECT_EQ(preset.y_, 0.0f); // no keys
    EXPECT_EQ(preset.scale_, 2.0f);

    // Storing and applying gives the framing back at another source time.
    PanAndScan other;
    EXPECT_TRUE(preset.applyTo(7.0f, other));
    float x, y, scale, aspect, rotate;
    ASSERT_TRUE(other.evaluate(7.0f, x, y, scale, aspect, rotate));
    EXPECT_EQ(x, 200.0f);
    EXPECT_EQ(scale, 2.0f);
}

} // namespace
