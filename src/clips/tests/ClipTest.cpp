#include "clips/Clip.h"
#include "clips/ClipRegistry.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileTestFolder.h"
#include "testsupport/ReferencePython.h"
#include "utils/FrameRate.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"
#include "testsupport/GermanLocale.h"
#include "IndependentXmlReader.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// Media handles are logged; frame rates are looked up in the (empty) folders.
static auto* const folder = FileTestFolder::install();

namespace {

Timecode ntscDefault()
{
    return Timecode(0, 30, 0);
}

Timecode palDefault()
{
    return Timecode(0, 25, 1);
}

// Installs a project's default frame rate for one test.
class DefaultRate
{
public:
    explicit DefaultRate(Clip::DefaultFrameRateSource source) : previous_(Clip::defaultFrameRateSource())
    {
        Clip::setDefaultFrameRateSource(source);
    }
    ~DefaultRate() { Clip::setDefaultFrameRateSource(previous_); }

private:
    Clip::DefaultFrameRateSource previous_;
};

std::vector<std::string> childNames(const XMLElement& element)
{
    std::vector<std::string> names;
    for (int i = 0; i < element.getNumChildren(); ++i)
        names.push_back(element.getChild(i)->getName());
    return names;
}

std::string childText(const XMLElement& element, const char* name)
{
    const XMLElement* c = element.findChild(name, 0);
    return c ? c->getValue() : std::string("(absent)");
}

// The clip element holding only the given children, each with its text.
std::unique_ptr<XMLElement> element(const std::vector<std::pair<std::string, std::string>>& children)
{
    auto root = std::make_unique<XMLElement>("clip");
    root->setAttribute("type", "Clip");
    for (const auto& [name, text] : children)
        root->addChild(new XMLElement(name, text));
    return root;
}

bool rateListed(const std::string& name, int fps, bool dropFrame, float rate)
{
    for (const FrameRate::Info& info : FrameRate::instance().readFrameRates()) {
        if (info.name == name && info.fps == fps && info.dropFrame == dropFrame && info.frameRate == rate)
            return true;
    }
    return false;
}

int listedRates()
{
    return static_cast<int>(FrameRate::instance().readFrameRates().size());
}

EdgeCode filmEdgecode()
{
    EdgeCode code;
    code.filmManufacturer = 12;
    code.filmType = 34;
    code.prefix = 567890;
    code.count = 100;
    code.perfOffset = 0;
    code.footLength = 64;
    code.frameLength = 4;
    return code;
}

} // namespace

TEST(Clip, NewClipsStartEmptyWithTheProjectsRate)
{
    struct Case
    {
        Clip::DefaultFrameRateSource source;
        float rate;
        bool dropFrame;
    };
    const Case cases[] = {{nullptr, 24.0f, false}, {&ntscDefault, 29.97f, true}, {&palDefault, 25.0f, false}};
    for (const Case& c : cases) {
        DefaultRate rate(c.source);
        Clip clip("");
        EXPECT_EQ(clip.name(), "<no name>");
        EXPECT_FLOAT_EQ(clip.frameRate(), c.rate);
        EXPECT_EQ(clip.dropFrame(), c.dropFrame);
        EXPECT_EQ(clip.numFrames(), 0);
        EXPECT_FALSE(clip.frameValid(0));
        EXPECT_FALSE(Clip::timecodeValid(clip.timecode()));
        EXPECT_FALSE(Clip::edgecodeValid(clip.edgecode()));
        int in = 0;
        int out = 0;
        clip.getMediaHandles(in, out);
        EXPECT_EQ(in, -1);
        EXPECT_EQ(out, -1);
        EXPECT_FALSE(clip.mediaHandlesActive());
        EXPECT_FALSE(clip.readOnly());
        EXPECT_FALSE(clip.getId().isNil());
        EXPECT_EQ(clip.typeName(), "Clip");
        EXPECT_TRUE(Clip::isType(&clip));
    }
    EXPECT_FALSE(Clip::isType(nullptr));
}

