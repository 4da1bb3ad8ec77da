// The export group and its page, with two image formats of the test's own
// registered at the front of the format list (one that only reads, then one
// that writes) and, where a test says so, a stand-in movie server.

#include "prefs/editors/ExportPrefsEditor.h"
#include "prefs/ExportPrefs.h"

#include "clips/QuicktimeFile.h"
#include "fileio/RasterFileIO.h"
#include "fileio/RasterFileIOManager.h"
#include "qkv/QkvComboBox.h"
#include "qkv/QkvFileDialog.h"
#include "qkv/QkvIntEditSlider.h"
#include "testsupport/widgets/TestApplication.h"
#include "utils/FileLocations.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

class TestFormat : public RasterFileIO
{
public:
    TestFormat(const std::string& name, bool writes, int order) : name_(name), writes_(writes) { priority = order; }
    RasterFileIO* clone() const override { return new TestFormat(*this); }
    std::string getName() const override { return name_; }
    std::string getDescription() const override { return name_ + " test format"; }
    std::string getExtension() const override { return "tst"; }
    bool canWritePixelType(int) const override { return writes_; }
    bool isFormatFile(const SequenceFileName&, const uint8_t*, unsigned) const override { return false; }

private:
    std::string name_;
    bool writes_;
};

// Lower priorities than any format of the program: these two lead the list.
void registerTestFormats()
{
    RasterFileIOManager* manager = RasterFileIOManager::instance();
    manager->registerFormat(TestFormat("ZWR", true, 2));
    manager->registerFormat(TestFormat("ZRO", false, 1));
}

const std::vector<QuicktimeCodec> kCodecs = {
    {0x61766331, "H.264", 2},  // "avc1"
    {0x6A706567, "Photo - JPEG", 2}, // "jpeg"
    {0x61703468, "Apple ProRes 4444", 2}, // "ap4h"
};
const std::vector<QuicktimeCodec> kNoCodecs;

// A stand-in movie server for the life of the object.
struct MovieServer
{
    explicit MovieServer(const std::vector<QuicktimeCodec>& codecs) { QuicktimeFile::setTestCodecList(&codecs); }
    ~MovieServer() { QuicktimeFile::setTestCodecList(nullptr); }
};

std::unique_ptr<XMLElement> parse(const std::string& text)
{
    XMLParser parser;
    return std::unique_ptr<XMLElement>(parser.parseString(text.c_str()));
}

std::unique_ptr<XMLElement> exportElement(const std::string& children)
{
    return parse("<export>" + children + "</export>");
}

std::string childOf(const XMLElement& element, const char* tag)
{
    const XMLElement* child = element.findChild(tag, 0);
    return child ? child->getValue() : "<absent>";
}

// The element written as a file and read back by Python's XML reader:
// "tag=text" per child, in order.
std::string pythonChildren(const XMLElement& element)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("export.xml").toStdString();
    XMLDocument document;
    document.setRootElement(new XMLElement(element));
    EXPECT_TRUE(document.writeFile(path));
    const std::string command = "python3 -c \"import sys, xml.etree.ElementTree as E\n"
                                "r = E.parse(sys.argv[1]).getroot()\n"
                                "print(r.tag)\n"
                                "[print(e.tag + '=' + (e.text or '')) for e in r]\" '" +
                                path + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

class ExportPrefsTest : public ::testing::Test
{
protected:
    void SetUp() override { registerTestFormats(); }
    void TearDown() override { QuicktimeFile::setTestCodecList(nullptr); }
};

