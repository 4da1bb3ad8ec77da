#include "effects/GrainParams.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include "testsupport/FileTestFolder.h"
#include "testsupport/GermanLocale.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

FileTestFolder* const scratch = FileTestFolder::install();

using Values = GrainParams::ChannelValues;

Values all(float v)
{
    return {v, v, v, v};
}

// A set where every field differs from its default.
GrainParams busyParams()
{
    GrainParams p;
    p.setFileName(SequenceFileName("Fine 35mm_0003.xml"));
    p.setName("Fine 35mm");
    p.setNoise(true);
    p.setMode(1, 0);
    p.setGang(false, true);
    p.setTemporal(true);
    p.setLevel(1);
    p.setEdges(3);
    p.setMotion(0);
    p.setDespeckle(2);
    p.setDefringe(1);
    p.setSharpen(3);
    p.setFilm(34, 5207);
    p.setDegrainStrength({0.25f, 1.5f, -2.125f, 1e-7f});
    p.setDegrainStdDev({3.0f, 4.0f, 5.0f, 6.0f});
    p.setRegrainSize({0.5f, 0.75f, 1.0f, 1.5e8f});
    p.setRegrainStdDev({1.0f / 3.0f, 2.0f, 2.5f, 0.0f});
    p.setSeed(10, 77);
    p.setSeed(-4, 9);
    return p;
}

std::unique_ptr<XMLElement> parse(const std::string& text)
{
    XMLParser parser;
    std::unique_ptr<XMLElement> element(parser.parseString(text.c_str()));
    EXPECT_TRUE(element) << parser.getError() << "\n" << text;
    return element;
}

// A grain element with the given children.
std::unique_ptr<XMLElement> grainElement(const std::string& children)
{
    return parse("<grain type=\"grainParams\">" + children + "</grain>");
}

std::string childText(const XMLElement& element, const char* name)
{
    const XMLElement* child = element.findChild(name);
    return child ? child->getValue() : std::string("(none)");
}

} // namespace

TEST(GrainParams, DefaultsAndResetGroups)
{
    GrainParams p;
    EXPECT_FALSE(p.getId().isNil());
    EXPECT_EQ(p.getName(), "Untitled");
    EXPECT_EQ(p.getFileName().getPath(), "Untitled");
    EXPECT_FALSE(p.isNoise());
    EXPECT_FALSE(p.isTemporal());
    EXPECT_EQ(p.getMode(), (std::array<int32_t, 2>{0, 0}));
    EXPECT_EQ(p.getGang(), (std::array<bool, 2>{true, true}));
    EXPECT_EQ(p.getFilm(), (std::array<int32_t, 2>{0, 0}));
    EXPECT_EQ(p.getDegrainStrength(), all(1.0f));
    EXPECT_EQ(p.getDegrainStdDev(), all(2.0f));
    EXPECT_EQ(p.getRegrainSize(), all(1.0f));
    EXPECT_EQ(p.getRegrainStdDev(), all(2.0f));
    EXPECT_EQ(p.getLevel(), 2);
    EXPECT_EQ(p.getEdges(), 0);
    EXPECT_EQ(p.getMotion(), 2);
    EXPECT_EQ(p.getDespeckle(), 0);
    EXPECT_EQ(p.getDefringe(), 0);
    EXPECT_EQ(p.getSharpen(), 0);
    EXPECT_TRUE(p.getSeeds().empty());
    EXPECT_NE(GrainParams().getId(), p.getId());

    // setNoise switches the strength and size defaults only.
    p.setDegrainStdDev(all(7.0f));
    p.setNoise(true);
    EXPECT_EQ(p.getDegrainStrength(), all(100.0f));
    EXPECT_EQ(p.getRegrainSize(), all(0.0f));
    EXPECT_EQ(p.getDegrainStdDev(), all(7.0f));

    // reset keeps the identity, file, name, noise flag and film.
    GrainParams busy = busyParams();
    const UniqueId id = busy.getId();
    busy.reset();
    EXPECT_EQ(busy.getId(), id);
    EXPECT_EQ(busy.getName(), "Fine 35mm");
    EXPECT_EQ(busy.getFileName().getPath(), "Fine 35mm_0003.xml");
    EXPECT_TRUE(busy.isNoise());
    EXPECT_EQ(busy.getFilm(), (std::array<int32_t, 2>{34, 5207}));
    EXPECT_EQ(busy.getDegrainStrength(), all(100.0f));
    EXPECT_EQ(busy.getDegrainStdDev(), all(2.0f));
    EXPECT_EQ(busy.getRegrainSize(), all(0.0f));
    EXPECT_EQ(busy.getRegrainStdDev(), all(2.0f));
    EXPECT_EQ(busy.getMode(), (std::array<int32_t, 2>{0, 0}));
    EXPECT_EQ(busy.getGang(), (std::array<bool, 2>{true, true}));
    EXPECT_FALSE(busy.isTemporal());
    EXPECT_EQ(busy.getLevel(), 2);
    EXPECT_EQ(busy.getMotion(), 2);
    EXPECT_EQ(busy.getEdges() + busy.getDespeckle() + busy.getDefringe() + busy.getSharpen(), 0);
    EXPECT_TRUE(busy.getSeeds().empty());

    // A cleared table is the set that adds no grain.
    GrainParams none;
    none.clearChannelTable();
    for (const Values* v : {&none.getDegrainStrength(), &none.getDegrainStdDev(), &none.getRegrainSize(),
                            &none.getRegrainStdDev()})
        EXPECT_EQ(*v, all(0.0f));
    EXPECT_TRUE(none.isNull());
    EXPECT_FALSE(GrainParams().isNull());
}