TEST(Clip, RangesGrowAndAnswerFrames)
{
    Clip clip("range");
    clip.extendFrameRange(5);
    int start = 0;
    int end = 0;
    clip.getFrameRange(start, end);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 5);
    clip.extendFrameRange(2);
    clip.extendFrameRange(9);
    clip.extendFrameRange(7);
    clip.getFrameRange(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 9);
    EXPECT_EQ(clip.numFrames(), 8);
    for (int frame : {1, 10})
        EXPECT_FALSE(clip.frameValid(frame)) << frame;
    for (int frame : {2, 9})
        EXPECT_TRUE(clip.frameValid(frame)) << frame;

    clip.setName("");
    EXPECT_EQ(clip.name(), "<no name>");

    // Ranges are taken as given; an inverted one counts below zero and the
    // widest one saturates.
    const struct
    {
        int start;
        int end;
        int frames;
    } ranges[] = {{0, -1, 0}, {5, 2, -2}, {-10, 10, 21}, {INT_MIN, INT_MAX, INT_MAX}, {INT_MAX, INT_MAX, 1}};
    for (const auto& r : ranges) {
        clip.setFrameRange(r.start, r.end);
        EXPECT_EQ(clip.numFrames(), r.frames) << r.start << ".." << r.end;
    }
}

TEST(Clip, FrameAtRoundsDownAndSaturates)
{
    Clip clip("positions");
    clip.setFrameRange(3, 10);
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float position;
        int frame;
    } cases[] = {{4.0f, 4},
                 {4.99f, 4},
                 {-0.5f, -1},
                 {-2.0f, -2},
                 {3e9f, std::numeric_limits<int>::max()},
                 {-3e9f, std::numeric_limits<int>::min()},
                 {inf, std::numeric_limits<int>::max()},
                 {-inf, std::numeric_limits<int>::min()},
                 {std::nanf(""), 3}};
    for (const auto& c : cases)
        EXPECT_EQ(clip.frameAt(c.position), c.frame) << c.position;
}

TEST(Clip, FrameRatesSetTheDropFrameFlag)
{
    const struct
    {
        float rate;
        bool dropFrame;
    } cases[] = {{29.97f, true}, {23.976f, true}, {59.94f, true}, {25.0f, false}, {30.0f, false}, {12.5f, false}};
    for (const auto& c : cases) {
        Clip clip("rate");
        clip.setFrameRate(c.rate);
        EXPECT_FLOAT_EQ(clip.frameRate(), c.rate);
        EXPECT_EQ(clip.dropFrame(), c.dropFrame) << c.rate;
    }

    // The stored timecode follows the rate.
    Clip clip("timecode follows");
    clip.setTimecode(Timecode(100, 25, 1));
    clip.setFrameRate(29.97f);
    EXPECT_EQ(clip.timecode(), Timecode(100, 30, 0));
    clip.setDropFrame(false);
    EXPECT_FALSE(clip.dropFrame());
    EXPECT_EQ(clip.timecode(), Timecode(100, 30, 1));
}

TEST(Clip, RatesThatAreNoNumberOfFramesAreRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float rate : {0.0f, -25.0f, std::nanf(""), inf, 1e30f}) {
        AssertionCapture checks;
        Clip clip("refused");
        clip.setTimecode(Timecode(10, 25, 1));
        clip.setFrameRate(rate);
        EXPECT_EQ(checks.reports(), 1) << rate;
        EXPECT_FLOAT_EQ(clip.frameRate(), 25.0f);
        EXPECT_EQ(clip.timecode(), Timecode(10, 25, 1));
    }
}

