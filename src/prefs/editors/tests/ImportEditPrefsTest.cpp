#include "prefs/editors/ImportEditPrefsEditor.h"
#include "prefs/ImportEditPrefs.h"

#include "qkv/QkvCheckBox.h"
#include "testsupport/widgets/TestApplication.h"
#include "ui/KvFileTable.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <QTableWidget>

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string elementText(const XMLElement& element)
{
    FILE* file = std::tmpfile();
    element.writeXML(file, 0);
    std::string text;
    std::rewind(file);
    char chunk[512];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, n);
    std::fclose(file);
    return text;
}

std::unique_ptr<XMLElement> parse(const char* text)
{
    XMLParser parser;
    return std::unique_ptr<XMLElement>(parser.parseString(text));
}

TEST(ImportEditPrefs, DefaultsAreWrittenAsOneRuleAndFiveSwitches)
{
    ImportEditPrefs prefs(Preferences::USER, 0);
    EXPECT_EQ(prefs.getKey(), QStringLiteral("importedit"));
    EXPECT_EQ(prefs.getName(), QStringLiteral("Import edit"));
    std::unique_ptr<XMLElement> element(prefs.getXML());
    EXPECT_EQ(elementText(*element),
              "<importedit>\n"
              "    <rule>.</rule>\n"
              "    <oneClipPerEdit>false</oneClipPerEdit>\n"
              "    <useSequence>true</useSequence>\n"
              "    <immediateImport>true</immediateImport>\n"
              "    <useReferencedMaterialFirst>false</useReferencedMaterialFirst>\n"
              "    <checkVersion>true</checkVersion>\n"
              "</importedit>\n");
}

TEST(ImportEditPrefs, ReadingReplacesRulesAndResetsMissingSwitches)
{
    ImportEditPrefs prefs(Preferences::USER, ImportEditPrefs::SHOW_USE_SEQUENCE);
    prefs.rules_ = {"/old"};
    prefs.immediateImport_ = false;
    prefs.checkVersion_ = false;

    auto element = parse("<importedit><rule>/shows/%n</rule><junk>x</junk><rule>C:/plates/%wx%h</rule>"
                         "<oneClipPerEdit>true</oneClipPerEdit><useSequence>TRUE</useSequence>"
                         "<oneClipPerEdit>yes</oneClipPerEdit></importedit>");
    ASSERT_TRUE(element);
    prefs.setXML(element.get());
    EXPECT_EQ(prefs.rules_, (std::vector<std::string>{"/shows/%n", "C:/plates/%wx%h"}));
    // The later of two children wins; anything but "true" is false.
    EXPECT_FALSE(prefs.oneClipPerEdit_);
    EXPECT_FALSE(prefs.useSequence_);
    // Missing switches return to their defaults.
    EXPECT_TRUE(prefs.immediateImport_);
    EXPECT_TRUE(prefs.checkVersion_);
    EXPECT_FALSE(prefs.useReferencedMaterialFirst_);
    EXPECT_EQ(prefs.editorOptions_, ImportEditPrefs::SHOW_USE_SEQUENCE);

    // No rule child means no rules, and none are written back.
    auto noRules = parse("<importedit><checkVersion>false</checkVersion></importedit>");
    prefs.setXML(noRules.get());
    EXPECT_TRUE(prefs.rules_.empty());
    std::unique_ptr<XMLElement> written(prefs.getXML());
    EXPECT_EQ(written->findChild("rule"), nullptr);

    // Another group's element changes nothing.
    auto other = parse("<diskio><rule>/x</rule></diskio>");
    prefs.setXML(other.get());
    EXPECT_TRUE(prefs.rules_.empty());
}

TEST(ImportEditPrefs, RoundTripAndComparisonIgnoreEditorOptions)
{
    ImportEditPrefs a(Preferences::USER, 0);
    a.rules_ = {"a & <b>", "", "%n"};
    a.useReferencedMaterialFirst_ = true;
    std::unique_ptr<XMLElement> element(a.getXML());
    const std::string text = elementText(*element);
    auto reread = parse(text.c_str());
    ImportEditPrefs b(Preferences::USER, ImportEditPrefs::SHOW_USE_SEQUENCE);
    b.setXML(reread.get());
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    b.rules_.pop_back();
    EXPECT_TRUE(a != b);

    std::unique_ptr<Preferences> copy(a.clone());
    EXPECT_TRUE(*copy == a);
    EXPECT_EQ(static_cast<ImportEditPrefs&>(*copy).editorOptions_, 0);
}

class ImportEditPageTest : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }

    static void typeInto(QTableWidget* table, int row, const QString& text) { table->item(row, 0)->setText(text); }
};

TEST_F(ImportEditPageTest, TableAlwaysEndsWithOneEmptyRow)
{
    ImportEditPrefs live(Preferences::USER, 0);
    live.rules_ = {"/a/", "/b"};
    ImportEditPrefsEditor page(&live, nullptr);
    QTableWidget* table = page.fileTable()->table();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("/a/"));
    EXPECT_EQ(table->item(2, 0)->text(), QString());

    // Typing into the empty row adds a rule (without its trailing slashes)
    // and a new empty row follows.
    typeInto(table, 2, QStringLiteral("/c//"));
    EXPECT_EQ(page.editCopy().rules_, (std::vector<std::string>{"/a/", "/b", "/c"}));
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->item(3, 0)->text(), QString());

    // Clearing every cell leaves no rules and one empty row.
    for (int i = 0; i < 3; ++i)
        typeInto(table, 0, QString());
    EXPECT_TRUE(page.editCopy().rules_.empty());
    EXPECT_EQ(table->rowCount(), 1);

    // Nothing reached the live group; apply copies everything, revert
    // brings the live values back.
    EXPECT_EQ(live.rules_.size(), 2u);
    page.revert();
    EXPECT_EQ(table->rowCount(), 3);
    typeInto(table, 1, QString());
    page.apply();
    EXPECT_EQ(live.rules_, (std::vector<std::string>{"/a/"}));
}

TEST_F(ImportEditPageTest, UseSequenceRowOnlyWithItsOption)
{
    ImportEditPrefs live(Preferences::USER, 0);
    live.useSequence_ = false;
    {
        ImportEditPrefsEditor page(&live, nullptr);
        const auto boxes = page.findChildren<QkvCheckBox*>();
        ASSERT_EQ(boxes.size(), 4);
        // The boxes in page order: oneClipPerEdit, immediateImport,
        // useReferencedMaterialFirst, checkVersion.
        boxes[0]->click();
        boxes[3]->click();
        EXPECT_TRUE(page.editCopy().oneClipPerEdit_);
        EXPECT_FALSE(page.editCopy().checkVersion_);
        page.apply();
        EXPECT_TRUE(live.oneClipPerEdit_);
        EXPECT_FALSE(live.useSequence_);
    }

    live.editorOptions_ = ImportEditPrefs::SHOW_USE_SEQUENCE;
    ImportEditPrefsEditor page(&live, nullptr);
    const auto boxes = page.findChildren<QkvCheckBox*>();
    ASSERT_EQ(boxes.size(), 5);
    EXPECT_FALSE(boxes[1]->isChecked());
    boxes[1]->click();
    EXPECT_TRUE(page.editCopy().useSequence_);
}

} // namespace
