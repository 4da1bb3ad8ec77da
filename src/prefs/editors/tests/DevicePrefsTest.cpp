#include "prefs/DevicePrefs.h"
#include "prefs/editors/DevicePrefsEditor.h"

#include "qkv/QkvIntEditSlider.h"
#include "qkv/QkvSlider.h"
#include "testsupport/widgets/TestApplication.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string xmlText(const XMLElement& element)
{
    FILE* file = std::tmpfile();
    EXPECT_TRUE(element.writeXML(file, 0));
    std::string text(std::ftell(file), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
    std::fclose(file);
    return text;
}

std::vector<DevicePrefsEditor::DeviceRecord> twoModules()
{
    DevicePrefsEditor::DeviceRecord shuttle;
    shuttle.fileName = "shuttlepro.so";
    shuttle.loaded = true;
    shuttle.status = "OK";
    shuttle.name = "ShuttlePro";
    shuttle.present = true;
    shuttle.active = true;
    DevicePrefsEditor::DeviceRecord broken;
    broken.fileName = "jogger.so";
    broken.status = "Failed to load";
    broken.name = "Unknown";
    return {shuttle, broken};
}

std::vector<DevicePrefsEditor::DeviceRecord> noModules()
{
    return {};
}

class DevicePrefsEditorTest : public ::testing::Test
{
protected:
    void SetUp() override { testApplication(); }
    void TearDown() override { DevicePrefsEditor::listDeviceModules_ = nullptr; }
};

QStringList rowTexts(QTreeWidgetItem* item)
{
    QStringList out;
    for (int c = 0; c < 4; ++c)
        out << item->text(c);
    return out;
}

} // namespace

TEST(DevicePrefs, DefaultElementAndReadingOfTheSensitivity)
{
    DevicePrefs prefs(Preferences::USER);
    EXPECT_EQ(prefs.getKey(), "device");
    EXPECT_EQ(prefs.getName(), "Input devices");
    std::unique_ptr<XMLElement> element(prefs.getXML());
    EXPECT_EQ(xmlText(*element), "<device>\n    <sensitivity>20</sensitivity>\n</device>\n");

    struct Case
    {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"0x20", 32}, {"020", 16}, {"500", 500}, {"-5", -5}, {" 7 ", 7},
        // Not a number of the "%i" forms: the old value stays.
        {"12abc", 99}, {"", 99}, {"08", 99}, {"4294967296", 99}, {"1.5", 99}, {"0x", 99}, {"--3", 99},
    };
    for (const Case& c : cases) {
        DevicePrefs read(Preferences::USER);
        read.sensitivity_ = 99;
        XMLElement device("device");
        device.addChild(new XMLElement("sensitivity", c.text));
        read.setXML(&device);
        EXPECT_EQ(read.sensitivity_, c.expected) << c.text;
    }

    DevicePrefs read(Preferences::USER);
    read.sensitivity_ = 99;
    XMLElement empty("device");
    read.setXML(&empty);
    XMLElement other("cache");
    other.addChild(new XMLElement("sensitivity", "5"));
    read.setXML(&other);
    EXPECT_EQ(read.sensitivity_, 99);

    read.setXML(element.get());
    EXPECT_TRUE(read == prefs);
    DevicePrefs system(Preferences::SYSTEM);
    EXPECT_TRUE(system == prefs);
    system.sensitivity_ = 21;
    EXPECT_TRUE(system != prefs);
}

TEST_F(DevicePrefsEditorTest, StoredSensitivityOutsideTheRangeIsClampedByThePage)
{
    for (const auto& [stored, shown] : {std::pair{500, 360}, {0, 1}, {-7, 1}, {20, 20}}) {
        DevicePrefs prefs(Preferences::USER);
        prefs.sensitivity_ = stored;
        DevicePrefsEditor page(&prefs, nullptr);
        EXPECT_EQ(page.slider()->value(), shown) << stored;
        EXPECT_EQ(page.edit()->text(), QString::number(shown)) << stored;
        EXPECT_EQ(prefs.sensitivity_, stored);
        page.apply();
        EXPECT_EQ(prefs.sensitivity_, shown) << stored;
    }
}

