#include "prefs/editors/KeyboardMousePrefsEditor.h"
#include "prefs/editors/KvKeyTable.h"
#include "prefs/KeyboardMousePrefs.h"

#include "prefs/KeyboardMap.h"
#include "prefs/KeyboardMapModule.h"
#include "prefs/MouseMap.h"
#include "qkv/PrintHtml.h"
#include "qkv/QkvFileDialog.h"
#include "qkv/QkvPushButton.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/widgets/TestApplication.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int32_t kShift = KeyboardMousePrefs::kShift;
constexpr int32_t kCtrl = KeyboardMousePrefs::kCtrl;
constexpr int32_t kAlt = KeyboardMousePrefs::kAlt;
constexpr int32_t kMeta = KeyboardMousePrefs::kMeta;
using Binding = KeyboardMousePrefs::Binding;

class TestModule : public KeyboardMapModule
{
public:
    TestModule(const char* name, const char* display) : name_(name), display_(QString::fromUtf8(display))
    {
        setEnabled(true);
    }
    QString displayName() const override { return display_; }
    const std::string& name() const override { return name_; }

private:
    std::string name_;
    QString display_;
};

// Flat positions: 0 GeneralUndo, 1 GeneralRedo, 2 empty slot,
// 3 GeneralToggleRed, 4 GeneralSecret (no description), 5 MediaBinsZoomout,
// 6 MediaBinsNextBin. Mouse actions as the main window registers them, with
// scrubbing moved to Alt.
void ensureTables()
{
    static const bool done = [] {
        auto* general = new TestModule("General", "General");
        general->addKey(0, "undo", "Undo", Qt::Key_Z, kCtrl);
        general->addKey(1, "redo", "Redo", Qt::Key_Z, kShift | kCtrl);
        general->addKey(3, "toggleRed", "Toggle Red Channel", Qt::Key_R, 0);
        general->addKey(4, "secret", "", Qt::Key_H, 0);
        KeyboardMap::addModule(general);
        auto* bins = new TestModule("MediaBins", "Media <Bins>");
        bins->addKey(0, "zoom out", "Zoom <out> & back", Qt::Key_Less, 0);
        bins->addKey(1, "nextBin", "Next bin", Qt::Key_Ampersand, kAlt);
        KeyboardMap::addModule(bins);
        registerMouseActions(false);
        MouseMap::setBinding(4, 1, kAlt);
        return true;
    }();
    (void)done;
}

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

class KeyboardMouseTest : public ::testing::Test {
protected:
    void SetUp() override { ensureTables(); }
};

TEST_F(KeyboardMouseTest, ConstructionTakesTheCurrentBindingsAndDefaultsTheDeclaredOnes)
{
    KeyboardMousePrefs prefs(Preferences::USER);
    EXPECT_EQ(prefs.getKey(), QStringLiteral("keyboardMouse"));
    EXPECT_EQ(prefs.getName(), QStringLiteral("Keyboard/Mouse"));
    ASSERT_EQ(prefs.keyBindings_.size(), KeyboardMap::totalEntries());
    ASSERT_EQ(prefs.mouseBindings_.size(), 10u);
    EXPECT_EQ(prefs.keyBindings_[1], Binding(Qt::Key_Z, kShift | kCtrl));
    EXPECT_EQ(prefs.keyBindings_[2], Binding(0, 0));
    EXPECT_EQ(prefs.mouseBindings_[4], Binding(1, kAlt));

    prefs.keyBindings_[2] = {Qt::Key_Q, kMeta};
    prefs.keyBindings_[0] = {Qt::Key_U, 0};
    prefs.setDefaults();
    EXPECT_EQ(prefs.mouseBindings_[4], Binding(1, 0));
    EXPECT_EQ(prefs.keyBindings_[0], Binding(Qt::Key_Z, kCtrl));
    // An empty slot keeps whatever it held.
    EXPECT_EQ(prefs.keyBindings_[2], Binding(Qt::Key_Q, kMeta));
}

