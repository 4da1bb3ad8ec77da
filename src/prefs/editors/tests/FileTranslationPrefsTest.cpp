#include "prefs/editors/FileTranslationPrefsEditor.h"
#include "prefs/FileTranslationPrefs.h"

#include "testsupport/widgets/TestApplication.h"
#include "ui/KvFileTable.h"
#include "utils/FileLocations.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <QTableWidget>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using Pairs = std::vector<FileTranslationPrefs::Translation>;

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

std::unique_ptr<XMLElement> parse(const std::string& text)
{
    XMLParser parser;
    return std::unique_ptr<XMLElement>(parser.parseString(text.c_str()));
}

TEST(FileTranslationPrefs, PairsAreWrittenAsGlobalThenLocal)
{
    FileTranslationPrefs prefs(Preferences::USER);
    EXPECT_EQ(prefs.getKey(), QStringLiteral("filetranslations"));
    EXPECT_EQ(prefs.getName(), QStringLiteral("File Translations"));
    std::unique_ptr<XMLElement> empty(prefs.getXML());
    EXPECT_EQ(elementText(*empty), "<filetranslations/>\n");

    prefs.translations_ = {{"//server/shows", "/mnt/shows"}, {"P:", ""}};
    std::unique_ptr<XMLElement> element(prefs.getXML());
    EXPECT_EQ(elementText(*element),
              "<filetranslations>\n"
              "    <translation>\n"
              "        <global>//server/shows</global>\n"
              "        <local>/mnt/shows</local>\n"
              "    </translation>\n"
              "    <translation>\n"
              "        <global>P:</global>\n"
              "        <local/>\n"
              "    </translation>\n"
              "</filetranslations>\n");

    // The pair with an empty local name reads back unchanged.
    FileTranslationPrefs reread(Preferences::USER);
    auto parsed = parse(elementText(*element));
    reread.setXML(parsed.get());
    EXPECT_TRUE(reread == prefs);
    EXPECT_EQ(reread.translations_, prefs.translations_);
}

TEST(FileTranslationPrefs, IncompleteTranslationsAreSkippedAndDuplicatesKept)
{
    FileTranslationPrefs prefs(Preferences::USER);
    prefs.translations_ = {{"old", "pair"}};
    auto element = parse("<filetranslations>"
                         "<translation><local>/only/local</local></translation>"
                         "<translation><global>A:</global><local>/a1</local></translation>"
                         "<other><global>x</global><local>y</local></other>"
                         "<translation><global>A:</global><local>/a2</local><global>ignored</global></translation>"
                         "<translation><global>B:</global></translation>"
                         "</filetranslations>");
    prefs.setXML(element.get());
    EXPECT_EQ(prefs.translations_, (Pairs{{"A:", "/a1"}, {"A:", "/a2"}}));

    auto other = parse("<general><translation><global>x</global><local>y</local></translation></general>");
    prefs.setXML(other.get());
    EXPECT_EQ(prefs.translations_.size(), 2u);

    auto none = parse("<filetranslations/>");
    prefs.setXML(none.get());
    EXPECT_TRUE(prefs.translations_.empty());
}

TEST(FileTranslationPrefs, InstallingReplacesThePathTranslations)
{
    FileLocations::clearFileTranslations();
    FileLocations::setFileTranslation("//stale", "/stale");

    FileTranslationPrefs prefs(Preferences::USER);
    prefs.translations_ = {{"//server/shows", "/mnt/shows"}, {"//server/shows", "/elsewhere"}, {"Q:", "/q"}};
    installFileTranslations(prefs);
    EXPECT_EQ(FileLocations::expandPath("//server/shows/abc/plate.dpx"), "/mnt/shows/abc/plate.dpx");
    EXPECT_EQ(FileLocations::expandPath("Q:/x"), "/q/x");
    EXPECT_EQ(FileLocations::expandPath("//stale/x"), "//stale/x");
    // The first pair of a prefix is the one used both ways.
    EXPECT_EQ(FileLocations::unexpandPath("/mnt/shows/abc"), "//server/shows/abc");
    EXPECT_EQ(FileLocations::unexpandPath("/elsewhere/abc"), "/elsewhere/abc");

    installFileTranslations(FileTranslationPrefs(Preferences::USER));
    EXPECT_EQ(FileLocations::expandPath("Q:/x"), "Q:/x");
}

class FileTranslationPageTest : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }
};

TEST_F(FileTranslationPageTest, EmptyRowsDisappearAndOneEmptyRowStays)
{
    FileTranslationPrefs live(Preferences::USER);
    live.translations_ = {{"A:", "/a"}, {"B:", "/b"}};
    FileTranslationPrefsEditor page(&live, nullptr);
    QTableWidget* table = page.fileTable()->table();
    ASSERT_EQ(table->columnCount(), 2);
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("Global Name"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Local Name"));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("/b"));

    // A pair typed into the empty row, the local name with a trailing slash.
    table->item(2, 0)->setText(QStringLiteral("C:"));
    EXPECT_EQ(table->rowCount(), 4);
    table->item(2, 1)->setText(QStringLiteral("/c/"));
    EXPECT_EQ(page.editCopy().translations_, (Pairs{{"A:", "/a"}, {"B:", "/b"}, {"C:", "/c"}}));

    // Emptying both cells of a row removes the pair.
    table->item(0, 0)->setText(QString());
    EXPECT_EQ(page.editCopy().translations_.front(), FileTranslationPrefs::Translation("", "/a"));
    table->item(0, 1)->setText(QString());
    EXPECT_EQ(page.editCopy().translations_, (Pairs{{"B:", "/b"}, {"C:", "/c"}}));
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(2, 0)->text(), QString());
    EXPECT_EQ(table->item(2, 1)->text(), QString());

    EXPECT_EQ(live.translations_.size(), 2u);
    page.apply();
    EXPECT_EQ(live.translations_, (Pairs{{"B:", "/b"}, {"C:", "/c"}}));

    // Applying an unchanged page leaves the group as it was.
    page.apply();
    EXPECT_EQ(live.translations_.size(), 2u);
    EXPECT_EQ(table->rowCount(), 3);
}

} // namespace