TEST(Clip, TimecodesSetRateAndDropFrame)
{
    const struct
    {
        Timecode timecode;
        float rate;
        bool dropFrame;
    } cases[] = {{Timecode(0, 30, 0), 29.97f, true}, {Timecode(0, 24, 0), 23.98f, true},
                 {Timecode(0, 60, 0), 59.94f, true}, {Timecode(0, 25, 1), 25.0f, false},
                 {Timecode(0, 30, 1), 30.0f, false}, {Timecode(0, 25, 0), 25.0f, false}};
    for (const auto& c : cases) {
        Clip clip("timecode");
        clip.setTimecode(c.timecode);
        EXPECT_FLOAT_EQ(clip.frameRate(), c.rate) << c.timecode.toString();
        EXPECT_EQ(clip.dropFrame(), c.dropFrame) << c.timecode.toString();
        EXPECT_EQ(clip.timecode(), c.timecode);
    }

    // An invalid timecode is stored and changes nothing else.
    DefaultRate rate(&palDefault);
    Clip clip("invalid");
    clip.setTimecode(Timecode(0, 30, 0));
    clip.setTimecode(Timecode());
    EXPECT_FALSE(Clip::timecodeValid(clip.timecode()));
    EXPECT_FLOAT_EQ(clip.frameRate(), 29.97f);
    EXPECT_TRUE(clip.dropFrame());
}

TEST(Clip, TimecodesOfFrames)
{
    Clip counted("counted");
    counted.setFrameRange(10, 50);
    counted.setTimecode(Timecode(90000, 25, 1));
    EXPECT_EQ(counted.timecodeAt(12, false), Timecode(90002, 25, 1));
    EXPECT_EQ(counted.timecodeAt(10, false), Timecode(90000, 25, 1));
    EXPECT_FALSE(Clip::timecodeValid(counted.timecodeAt(12, true)));

    // Without a stored timecode the frame number itself is counted at the
    // clip's rate.
    const struct
    {
        float rate;
        Timecode expected;
    } cases[] = {{25.0f, Timecode(7, 25, 1)}, {29.97f, Timecode(7, 30, 0)}, {12.5f, Timecode(7, 13, 1)}};
    for (const auto& c : cases) {
        Clip clip("uncounted");
        clip.setFrameRange(3, 9);
        clip.setFrameRate(c.rate);
        EXPECT_EQ(clip.timecodeAt(7, false), c.expected) << c.rate;
        EXPECT_FALSE(Clip::timecodeValid(clip.timecodeAt(7, true)));
    }
}

TEST(Clip, MovingTheStartMovesTimecodeAndEdgecode)
{
    Clip clip("moved");
    clip.setTimecode(Timecode(1000, 24, 1));
    clip.setEdgecode(filmEdgecode());
    clip.setFrameRange(0, 100);
    clip.setFrameRange(10, 20);
    EXPECT_EQ(clip.timecode(), Timecode(1010, 24, 1));
    EXPECT_EQ(clip.edgecode(), filmEdgecode() + 10);

    // The same start again moves nothing.
    clip.setFrameRange(10, 30);
    EXPECT_EQ(clip.timecode(), Timecode(1010, 24, 1));

    // Edge codes of frames are counted from the start frame.
    EXPECT_EQ(clip.edgecodeAt(10, false), clip.edgecode());
    EXPECT_EQ(clip.edgecodeAt(26, true), filmEdgecode() + 26);
    EXPECT_EQ(clip.edgecodeAt(6, false), filmEdgecode() + 6);

    // Invalid codes are left where they are.
    Clip plain("plain");
    plain.setFrameRange(5, 9);
    EXPECT_FALSE(Clip::timecodeValid(plain.timecode()));
    EXPECT_FALSE(Clip::edgecodeValid(plain.edgecode()));
    EXPECT_EQ(plain.edgecodeAt(7, false), EdgeCode());
}

TEST(Clip, MediaHandlesAreLogged)
{
    Clip clip("handled");
    clip.setMediaHandles(12, 34);
    int in = 0;
    int out = 0;
    clip.getMediaHandles(in, out);
    EXPECT_EQ(in, 12);
    EXPECT_EQ(out, 34);
    EXPECT_NE(folder->logText().find("Setting media handles for clip handled (id=" + clip.getIdString() +
                                     ") to in=12, out=34"),
              std::string::npos);
    clip.setMediaHandlesActive(true);
    EXPECT_TRUE(clip.mediaHandlesActive());
}