TEST_F(KeyboardMouseTest, KeyTextsAreReadAndWrittenInTheCanonicalForm)
{
    const struct {
        const char* typed;
        Binding binding;
        const char* shown;
    } cases[] = {
        {"ctrl+shift+a", {Qt::Key_A, kShift | kCtrl}, "Shift+Ctrl+A"},
        {"Command+Option+F1", {Qt::Key_F1, kAlt | kCtrl}, "Alt+Ctrl+F1"},
        {"Meta+Shift+Alt+Ctrl+X", {Qt::Key_X, kAlt | kShift | kCtrl | kMeta}, "Alt+Shift+Ctrl+Meta+X"},
        {",", {Qt::Key_Comma, 0}, ","},
        {"Ctrl+A, B", {Qt::Key_A, kCtrl}, "Ctrl+A"},
        {"Shift+Left", {Qt::Key_Left, kShift}, "Shift+Left"},
        {"<", {Qt::Key_Less, 0}, "<"},
        {"", {0, 0}, ""},
    };
    KeyboardMousePrefs prefs(Preferences::USER);
    for (const auto& c : cases) {
        EXPECT_TRUE(prefs.setKeyString(0, c.typed)) << c.typed;
        EXPECT_EQ(prefs.keyBindings_[0], c.binding) << c.typed;
        EXPECT_EQ(prefs.getKeyString(0), c.shown) << c.typed;
    }
    // A key code of 0 reads as no text, whatever the modifiers.
    prefs.keyBindings_[0] = {0, kCtrl};
    EXPECT_EQ(prefs.getKeyString(0), "");

    const unsigned outside = KeyboardMap::totalEntries();
    const auto before = prefs.keyBindings_;
    EXPECT_FALSE(prefs.setKeyString(outside, "Ctrl+A"));
    EXPECT_EQ(prefs.keyBindings_, before);
    EXPECT_EQ(prefs.getKeyString(outside), "");
}

TEST_F(KeyboardMouseTest, MouseTextsLookForTheirWordsAnywhere)
{
    const struct {
        const char* typed;
        Binding binding;
        const char* shown;
    } cases[] = {
        {"Shift+LeftButton", {1, kShift}, "Shift+LeftButton"},
        {"Command+Option+RightButton", {2, kAlt | kCtrl}, "Alt+Ctrl+RightButton"},
        {"RightButton and LeftButton", {1, 0}, "LeftButton"},
        {"xMiddleButtonx Meta+", {4, kMeta}, "Meta+MiddleButton"},
        {"Shift+", {0, kShift}, "Shift+"},
        {"leftbutton", {0, 0}, ""},
    };
    KeyboardMousePrefs prefs(Preferences::USER);
    for (const auto& c : cases) {
        EXPECT_TRUE(prefs.setMouseString(8, c.typed)) << c.typed;
        EXPECT_EQ(prefs.mouseBindings_[8], c.binding) << c.typed;
        EXPECT_EQ(prefs.getMouseString(8), c.shown) << c.typed;
    }
    EXPECT_FALSE(prefs.setMouseString(10, "LeftButton"));
    EXPECT_EQ(prefs.getMouseString(10), "");
}

TEST_F(KeyboardMouseTest, ElementHoldsBoundNamedActionsMouseFirst)
{
    KeyboardMousePrefs prefs(Preferences::USER);
    prefs.mouseBindings_[8] = {0, kShift};    // unbound: left out
    prefs.keyBindings_[3] = {0, kCtrl};       // unbound: left out
    prefs.keyBindings_[2] = {Qt::Key_Q, 0};   // no identifier: left out
    std::unique_ptr<XMLElement> element(prefs.getXML());
    EXPECT_EQ(elementText(*element),
              "<keyboardMouse>\n"
              "    <mouse name=\"pan\" value=\"RightButton\"/>\n"
              "    <mouse name=\"zoom\" value=\"MiddleButton\"/>\n"
              "    <mouse name=\"scrubFrame\" value=\"Alt+LeftButton\"/>\n"
              "    <mouse name=\"pixelProbe\" value=\"Shift+LeftButton\"/>\n"
              "    <mouse name=\"splitAdjust\" value=\"Shift+MiddleButton\"/>\n"
              "    <mouse name=\"rotate3D\" value=\"LeftButton\"/>\n"
              "    <key name=\"GeneralUndo\" value=\"Ctrl+Z\"/>\n"
              "    <key name=\"GeneralRedo\" value=\"Shift+Ctrl+Z\"/>\n"
              "    <key name=\"GeneralSecret\" value=\"H\"/>\n"
              "    <key name=\"MediaBinsZoomout\" value=\"&lt;\"/>\n"
              "    <key name=\"MediaBinsNextBin\" value=\"Alt+&amp;\"/>\n"
              "</keyboardMouse>\n");

    KeyboardMousePrefs reread(Preferences::USER);
    auto parsed = parse(elementText(*element));
    reread.setXML(parsed.get());
    EXPECT_EQ(reread.keyBindings_[5], Binding(Qt::Key_Less, 0));
    EXPECT_EQ(reread.keyBindings_[6], Binding(Qt::Key_Ampersand, kAlt));
    // Not mentioned: the snapshot of the live tables stays, so an unbound
    // action comes back with the binding the table had.
    EXPECT_EQ(reread.keyBindings_[3], Binding(Qt::Key_R, 0));
    EXPECT_EQ(reread.mouseBindings_[8], Binding(2, 0));
    EXPECT_TRUE(reread != prefs);
}

