#include "colour/ASCCDLLUT.h"
#include "colour/ASCCDLLUTListModel.h"
#include "colour/ASCCDLXML.h"
#include "colour/FilmGradingLUT.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileTestFolder.h"
#include "testsupport/ReferencePython.h"
#include "testsupport/TestGuiApplication.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QSize>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

auto* const folder = FileTestFolder::install();

ASCCDLLUT namedCDL(const std::string& name, float slope, float offset, float power, float saturation)
{
    ASCCDLLUT lut;
    lut.setName(name);
    for (int c = 0; c < 3; ++c) {
        lut.setSlope(c, slope + 0.1f * float(c));
        lut.setOffset(c, offset - 0.01f * float(c));
        lut.setPower(c, power + 0.05f * float(c));
    }
    lut.setSaturation(saturation);
    return lut;
}

FilmGradingLUT namedGrade(const std::string& name)
{
    FilmGradingLUT lut;
    lut.setName(name);
    lut.setContrast(FilmGradingLUT::MASTER, 0.2f);
    return lut;
}

// Rows announced by a model while this lives (the model may outlive it).
struct RowEvents
{
    QObject context;
    std::vector<std::pair<int, int>> inserted, removed, changed;
    explicit RowEvents(ASCCDLLUTListModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, &context,
                         [this](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, &context,
                         [this](const QModelIndex&, int first, int last) { removed.emplace_back(first, last); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex& a, const QModelIndex& b, const QList<int>&) {
                             changed.emplace_back(a.row(), b.row());
                         });
    }
};

// Runs a Python script with the arguments; false with a message when no
// interpreter could run it.
bool runPython(const char* script, const QStringList& arguments, std::string& output, int& exitCode)
{
    const QString python = ReferencePython::find();
    if (python.isEmpty())
        return false;
    const ReferencePython::Result run = ReferencePython::run(python, QStringList {"-c", script} + arguments);
    output = run.out + run.err;
    exitCode = run.exitCode;
    return run.finished;
}

std::vector<float> numbers(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::vector<float> values;
    float v;
    while (in >> v)
        values.push_back(v);
    return values;
}

} // namespace

TEST(ASCCDLLUTListModel, EntriesAreClonesWithUniqueIds)
{
    testGuiApplication();
    ASCCDLLUTListModel model;
    RowEvents events(model);
    ASCCDLLUT cdl = namedCDL("a", 1.1f, 0.0f, 1.0f, 1.0f);
    EXPECT_TRUE(model.addLut(cdl));
    EXPECT_TRUE(model.addLut(cdl)) << "a present id is no failure";
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(events.inserted, (std::vector<std::pair<int, int>> {{0, 0}}));
    cdl.setName("changed later");
    ColourLUT* stored = model.getLut(model.index(0, 0));
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, &cdl);
    EXPECT_EQ(stored->getName(), "a");

    EXPECT_EQ(model.getLut(QModelIndex()), nullptr);
    EXPECT_EQ(model.getLut(model.index(1, 0)), nullptr);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    EXPECT_EQ(model.flags(QModelIndex()), Qt::ItemIsEnabled);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

    // A second LUT of the same settings but its own id is another entry.
    ASCCDLLUT other = cdl;
    other.createNewId();
    model.addLut(other);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(model.removeLut(cdl.getId()));
    EXPECT_FALSE(model.removeLut(cdl.getId()));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(events.removed, (std::vector<std::pair<int, int>> {{0, 0}}));
}

