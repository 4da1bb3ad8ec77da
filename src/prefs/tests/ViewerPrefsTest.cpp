#include "prefs/ViewerPrefs.h"

#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// The element as the XML writer puts it into a file.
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

std::unique_ptr<XMLElement> parse(const char* text)
{
    XMLParser parser;
    return std::unique_ptr<XMLElement>(parser.parseString(text));
}

// A "viewer" element holding one child with the given text.
std::unique_ptr<XMLElement> withChild(const char* tag, const char* value)
{
    auto element = std::make_unique<XMLElement>("viewer");
    element->addChild(new XMLElement(tag, value));
    return element;
}

bool supported()
{
    return true;
}

bool unsupported()
{
    return false;
}

struct VideoSyncQuery
{
    explicit VideoSyncQuery(bool (*query)()) { ViewerPrefs::setVideoSyncQuery(query); }
    ~VideoSyncQuery() { ViewerPrefs::setVideoSyncQuery(nullptr); }
};

const char* const kDefaultXml =
    "<viewer>\n"
    "    <xTileSize>11</xTileSize>\n"
    "    <yTileSize>8</yTileSize>\n"
    "    <scrollDuringPlay>true</scrollDuringPlay>\n"
    "    <backgroundColour>\n"
    "        <red>0</red>\n"
    "        <green>0</green>\n"
    "        <blue>0</blue>\n"
    "    </backgroundColour>\n"
    "    <overlayTransparency>0.5</overlayTransparency>\n"
    "    <selectionTransparency>0.5</selectionTransparency>\n"
    "    <roiTransparency>1</roiTransparency>\n"
    "    <dragMode>full</dragMode>\n"
    "    <markerType>0</markerType>\n"
    "    <markerColour>255 255 0</markerColour>\n"
    "    <markerColourSelected>0 255 255</markerColourSelected>\n"
    "    <markerColourUnsolved>255 0 255</markerColourUnsolved>\n"
    "    <markerColourBad>255 0 0</markerColourBad>\n"
    "    <markerColourOkay>255 200 0</markerColourOkay>\n"
    "    <markerColourGood>0 255 0</markerColourGood>\n"
    "    <markerColourErrorLine>255 0 0</markerColourErrorLine>\n"
    "    <markerColourMissing>255 255 255</markerColourMissing>\n"
    "</viewer>\n";

// Every setting away from its default.
void changeEverything(ViewerPrefs& p)
{
    p.xTileSize_ = 6;
    p.yTileSize_ = 12;
    p.scrollDuringPlay_ = false;
    p.backgroundColour_ = QColor(1, 2, 3);
    p.overlayTransparency_ = 0.25f;
    p.selectionTransparency_ = 0.125f;
    p.roiTransparency_ = 0.75f;
    p.dragMode_ = 1;
    p.useGLVideoSync_ = true;
    p.markerType_ = 2;
    for (QColor* c : {&p.markerColour_, &p.markerColourSelected_, &p.markerColourUnsolved_, &p.markerColourBad_,
                      &p.markerColourOkay_, &p.markerColourGood_, &p.markerColourErrorLine_,
                      &p.markerColourMissing_})
        *c = QColor(10, 20, 30);
}

} // namespace

TEST(ViewerPrefs, DefaultsWriteTheExactElementWithoutVideoSync)
{
    ViewerPrefs prefs(Preferences::USER, 4);
    EXPECT_EQ(prefs.getKey(), "viewer");
    EXPECT_EQ(prefs.getName(), "Cinema");
    std::unique_ptr<XMLElement> element(prefs.getXML());
    EXPECT_EQ(xmlText(*element), kDefaultXml);
}

TEST(ViewerPrefs, ChangedGroupRoundTripsAndDefaultsRestoreEverySetting)
{
    VideoSyncQuery query(supported);
    ViewerPrefs changed(Preferences::USER, 0);
    changeEverything(changed);
    std::unique_ptr<XMLElement> changedXml(changed.getXML());

    ViewerPrefs read(Preferences::USER, 0);
    read.setXML(changedXml.get());
    EXPECT_TRUE(read == changed);
    EXPECT_EQ(xmlText(*changedXml), xmlText(*std::unique_ptr<XMLElement>(read.getXML())));

    // Defaults written and read over the changed group bring every default back.
    const ViewerPrefs defaults(Preferences::USER, 0);
    std::unique_ptr<XMLElement> defaultXml(defaults.getXML());
    read.setXML(defaultXml.get());
    EXPECT_TRUE(read == defaults);
    EXPECT_FALSE(read.useGLVideoSync_);
}