TEST_F(KeyboardMouseTest, ReadingOverlaysOnlyWhatTheElementNames)
{
    KeyboardMousePrefs prefs(Preferences::USER);
    const KeyboardMousePrefs before(prefs);
    auto element = parse("<keyboardMouse>"
                         "<key name=\"GeneralRedo\" value=\"Option+Y\"/>"
                         "<key name=\"NoSuchAction\" value=\"Ctrl+Q\"/>"
                         "<key name=\"GeneralUndo\"/>"
                         "<mouse name=\"zoom\" value=\"Command+LeftButton\"/>"
                         "<mouse name=\"panRef\" value=\"LeftButton\"/>"
                         "<button name=\"pan\" value=\"LeftButton\"/>"
                         "<key name=\"pan\" value=\"Ctrl+P\"/>"
                         "</keyboardMouse>");
    prefs.setXML(element.get());
    EXPECT_EQ(prefs.keyBindings_[1], Binding(Qt::Key_Y, kAlt));
    EXPECT_EQ(prefs.mouseBindings_[2], Binding(1, kCtrl));
    KeyboardMousePrefs expected(before);
    expected.keyBindings_[1] = {Qt::Key_Y, kAlt};
    expected.mouseBindings_[2] = {1, kCtrl};
    EXPECT_TRUE(prefs == expected);

    auto other = parse("<viewer><key name=\"GeneralUndo\" value=\"U\"/></viewer>");
    prefs.setXML(other.get());
    EXPECT_TRUE(prefs == expected);
}

TEST_F(KeyboardMouseTest, ApplyingPushesBindingsIntoTheLiveTables)
{
    KeyboardMousePrefs prefs(Preferences::USER);
    const KeyboardMousePrefs original(prefs);
    prefs.setKeyString(5, "Ctrl+-");
    prefs.keyBindings_[2] = {Qt::Key_Q, 0};
    prefs.setMouseString(0, "Shift+MiddleButton");
    prefs.applyToKeyboardMap();
    EXPECT_EQ(KeyboardMap::module(1)->entry(0).key, Qt::Key_Minus);
    EXPECT_EQ(KeyboardMap::module(1)->entry(0).modifiers, kCtrl);
    EXPECT_EQ(KeyboardMap::module(1)->entry(0).defaultKey, Qt::Key_Less);
    EXPECT_EQ(KeyboardMap::module(0)->entry(2).key, 0);
    EXPECT_EQ(MouseMap::action(0).button, 4);
    EXPECT_EQ(MouseMap::action(0).modifiers, kShift);

    // A group built now starts from what was applied.
    KeyboardMousePrefs rebuilt(Preferences::USER);
    EXPECT_EQ(rebuilt.keyBindings_[5], Binding(Qt::Key_Minus, kCtrl));

    original.applyToKeyboardMap();
    EXPECT_EQ(KeyboardMap::module(1)->entry(0).key, Qt::Key_Less);
    EXPECT_EQ(MouseMap::action(0).button, 2);
}

// The page.

struct Chooser {
    static inline QString answer;
    static inline QString caption;
    static inline int runs = 0;
    static int run(QFileDialog* dialog)
    {
        ++runs;
        caption = dialog->windowTitle();
        if (answer.isEmpty())
            return QDialog::Rejected;
        dialog->selectFile(answer);
        return QDialog::Accepted;
    }
};

class KeyboardMousePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTables();
        testApplication();
        ASSERT_TRUE(dir_.isValid());
        QkvFileDialog::setUseNativeDialogs(false);
        QkvFileDialog::execHook_ = &Chooser::run;
        Chooser::answer.clear();
        Chooser::runs = 0;
        warnings_.clear();
        KeyboardMousePrefsEditor::warningHook_ = [](QWidget*, const QString& title, const QString& text) {
            warnings_ << title + QStringLiteral(": ") + text;
        };
        live_ = std::make_unique<KeyboardMousePrefs>(Preferences::USER);
        page_ = std::make_unique<KeyboardMousePrefsEditor>(live_.get(), nullptr);
    }
    void TearDown() override
    {
        page_.reset();
        QkvFileDialog::execHook_ = nullptr;
        KeyboardMousePrefsEditor::warningHook_ = nullptr;
        printDialogExecHook = nullptr;
    }

    KvKeyTable* keyTable(int tab) const { return qobject_cast<KvKeyTable*>(page_->keyTabs()->widget(tab)); }
    QkvPushButton* button(const char* text) const
    {
        for (QkvPushButton* b : page_->findChildren<QkvPushButton*>())
            if (b->text() == QLatin1String(text))
                return b;
        return nullptr;
    }
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    static inline QStringList warnings_;
    QTemporaryDir dir_;
    std::unique_ptr<KeyboardMousePrefs> live_;
    std::unique_ptr<KeyboardMousePrefsEditor> page_;
};