TEST_F(ExportPrefsTest, DefaultsTakeTheFirstWriterAndTheFirstCodec)
{
    ExportPrefs prefs(Preferences::USER);
    EXPECT_EQ(prefs.getKey(), "export");
    EXPECT_EQ(prefs.getName(), "Export");
    EXPECT_EQ(prefs.defaultExportDirectory_, "project:/export");
    EXPECT_EQ(prefs.defaultFormat_, "ZWR") << "ZRO comes first but cannot write";
    EXPECT_EQ(prefs.defaultQuicktimeCodec_, 0) << "no movie server";
    EXPECT_EQ(prefs.defaultQuicktimeQuality_, 2);
    EXPECT_EQ(prefs.frameNumberPadding_, 4u);
    EXPECT_FALSE(prefs.dpxExportAlpha_);
    EXPECT_FALSE(prefs.exportSourceHeader_);
    EXPECT_TRUE(prefs.exportInfoFile_);
    EXPECT_TRUE(prefs.exportSequential_);
    EXPECT_FALSE(prefs.preserveHardLinks_);
    EXPECT_TRUE(prefs.defaultExportNodeFormat_.empty() && prefs.defaultExportNodePath_.empty() &&
                prefs.lensDefaultExportNodeFormat_.empty() && prefs.lensDefaultExportNodePath_.empty());

    {
        MovieServer server(kCodecs);
        EXPECT_EQ(ExportPrefs(Preferences::USER).defaultQuicktimeCodec_, 0x61766331);
    }
    {
        MovieServer server(kNoCodecs);
        EXPECT_EQ(ExportPrefs(Preferences::USER).defaultQuicktimeCodec_, 0);
    }

    // Copies and comparison cover every setting.
    ExportPrefs copy(prefs);
    EXPECT_TRUE(copy == prefs);
    std::unique_ptr<Preferences> clone(prefs.clone());
    EXPECT_TRUE(*clone == prefs);
    EXPECT_FALSE(*clone != prefs);
    auto differs = [&](auto change) {
        ExportPrefs other(prefs);
        change(other);
        return other != prefs && !(other == prefs);
    };
    EXPECT_TRUE(differs([](ExportPrefs& p) { p.defaultExportDirectory_ = "/x"; }));
    EXPECT_TRUE(differs([](ExportPrefs& p) { p.defaultFormat_ = "zwr"; })) << "texts compare exactly";
    EXPECT_TRUE(differs([](ExportPrefs& p) { p.defaultQuicktimeCodec_ = 1; }));
    EXPECT_TRUE(differs([](ExportPrefs& p) { p.defaultQuicktimeQuality_ = 5; }));
    EXPECT_TRUE(differs([](ExportPrefs& p) { p.frameNumberPadding_ = 5; }));
    EXPECT_TRUE(differs([](ExportPrefs& p) { p.dpxExportAlpha_ = true; }));
    EXPECT_TRUE(differs([](ExportPrefs& p) { p.exportSourceHeader_ = true; }));
    EXPECT_TRUE(differs([](ExportPrefs& p) { p.exportInfoFile_ = false; }));
    EXPECT_TRUE(differs([](ExportPrefs& p) { p.exportSequential_ = false; }));
    EXPECT_TRUE(differs([](ExportPrefs& p) { p.preserveHardLinks_ = true; }));
    EXPECT_TRUE(differs([](ExportPrefs& p) { p.defaultExportNodeFormat_ = "fbx"; }));
    EXPECT_TRUE(differs([](ExportPrefs& p) { p.defaultExportNodePath_ = "/s"; }));
    EXPECT_TRUE(differs([](ExportPrefs& p) { p.lensDefaultExportNodeFormat_ = "txt"; }));
    EXPECT_TRUE(differs([](ExportPrefs& p) { p.lensDefaultExportNodePath_ = "/l"; }));
}