TEST(ASCCDLLUTListModel, FilteredCopiesCarryRenamesBack)
{
    testGuiApplication();
    ASCCDLLUTListModel library;
    const ASCCDLLUT first = namedCDL("first", 1.0f, 0.1f, 1.0f, 1.0f);
    const FilmGradingLUT grade = namedGrade("graded");
    const ASCCDLLUT second = namedCDL("second", 0.9f, 0.0f, 1.2f, 0.8f);
    library.addLut(first);
    library.addLut(grade);
    library.addLut(second);

    std::unique_ptr<ASCCDLLUTListModel> cdls = library.createFilteredModel("ASC CDL");
    ASSERT_EQ(cdls->rowCount(), 2);
    EXPECT_EQ(cdls->getLut(cdls->index(0, 0))->getId(), first.getId());
    EXPECT_EQ(cdls->getLut(cdls->index(1, 0))->getId(), second.getId());
    EXPECT_EQ(library.createFilteredModel("asc cdl")->rowCount(), 0) << "the type must match exactly";
    EXPECT_EQ(library.createFilteredModel("Film Grading")->rowCount(), 1);

    RowEvents events(library);
    ASSERT_TRUE(cdls->setData(cdls->index(1, 0), QString::fromUtf8("zweite Einstellung ä"), Qt::EditRole));
    const ColourLUT* renamed = cdls->getLut(cdls->index(1, 0));
    EXPECT_TRUE(library.updateLut(renamed->getId(), *renamed));
    EXPECT_EQ(library.data(library.index(2, 0), Qt::DisplayRole).toString(), QString::fromUtf8("zweite Einstellung ä"));
    EXPECT_EQ(events.changed, (std::vector<std::pair<int, int>> {{2, 2}}));

    // Unknown ids and other kinds are refused; the entry keeps its settings.
    EXPECT_FALSE(library.updateLut(ASCCDLLUT().getId(), *renamed));
    ASCCDLLUT intruder = namedCDL("graded", 2.0f, 0.0f, 1.0f, 1.0f);
    intruder.setId(grade.getId());
    EXPECT_FALSE(library.updateLut(grade.getId(), intruder));
    const ColourLUT* kept = library.getLut(library.index(1, 0));
    EXPECT_EQ(kept->type(), "Film Grading");
    EXPECT_TRUE(*kept == grade);
}