TEST_F(KeyboardMousePageTest, TablesShowDescribedActionsOnly)
{
    QTableWidget* mouse = page_->mouseTable();
    ASSERT_EQ(mouse->rowCount(), 7);
    EXPECT_EQ(mouse->item(2, 0)->text(), QStringLiteral("Scrub"));
    EXPECT_EQ(mouse->item(2, 1)->text(), QStringLiteral("Alt+LeftButton"));
    EXPECT_EQ(mouse->item(2, 1)->data(Qt::UserRole).toUInt(), 4u);
    EXPECT_FALSE(mouse->item(2, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(mouse->item(2, 1)->flags() & Qt::ItemIsEditable);

    ASSERT_EQ(page_->keyTabs()->count(), 2);
    EXPECT_EQ(page_->keyTabs()->tabText(1), QStringLiteral("Media <Bins>"));
    KvKeyTable* general = keyTable(0);
    ASSERT_NE(general, nullptr);
    // Undo, Redo and Toggle Red: the empty slot and the entry without a
    // description get no row but keep their positions and bindings.
    ASSERT_EQ(general->rowCount(), 3);
    EXPECT_EQ(general->item(2, 0)->text(), QStringLiteral("Toggle Red Channel"));
    EXPECT_EQ(general->item(2, 1)->data(Qt::UserRole).toUInt(), 3u);
    EXPECT_EQ(keyTable(1)->item(0, 1)->data(Qt::UserRole).toUInt(), 5u);
    EXPECT_EQ(page_->editCopy().keyBindings_[4], Binding(Qt::Key_H, 0));
}

TEST_F(KeyboardMousePageTest, EditedCellsShowTheCanonicalText)
{
    KvKeyTable* general = keyTable(0);
    general->item(0, 1)->setText(QStringLiteral("ctrl+shift+u"));
    EXPECT_EQ(general->item(0, 1)->text(), QStringLiteral("Shift+Ctrl+U"));
    EXPECT_EQ(page_->editCopy().keyBindings_[0], Binding(Qt::Key_U, kShift | kCtrl));

    general->item(1, 1)->setText(QString());
    EXPECT_EQ(general->item(1, 1)->text(), QString());
    EXPECT_EQ(page_->editCopy().keyBindings_[1], Binding(0, 0));

    page_->mouseTable()->item(0, 1)->setText(QStringLiteral("Command+RightButton"));
    EXPECT_EQ(page_->mouseTable()->item(0, 1)->text(), QStringLiteral("Ctrl+RightButton"));

    // Nothing reached the live group; "Reset All" brings its bindings back.
    EXPECT_EQ(live_->keyBindings_[0], Binding(Qt::Key_Z, kCtrl));
    button("Reset All")->click();
    EXPECT_EQ(general->item(0, 1)->text(), QStringLiteral("Ctrl+Z"));
    EXPECT_TRUE(page_->editCopy() == *live_);

    // After apply, "Reset All" changes nothing.
    general->item(2, 1)->setText(QStringLiteral("G"));
    page_->apply();
    EXPECT_EQ(live_->keyBindings_[3], Binding(Qt::Key_G, 0));
    button("Reset All")->click();
    EXPECT_EQ(general->item(2, 1)->text(), QStringLiteral("G"));
}

TEST_F(KeyboardMousePageTest, CheckedEditOfAnActionColumnIsReportedAndIgnored)
{
    AssertionCapture capture;
    KvKeyTable* general = keyTable(0);
    const KeyboardMousePrefs before(page_->editCopy());
    emit general->moduleValueChanged(0, 0, 0);
    emit general->moduleValueChanged(7, 0, 1);
    EXPECT_TRUE(page_->editCopy() == before);
    const std::string text = capture.text();
    EXPECT_NE(text.find("(item->data(Qt::UserRole).toUInt() < KeyboardMap::totalEntries()) && (col == 1)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Assertion 'table' failed"), std::string::npos) << text;
    EXPECT_NE(text.find("KeyboardMousePrefsEditor::keyValueChanged"), std::string::npos) << text;
}

TEST_F(KeyboardMousePageTest, SavedFileLoadsBackAndIsReadableXml)
{
    keyTable(0)->item(0, 1)->setText(QStringLiteral("Alt+U"));
    keyTable(1)->item(0, 1)->setText(QStringLiteral("&"));

    // The ending is appended when missing, compared case-sensitively.
    Chooser::answer = path("bindings");
    button("Save As")->click();
    Chooser::answer = path("upper.XML");
    button("Save As")->click();
    EXPECT_EQ(Chooser::caption, QStringLiteral("Choose a file"));
    EXPECT_TRUE(QFile::exists(path("bindings.xml")));
    EXPECT_TRUE(QFile::exists(path("upper.XML.xml")));
    EXPECT_TRUE(warnings_.isEmpty());

    QProcess python;
    python.start("python3", {"-c",
                             "import sys, xml.etree.ElementTree as E\n"
                             "r = E.parse(sys.argv[1]).getroot()\n"
                             "print(r.tag, ';'.join(e.tag + '=' + e.get('name') + '=' + e.get('value') for e in r))\n",
                             path("bindings.xml")});
    if (python.waitForStarted()) {
        ASSERT_TRUE(python.waitForFinished());
        EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(),
                  "keyboardMouse mouse=pan=RightButton;mouse=zoom=MiddleButton;mouse=scrubFrame=Alt+LeftButton;"
                  "mouse=pixelProbe=Shift+LeftButton;mouse=splitAdjust=Shift+MiddleButton;"
                  "mouse=selectionAdjust=RightButton;mouse=rotate3D=LeftButton;key=GeneralUndo=Alt+U;"
                  "key=GeneralRedo=Shift+Ctrl+Z;key=GeneralToggleRed=R;key=GeneralSecret=H;"
                  "key=MediaBinsZoomout=&;key=MediaBinsNextBin=Alt+&");
    }

    // Loading on a fresh page restores the saved bindings into the edit copy.
    page_ = std::make_unique<KeyboardMousePrefsEditor>(live_.get(), nullptr);
    Chooser::answer = path("bindings.xml");
    button("Load")->click();
    EXPECT_EQ(keyTable(0)->item(0, 1)->text(), QStringLiteral("Alt+U"));
    EXPECT_EQ(page_->editCopy().keyBindings_[5], Binding(Qt::Key_Ampersand, 0));
    EXPECT_EQ(live_->keyBindings_[0], Binding(Qt::Key_Z, kCtrl));
}

TEST_F(KeyboardMousePageTest, LoadingChangesOnlyTheNamedActions)
{
    keyTable(0)->item(2, 1)->setText(QStringLiteral("T"));
    std::ofstream(path("some.xml").toStdString())
        << "<?xml version=\"1.0\"?>\n<keyboardMouse><key name=\"GeneralUndo\" value=\"Ctrl+Y\"/></keyboardMouse>\n";
    Chooser::answer = path("some.xml");
    button("Load")->click();
    EXPECT_EQ(keyTable(0)->item(0, 1)->text(), QStringLiteral("Ctrl+Y"));
    EXPECT_EQ(keyTable(0)->item(1, 1)->text(), QStringLiteral("Shift+Ctrl+Z"));
    EXPECT_EQ(keyTable(0)->item(2, 1)->text(), QStringLiteral("T"));
    EXPECT_TRUE(warnings_.isEmpty());

    // Another group's root is accepted and changes nothing.
    std::ofstream(path("other.xml").toStdString()) << "<viewer><key name=\"GeneralUndo\" value=\"U\"/></viewer>\n";
    Chooser::answer = path("other.xml");
    button("Load")->click();
    EXPECT_EQ(keyTable(0)->item(0, 1)->text(), QStringLiteral("Ctrl+Y"));
    EXPECT_TRUE(warnings_.isEmpty());
}

TEST_F(KeyboardMousePageTest, FailedFilesWarnAndChangeNothing)
{
    const KeyboardMousePrefs before(page_->editCopy());
    std::ofstream(path("truncated.xml").toStdString()) << "<keyboardMouse><key name=\"GeneralUndo\" val";
    std::ofstream(path("garbage.xml").toStdString()) << "\x01\x02 not xml at all <<<";
    for (const char* name : {"truncated.xml", "garbage.xml", "missing.xml"}) {
        warnings_.clear();
        Chooser::answer = path(name);
        button("Load")->click();
        EXPECT_EQ(warnings_, QStringList{QStringLiteral("Preferences: Failed to load XML preference file.")}) << name;
        EXPECT_TRUE(page_->editCopy() == before) << name;
    }

    warnings_.clear();
    Chooser::answer = path("no/such/folder/b.xml");
    button("Save As")->click();
    EXPECT_EQ(warnings_, QStringList{QStringLiteral("Preferences: Failed to save XML preference file.")});

    // A cancelled chooser does nothing.
    warnings_.clear();
    Chooser::answer.clear();
    button("Load")->click();
    button("Save As")->click();
    EXPECT_TRUE(warnings_.isEmpty());
    EXPECT_EQ(Chooser::runs, 6);
}

TEST_F(KeyboardMousePageTest, PrintoutEscapesNamesAndFillsThreeColumns)
{
    const QString html = page_->bindingsHtml();

    // Three headings: the mouse and the two modules, anchored 1 to 3.
    EXPECT_TRUE(html.startsWith(QStringLiteral("\n\n\n<h2><a name=\"1\">Mouse</a></h2>\n\n")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h2><a name=\"2\">General</a></h2>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h2><a name=\"3\">Media &lt;Bins&gt;</a></h2>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<a name=\"4\">")));

    // Seven mouse actions: columns of 3, 3 and 1 rows in one block.
    const QString mouse = html.section(QStringLiteral("<h2>"), 1, 1);
    const QStringList columns = mouse.split(QStringLiteral("class=\"table_wrapper\""));
    ASSERT_EQ(columns.size(), 4);
    EXPECT_EQ(columns[1].count(QStringLiteral("<tr><td")), 3);
    EXPECT_EQ(columns[2].count(QStringLiteral("<tr><td")), 3);
    EXPECT_EQ(columns[3].count(QStringLiteral("<tr><td")), 1);
    EXPECT_TRUE(mouse.contains(
        QStringLiteral("<tr><td align=\"center\">Scrub</td><td width=\"30%\" align=\"center\">Alt+LeftButton</td></tr>\n")));
    EXPECT_TRUE(mouse.endsWith(QStringLiteral("</table>\n</td>\n</tr>\n</table>\n\n\n\n")));

    // The media-bin module has two described actions: two columns of one
    // row; its key names and descriptions are escaped.
    const QString bins = html.section(QStringLiteral("<h2>"), 3, 3);
    EXPECT_EQ(bins.count(QStringLiteral("class=\"table_wrapper\"")), 2);
    EXPECT_TRUE(bins.contains(QStringLiteral(
        "<tr><td align=\"center\">Zoom &lt;out&gt; &amp; back</td><td width=\"30%\" align=\"center\">&lt;</td></tr>")));
    EXPECT_TRUE(bins.contains(QStringLiteral("<td width=\"30%\" align=\"center\">Alt+&amp;</td>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<out>")));

    // The entry without a description is left out.
    EXPECT_EQ(html.section(QStringLiteral("<h2>"), 2, 2).count(QStringLiteral("<tr><td")), 3);
}

TEST_F(KeyboardMousePageTest, PrintGoesToThePrinterInLandscape)
{
    static QString pdf;
    static QPageLayout::Orientation orientation;
    pdf = path("bindings.pdf");
    printDialogExecHook = [](QPrintDialog* dialog) {
        orientation = dialog->printer()->pageLayout().orientation();
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        return static_cast<int>(QDialog::Accepted);
    };
    button("Print")->click();
    EXPECT_EQ(orientation, QPageLayout::Landscape);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
}

} // namespace