TEST_F(DevicePrefsEditorTest, TypingAndSlidingEditTheCopyOnly)
{
    DevicePrefs prefs(Preferences::USER);
    DevicePrefsEditor page(&prefs, nullptr);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    page.edit()->selectAll();
    QTest::keyClicks(page.edit(), "30");
    EXPECT_EQ(page.slider()->value(), 30);
    EXPECT_EQ(page.editPrefs()->sensitivity_, 30);

    // "0" on its way to a number is not clamped at once.
    page.edit()->selectAll();
    QTest::keyClicks(page.edit(), "0");
    EXPECT_EQ(page.slider()->value(), 30);
    QTest::keyClicks(page.edit(), "5");
    QTest::keyClick(page.edit(), Qt::Key_Return);
    EXPECT_EQ(page.slider()->value(), 5);
    EXPECT_EQ(page.edit()->text(), "5");

    page.slider()->setValue(200);
    EXPECT_EQ(page.edit()->text(), "200");
    EXPECT_EQ(prefs.sensitivity_, 20);
    page.apply();
    EXPECT_EQ(prefs.sensitivity_, 200);

    prefs.sensitivity_ = 40;
    page.revert();
    EXPECT_EQ(page.slider()->value(), 40);
    EXPECT_EQ(page.edit()->text(), "40");
}

TEST_F(DevicePrefsEditorTest, DeviceListShowsTheModulesAndTheirDetails)
{
    {
        DevicePrefs prefs(Preferences::USER);
        DevicePrefsEditor page(&prefs, nullptr);
        EXPECT_EQ(page.deviceList()->topLevelItemCount(), 0);
        ASSERT_NE(page.unsupportedLabel(), nullptr);
    }
    DevicePrefsEditor::listDeviceModules_ = noModules;
    {
        DevicePrefs prefs(Preferences::USER);
        DevicePrefsEditor page(&prefs, nullptr);
        EXPECT_EQ(page.unsupportedLabel(), nullptr);
        EXPECT_EQ(page.deviceList()->topLevelItemCount(), 0);
        EXPECT_EQ(page.fileNameLabel()->text(), "Filename: ");
        EXPECT_EQ(page.statusLabel()->text(), "Status: ");
    }

    DevicePrefsEditor::listDeviceModules_ = twoModules;
    DevicePrefs prefs(Preferences::USER);
    DevicePrefsEditor page(&prefs, nullptr);
    QTreeWidget* list = page.deviceList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0), "Name");
    EXPECT_EQ(list->headerItem()->text(3), "Active");
    EXPECT_EQ(rowTexts(list->topLevelItem(0)), (QStringList{"ShuttlePro", "Yes", "Yes", "Yes"}));
    EXPECT_EQ(rowTexts(list->topLevelItem(1)), (QStringList{"Unknown", "No", "No", "No"}));

    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(page.fileNameLabel()->text(), "Filename: jogger.so");
    EXPECT_EQ(page.statusLabel()->text(), "Status: Failed to load");
    list->setCurrentItem(nullptr);
    EXPECT_EQ(page.fileNameLabel()->text(), "Filename: UNKNOWN");
    EXPECT_EQ(page.statusLabel()->text(), "Status: UNKNOWN");

    // Clicking a header sorts by that column.
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QHeaderView* header = list->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    const QString first = list->topLevelItem(0)->text(0);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_NE(list->topLevelItem(0)->text(0), first);
}

namespace {

TEST_F(DevicePrefsEditorTest, WithoutDeviceSupportTheStoredSensitivitySurvives)
{
    // No device handler installed: the page says so, and opening and
    // applying it leaves the stored value for machines that have devices.
    DevicePrefs prefs(Preferences::USER);
    prefs.sensitivity_ = 275;
    DevicePrefsEditor page(&prefs, nullptr);
    ASSERT_NE(page.unsupportedLabel(), nullptr);
    EXPECT_EQ(page.unsupportedLabel()->text(), "Jog/shuttle devices are not supported on this system.");
    page.apply();
    EXPECT_EQ(prefs.sensitivity_, 275);
    std::unique_ptr<XMLElement> element(prefs.getXML());
    DevicePrefs reread(Preferences::USER);
    reread.setXML(element.get());
    EXPECT_EQ(reread.sensitivity_, 275);
}

} // namespace