TEST(ASCCDLLUTListModel, DataRolesAndRenaming)
{
    testGuiApplication();
    ASCCDLLUTListModel model;
    model.addLut(namedCDL("plain", 1.0f, 0.0f, 1.0f, 1.0f));
    const QModelIndex index = model.index(0, 0);
    EXPECT_EQ(model.data(index, Qt::DisplayRole).toString(), "plain");
    EXPECT_EQ(model.data(index, Qt::SizeHintRole).toSize(), QSize(85, 62));
    EXPECT_FALSE(model.data(index, Qt::EditRole).isValid());
    EXPECT_FALSE(model.data(model.index(3, 0), Qt::DisplayRole).isValid());
    const QPixmap black = model.data(index, Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(black.size(), QSize(75, 42));
    EXPECT_EQ(black.toImage().pixel(10, 10), qRgb(0, 0, 0));

    EXPECT_FALSE(model.setData(index, "other", Qt::DisplayRole));
    EXPECT_EQ(model.data(index, Qt::DisplayRole).toString(), "plain");
    EXPECT_FALSE(model.setData(QModelIndex(), "other", Qt::EditRole));
    EXPECT_TRUE(model.setData(index, "renamed", Qt::EditRole));
    EXPECT_EQ(model.getLut(index)->getName(), "renamed");
}

TEST(ASCCDLLUTListModel, ThumbnailDecorationIsFlippedAndOpaque)
{
    testGuiApplication();
    // A picture whose bottom row (y 0) is red and the rest blue.
    std::unique_ptr<Raster> source(createRaster("source", Pix::RGB8_, 0, 149, 0, 83, true));
    for (int y = 0; y < 84; ++y)
        for (int x = 0; x < 150; ++x)
            source->setRGB(x, y, y < 2 ? 1.0f : 0.0f, 0.0f, y < 2 ? 0.0f : 1.0f);
    ASCCDLLUT lut;
    ASSERT_TRUE(lut.makeThumbnail(*source, false));
    ASSERT_NE(lut.getThumbnail(), nullptr);
    ASCCDLLUTListModel model;
    model.addLut(lut);
    const QImage image = model.data(model.index(0, 0), Qt::DecorationRole).value<QPixmap>().toImage();
    ASSERT_EQ(image.size(), QSize(lut.getThumbnail()->width(), lut.getThumbnail()->height()));
    EXPECT_EQ(image.pixel(5, image.height() - 1), qRgb(255, 0, 0)) << "the raster's first row is the bottom line";
    EXPECT_EQ(image.pixel(5, 0), qRgb(0, 0, 255));
}

TEST(ASCCDLLUTListModel, ClearAnnouncesEveryRowOnce)
{
    testGuiApplication();
    ASCCDLLUTListModel model;
    RowEvents events(model);
    model.clear();
    EXPECT_TRUE(events.removed.empty());
    for (int i = 0; i < 3; ++i)
        model.addLut(namedCDL("n" + std::to_string(i), 1.0f, 0.0f, 1.0f, 1.0f));
    model.clear();
    EXPECT_EQ(events.removed, (std::vector<std::pair<int, int>> {{0, 2}}));
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ASCCDLXML, ExportedCollectionReadsInPythonAndBack)
{
    testGuiApplication();
    ASCCDLLUTListModel model;
    const ASCCDLLUT a = namedCDL("sh010 & <grade>", 1.2f, -0.0123456f, 0.95f, 0.8f);
    const FilmGradingLUT grade = namedGrade("not a cdl");
    const ASCCDLLUT b = namedCDL("sh020", 0.7f, 0.05f, 1.25f, 1.1f);
    model.addLut(a);
    model.addLut(grade);
    model.addLut(b);

    const std::string path = folder->freshFolder("ccc") + "/grades.ccc";
    EXPECT_FALSE(ASCCDLXML::exportXML(path, model, {}));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(ASCCDLXML::exportXML(path, model, {model.index(1, 0)})) << "a selection without a CDL";
    EXPECT_FALSE(std::filesystem::exists(path));

    AssertionCapture capture;
    const QModelIndexList selection {model.index(2, 0), model.index(1, 0), model.index(0, 0), QModelIndex()};
    ASSERT_TRUE(ASCCDLXML::exportXML(path, model, selection));
    EXPECT_NE(capture.text().find("ASCCDLXML::exportXML: Assertion 'exportLut != NULL'"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));

    const char* script = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
ns = "{urn:ASC:CDL:v1.01}"
assert root.tag == ns + "ColorCorrectionCollection", root.tag
for cc in root:
    assert cc.tag == ns + "ColorCorrection", cc.tag
    sop = cc.find(ns + "SOPNode")
    sat = cc.find(ns + "SatNode")
    print(cc.get("id"))
    for name in ("Slope", "Offset", "Power"):
        print(sop.find(ns + name).text)
    print(sat.find(ns + "Saturation").text)
)";
    std::string output;
    int exitCode = -1;
    if (!runPython(script, {QString::fromStdString(path)}, output, exitCode))
        GTEST_SKIP() << "python3 is not available";
    ASSERT_EQ(exitCode, 0) << output;
    std::istringstream lines(output);
    std::vector<std::string> text;
    for (std::string line; std::getline(lines, line);)
        text.push_back(line);
    ASSERT_EQ(text.size(), 10u) << output;
    const ASCCDLLUT* expected[2] = {&b, &a};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(text[size_t(i * 5)], expected[i]->getName());
        const std::vector<float> slope = numbers(text[size_t(i * 5 + 1)]);
        const std::vector<float> offset = numbers(text[size_t(i * 5 + 2)]);
        const std::vector<float> power = numbers(text[size_t(i * 5 + 3)]);
        ASSERT_EQ(slope.size(), 3u);
        ASSERT_EQ(offset.size(), 3u);
        ASSERT_EQ(power.size(), 3u);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(slope[size_t(c)], expected[i]->getSlope(c), 1e-5);
            EXPECT_NEAR(offset[size_t(c)], expected[i]->getOffset(c), 1e-6);
            EXPECT_NEAR(power[size_t(c)], expected[i]->getPower(c), 1e-5);
        }
        EXPECT_NEAR(numbers(text[size_t(i * 5 + 4)]).at(0), expected[i]->getSaturation(), 1e-5);
    }

    // And back: names and values to six significant digits, in the plain
    // form, with pivots 0 and 1.
    const std::vector<std::unique_ptr<ColourLUT>> luts = ASCCDLXML::importXML(path);
    ASSERT_EQ(luts.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const auto* lut = dynamic_cast<const ASCCDLLUT*>(luts[size_t(i)].get());
        ASSERT_NE(lut, nullptr);
        EXPECT_EQ(lut->getName(), expected[i]->getName());
        EXPECT_NE(lut->getId(), expected[i]->getId());
        EXPECT_TRUE(lut->isASC());
        EXPECT_EQ(lut->getLowPivot(), 0.0f);
        EXPECT_EQ(lut->getHighPivot(), 1.0f);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(lut->getSlope(c), expected[i]->getSlope(c), 1e-5);
            EXPECT_NEAR(lut->getOffset(c), expected[i]->getOffset(c), 1e-7);
            EXPECT_NEAR(lut->getPower(c), expected[i]->getPower(c), 1e-5);
            EXPECT_NEAR(lut->getGain(c), expected[i]->getGain(c), 1e-5);
        }
        EXPECT_NEAR(lut->getSaturation(), expected[i]->getSaturation(), 1e-5);
    }
}