TEST_F(ExportPrefsTest, ElementHoldsTheCodecOnlyForAMovie)
{
    ExportPrefs prefs(Preferences::USER);
    prefs.defaultQuicktimeCodec_ = 0x61766331;
    prefs.defaultQuicktimeQuality_ = 4;
    prefs.frameNumberPadding_ = 6;
    prefs.dpxExportAlpha_ = true;
    prefs.lensDefaultExportNodePath_ = "project:/lens & <data>";
    std::unique_ptr<XMLElement> image(prefs.getXML());
    EXPECT_EQ(pythonChildren(*image), "export\n"
                                      "defaultExportDirectory=project:/export\n"
                                      "defaultFormat=ZWR\n"
                                      "frameNumberPadding=6\n"
                                      "dpxExportAlpha=true\n"
                                      "exportSourceHeader=false\n"
                                      "exportInfoFile=true\n"
                                      "exportSequential=true\n"
                                      "preserveHardLinks=false\n"
                                      "defaultExportNodeFormat=\n"
                                      "defaultExportNodePath=\n"
                                      "lensDefaultExportNodeFormat=\n"
                                      "lensDefaultExportNodePath=project:/lens & <data>\n");

    prefs.defaultFormat_ = "MOV";
    std::unique_ptr<XMLElement> movie(prefs.getXML());
    ASSERT_EQ(movie->getNumChildren(), 14);
    EXPECT_EQ(movie->getChild(2)->getName(), "defaultQuicktimeCodec");
    EXPECT_EQ(movie->getChild(2)->getValue(), "avc1");
    EXPECT_EQ(movie->getChild(3)->getName(), "defaultQuicktimeQuality");
    EXPECT_EQ(movie->getChild(3)->getValue(), "4");
    EXPECT_EQ(movie->getChild(4)->getName(), "frameNumberPadding");

    // A zero byte ends the code's text.
    prefs.defaultQuicktimeCodec_ = 0;
    EXPECT_EQ(childOf(*std::unique_ptr<XMLElement>(prefs.getXML()), "defaultQuicktimeCodec"), "");
    prefs.defaultQuicktimeCodec_ = 0x72617700; // "raw" and a zero byte
    EXPECT_EQ(childOf(*std::unique_ptr<XMLElement>(prefs.getXML()), "defaultQuicktimeCodec"), "raw");

    // What was written reads back the same, with movies available.
    MovieServer server(kCodecs);
    prefs.defaultQuicktimeCodec_ = 0x61703468;
    ExportPrefs reread(Preferences::USER);
    reread.setXML(std::unique_ptr<XMLElement>(prefs.getXML()).get());
    EXPECT_TRUE(reread == prefs);
}

TEST_F(ExportPrefsTest, CodecTextsTakeTheFirstCharacterAsTheHighByte)
{
    MovieServer server(kCodecs);
    struct Case {
        const char* text;
        int32_t code;
    } cases[] = {
        {"avc1", 0x61766331},
        {"raw", 0x72617700},
        {"", 0},
        {"jpegXYZ", 0x6A706567},
        {"\xff\x80" "ab", int32_t(0xFF806162)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportPrefs::codecFromText(c.text), c.code) << c.text;
        ExportPrefs prefs(Preferences::USER);
        prefs.setXML(exportElement(std::string("<defaultFormat>MOV</defaultFormat><defaultQuicktimeCodec>") +
                                   c.text + "</defaultQuicktimeCodec>")
                         .get());
        EXPECT_EQ(prefs.defaultQuicktimeCodec_, c.code) << c.text;
    }
    EXPECT_EQ(ExportPrefs::codecText(int32_t(0xFF806162)), "\xff\x80" "ab");
}