TEST(GrainParams, CopiesAreDeepAndKeepTheIdentity)
{
    const GrainParams source = busyParams();
    GrainParams copy(source);
    EXPECT_EQ(copy.getId(), source.getId());
    EXPECT_TRUE(copy.compare(source));
    copy.setSeed(10, 10);
    EXPECT_EQ(source.seedForFrame(10), 77);
    EXPECT_EQ(copy.seedForFrame(10), 10);

    GrainParams assigned;
    assigned.setSeed(1, 2);
    assigned = source;
    EXPECT_EQ(assigned.getSeeds(), source.getSeeds());
    EXPECT_EQ(assigned.getFileName().getPath(), source.getFileName().getPath());
    const GrainParams& alias = assigned;
    assigned = alias;
    EXPECT_TRUE(assigned.compare(source));
}

TEST(GrainParams, IsNullLooksAtTheValuesOfItsMode)
{
    struct Case {
        const char* what;
        bool noise;
        Values degrainStrength;
        Values regrainStdDev;
        bool null;
    };
    const Case cases[] = {
        {"noise, no adding, strong removal", true, all(100.0f), all(0.0f), true},
        {"noise, adding within 1e-5", true, all(1.0f), {0.0f, -0.00001f, 0.000009f, 0.0f}, true},
        {"noise, adding beyond 1e-5", true, all(0.0f), {0.0f, 0.0f, 0.0f, 0.00002f}, false},
        {"grain, both zero", false, all(0.0f), all(0.0f), true},
        {"grain, removal left", false, {0.0f, 0.0f, 0.5f, 0.0f}, all(0.0f), false},
        {"grain, adding left", false, all(0.0f), {0.0f, -0.5f, 0.0f, 0.0f}, false},
    };
    for (const Case& c : cases) {
        GrainParams p;
        p.setNoise(c.noise);
        p.setDegrainStrength(c.degrainStrength);
        p.setRegrainStdDev(c.regrainStdDev);
        EXPECT_EQ(p.isNull(), c.null) << c.what;
    }
}