TEST(ASCCDLXML, ReadsCollectionsWrittenByPython)
{
    const std::string dir = folder->freshFolder("python");
    const char* script = R"(
import sys, xml.etree.ElementTree as ET
ET.register_namespace("", "urn:ASC:CDL:v1.01")
ns = "{urn:ASC:CDL:v1.01}"
def add(parent, name, text=None, **attrs):
    e = ET.SubElement(parent, ns + name, attrs)
    if text is not None:
        e.text = text
    return e
root = ET.Element(ns + "ColorCorrectionCollection")
add(root, "InputDescription", "camera log")
cc = add(root, "ColorCorrection", id="alt")
sop = add(cc, "ASC_SOP")
add(sop, "Slope", "1.1 1.2 1.3")
add(sop, "Offset", " -0.01 0.02 +0.03 ")
add(sop, "Power", "1.0 1.0")
add(add(cc, "ASC_SAT"), "Saturation", "0.5")
both = add(root, "ColorCorrection", id="both")
add(add(both, "SOPNode"), "Slope", "2 2 2")
add(add(both, "ASC_SOP"), "Slope", "3 3 3")
add(add(both, "ASC_SAT"), "Saturation", "0.25")
add(add(both, "SatNode"), "Saturation", "-0.5")
add(root, "ColorCorrection")
add(root, "ColorCorrection", id="both")
ET.ElementTree(root).write(sys.argv[1] + "/python.ccc", xml_declaration=True, encoding="UTF-8")
other = ET.Element("{urn:ASC:CDL:v1.2}ColorCorrectionCollection")
add(other, "ColorCorrection", id="x")
ET.ElementTree(other).write(sys.argv[1] + "/newer.ccc", xml_declaration=True, encoding="UTF-8")
)";
    std::string output;
    int exitCode = -1;
    if (!runPython(script, {QString::fromStdString(dir)}, output, exitCode))
        GTEST_SKIP() << "python3 is not available";
    ASSERT_EQ(exitCode, 0) << output;

    const std::vector<std::unique_ptr<ColourLUT>> luts = ASCCDLXML::importXML(dir + "/python.ccc");
    ASSERT_EQ(luts.size(), 3u) << "a correction without id is skipped";
    const auto* alt = dynamic_cast<const ASCCDLLUT*>(luts[0].get());
    const auto* both = dynamic_cast<const ASCCDLLUT*>(luts[1].get());
    const auto* again = dynamic_cast<const ASCCDLLUT*>(luts[2].get());
    ASSERT_TRUE(alt && both && again);
    EXPECT_EQ(alt->getName(), "alt");
    EXPECT_FLOAT_EQ(alt->getSlope(2), 1.3f);
    EXPECT_FLOAT_EQ(alt->getOffset(0), -0.01f);
    EXPECT_FLOAT_EQ(alt->getOffset(2), 0.03f);
    EXPECT_EQ(alt->getPower(0), 1.0f) << "two numbers leave the default";
    EXPECT_EQ(alt->getSaturation(), 0.5f);
    EXPECT_EQ(both->getSlope(1), 2.0f) << "SOPNode wins over ASC_SOP";
    EXPECT_EQ(both->getSaturation(), 1.0f) << "SatNode wins, and a negative saturation is ignored";
    EXPECT_EQ(again->getName(), "both");
    EXPECT_NE(again->getId(), both->getId());

    EXPECT_TRUE(ASCCDLXML::importXML(dir + "/newer.ccc").empty());
}