TEST_F(ExportPrefsTest, ReadingRestoresDefaultsAndAppliesTheSwitchRules)
{
    ExportPrefs prefs(Preferences::USER);
    prefs.defaultExportDirectory_ = "/old";
    prefs.frameNumberPadding_ = 8;
    prefs.defaultExportNodePath_ = "/old/scene";

    // Another tag changes nothing.
    prefs.setXML(parse("<viewer><defaultExportDirectory>/x</defaultExportDirectory></viewer>").get());
    prefs.setXML(nullptr);
    EXPECT_EQ(prefs.defaultExportDirectory_, "/old");

    // An empty element: defaults, except three switches read as true.
    prefs.setXML(exportElement("").get());
    EXPECT_EQ(prefs.defaultExportDirectory_, "project:/export");
    EXPECT_EQ(prefs.frameNumberPadding_, 4u);
    EXPECT_TRUE(prefs.defaultExportNodePath_.empty());
    EXPECT_FALSE(prefs.dpxExportAlpha_);
    EXPECT_FALSE(prefs.exportSourceHeader_);
    EXPECT_TRUE(prefs.exportInfoFile_);
    EXPECT_TRUE(prefs.exportSequential_);
    EXPECT_TRUE(prefs.preserveHardLinks_) << "absent reads as true although the default is false";

    prefs.setXML(exportElement("<dpxExportAlpha>true</dpxExportAlpha><exportSourceHeader>TRUE</exportSourceHeader>"
                               "<exportInfoFile>yes</exportInfoFile><exportSequential>false</exportSequential>"
                               "<preserveHardLinks>true</preserveHardLinks>"
                               "<defaultExportNodeFormat>Maya ASCII</defaultExportNodeFormat>"
                               "<lensDefaultExportNodeFormat>lens</lensDefaultExportNodeFormat>")
                     .get());
    EXPECT_TRUE(prefs.dpxExportAlpha_);
    EXPECT_FALSE(prefs.exportSourceHeader_) << "only the exact text true";
    EXPECT_FALSE(prefs.exportInfoFile_);
    EXPECT_FALSE(prefs.exportSequential_);
    EXPECT_TRUE(prefs.preserveHardLinks_);
    EXPECT_EQ(prefs.defaultExportNodeFormat_, "Maya ASCII");
    EXPECT_EQ(prefs.lensDefaultExportNodeFormat_, "lens");
    EXPECT_TRUE(prefs.lensDefaultExportNodePath_.empty());

    // Padding: an unsigned decimal, anything else gives 4.
    const std::pair<const char*, uint32_t> paddings[] = {
        {"7", 7u}, {" 10 ", 10u}, {"+3", 3u}, {"abc", 4u}, {"-1", 4u}, {"12abc", 4u}, {"", 4u},
        {"99999999999", 4u}, {"0", 0u},
    };
    for (const auto& [text, expected] : paddings) {
        prefs.frameNumberPadding_ = 9;
        prefs.setXML(exportElement(std::string("<frameNumberPadding>") + text + "</frameNumberPadding>").get());
        EXPECT_EQ(prefs.frameNumberPadding_, expected) << '"' << text << '"';
    }
}

TEST_F(ExportPrefsTest, FormatsAreCheckedAgainstTheRegisteredFormatsAndTheMovieServer)
{
    const char* movieChildren = "<defaultFormat>MOV</defaultFormat><defaultQuicktimeCodec>jpeg</defaultQuicktimeCodec>"
                                "<defaultQuicktimeQuality>5</defaultQuicktimeQuality>";
    struct Case {
        const char* what;
        const std::vector<QuicktimeCodec>* server;
        std::string children;
        const char* format;
        int32_t codec;
        int32_t quality;
    } cases[] = {
        {"image format with a stray codec", nullptr,
         "<defaultFormat>ZWR</defaultFormat><defaultQuicktimeCodec>jpeg</defaultQuicktimeCodec>"
         "<defaultQuicktimeQuality>4</defaultQuicktimeQuality>",
         "ZWR", 0, 2},
        {"a read-only format is kept", nullptr, "<defaultFormat>ZRO</defaultFormat>", "ZRO", 0, 2},
        {"found ignoring case, kept as written", nullptr, "<defaultFormat>zwr</defaultFormat>", "zwr", 0, 2},
        {"unknown format: the first registered one", nullptr, "<defaultFormat>NOPE</defaultFormat>", "ZRO", 0, 2},
        {"empty format", nullptr, "<defaultFormat></defaultFormat>", "ZRO", 0, 2},
        {"movie with codecs", &kCodecs, movieChildren, "MOV", 0x6A706567, 5},
        {"movie, quality not a number", &kCodecs,
         "<defaultFormat>MOV</defaultFormat><defaultQuicktimeQuality>high</defaultQuicktimeQuality>", "MOV", 0, 2},
        {"movie, quality out of range", &kCodecs,
         "<defaultFormat>MOV</defaultFormat><defaultQuicktimeQuality>9</defaultQuicktimeQuality>", "MOV", 0, 2},
        {"movie, server without codecs", &kNoCodecs, movieChildren, "ZRO", 0, 2},
        {"movie, no server: the choice is kept", nullptr, movieChildren, "MOV", 0x6A706567, 5},
        {"lower-case mov is no movie", &kCodecs, "<defaultFormat>mov</defaultFormat>", "ZRO", 0, 2},
    };
    for (const Case& c : cases) {
        QuicktimeFile::setTestCodecList(c.server);
        ExportPrefs prefs(Preferences::USER);
        prefs.setXML(exportElement(c.children).get());
        EXPECT_EQ(prefs.defaultFormat_, c.format) << c.what;
        EXPECT_EQ(prefs.defaultQuicktimeCodec_, c.codec) << c.what;
        EXPECT_EQ(prefs.defaultQuicktimeQuality_, c.quality) << c.what;
    }
    QuicktimeFile::setTestCodecList(nullptr);
}