TEST(Clip, CopiesKeepTheIdAndTakeOverMovesIt)
{
    ClipRegistry& registry = ClipRegistry::instance();
    Clip original("original");
    original.setFrameRange(4, 8);
    original.setStartMode(Clip::BOUNCE_);
    original.setTimecode(Timecode(50, 25, 1));
    original.setMediaHandles(2, 3);

    std::unique_ptr<Clip> copy(original.clone());
    EXPECT_EQ(copy->getId(), original.getId());
    EXPECT_EQ(copy->name(), "original");
    EXPECT_EQ(copy->startMode(), Clip::BOUNCE_);
    EXPECT_EQ(copy->timecode(), Timecode(50, 25, 1));
    EXPECT_TRUE(registry.contains(copy.get()));

    Clip heir("heir");
    const UniqueId id = original.getId();
    EXPECT_TRUE(heir.takeOver(original));
    EXPECT_EQ(heir.getId(), id);
    EXPECT_TRUE(original.getId().isNil());
    EXPECT_EQ(heir.name(), "original");
    EXPECT_EQ(heir.numFrames(), 5);
    EXPECT_EQ(heir.timecode(), Timecode(50, 25, 1));
    EXPECT_TRUE(registry.contains(&heir));
    EXPECT_TRUE(registry.contains(&original));

    // Taking over itself keeps the id.
    EXPECT_TRUE(heir.takeOver(heir));
    EXPECT_EQ(heir.getId(), id);
}

TEST(Clip, AssignmentCopiesTheWholeBasePart)
{
    ClipRegistry& registry = ClipRegistry::instance();
    Clip source("source");
    source.setFrameRange(-5, 40);
    source.setStartMode(Clip::HOLD_);
    source.setEndMode(Clip::REPEAT_);
    source.setTimecode(Timecode(3600, 30, 0));
    source.setEdgecode(filmEdgecode());
    source.setMediaHandles(6, 7);
    source.setMediaHandlesActive(true);

    Clip target("target");
    const int before = registry.count();
    target = source;
    EXPECT_EQ(registry.count(), before);
    EXPECT_TRUE(registry.contains(&target));
    EXPECT_EQ(target.getId(), source.getId());
    std::unique_ptr<XMLElement> a(source.getXML());
    std::unique_ptr<XMLElement> b(target.getXML());
    ASSERT_EQ(a->getNumChildren(), b->getNumChildren());
    for (int i = 0; i < a->getNumChildren(); ++i) {
        EXPECT_EQ(a->getChild(i)->getName(), b->getChild(i)->getName());
        EXPECT_EQ(a->getChild(i)->getValue(), b->getChild(i)->getValue()) << a->getChild(i)->getName();
    }

    Clip& self = target;
    target = self;
    EXPECT_EQ(target.getId(), source.getId());
}

TEST(Clip, XmlHoldsTheCommonChildrenInOrder)
{
    Clip clip("plate & <grade>");
    clip.setFrameRange(-3, 120);
    clip.setEndMode(Clip::BOUNCE_);
    clip.setFrameRate(12.5f);
    std::unique_ptr<XMLElement> xml(clip.getXML());
    EXPECT_EQ(xml->getName(), "clip");
    EXPECT_EQ(xml->getAttribute("type"), "Clip");
    const std::vector<std::string> expected = {"name",          "uniqueId",       "startFrame",         "endFrame",
                                               "inMediaHandle", "outMediaHandle", "mediaHandlesActive", "startMode",
                                               "endMode",       "frameRate",      "dropFrame"};
    EXPECT_EQ(childNames(*xml), expected);
    EXPECT_EQ(childText(*xml, "startFrame"), "-3");
    EXPECT_EQ(childText(*xml, "endFrame"), "120");
    EXPECT_EQ(childText(*xml, "startMode"), "off");
    EXPECT_EQ(childText(*xml, "endMode"), "bounce");
    EXPECT_EQ(childText(*xml, "frameRate"), "12.5");

    clip.setTimecode(Timecode(86400, 25, 1));
    clip.setEdgecode(filmEdgecode());
    xml.reset(clip.getXML());
    std::vector<std::string> withCodes = expected;
    withCodes.push_back("timecode");
    withCodes.push_back("edgecode");
    EXPECT_EQ(childNames(*xml), withCodes);

    // Modes outside the four words are written as "off".
    clip.setStartMode(static_cast<Clip::Mode>(7));
    xml.reset(clip.getXML());
    EXPECT_EQ(childText(*xml, "startMode"), "off");
}