TEST(ViewerPrefs, ReadingIgnoresOtherTagsAndFallsBackForDragModeAndVideoSync)
{
    VideoSyncQuery query(supported);
    ViewerPrefs prefs(Preferences::USER, 0);
    changeEverything(prefs);
    const ViewerPrefs before(prefs);

    XMLElement other("general");
    other.addChild(new XMLElement("xTileSize", "5"));
    prefs.setXML(&other);
    prefs.setXML(nullptr);
    EXPECT_TRUE(prefs == before);

    // Neither child present: drag mode goes to a full update and video sync off,
    // everything else stays.
    XMLElement empty("viewer");
    prefs.setXML(&empty);
    EXPECT_EQ(prefs.dragMode_, ViewerPrefs::DRAG_FULL);
    EXPECT_FALSE(prefs.useGLVideoSync_);
    EXPECT_EQ(prefs.xTileSize_, 6);
    EXPECT_EQ(prefs.markerColourBad_, QColor(10, 20, 30));

    for (const auto& [text, mode] : {std::pair{"frameNumber", 0}, {"baseClip", 1}, {"full", 2}, {"FrameNumber", 2}}) {
        prefs.setXML(withChild("dragMode", text).get());
        EXPECT_EQ(prefs.dragMode_, mode) << text;
    }
}

TEST(ViewerPrefs, StoredVideoSyncIsKeptWhereTheDisplayCannotSync)
{
    for (bool canSync : {true, false}) {
        VideoSyncQuery query(canSync ? supported : unsupported);
        ViewerPrefs prefs(Preferences::USER, 0);
        prefs.setXML(withChild("useGLVideoSync", "TRUE").get());
        EXPECT_TRUE(prefs.useGLVideoSync_);
        EXPECT_EQ(prefs.getEffectiveGLVideoSync(), canSync);
        // Saved again, the choice survives for a machine that can sync.
        std::unique_ptr<XMLElement> written(prefs.getXML());
        ASSERT_NE(written->findChild("useGLVideoSync"), nullptr);
        EXPECT_EQ(written->findChild("useGLVideoSync")->getValue(), "true");

        prefs.setXML(withChild("useGLVideoSync", "yes").get());
        EXPECT_FALSE(prefs.useGLVideoSync_);
    }
    // No video-sync check installed: unsupported.
    EXPECT_FALSE(ViewerPrefs::isVideoSyncSupported());
}

TEST(ViewerPrefs, BackgroundColourComponents)
{
    struct Case
    {
        const char* xml;
        QColor expected;
    };
    const QColor old(7, 8, 9);
    const Case cases[] = {
        {"<viewer><backgroundColour><green>128</green></backgroundColour></viewer>", QColor(0, 128, 0)},
        {"<viewer><backgroundColour><red>0x10</red><green>010</green><blue>+3</blue></backgroundColour></viewer>",
         QColor(16, 8, 3)},
        {"<viewer><backgroundColour/></viewer>", QColor(0, 0, 0)},
        // A component that is not a byte keeps the colour it had.
        {"<viewer><backgroundColour><red>256</red></backgroundColour></viewer>", old},
        {"<viewer><backgroundColour><red>-1</red></backgroundColour></viewer>", old},
        {"<viewer><backgroundColour><blue>12abc</blue></backgroundColour></viewer>", old},
        {"<viewer><backgroundColour><blue>08</blue></backgroundColour></viewer>", old},
        {"<viewer><xTileSize>9</xTileSize></viewer>", old},
    };
    for (const Case& c : cases) {
        ViewerPrefs prefs(Preferences::USER, 0);
        prefs.backgroundColour_ = old;
        auto element = parse(c.xml);
        ASSERT_NE(element, nullptr) << c.xml;
        prefs.setXML(element.get());
        EXPECT_EQ(prefs.backgroundColour_, c.expected) << c.xml;
        EXPECT_TRUE(prefs.backgroundColour_.isValid()) << c.xml;
    }
}

