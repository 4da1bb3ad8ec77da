#include "prefs/editors/FavouritesPrefsEditor.h"
#include "prefs/FavouritesPrefs.h"

#include "qkv/QkvComboBox.h"
#include "qkv/QkvDeleteButton.h"
#include "qkv/QkvFileDialog.h"
#include "testsupport/widgets/TestApplication.h"
#include "ui/KvFileTable.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <clocale>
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

std::unique_ptr<XMLElement> parse(const std::string& text)
{
    XMLParser parser;
    return std::unique_ptr<XMLElement>(parser.parseString(text.c_str()));
}

const char* const kDefaultXml = "<favourites>\n"
                                "    <immediateVaultImport>true</immediateVaultImport>\n"
                                "    <immediateExternalImport>true</immediateExternalImport>\n"
                                "    <showHiddenFiles>false</showHiddenFiles>\n"
                                "    <addFolder>true</addFolder>\n"
                                "    <relativeFilename>false</relativeFilename>\n"
                                "    <importEmptyDirectories>true</importEmptyDirectories>\n"
                                "    <deleteClipAction>1</deleteClipAction>\n"
                                "    <deleteClipPrevention>65535</deleteClipPrevention>\n"
                                "</favourites>\n";

class FavouritesPageTest : public ::testing::Test
{
protected:
    void SetUp() override { testApplication(); }
    void TearDown() override { QkvFileDialog::execHook_ = nullptr; }

    static QStringList tableTexts(FavouritesPrefsEditor& page)
    {
        QStringList out;
        for (int row = 0; row < page.fileTable()->table()->rowCount(); ++row)
            out << page.fileTable()->cellText(row, 0);
        return out;
    }

    // What the user does: edit a cell's text in place.
    static void editCell(FavouritesPrefsEditor& page, int row, const QString& text)
    {
        page.fileTable()->table()->item(row, 0)->setText(text);
    }

    static QString labelBeside(FavouritesPrefsEditor& page, QWidget* box)
    {
        QGridLayout* grid = nullptr;
        for (QGridLayout* g : page.findChildren<QGridLayout*>())
            if (g->indexOf(box) >= 0)
                grid = g;
        if (!grid)
            return "<none>";
        int row, column, rs, cs;
        grid->getItemPosition(grid->indexOf(box), &row, &column, &rs, &cs);
        QLayoutItem* item = grid->itemAtPosition(row, 0);
        auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        return label ? label->text() : QString();
    }
};

QString chosenFolder;

int chooseFolder(QFileDialog* dialog)
{
    dialog->selectFile(chosenFolder);
    return QDialog::Accepted;
}

} // namespace

TEST(FavouritesPrefs, DefaultsAndFoldersWriteTheExactElement)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    FavouritesPrefs prefs(Preferences::USER, true, 0x20);
    EXPECT_EQ(prefs.getKey(), "favourites");
    EXPECT_EQ(prefs.getName(), "Media bins");
    EXPECT_EQ(xmlText(*std::unique_ptr<XMLElement>(prefs.getXML())), kDefaultXml);

    prefs.favourites_ = {"/footage/show", "/mnt/Müller & Co"};
    prefs.deleteClipPrevention_ = 65527;
    prefs.deleteClipAction_ = 2;
    const std::string text = xmlText(*std::unique_ptr<XMLElement>(prefs.getXML()));
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text.substr(0, text.find("    <immediateVaultImport>")),
              "<favourites>\n"
              "    <favourite>/footage/show</favourite>\n"
              "    <favourite>/mnt/Müller &amp; Co</favourite>\n");
    EXPECT_NE(text.find("<deleteClipAction>2</deleteClipAction>"), std::string::npos);
    EXPECT_NE(text.find("<deleteClipPrevention>65527</deleteClipPrevention>"), std::string::npos);

    FavouritesPrefs read(Preferences::USER, false, 0);
    read.setXML(parse(text).get());
    EXPECT_TRUE(read == prefs);
    EXPECT_EQ(read.favourites_, prefs.favourites_);
}