// A decision list means the plain ASC formula wherever it is read: the
// imported grades give the colours OpenColorIO gives for the same file.
TEST(ASCCDLXML, ImportedGradesMatchOpenColorIO)
{
    const std::string dir = folder->freshFolder("ocio");
    const std::string path = dir + "/shots.ccc";
    FileTestFolder::writeFile(path,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<ColorCorrectionCollection xmlns=\"urn:ASC:CDL:v1.01\">\n"
                              " <ColorCorrection id=\"warm\"><SOPNode><Slope>1.2 0.9 1.05</Slope>"
                              "<Offset>-0.02 0.03 0</Offset><Power>1.1 0.95 1.3</Power></SOPNode>"
                              "<SatNode><Saturation>0.85</Saturation></SatNode></ColorCorrection>\n"
                              " <ColorCorrection id=\"crushed\"><SOPNode><Slope>0.7 1.4 2</Slope>"
                              "<Offset>0.1 -0.15 0.05</Offset><Power>0.6 1.8 1</Power></SOPNode>"
                              "<SatNode><Saturation>1.3</Saturation></SatNode></ColorCorrection>\n"
                              " <ColorCorrection id=\"grey\"><SOPNode><Slope>1 1 1</Slope><Offset>0 0 0</Offset>"
                              "<Power>2.2 2.2 2.2</Power></SOPNode><SatNode><Saturation>0</Saturation></SatNode>"
                              "</ColorCorrection>\n"
                              "</ColorCorrectionCollection>\n");
    const std::vector<std::unique_ptr<ColourLUT>> luts = ASCCDLXML::importXML(path);
    ASSERT_EQ(luts.size(), 3u);

    const float samples[] = {-0.1f, 0.0f, 0.05f, 0.18f, 0.33f, 0.5f, 0.72f, 0.9f, 1.0f, 1.2f};
    const std::string dataPath = dir + "/colours.txt";
    {
        std::ofstream out(dataPath);
        out.imbue(std::locale::classic());
        out.precision(9);
        for (const std::unique_ptr<ColourLUT>& lut : luts) {
            const auto* cdl = dynamic_cast<const ASCCDLLUT*>(lut.get());
            ASSERT_NE(cdl, nullptr);
            EXPECT_TRUE(cdl->isASC()) << cdl->getName();
            for (float r : samples)
                for (float g : {samples[0], samples[3], samples[6], samples[9]})
                    for (float b : {samples[2], samples[5], samples[8]}) {
                        float c[3] = {r, g, b};
                        cdl->lookup(c[0], c[1], c[2]);
                        out << cdl->getName() << ' ' << r << ' ' << g << ' ' << b << ' ' << c[0] << ' ' << c[1]
                            << ' ' << c[2] << '\n';
                    }
        }
    }

    // Exit 3: no OpenColorIO in this interpreter; 1: a colour differs.
    const char* script = R"(
import sys
try:
    import PyOpenColorIO as OCIO
except ImportError:
    sys.exit(3)
config = OCIO.Config.CreateRaw()
processors = {}
worst = 0.0
count = 0
for line in open(sys.argv[2]):
    v = line.split()
    if v[0] not in processors:
        t = OCIO.CDLTransform.CreateFromFile(sys.argv[1], v[0])
        t.setStyle(OCIO.CDL_ASC)
        processors[v[0]] = config.getProcessor(t).getOptimizedCPUProcessor(OCIO.OPTIMIZATION_NONE)
    got = processors[v[0]].applyRGB([float(x) for x in v[1:4]])
    for a, b in zip(got, v[4:7]):
        worst = max(worst, abs(a - float(b)))
    count += 1
print("compared %d colours of %d grades, largest difference %.3g" % (count, len(processors), worst))
sys.exit(0 if worst <= 1e-6 and count > 0 else 1)
)";
    const QString python = ReferencePython::find("PyOpenColorIO");
    if (python.isEmpty())
        GTEST_SKIP() << "no Python with PyOpenColorIO (install python3-pyopencolorio)";
    const ReferencePython::Result run =
        ReferencePython::run(python, {"-c", script, QString::fromStdString(path), QString::fromStdString(dataPath)},
                             120000);
    const std::string output = run.out + run.err;
    EXPECT_TRUE(run.succeeded()) << output;
    std::printf("%s", output.c_str());
}

TEST(ASCCDLXML, DamagedFilesGiveNothing)
{
    const std::string dir = folder->freshFolder("damaged");
    struct Case
    {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"wrongroot", "<?xml version=\"1.0\"?><ColorDecisionList xmlns=\"urn:ASC:CDL:v1.01\">"
                      "<ColorCorrection id=\"a\"/></ColorDecisionList>"},
        {"nonamespace", "<ColorCorrectionCollection><ColorCorrection id=\"a\"/></ColorCorrectionCollection>"},
        {"cut", "<ColorCorrectionCollection xmlns=\"urn:ASC:CDL:v1.01\"><ColorCorrection id=\"a\"><SOPNode>"},
        {"empty", ""},
        {"binary", "\x01\x02\xff<\x00"},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name + ".ccc";
        FileTestFolder::writeFile(path, c.text);
        EXPECT_TRUE(ASCCDLXML::importXML(path).empty()) << c.name;
    }
    EXPECT_TRUE(ASCCDLXML::importXML(dir + "/missing.ccc").empty());
    EXPECT_TRUE(ASCCDLXML::importXML(dir).empty()) << "a folder is no file";
    const std::string pipe = dir + "/pipe.ccc";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_TRUE(ASCCDLXML::importXML(pipe).empty()) << "a pipe is not waited on";

    // A minimal good file for contrast.
    const std::string good = dir + "/good.ccc";
    FileTestFolder::writeFile(good, "<ColorCorrectionCollection xmlns=\"urn:ASC:CDL:v1.01\">"
                                    "<ColorCorrection id=\"a\"/></ColorCorrectionCollection>");
    const auto luts = ASCCDLXML::importXML(good);
    ASSERT_EQ(luts.size(), 1u);
    EXPECT_FALSE(luts[0]->hasEffect());
}