TEST(GrainParams, CompareAndEqualsLookAtSettingsOnly)
{
    const GrainParams base = busyParams();
    struct Case {
        const char* what;
        void (*change)(GrainParams&);
        bool compare;
        bool equals;
    };
    const Case cases[] = {
        {"nothing", [](GrainParams&) {}, true, true},
        {"name, id, file", [](GrainParams& p) {
             p.setName("Other");
             p.createNewId();
             p.setFileName(SequenceFileName("Other.xml"));
         }, true, true},
        {"levels, mode, gang, film", [](GrainParams& p) {
             p.setLevel(0);
             p.setEdges(1);
             p.setMotion(1);
             p.setDespeckle(0);
             p.setDefringe(3);
             p.setSharpen(0);
             p.setMode(0, 1);
             p.setGang(true, false);
             p.setFilm(0, 0);
         }, true, true},
        {"strength within 1e-6", [](GrainParams& p) {
             Values v = p.getDegrainStrength();
             v[0] += 4e-7f;
             p.setDegrainStrength(v);
         }, true, true},
        {"std dev beyond 1e-6", [](GrainParams& p) {
             Values v = p.getDegrainStdDev();
             v[3] += 1e-5f;
             p.setDegrainStdDev(v);
         }, false, false},
        {"adding std dev beyond 1e-6", [](GrainParams& p) {
             Values v = p.getRegrainStdDev();
             v[2] = 2.6f;
             p.setRegrainStdDev(v);
         }, false, false},
        // Noise mode: the grain size takes no part in compare.
        {"regrain size in noise mode", [](GrainParams& p) { p.setRegrainSize(all(9.0f)); }, true, false},
        {"noise flag", [](GrainParams& p) {
             const GrainParams kept = p;
             p.setNoise(false);
             p.setDegrainStrength(kept.getDegrainStrength());
             p.setRegrainSize(kept.getRegrainSize());
         }, false, false},
        {"temporal flag", [](GrainParams& p) { p.setTemporal(false); }, false, false},
        {"one seed fewer", [](GrainParams& p) { p.setSeed(10, 10); }, false, true},
        {"other seed", [](GrainParams& p) { p.setSeed(10, 78); }, false, true},
        {"seeds in other order", [](GrainParams& p) {
             p.clearSeeds();
             p.setSeed(-4, 9);
             p.setSeed(10, 77);
         }, false, true},
    };
    for (const Case& c : cases) {
        GrainParams other = base;
        c.change(other);
        EXPECT_EQ(base.compare(other), c.compare) << c.what;
        EXPECT_EQ(other.compare(base), c.compare) << c.what;
        EXPECT_EQ(base.equals(other), c.equals) << c.what;
        EXPECT_EQ(other.equals(base), c.equals) << c.what;
    }

    // In grain mode the size counts for both.
    GrainParams grain;
    GrainParams bigger = grain;
    bigger.setRegrainSize({1.0f, 1.0f, 1.5f, 1.0f});
    EXPECT_FALSE(grain.compare(bigger));
    EXPECT_FALSE(grain.equals(bigger));
}

TEST(GrainParams, SeedOverrides)
{
    GrainParams p;
    EXPECT_EQ(p.seedForFrame(-3), 3);
    EXPECT_EQ(p.seedForFrame(12), 12);
    EXPECT_EQ(p.seedForFrame(INT_MIN), INT_MAX);

    p.setSeed(5, 5);
    EXPECT_TRUE(p.getSeeds().empty());
    p.setSeed(5, 9);
    EXPECT_EQ(p.seedForFrame(5), 9);
    p.setSeed(7, 1);
    p.setSeed(5, 11);
    ASSERT_EQ(p.getSeeds().size(), 2u);
    EXPECT_EQ(p.getSeeds()[0], (GrainParams::SeedOverride{5, 11}));
    EXPECT_EQ(p.getSeeds()[1], (GrainParams::SeedOverride{7, 1}));
    p.setSeed(5, 5);
    ASSERT_EQ(p.getSeeds().size(), 1u);
    EXPECT_EQ(p.seedForFrame(5), 5);
    EXPECT_EQ(p.seedForFrame(7), 1);
    p.clearSeeds();
    EXPECT_TRUE(p.getSeeds().empty());

    // Read overrides are appended as they come: the first one of a frame
    // wins, pairs with frame equal to seed are dropped.
    const auto element = grainElement("<seed>4 8</seed><seed>4 9</seed><seed>6 6</seed><seed>3</seed>"
                                      "<seed>-2\t-20 junk</seed>");
    ASSERT_TRUE(p.setXML(element.get()));
    ASSERT_EQ(p.getSeeds().size(), 3u);
    EXPECT_EQ(p.seedForFrame(4), 8);
    EXPECT_EQ(p.getSeeds()[1], (GrainParams::SeedOverride{4, 9}));
    EXPECT_EQ(p.seedForFrame(-2), -20);
    EXPECT_EQ(p.seedForFrame(6), 6);
}