TEST(FavouritesPrefs, ReadingStartsFromTheDefaults)
{
    FavouritesPrefs prefs(Preferences::USER, true, 0x20);
    prefs.favourites_ = {"/old"};
    prefs.showHiddenFiles_ = true;
    prefs.deleteClipAction_ = 0;

    prefs.setXML(parse("<favourites><favourite>/a</favourite><favourite>/b/</favourite></favourites>").get());
    EXPECT_EQ(prefs.favourites_, (QStringList{"/a", "/b/"}));
    EXPECT_FALSE(prefs.showHiddenFiles_);
    EXPECT_EQ(prefs.deleteClipAction_, 1);
    EXPECT_TRUE(prefs == FavouritesPrefs(Preferences::USER, false, 0) ? false : true);

    // Another tag changes nothing.
    prefs.setXML(parse("<viewer><favourite>/c</favourite></viewer>").get());
    EXPECT_EQ(prefs.favourites_, (QStringList{"/a", "/b/"}));

    prefs.setXML(parse("<favourites><showHiddenFiles>True</showHiddenFiles><addFolder>false</addFolder>"
                       "<deleteClipAction>0</deleteClipAction><deleteClipAction>2</deleteClipAction>"
                       "<unknown>x</unknown></favourites>")
                     .get());
    EXPECT_FALSE(prefs.showHiddenFiles_);
    EXPECT_FALSE(prefs.addFolder_);
    EXPECT_EQ(prefs.deleteClipAction_, 2);
}

TEST(FavouritesPrefs, NumbersAreReadStrictly)
{
    struct Case
    {
        const char* text;
        int32_t action; // 1 is the default
    };
    const Case cases[] = {
        {"0", 0}, {"0x2", 2}, {"02", 2}, {"-1", -1}, {" 2 ", 2},
        {"abc", 1}, {"", 1}, {"2x", 1}, {"1.5", 1}, {"09", 1}, {"99999999999", 1},
    };
    for (const Case& c : cases) {
        FavouritesPrefs prefs(Preferences::USER, false, 0);
        prefs.setXML(parse(std::string("<favourites><deleteClipAction>") + c.text +
                           "</deleteClipAction><deleteClipPrevention>" + c.text + "</deleteClipPrevention></favourites>")
                         .get());
        EXPECT_EQ(prefs.deleteClipAction_, c.action) << c.text;
        EXPECT_EQ(prefs.deleteClipPrevention_, c.action == 1 && std::string(c.text) != "01" ? (std::string(c.text) == "1" ? 1 : 65535) : c.action)
            << c.text;
    }
}

TEST(FavouritesPrefs, ComparisonIgnoresTheConstructionChoices)
{
    FavouritesPrefs a(Preferences::USER, true, 0x20);
    FavouritesPrefs b(Preferences::SYSTEM, false, 0x7F);
    EXPECT_TRUE(a == b);
    b.favourites_ = {"/x", "/y"};
    a.favourites_ = {"/y", "/x"};
    EXPECT_TRUE(a != b);
    a = b;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.editorOptions_, 0x7F);
    a.importEmptyDirectories_ = false;
    EXPECT_TRUE(a != b);
    std::unique_ptr<Preferences> copy(a.clone());
    EXPECT_TRUE(*copy == a);
}

TEST_F(FavouritesPageTest, ApplicationsRowsAndTheHiddenVaultBox)
{
    FavouritesPrefs prefs(Preferences::USER, true, 0x20);
    FavouritesPrefsEditor page(&prefs, nullptr);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_NE(page.vaultBox(), nullptr);
    EXPECT_FALSE(page.vaultBox()->isVisible());
    EXPECT_TRUE(page.vaultBox()->isChecked());
    EXPECT_EQ(labelBeside(page, page.externalBox()), "Immediately start import");
    EXPECT_EQ(labelBeside(page, page.hiddenBox()), "Show hidden files");
    EXPECT_EQ(labelBeside(page, page.relativeBox()), "Make footage filenames relative to project");
    EXPECT_EQ(page.folderBox(), nullptr);
    EXPECT_EQ(page.deleteActionBox(), nullptr);
    EXPECT_EQ(page.preventBox(0), nullptr);
    EXPECT_EQ(labelBeside(page, page.preventBox(3)), "\tit is in the tracking tree:");
    EXPECT_EQ(page.fileTable()->table()->horizontalHeaderItem(0)->text(), "Favourite locations");

    // Unchecking the one reason box clears bit 3 only.
    page.preventBox(3)->click();
    EXPECT_EQ(page.editPrefs()->deleteClipPrevention_, 0xFFF7);
    page.externalBox()->click();
    page.hiddenBox()->click();
    page.relativeBox()->click();
    EXPECT_FALSE(page.editPrefs()->immediateExternalImport_);
    EXPECT_TRUE(page.editPrefs()->showHiddenFiles_);
    EXPECT_TRUE(page.editPrefs()->relativeFilename_);
    EXPECT_EQ(prefs.deleteClipPrevention_, 0xFFFF);
    page.apply();
    EXPECT_EQ(prefs.deleteClipPrevention_, 0xFFF7);
    EXPECT_TRUE(prefs.showHiddenFiles_);
}