// The element written to a file is read by two readers written apart from
// ours, under a German locale that would print "29,97" through printf.
TEST(Clip, XmlFileReadsBackWithIndependentReaders)
{
    GermanLocale german;
    if (!german.active())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    Clip clip("Szene 4 & <Ton>");
    clip.setFrameRange(1001, 1240);
    clip.setStartMode(Clip::HOLD_);
    clip.setEndMode(Clip::REPEAT_);
    clip.setMediaHandles(8, 12);
    clip.setMediaHandlesActive(true);
    clip.setTimecode(Timecode(107892, 30, 0));
    clip.setEdgecode(filmEdgecode());

    const std::string path = folder->freshFolder("xml") + "/clip.xml";
    XMLDocument document;
    document.setRootElement(clip.getXML());
    ASSERT_TRUE(document.writeFile(path));

    EXPECT_EQ(IndependentXmlReader::xmllintErrors(path), "");

    const QString python = ReferencePython::find();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not available";
    const char* code = "import sys, xml.etree.ElementTree as E\n"
                       "r = E.parse(sys.argv[1]).getroot()\n"
                       "print(r.tag, r.get('type'))\n"
                       "for c in r:\n"
                       "    if len(c):\n"
                       "        print(c.tag, ' '.join(g.tag + '=' + (g.text or '') for g in c))\n"
                       "    else:\n"
                       "        print(c.tag, c.text or '')\n";
    const ReferencePython::Result read = ReferencePython::run(python, {"-c", code, QString::fromStdString(path)});
    ASSERT_TRUE(read.succeeded()) << read.err;
    const std::string expected = "clip Clip\n"
                                 "name Szene 4 & <Ton>\n"
                                 "uniqueId " +
                                 clip.getIdString() +
                                 "\n"
                                 "startFrame 1001\n"
                                 "endFrame 1240\n"
                                 "inMediaHandle 8\n"
                                 "outMediaHandle 12\n"
                                 "mediaHandlesActive true\n"
                                 "startMode hold\n"
                                 "endMode repeat\n"
                                 "frameRate 29.97\n"
                                 "dropFrame true\n"
                                 "timecode frameNumber=107892 frameRate=30 dropFrame=true\n"
                                 "edgecode filmManufacturer=12 filmType=34 prefix=567890 count=100 perfOffset=0 "
                                 "footLength=64 frameLength=4\n";
    EXPECT_EQ(read.out, expected);

    // And our own reader gives the same clip back, still under the German
    // locale.
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parse(file, 4096));
    std::fclose(file);
    ASSERT_NE(root, nullptr);
    Clip back("other");
    ASSERT_TRUE(back.buildFromXML(*root));
    EXPECT_EQ(back.getId(), clip.getId());
    EXPECT_EQ(back.name(), "Szene 4 & <Ton>");
    EXPECT_FLOAT_EQ(back.frameRate(), 29.97f);
    EXPECT_TRUE(back.dropFrame());
    EXPECT_EQ(back.timecode(), Timecode(107892, 30, 0));
    EXPECT_EQ(back.edgecode(), filmEdgecode());
    std::unique_ptr<XMLElement> again(back.getXML());
    std::unique_ptr<XMLElement> first(clip.getXML());
    ASSERT_EQ(childNames(*again), childNames(*first));
    for (int i = 0; i < first->getNumChildren(); ++i)
        EXPECT_EQ(again->getChild(i)->getValue(), first->getChild(i)->getValue()) << first->getChild(i)->getName();
}