TEST(GrainParams, DerivedValues)
{
    struct Case {
        int level;
        double levelMix, edgesFactor, despeckle, sharpen, defringe;
    };
    const Case cases[] = {
        {0, 0.5, 1.0, 0.0, 0.0, 0.0},  {1, 0.75, 1.0, 0.3, 0.4, 1.0}, {2, 1.0, 0.7, 0.5, 0.7, 0.7},
        {3, 1.0, 0.4, 0.8, 1.2, 0.4},  {4, 1.0, 1.0, 0.0, 0.0, 0.0},  {7, 1.0, 1.0, 0.0, 0.0, 0.0},
        {-1, 1.0, 1.0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        GrainParams p;
        p.setLevel(c.level);
        p.setEdges(c.level);
        p.setDespeckle(c.level);
        p.setSharpen(c.level);
        p.setDefringe(c.level);
        EXPECT_EQ(p.levelMix(), c.levelMix) << c.level;
        EXPECT_EQ(p.edgesFactor(), c.edgesFactor) << c.level;
        EXPECT_EQ(p.despeckleAmount(), c.despeckle) << c.level;
        EXPECT_EQ(p.sharpenAmount(), c.sharpen) << c.level;
        EXPECT_EQ(p.defringeAmount(), c.defringe) << c.level;
    }

    GrainParams p;
    p.setDegrainStdDev({2.0f, 10.0f, 0.0f, 100.0f});
    EXPECT_DOUBLE_EQ(p.rangeWeight(0), 1.0 / (0.25 * 0.02 * 0.02 + 0.0001));
    EXPECT_DOUBLE_EQ(p.rangeWeight(1), 1.0 / (0.25 * 0.1 * 0.1 + 0.0001));
    EXPECT_DOUBLE_EQ(p.rangeWeight(2), 10000.0);
    EXPECT_DOUBLE_EQ(p.rangeWeight(3), 1.0 / 0.2501);
    EXPECT_EQ(p.rangeWeight(4), 0.0);
    EXPECT_EQ(p.rangeWeight(-1), 0.0);
}

TEST(GrainParams, WrittenElementInAnyLocale)
{
    GermanLocale german;
    const GrainParams p = busyParams();
    std::unique_ptr<XMLElement> element(p.getXML());
    EXPECT_EQ(element->getName(), "grain");
    EXPECT_EQ(element->getAttributes(), (XMLElement::AttributeMap{{"type", "grainParams"}}));

    const std::pair<const char*, std::string> expected[] = {
        {"fileName", "Fine 35mm_0003.xml"},
        {"id", p.getIdString()},
        {"name", "Fine 35mm"},
        {"mode", "1 0"},
        {"gang", "0 1"},
        {"temporal", "1"},
        {"level", "1"},
        {"edges", "3"},
        {"motion", "0"},
        {"despeckle", "2"},
        {"defringe", "1"},
        {"sharpen", "3"},
        {"noise", "1"},
        {"film", "34 5207"},
        {"degrainStrength", "0.25 1.5 -2.125 1e-07"},
        {"degrainStdDev", "3 4 5 6"},
        {"regrainSize", "0.5 0.75 1 1.5e+08"},
        {"regrainStdDev", "0.333333 2 2.5 0"},
        {"seed", "10 77"},
        {"seed", "-4 9"},
    };
    ASSERT_EQ(element->getNumChildren(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < element->getNumChildren(); ++i) {
        const XMLElement* child = element->getChild(i);
        EXPECT_EQ(child->getName(), expected[i].first) << i;
        EXPECT_EQ(child->getValue(), expected[i].second) << i;
        EXPECT_TRUE(child->getAttributes().empty()) << i;
        EXPECT_EQ(child->getNumChildren(), 0) << i;
    }
}

TEST(GrainParams, ReadBackGivesTheSameSet)
{
    GermanLocale german;
    const GrainParams sets[] = {GrainParams(), busyParams()};
    for (const GrainParams& written : sets) {
        std::unique_ptr<XMLElement> element(written.getXML());
        EXPECT_EQ(element->findChild("seed") == nullptr, written.getSeeds().empty());

        GrainParams read;
        read.setNoise(true);
        ASSERT_TRUE(read.setXML(element.get()));
        EXPECT_TRUE(read.compare(written));
        EXPECT_TRUE(read.equals(written));
        EXPECT_EQ(read.getId(), written.getId());
        EXPECT_EQ(read.getName(), written.getName());
        EXPECT_EQ(read.getFileName().getPath(), written.getFileName().getPath());
        EXPECT_EQ(read.getMode(), written.getMode());
        EXPECT_EQ(read.getGang(), written.getGang());
        EXPECT_EQ(read.getFilm(), written.getFilm());
        EXPECT_EQ(read.getSeeds(), written.getSeeds());
        for (auto level : {&GrainParams::getLevel, &GrainParams::getEdges, &GrainParams::getMotion,
                           &GrainParams::getDespeckle, &GrainParams::getDefringe, &GrainParams::getSharpen})
            EXPECT_EQ((read.*level)(), (written.*level)());
        // Exact "%g" values come back exactly.
        EXPECT_EQ(read.getDegrainStrength(), written.getDegrainStrength());
    }
}

TEST(GrainParams, MalformedValuesFallBackToTheirDefaults)
{
    struct Case {
        const char* children;
        const char* key;    // child whose text is checked after writing back
        const char* text;
    };
    const Case cases[] = {
        {"<degrainStdDev>3 4 5</degrainStdDev>", "degrainStdDev", "2 2 2 2"},
        {"<degrainStdDev>3 4 5 6 7</degrainStdDev>", "degrainStdDev", "3 4 5 6"},
        {"<degrainStdDev>3,5 4 5 6</degrainStdDev>", "degrainStdDev", "2 2 2 2"},
        {"<regrainStdDev>1 nan 1 1</regrainStdDev>", "regrainStdDev", "2 2 2 2"},
        {"<regrainStdDev>1 1e99 1 1</regrainStdDev>", "regrainStdDev", "2 2 2 2"},
        {"<regrainStdDev> +1.5\n-.5 1e1 7x</regrainStdDev>", "regrainStdDev", "1.5 -0.5 10 7"},
        {"<noise>1</noise><degrainStrength>x</degrainStrength><regrainSize/>", "degrainStrength", "100 100 100 100"},
        {"<noise>1</noise><degrainStrength>x</degrainStrength><regrainSize/>", "regrainSize", "0 0 0 0"},
        {"<degrainStrength>5 5 5 5</degrainStrength><noise>1</noise>", "degrainStrength", "5 5 5 5"},
        {"<level>x</level>", "level", "2"},
        {"<level>0</level><level/>", "level", "2"},
        {"<motion>-</motion>", "motion", "2"},
        {"<edges>3 apples</edges>", "edges", "3"},
        {"<sharpen>99999999999</sharpen>", "sharpen", "2147483647"},
        {"<despeckle>abc</despeckle><defringe>+2</defringe>", "despeckle", "0"},
        {"<despeckle>abc</despeckle><defringe>+2</defringe>", "defringe", "2"},
        {"<mode>1</mode>", "mode", "0 0"},
        {"<mode>1 5</mode>", "mode", "1 0"},
        {"<mode>2 1</mode>", "mode", "0 1"},
        {"<gang>0 1</gang>", "gang", "0 1"},
        {"<gang>0</gang>", "gang", "1 1"},
        {"<gang>2 -1</gang>", "gang", "0 0"},
        {"<film>12</film>", "film", "0 0"},
        {"<film>12 -3</film>", "film", "12 -3"},
        {"<temporal>true</temporal>", "temporal", "0"},
        {"<temporal>1</temporal>", "temporal", "1"},
        {"<noise>01</noise>", "noise", "0"},
        {"<name></name>", "name", ""},
        {"<unknown>5</unknown>", "level", "2"},
    };
    for (const Case& c : cases) {
        const auto element = grainElement(c.children);
        ASSERT_TRUE(element);
        GrainParams p;
        ASSERT_TRUE(p.setXML(element.get())) << c.children;
        std::unique_ptr<XMLElement> written(p.getXML());
        EXPECT_EQ(childText(*written, c.key), c.text) << c.children;
    }
}

TEST(GrainParams, ReadingStartsFromAResetSet)
{
    // The strength and size defaults follow the noise flag the object had;
    // the flag itself is cleared.
    GrainParams p = busyParams();
    const UniqueId id = p.getId();
    const auto empty = grainElement("");
    ASSERT_TRUE(p.setXML(empty.get()));
    EXPECT_EQ(p.getId(), id);
    EXPECT_EQ(p.getFileName().getPath(), "Fine 35mm_0003.xml");
    EXPECT_EQ(p.getName(), "Untitled");
    EXPECT_FALSE(p.isNoise());
    EXPECT_FALSE(p.isTemporal());
    EXPECT_EQ(p.getDegrainStrength(), all(100.0f));
    EXPECT_EQ(p.getRegrainSize(), all(0.0f));
    EXPECT_EQ(p.getFilm(), (std::array<int32_t, 2>{0, 0}));
    EXPECT_EQ(p.getSharpen(), 0);
    EXPECT_TRUE(p.getSeeds().empty());

    // An id text that is not one keeps the id; a nil one is taken.
    const auto badId = grainElement("<id>not-an-id</id>");
    ASSERT_TRUE(p.setXML(badId.get()));
    EXPECT_EQ(p.getId(), id);
    const auto nilId = grainElement("<id>00000000-0000-0000-0000-000000000000</id>");
    ASSERT_TRUE(p.setXML(nilId.get()));
    EXPECT_TRUE(p.getId().isNil());
}

TEST(GrainParams, OnlyTheTypeAttributeMakesTheReadFail)
{
    struct Case {
        const char* xml;
        bool ok;
    };
    const Case cases[] = {
        {"<grain type=\"grainParams\"><name>A</name></grain>", true},
        {"<preset type=\"grainParams\"><name>A</name></preset>", true},
        {"<grain><name>A</name></grain>", false},
        {"<grain type=\"dirtParams\"><name>A</name></grain>", false},
        {"<grain type=\"grainparams\"><name>A</name></grain>", false},
        {"<GrainParams id=\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\" name=\"A\" noise=\"true\"/>", false},
    };
    for (const Case& c : cases) {
        const auto element = parse(c.xml);
        GrainParams p = busyParams();
        const UniqueId id = p.getId();
        EXPECT_EQ(p.setXML(element.get()), c.ok) << c.xml;
        EXPECT_EQ(p.getName(), c.ok ? "A" : "Untitled") << c.xml;
        EXPECT_EQ(p.getId(), id) << c.xml;
        EXPECT_FALSE(p.isNoise()) << c.xml;
        EXPECT_FALSE(p.isTemporal()) << c.xml;
        EXPECT_EQ(p.getLevel(), 2) << c.xml;
    }
    GrainParams p;
    EXPECT_FALSE(p.setXML(nullptr));
}

TEST(GrainParams, CurveChildrenAreSkipped)
{
    const auto element = grainElement(
        "<level>1</level>"
        "<curve name=\"redDegrain\"><point>0 0.5</point><point>1 0.5</point></curve>"
        "<curve><point>0 0</point></curve>"
        "<sharpen>3</sharpen>");
    GrainParams p;
    ASSERT_TRUE(p.setXML(element.get()));
    EXPECT_EQ(p.getLevel(), 1);
    EXPECT_EQ(p.getSharpen(), 3);
    EXPECT_TRUE(p.compare(GrainParams()));
    std::unique_ptr<XMLElement> written(p.getXML());
    EXPECT_EQ(written->findChild("curve"), nullptr);
}

TEST(GrainParams, SavedElementReadsBackInPython)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 not found";
    const std::string path = scratch->root() + "/written.xml";
    XMLDocument document;
    GrainParams p = busyParams();
    p.setName("Fine & \"35\" <mm>");
    document.setRootElement(p.getXML());
    ASSERT_TRUE(document.writeFile(path));

    const char* script = R"PY(
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
out = ["%s %s" % (root.tag, sorted(root.attrib.items()))]
out += ["%s=%s" % (c.tag, c.text or "") for c in root]
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)PY";
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), QString::fromStdString(path)});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput().toStdString(),
              "grain [('type', 'grainParams')]\n"
              "fileName=Fine 35mm_0003.xml\n"
              "id=" + p.getIdString() + "\n"
              "name=Fine & \"35\" <mm>\n"
              "mode=1 0\ngang=0 1\ntemporal=1\nlevel=1\nedges=3\nmotion=0\ndespeckle=2\ndefringe=1\nsharpen=3\n"
              "noise=1\nfilm=34 5207\n"
              "degrainStrength=0.25 1.5 -2.125 1e-07\ndegrainStdDev=3 4 5 6\n"
              "regrainSize=0.5 0.75 1 1.5e+08\nregrainStdDev=0.333333 2 2.5 0\n"
              "seed=10 77\nseed=-4 9\n");
}