TEST_F(FavouritesPageTest, EveryOptionAddsItsRows)
{
    FavouritesPrefs prefs(Preferences::USER, false, 0x7F);
    prefs.deleteClipAction_ = 7; // shown as the nearest action, kept as stored
    FavouritesPrefsEditor page(&prefs, nullptr);
    EXPECT_EQ(page.vaultBox(), nullptr);
    EXPECT_EQ(page.externalBox(), nullptr);
    ASSERT_NE(page.folderBox(), nullptr);
    ASSERT_NE(page.emptyDirectoriesBox(), nullptr);
    EXPECT_EQ(labelBeside(page, page.preventBox(3)), "\tit is in the tracking tree:");
    ASSERT_NE(page.deleteActionBox(), nullptr);
    EXPECT_EQ(page.deleteActionBox()->count(), 3);
    EXPECT_EQ(page.deleteActionBox()->currentIndex(), 2);
    EXPECT_EQ(page.editPrefs()->deleteClipAction_, 7);
    ASSERT_NE(page.emptyTrashButton(), nullptr);
    EXPECT_FALSE(page.emptyTrashButton()->isEnabled());

    for (int bit = 0; bit < 4; ++bit)
        page.preventBox(bit)->click();
    EXPECT_EQ(page.editPrefs()->deleteClipPrevention_, 0xFFF0);
    page.preventBox(1)->click();
    EXPECT_EQ(page.editPrefs()->deleteClipPrevention_, 0xFFF2);

    page.folderBox()->click();
    page.emptyDirectoriesBox()->click();
    EXPECT_FALSE(page.editPrefs()->addFolder_);
    EXPECT_FALSE(page.editPrefs()->importEmptyDirectories_);

    QTest::keyClick(page.deleteActionBox(), Qt::Key_Up);
    EXPECT_EQ(page.editPrefs()->deleteClipAction_, 1);

    FavouritesPrefs nodes(Preferences::USER, false, 0x40);
    FavouritesPrefsEditor nodesPage(&nodes, nullptr);
    EXPECT_EQ(labelBeside(nodesPage, nodesPage.preventBox(3)), "\tit has nodes in its tree:");
}

TEST_F(FavouritesPageTest, TableIsNormalisedAndEndsInOneEmptyRow)
{
    FavouritesPrefs prefs(Preferences::USER, true, 0x20);
    prefs.favourites_ = {"/a", "/b"};
    FavouritesPrefsEditor page(&prefs, nullptr);
    EXPECT_EQ(tableTexts(page), (QStringList{"/a", "/b", ""}));

    // Typing into the empty row adds an entry and a new empty row.
    editCell(page, 2, "/footage/shots//\\");
    EXPECT_EQ(page.editPrefs()->favourites_, (QStringList{"/a", "/b", "/footage/shots"}));
    EXPECT_EQ(tableTexts(page), (QStringList{"/a", "/b", "/footage/shots", ""}));

    // A cell holding only separators is dropped; emptying a row removes it.
    editCell(page, 3, "/");
    EXPECT_EQ(tableTexts(page), (QStringList{"/a", "/b", "/footage/shots", ""}));
    editCell(page, 1, "");
    EXPECT_EQ(page.editPrefs()->favourites_, (QStringList{"/a", "/footage/shots"}));
    EXPECT_EQ(tableTexts(page), (QStringList{"/a", "/footage/shots", ""}));
    EXPECT_EQ(page.fileTable()->table()->item(0, 0)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));

    EXPECT_EQ(prefs.favourites_, (QStringList{"/a", "/b"}));
    page.apply();
    EXPECT_EQ(prefs.favourites_, (QStringList{"/a", "/footage/shots"}));

    prefs.favourites_ = {"/z"};
    page.revert();
    EXPECT_EQ(tableTexts(page), (QStringList{"/z", ""}));
}

TEST_F(FavouritesPageTest, LocateWritesTheChosenFolderIntoTheCurrentRow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("plates"));
    chosenFolder = dir.filePath("plates");
    QkvFileDialog::execHook_ = chooseFolder;

    FavouritesPrefs prefs(Preferences::USER, true, 0x20);
    prefs.favourites_ = {"/a"};
    FavouritesPrefsEditor page(&prefs, nullptr);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.fileTable()->table()->setCurrentCell(1, 0);
    auto* locate = page.fileTable()->findChild<QToolButton*>();
    ASSERT_NE(locate, nullptr);
    QTest::mouseClick(locate, Qt::LeftButton);
    EXPECT_EQ(page.editPrefs()->favourites_, (QStringList{"/a", chosenFolder}));
    EXPECT_EQ(tableTexts(page), (QStringList{"/a", chosenFolder, ""}));
}