TEST(Clip, ReadingKeepsOrResetsAbsentChildren)
{
    Clip clip("kept");
    clip.setFrameRange(5, 6);
    clip.setStartMode(Clip::HOLD_);
    clip.setEndMode(Clip::REPEAT_);
    clip.setMediaHandles(1, 2);
    clip.setMediaHandlesActive(true);
    clip.setFrameRate(25.0f);
    clip.setDropFrame(true);
    clip.setTimecode(Timecode(10, 25, 1));
    clip.setEdgecode(filmEdgecode());
    const UniqueId id = clip.getId();

    // Unreadable numbers and unknown words leave their members; the flag of
    // the handles, the timecode and the edge code go when absent.
    auto xml = element({{"startFrame", "x12"}, {"endMode", "loop"}, {"frameRate", "fast"}, {"uniqueId", "no id"}});
    EXPECT_TRUE(clip.buildFromXML(*xml));
    int start = 0;
    int end = 0;
    clip.getFrameRange(start, end);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 6);
    EXPECT_EQ(clip.startMode(), Clip::HOLD_);
    EXPECT_EQ(clip.endMode(), Clip::REPEAT_);
    EXPECT_FLOAT_EQ(clip.frameRate(), 25.0f);
    EXPECT_FALSE(clip.dropFrame());
    EXPECT_EQ(clip.getId(), id);
    EXPECT_EQ(clip.name(), "kept");
    EXPECT_FALSE(clip.mediaHandlesActive());
    EXPECT_FALSE(Clip::timecodeValid(clip.timecode()));
    EXPECT_EQ(clip.edgecode(), EdgeCode());

    // Every word and number that is there is taken as written, without
    // reconciling rate, flag and timecode.
    xml = element({{"name", ""},
                   {"startFrame", " 7"},
                   {"endFrame", "-1"},
                   {"inMediaHandle", "99999999999"},
                   {"startMode", "bounce"},
                   {"endMode", "off"},
                   {"mediaHandlesActive", "TRUE"},
                   {"dropFrame", "true"}});
    xml->addChild(Timecode(20, 24, 1).getXML());
    auto* edge = new XMLElement("edgecode");
    edge->addChild(new XMLElement("frameLength", "4"));
    edge->addChild(new XMLElement("footLength", "64"));
    xml->addChild(edge);
    EXPECT_TRUE(clip.buildFromXML(*xml));
    clip.getFrameRange(start, end);
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, -1);
    EXPECT_EQ(clip.name(), "<no name>");
    int in = 0;
    int out = 0;
    clip.getMediaHandles(in, out);
    EXPECT_EQ(in, std::numeric_limits<int>::max());
    EXPECT_EQ(out, 2);
    EXPECT_EQ(clip.startMode(), Clip::BOUNCE_);
    EXPECT_EQ(clip.endMode(), Clip::OFF_);
    EXPECT_FALSE(clip.mediaHandlesActive());
    EXPECT_TRUE(clip.dropFrame());
    EXPECT_FLOAT_EQ(clip.frameRate(), 25.0f);
    EXPECT_EQ(clip.timecode(), Timecode(20, 24, 1));
    EXPECT_EQ(clip.edgecode().footLength, 64);
    EXPECT_EQ(clip.edgecode().frameLength, 4);
}