TEST(GrainParams, PresetFileStaysInsideThePresetFolder)
{
    const std::string folder = GrainParams::presetFolder();
    ASSERT_EQ(folder, scratch->root() + "/data/kolvane/presets/grain/");

    GrainParams params;
    EXPECT_EQ(params.presetFileName(), folder + "Untitled");
    params.setFileName(SequenceFileName("Fine 35mm_0001.xml"));
    EXPECT_EQ(params.presetFileName(), folder + "Fine 35mm_0001.xml");
    EXPECT_FALSE(params.presetFileExists());
    EXPECT_FALSE(params.isInPresetFolder());

    std::filesystem::create_directories(folder);
    std::ofstream(folder + "Fine 35mm_0001.xml") << "<grain type=\"grainParams\"/>";
    EXPECT_TRUE(params.presetFileExists());
    EXPECT_TRUE(params.isInPresetFolder());
    // The name shown to the user plays no part.
    params.setName("Something else");
    EXPECT_TRUE(params.isInPresetFolder());

    // A file of that name outside the folder does not count, and names that
    // would lead there give no path at all.
    std::ofstream(folder + "../outside.xml") << "x";
    for (const char* name : {"", ".", "..", "../outside.xml", "sub/a.xml", "sub\\a.xml", "/etc/passwd",
                             "project:/a.xml"}) {
        params.setFileName(SequenceFileName(name));
        EXPECT_EQ(params.presetFileName(), "") << name;
        EXPECT_FALSE(params.presetFileExists()) << name;
    }

    // A folder of that name is not a preset file.
    std::filesystem::create_directories(folder + "Dir.xml");
    params.setFileName(SequenceFileName("Dir.xml"));
    EXPECT_FALSE(params.isInPresetFolder());

    // The file name travels through the element.
    params.setFileName(SequenceFileName("Fine 35mm_0001.xml"));
    std::unique_ptr<XMLElement> element(params.getXML());
    GrainParams read;
    ASSERT_TRUE(read.setXML(element.get()));
    EXPECT_TRUE(read.isInPresetFolder());
}