TEST_F(ExportPrefsTest, KeptMovieChoiceSurvivesASaveButExportsUseAnImageFormat)
{
    ExportPrefs prefs(Preferences::USER);
    prefs.setXML(exportElement("<defaultFormat>MOV</defaultFormat><defaultQuicktimeCodec>ap4h</defaultQuicktimeCodec>"
                               "<defaultQuicktimeQuality>3</defaultQuicktimeQuality>")
                     .get());
    EXPECT_FALSE(ExportPrefs::moviesAvailable());
    EXPECT_EQ(prefs.getEffectiveFormat(), "ZWR");

    std::unique_ptr<XMLElement> saved(prefs.getXML());
    EXPECT_EQ(childOf(*saved, "defaultFormat"), "MOV");
    EXPECT_EQ(childOf(*saved, "defaultQuicktimeCodec"), "ap4h");
    EXPECT_EQ(childOf(*saved, "defaultQuicktimeQuality"), "3");

    // On a machine whose server offers codecs the choice is the movie again.
    MovieServer server(kCodecs);
    ExportPrefs there(Preferences::USER);
    there.setXML(saved.get());
    EXPECT_EQ(there.getEffectiveFormat(), "MOV");
    EXPECT_EQ(there.defaultQuicktimeCodec_, 0x61703468);
    EXPECT_EQ(there.defaultQuicktimeQuality_, 3);

    ExportPrefs image(Preferences::USER);
    image.defaultFormat_ = "ZRO";
    EXPECT_EQ(image.getEffectiveFormat(), "ZRO");
}

class ExportPageTest : public ExportPrefsTest
{
protected:
    void SetUp() override
    {
        ExportPrefsTest::SetUp();
        testApplication();
    }
    void TearDown() override
    {
        QkvFileDialog::execHook_ = nullptr;
        ExportPrefsTest::TearDown();
    }

    struct Widgets {
        QLineEdit* directory = nullptr;
        QToolButton* locate = nullptr;
        QkvComboBox* format = nullptr;
        QkvComboBox* codec = nullptr;
        QkvComboBox* quality = nullptr;
        QLabel* codecLabel = nullptr;
        QLabel* qualityLabel = nullptr;
        QkvIntEditSlider* padding = nullptr;
        QCheckBox* boxes[5] = {};
    };

    // The page's widgets by their places in the grid.
    static Widgets widgetsOf(ExportPrefsEditor& page)
    {
        auto* grid = page.findChild<QGridLayout*>();
        auto at = [grid](int row, int column) {
            QLayoutItem* item = grid->itemAtPosition(row, column);
            return item ? item->widget() : nullptr;
        };
        Widgets w;
        w.directory = qobject_cast<QLineEdit*>(at(0, 1));
        w.locate = qobject_cast<QToolButton*>(at(0, 4));
        w.format = qobject_cast<QkvComboBox*>(at(1, 1));
        w.codecLabel = qobject_cast<QLabel*>(at(2, 0));
        w.codec = qobject_cast<QkvComboBox*>(at(2, 1));
        w.qualityLabel = qobject_cast<QLabel*>(at(2, 2));
        w.quality = qobject_cast<QkvComboBox*>(at(2, 3));
        w.padding = qobject_cast<QkvIntEditSlider*>(at(4, 1));
        for (int i = 0; i < 5; ++i)
            w.boxes[i] = qobject_cast<QCheckBox*>(at(5 + i, 1));
        return w;
    }