// Rates a file brings that the program does not list are added to the list;
// a rate that is not a whole number is reported and listed under its whole
// part. Each case uses a rate of its own, since the list is process-wide.
TEST(Clip, UnlistedRatesFromFilesAreRegistered)
{
    GermanLocale german;
    FrameRate::instance().addFrameRate(FrameRate::Info{"25", 25, false, 25.0f});
    const struct
    {
        const char* text;
        float rate;
        const char* name;
        int fps;
        bool dropFrame;
        float listed;
        int checks;
    } cases[] = {
        {"12.5", 12.5f, "Custom (12)", 12, false, 12.0f, 1},
        {"29.97", 29.97f, "Custom (29.97)", 30, true, 29.97f, 0},
        {"48", 48.0f, "Custom (48)", 48, false, 48.0f, 0},
        {" 7.00001", 7.00001f, "Custom (7)", 7, false, 7.0f, 0},
    };
    for (const auto& c : cases) {
        AssertionCapture checks;
        const int before = listedRates();
        Clip clip("custom");
        EXPECT_TRUE(clip.buildFromXML(*element({{"frameRate", c.text}})));
        EXPECT_FLOAT_EQ(clip.frameRate(), c.rate) << c.text;
        EXPECT_EQ(checks.reports(), c.checks) << c.text;
        if (c.checks) {
            EXPECT_NE(checks.text().find("fabs(frameRate_-ir)<1e-4"), std::string::npos);
        }
        EXPECT_TRUE(rateListed(c.name, c.fps, c.dropFrame, c.listed)) << c.text;
        EXPECT_EQ(listedRates(), before + 1) << c.text;
    }

    // Listed rates (within 0.005) add nothing; numbers that are no frame
    // rate are ignored and add nothing either.
    for (const char* text : {"25", "25.004", "12", "0", "-24", "nan", "inf", "1e30"}) {
        AssertionCapture checks;
        const int before = listedRates();
        Clip clip("listed");
        clip.setFrameRate(30.0f);
        clip.buildFromXML(*element({{"frameRate", text}}));
        EXPECT_EQ(listedRates(), before) << text;
        EXPECT_EQ(checks.reports(), 0) << text;
    }
    Clip zero("zero");
    zero.setFrameRate(30.0f);
    zero.buildFromXML(*element({{"frameRate", "0"}}));
    EXPECT_FLOAT_EQ(zero.frameRate(), 30.0f);
    EXPECT_EQ(zero.timecodeAt(4, false), Timecode(4, 30, 1));
    EXPECT_NE(folder->logText().find("Warning: clip zero (id=" + zero.getIdString() + "): frame rate \"0\" ignored"),
              std::string::npos);
}

TEST(Clip, ReportListsTheClipsStillAlive)
{
    ClipRegistry registry;
    Clip first("first");
    first.setFrameRange(3, 7);
    Clip second("");
    registry.add(&first);
    registry.add(&second);
    registry.add(&first);
    registry.remove(&first);
    EXPECT_EQ(registry.count(), 2);

    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    registry.report(out);
    EXPECT_EQ(registry.count(), 0);
    std::rewind(out);
    char buffer[1024] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    char line1[256];
    char line2[256];
    std::snprintf(line1, sizeof line1, "  %s %p [3-7] \"first\"\n", first.getIdString().c_str(),
                  static_cast<const void*>(&first));
    std::snprintf(line2, sizeof line2, "  %s %p [0--1] \"<no name>\"\n", second.getIdString().c_str(),
                  static_cast<const void*>(&second));
    EXPECT_EQ(std::string(buffer, n), std::string("Leaked clips: 2\n") + line2 + line1);

    // An empty registry writes nothing.
    out = std::tmpfile();
    registry.report(out);
    EXPECT_EQ(std::ftell(out), 0);
    std::fclose(out);
}

TEST(ClipDeathTest, ClipsNeverDeletedAreReportedAtExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string uuid = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";
    EXPECT_EXIT(
        {
            // Held from a static so that the leak checker of a sanitized
            // build sees them reachable: the report at exit is what is tested.
            static std::vector<Clip*> kept;
            kept.push_back(new Clip("kept"));
            kept.back()->setFrameRange(1, 9);
            delete new Clip("freed");
            kept.push_back(new Clip("also kept"));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "Leaked clips: 2\n  " + uuid + " 0x[0-9a-f]+ \\[1-9\\] \"kept\"\n  " + uuid +
            " 0x[0-9a-f]+ \\[0--1\\] \"also kept\"\n");
}