TEST(ViewerPrefs, NumbersAreReadStrictlyAndBadTextKeepsTheOldValue)
{
    struct Case
    {
        const char* tag;
        const char* text;
        bool taken;
    };
    const Case cases[] = {
        {"xTileSize", "20", true}, // no range here; the page clamps
        {"xTileSize", " 7\n", true},
        {"xTileSize", "-1", false},
        {"xTileSize", "4294967295", false},
        {"xTileSize", "12abc", false},
        {"xTileSize", "", false},
        {"xTileSize", "1.5", false},
        {"yTileSize", "0x9", false},
        {"yTileSize", "+9", true},
        {"overlayTransparency", "0.75", true},
        {"overlayTransparency", "2", true},
        {"overlayTransparency", "0,75", false},
        {"overlayTransparency", "nan", false},
        {"overlayTransparency", "inf", false},
        {"overlayTransparency", "1e999", false},
        {"overlayTransparency", "abc", false},
        {"roiTransparency", "", false},
        {"selectionTransparency", "1e-2", true},
        {"markerType", "1", true},
        {"markerType", "-3", true},
        {"markerType", "1 2", false},
        {"markerType", "x", false},
        {"markerType", "99999999999", false},
        {"markerColourBad", "1 2 3", true},
        {"markerColourBad", "1 2", false},
        {"markerColourBad", "1 2 3 4", false},
        {"markerColourBad", "1 256 3", false},
        {"markerColourBad", "1, 2, 3", false},
        {"markerColourMissing", "  4\t5\n6 ", true},
    };
    for (const Case& c : cases) {
        ViewerPrefs prefs(Preferences::USER, 0);
        changeEverything(prefs);
        const ViewerPrefs before(prefs);
        prefs.setXML(withChild(c.tag, c.text).get());
        // Only the named setting may change (plus the two fallbacks of an
        // absent child, which are put back here before comparing).
        prefs.dragMode_ = before.dragMode_;
        prefs.useGLVideoSync_ = before.useGLVideoSync_;
        EXPECT_EQ(prefs != before, c.taken) << c.tag << " '" << c.text << "'";
    }

    ViewerPrefs prefs(Preferences::USER, 0);
    prefs.setXML(withChild("xTileSize", "20").get());
    EXPECT_EQ(prefs.xTileSize_, 20);
    prefs.setXML(withChild("markerColourMissing", "  4\t5\n6 ").get());
    EXPECT_EQ(prefs.markerColourMissing_, QColor(4, 5, 6));
    prefs.setXML(withChild("scrollDuringPlay", "True").get());
    EXPECT_FALSE(prefs.scrollDuringPlay_);
}

TEST(ViewerPrefs, StoredValuesOutsideTheirRangeAreHeldWhereUsed)
{
    ViewerPrefs prefs(Preferences::USER, 0);
    prefs.setXML(withChild("xTileSize", "20").get());
    prefs.setXML(withChild("yTileSize", "0").get());
    EXPECT_EQ(prefs.xTileSize_, 20) << "kept as stored";
    EXPECT_EQ(prefs.getUsableXTileSize(), 12);
    EXPECT_EQ(prefs.getUsableYTileSize(), 5);
    prefs.xTileSize_ = 9;
    EXPECT_EQ(prefs.getUsableXTileSize(), 9);

    const std::pair<float, float> transparencies[] = {
        {0.25f, 0.25f}, {-1.0f, 0.0f}, {2.0f, 1.0f}, {std::nanf(""), 1.0f}, {-0.0f, 0.0f}, {1.0f, 1.0f},
    };
    for (const auto& [stored, used] : transparencies)
        EXPECT_EQ(ViewerPrefs::usableTransparency(stored), used) << stored;
}

TEST(ViewerPrefs, NumbersIgnoreTheGermanLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    ViewerPrefs prefs(Preferences::USER, 0);
    prefs.overlayTransparency_ = 0.25f;
    std::unique_ptr<XMLElement> element(prefs.getXML());
    EXPECT_EQ(element->findChild("overlayTransparency")->getValue(), "0.25");
    prefs.setXML(withChild("roiTransparency", "0.75").get());
    EXPECT_FLOAT_EQ(prefs.roiTransparency_, 0.75f);
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(ViewerPrefs, ComparisonAndCloneIgnoreOptionsNameAndScope)
{
    ViewerPrefs a(Preferences::USER, 0);
    ViewerPrefs b(Preferences::SYSTEM, 7);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    b.useGLVideoSync_ = true;
    EXPECT_TRUE(a != b);
    b = a;
    b.markerColourOkay_ = QColor(255, 201, 0);
    EXPECT_TRUE(a != b);
    b = a;
    b.selectionTransparency_ = 0.5001f;
    EXPECT_TRUE(a != b);

    std::unique_ptr<Preferences> copy(b.clone());
    EXPECT_EQ(copy->getKey(), "viewer");
    EXPECT_TRUE(*copy == b);
    EXPECT_EQ(static_cast<ViewerPrefs*>(copy.get())->getEditorOptions(), 0);
}

TEST(ViewerPrefs, WrittenFileReadsBackWithPython)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("prefs.xml").toStdString();
    ViewerPrefs prefs(Preferences::USER, 0);
    changeEverything(prefs);
    XMLDocument document;
    document.setRootElement(prefs.getXML());
    ASSERT_TRUE(document.writeFile(path));

    QProcess python;
    python.start("python3", {"-c",
                             "import sys, xml.etree.ElementTree as E\n"
                             "r = E.parse(sys.argv[1]).getroot()\n"
                             "print(r.tag, r.find('yTileSize').text, r.find('roiTransparency').text,\n"
                             "      r.find('backgroundColour/blue').text, r.find('dragMode').text,\n"
                             "      r.find('useGLVideoSync').text, r.find('markerColourGood').text)\n",
                             QString::fromStdString(path)});
    if (!python.waitForStarted())
        GTEST_SKIP() << "python3 is not available";
    ASSERT_TRUE(python.waitForFinished());
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(), "viewer 12 0.75 3 baseClip true 10 20 30");
}