    static QStringList items(QComboBox* combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    static void choose(QComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        emit combo->textActivated(text);
    }
};

TEST_F(ExportPageTest, WithoutMoviesTheMovieRowsStayEmptyAndDisabled)
{
    ExportPrefs prefs(Preferences::USER);
    ExportPrefsEditor page(&prefs, nullptr);
    Widgets w = widgetsOf(page);
    ASSERT_TRUE(w.directory && w.locate && w.format && w.codec && w.quality && w.padding && w.boxes[4]);
    auto* grid = page.findChild<QGridLayout*>();
    for (const auto& [row, text] : std::vector<std::pair<int, const char*>>{
             {0, "Default Export Directory"}, {1, "Default Format"}, {2, "Default QuickTime Codec"},
             {4, "Default number padding"}, {5, "Export DPX without alpha"}, {6, "Export Source Header"},
             {7, "Export Info File"}, {8, "Export Sequentially"}, {9, "Preserve Hard Links on export"}}) {
        auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
        ASSERT_NE(label, nullptr) << row;
        EXPECT_EQ(label->text(), text);
    }
    EXPECT_EQ(w.qualityLabel->text(), "Default QuickTime Quality");

    EXPECT_EQ(items(w.format).mid(0, 1), QStringList{"ZWR"}) << "writers only, no MOV";
    EXPECT_FALSE(items(w.format).contains("ZRO"));
    EXPECT_EQ(w.codec->count(), 0);
    EXPECT_EQ(w.quality->count(), 0);
    EXPECT_FALSE(w.codec->isEnabled() || w.quality->isEnabled() || w.codecLabel->isEnabled() ||
                 w.qualityLabel->isEnabled());
    EXPECT_EQ(w.directory->text(), "project:/export");
    EXPECT_EQ(w.padding->text(), "4");
    EXPECT_TRUE(w.boxes[0]->isChecked()) << "DPX without alpha";
    EXPECT_FALSE(w.boxes[1]->isChecked());
    EXPECT_TRUE(w.boxes[2]->isChecked());
    EXPECT_TRUE(w.boxes[3]->isChecked());
    EXPECT_FALSE(w.boxes[4]->isChecked());
}

TEST_F(ExportPageTest, EditsGoToTheCopyUntilApplied)
{
    MovieServer server(kCodecs);
    ExportPrefs prefs(Preferences::USER);
    ExportPrefsEditor page(&prefs, nullptr);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    Widgets w = widgetsOf(page);
    EXPECT_EQ(items(w.format).mid(0, 2), (QStringList{"MOV", "ZWR"}));
    EXPECT_EQ(items(w.codec), (QStringList{"H.264", "Photo - JPEG", "Apple ProRes 4444"}));
    EXPECT_EQ(items(w.quality), (QStringList{"Minimum", "Low", "Normal", "High", "Maximum", "Lossless"}));
    EXPECT_FALSE(w.codec->isEnabled());

    choose(w.format, "MOV");
    EXPECT_EQ(page.editCopy().defaultFormat_, "MOV");
    EXPECT_TRUE(w.codec->isEnabled() && w.quality->isEnabled() && w.codecLabel->isEnabled() &&
                w.qualityLabel->isEnabled());
    EXPECT_EQ(w.codec->currentText(), "H.264");
    EXPECT_EQ(w.quality->currentText(), "Normal");
    choose(w.codec, "Apple ProRes 4444");
    choose(w.quality, "Lossless");
    EXPECT_EQ(page.editCopy().defaultQuicktimeCodec_, 0x61703468);
    EXPECT_EQ(page.editCopy().defaultQuicktimeQuality_, 5);

    w.directory->setText("/shots/out");
    EXPECT_EQ(page.editCopy().defaultExportDirectory_, "/shots/out");
    w.padding->selectAll();
    QTest::keyClicks(w.padding, "7");
    EXPECT_EQ(page.editCopy().frameNumberPadding_, 7u);
    w.padding->selectAll();
    QTest::keyClick(w.padding, Qt::Key_Delete);
    EXPECT_EQ(page.editCopy().frameNumberPadding_, 0u) << "an empty field";
    EXPECT_EQ(w.padding->minimum(), 1);
    EXPECT_EQ(w.padding->maximum(), 10);
    QTest::keyClicks(w.padding, "x-5");
    EXPECT_EQ(w.padding->text(), "5") << "only digits are taken";
    EXPECT_EQ(page.editCopy().frameNumberPadding_, 5u);

    w.boxes[0]->setChecked(false);
    EXPECT_TRUE(page.editCopy().dpxExportAlpha_);
    w.boxes[0]->setChecked(true);
    EXPECT_FALSE(page.editCopy().dpxExportAlpha_);
    w.boxes[1]->setChecked(true);
    w.boxes[2]->setChecked(false);
    w.boxes[3]->setChecked(false);
    w.boxes[4]->setChecked(true);
    EXPECT_TRUE(page.editCopy().exportSourceHeader_);
    EXPECT_FALSE(page.editCopy().exportInfoFile_);
    EXPECT_FALSE(page.editCopy().exportSequential_);
    EXPECT_TRUE(page.editCopy().preserveHardLinks_);

    EXPECT_EQ(prefs.defaultFormat_, "ZWR") << "the live group is untouched before apply";
    page.apply();
    EXPECT_TRUE(prefs == page.editCopy());
    std::unique_ptr<XMLElement> written(prefs.getXML());
    EXPECT_EQ(childOf(*written, "dpxExportAlpha"), "false");
    EXPECT_EQ(childOf(*written, "defaultQuicktimeCodec"), "ap4h");

    // Back to an image format, found ignoring case and stored by its own name.
    emit w.format->textActivated("zwr");
    EXPECT_EQ(page.editCopy().defaultFormat_, "ZWR");
    EXPECT_EQ(w.format->currentText(), "ZWR");
    EXPECT_FALSE(w.codec->isEnabled());
    emit w.format->textActivated("NOPE");
    EXPECT_EQ(page.editCopy().defaultFormat_, "ZWR") << "an unknown name changes nothing";

    prefs.frameNumberPadding_ = 3;
    page.revert();
    EXPECT_EQ(w.padding->text(), "3");
    EXPECT_EQ(w.format->currentText(), "MOV");
    EXPECT_TRUE(page.editCopy() == prefs);
}

TEST_F(ExportPageTest, AFormatWithoutAnEntryIsShownInTheCurrentEntry)
{
    ExportPrefs prefs(Preferences::USER);
    prefs.defaultFormat_ = "ZRO"; // registered, but cannot write
    ExportPrefsEditor page(&prefs, nullptr);
    Widgets w = widgetsOf(page);
    EXPECT_EQ(w.format->currentText(), "ZRO");
    EXPECT_EQ(w.format->findText("ZWR"), -1) << "the current entry's text was replaced";

    // A movie choice kept without a server is shown the same way, with the
    // movie rows enabled but empty.
    ExportPrefs movie(Preferences::USER);
    movie.defaultFormat_ = "MOV";
    ExportPrefsEditor moviePage(&movie, nullptr);
    Widgets m = widgetsOf(moviePage);
    EXPECT_EQ(m.format->currentText(), "MOV");
    EXPECT_TRUE(m.codec->isEnabled());
    EXPECT_EQ(m.codec->count(), 0);
}

TEST_F(ExportPageTest, ChosenFolderIsStoredInItsAliasForm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("renders/final"));
    const std::string root = QDir(dir.path()).canonicalPath().toStdString();
    FileLocations::setPathAlias("exports:", root);
    static QString chosen;
    chosen = QString::fromStdString(root + "/renders/final");
    static QString startedIn;
    QkvFileDialog::execHook_ = [](QFileDialog* dialog) {
        startedIn = dialog->directory().absolutePath();
        dialog->selectFile(chosen);
        return int(QDialog::Accepted);
    };

    ExportPrefs prefs(Preferences::USER);
    prefs.defaultExportDirectory_ = "exports:/renders";
    ExportPrefsEditor page(&prefs, nullptr);
    Widgets w = widgetsOf(page);
    QTest::mouseClick(w.locate, Qt::LeftButton);
    EXPECT_EQ(startedIn.toStdString(), root + "/renders");
    EXPECT_EQ(page.editCopy().defaultExportDirectory_, "exports:/renders/final");
    EXPECT_EQ(w.directory->text(), "exports:/renders/final");

    // Cancelling keeps the folder.
    QkvFileDialog::execHook_ = [](QFileDialog*) { return int(QDialog::Rejected); };
    QTest::mouseClick(w.locate, Qt::LeftButton);
    EXPECT_EQ(page.editCopy().defaultExportDirectory_, "exports:/renders/final");
    FileLocations::removePathAlias("exports:");
}

} // namespace
