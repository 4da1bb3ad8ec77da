#include "clips/RasterClip.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/ReferencePython.h"
#include "tree/NodeRasterClip.h"
#include "tree/TrackingTreeNode.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <unistd.h>

#include <cstdio>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Footage whose valid frames are listed and whose attribute map names the
// frame it was asked for, so the tests see which source frame a node frame
// reaches.
class FootageClip : public RasterClip
{
public:
    FootageClip(const std::string& name, int first, int last, std::set<int> valid = {})
        : RasterClip(nullptr, name, 0), valid_(std::move(valid))
    {
        setFrameRange(first, last);
    }
    FootageClip* clone() const override { return new FootageClip(*this); }
    bool frameValid(int frame) const override { return valid_.count(frame) != 0; }
    AttributeMap getSourceAttributes(int frame) const override { return {{"frame", std::to_string(frame)}}; }

private:
    std::set<int> valid_;
};

// A node that paints every pixel with the frame number over 100 and keeps
// what it was asked.
class PaintingNode : public TrackingTreeNode
{
public:
    PaintingNode() : TrackingTreeNode("Painter") {}
    PaintingNode(const PaintingNode& other, bool light) : TrackingTreeNode(other, light) {}
    std::string nodeType() const override { return "Painter"; }
    TrackingTreeNode* clone(bool light) const override { return new PaintingNode(*this, light); }
    bool traverseForRaster(int label, int frame, Raster& raster, int mode) override
    {
        asked.push_back({label, frame, mode});
        raster.fill(frame / 100.0f, frame / 100.0f, frame / 100.0f, 1.0f);
        return true;
    }
    struct Request
    {
        int label, frame, mode;
    };
    std::vector<Request> asked;
};

std::unique_ptr<Raster> smallRaster()
{
    return std::unique_ptr<Raster>(createRaster("out", Pix::RGBAF_, 0, 3, 0, 2, true));
}

struct Range
{
    int first, last;
};

Range rangeOf(const Clip& clip)
{
    Range r{-99, -99};
    clip.getFrameRange(r.first, r.last);
    return r;
}

// The project's clips for the look-up hook: the test installs it and
// removes it again.
std::map<UniqueId, RasterClip*>& projectClips()
{
    static std::map<UniqueId, RasterClip*> clips;
    return clips;
}

RasterClip* findProjectClip(const UniqueId& id)
{
    const auto it = projectClips().find(id);
    return it == projectClips().end() ? nullptr : it->second;
}

struct ProjectClipScope
{
    explicit ProjectClipScope(RasterClip* clip)
    {
        projectClips()[clip->getId()] = clip;
        NodeRasterClip::setProjectClipSource(&findProjectClip);
    }
    ~ProjectClipScope()
    {
        projectClips().clear();
        NodeRasterClip::setProjectClipSource(nullptr);
    }
};

// Writes the element as a document in the test's temporary folder; the
// path, empty when it could not be written.
std::string writeDocument(const XMLElement& root, const std::string& name)
{
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return {};
    const bool ok = XMLDocument::writeDocument(file, &root);
    return std::fclose(file) == 0 && ok ? path : std::string();
}

bool xmllintAccepts(const std::string& path)
{
    QProcess process;
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QString::fromStdString(path)});
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The root's children as Python's xml.etree reads them, one "tag=text" a
// line.
std::string etreeChildren(const std::string& path)
{
    static const char* script = R"PY(
import sys
import xml.etree.ElementTree as ET
for child in ET.parse(sys.argv[1]).getroot():
    sys.stdout.buffer.write((child.tag + "=" + (child.text or "") + "\n").encode("utf-8"))
)PY";
    const ReferencePython::Result result =
        ReferencePython::run(ReferencePython::find(), {QStringLiteral("-c"), QString::fromUtf8(script),
                                                       QString::fromStdString(path)});
    return result.succeeded() ? result.out : "python failed: " + result.err;
}

} // namespace

TEST(NodeRasterClip, FrameRangeFollowsTheSourceFieldsAndPoints)
{
    const struct
    {
        const char* what;
        int sourceFirst, sourceLast;
        bool fields;
        int in, out;
        bool retimed;
        Range expected;
    } cases[] = {
        {"the source's own range", 10, 20, false, -1, -1, false, {10, 20}},
        {"two fields per source frame", 10, 20, true, -1, -1, false, {20, 40}},
        {"points inside the range cut it", 10, 20, false, 12, 15, false, {12, 15}},
        {"points outside the range stay inside it", 10, 20, false, 2, 30, false, {10, 20}},
        {"retimed takes the points whatever the source", 0, 100, false, 5, 8, true, {5, 8}},
        {"retimed out below in keeps the source's last", 0, 100, false, 5, 3, true, {5, 100}},
        {"out below in keeps the source's last", 0, 100, false, 5, 3, false, {5, 100}},
        {"out below in, source starting later", 9, 100, false, 5, 3, false, {9, 100}},
        {"retimed out below first is lifted to first", 0, 100, false, 50, 60, true, {50, 60}},
        {"no in point leaves the out point unused", 0, 100, false, -1, 40, false, {0, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FootageClip footage("plate", c.sourceFirst, c.sourceLast);
        const NodeRasterClip clip(&footage, nullptr, nullptr, 0, "NodeRasterClip", c.fields, c.in, c.out, c.retimed);
        const Range r = rangeOf(clip);
        EXPECT_EQ(r.first, c.expected.first);
        EXPECT_EQ(r.last, c.expected.last);
    }
}

TEST(NodeRasterClip, FieldSeparationAsksTheSourceForHalfTheFrame)
{
    const FootageClip footage("plate", 10, 20, {15});
    const NodeRasterClip clip(&footage, nullptr, nullptr, 0, "NodeRasterClip", true, -1, -1, false);
    EXPECT_TRUE(clip.frameValid(31));
    EXPECT_TRUE(clip.frameValid(30));
    EXPECT_FALSE(clip.frameValid(32));
    EXPECT_EQ(clip.getSourceAttributes(31).at("frame"), "15");
    // Negative frames are not halved for the attributes (the source decides).
    EXPECT_EQ(clip.getSourceAttributes(-3).at("frame"), "-3");
}

// A clip without a source, as a node without an input clip would make it
// (a reported failed check).
std::unique_ptr<NodeRasterClip> withoutSource(bool retimed, int in = -1, int out = -1)
{
    AssertionCapture capture;
    auto clip = std::make_unique<NodeRasterClip>(nullptr, nullptr, nullptr, 0, "NodeRasterClip", false, in, out,
                                                 retimed);
    EXPECT_EQ(capture.reports(), 1);
    return clip;
}

TEST(NodeRasterClip, ValidityRulesInOrder)
{
    const FootageClip footage("plate", 0, 10, {4});
    const struct
    {
        const char* what;
        bool withSource, retimed, outOfRange;
        int frame;
        bool valid;
    } cases[] = {
        {"the source decides", true, false, false, 4, true},
        {"the source refuses", true, false, false, 5, false},
        {"retimed serves every frame", true, true, false, 5, true},
        {"out of range serves every frame", true, false, true, 5000, true},
        {"no source comes before retimed", false, true, false, 4, false},
        {"out of range comes before no source", false, false, true, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto clip = c.withSource ? std::make_unique<NodeRasterClip>(&footage, nullptr, nullptr, 0, "NodeRasterClip",
                                                                    false, -1, -1, c.retimed)
                                 : withoutSource(c.retimed);
        clip->setOutOfRange(c.outOfRange);
        EXPECT_EQ(clip->frameValid(c.frame), c.valid);
    }
}

TEST(NodeRasterClip, OutOfRangeServesInToOutAndClampsAttributeLookUps)
{
    const FootageClip footage("plate", 10, 20, {});
    NodeRasterClip clip(&footage, nullptr, nullptr, 0, "NodeRasterClip", false, -1, -1, false);
    clip.setOutOfRange(true);
    Range r = rangeOf(clip);
    EXPECT_EQ(r.first, -1);
    EXPECT_EQ(r.last, -1);

    NodeRasterClip pointed(&footage, nullptr, nullptr, 0, "NodeRasterClip", false, 0, 40, false);
    pointed.setOutOfRange(true);
    r = rangeOf(pointed);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.last, 40);
    EXPECT_EQ(pointed.getSourceAttributes(35).at("frame"), "20");
    EXPECT_EQ(pointed.getSourceAttributes(3).at("frame"), "10");
    EXPECT_EQ(pointed.getSourceAttributes(12).at("frame"), "12");
}

TEST(NodeRasterClip, RetimedOrSourcelessClipsHaveNoAttributes)
{
    const FootageClip footage("plate", 0, 10);
    const NodeRasterClip retimed(&footage, nullptr, nullptr, 0, "NodeRasterClip", false, 5, 8, true);
    EXPECT_TRUE(retimed.getSourceAttributes(6).empty());
    EXPECT_TRUE(withoutSource(false)->getSourceAttributes(6).empty());
}

TEST(NodeRasterClip, DescribesItselfThroughItsSourceCopy)
{
    FootageClip footage("plate", 100, 200);
    footage.setTimecode(Timecode(3600 * 25, 25, 1));
    footage.setSourceMaterial("/footage/plate.####.exr");
    NodeRasterClip clip(&footage, nullptr, nullptr, 0, "NodeRasterClip", true, -1, -1, false);
    clip.setNameExtension("_L");

    EXPECT_EQ(clip.name(), "plate_L");
    EXPECT_FLOAT_EQ(clip.frameRate(), 25.0f);
    EXPECT_EQ(clip.getSourceMaterial(), "/footage/plate.####.exr");
    // Same frame number as asked: neither the fields nor the points move it.
    EXPECT_EQ(clip.timecodeAt(150, false), footage.timecodeAt(150, false));
    EXPECT_EQ(clip.edgecodeAt(150, false), footage.edgecodeAt(150, false));
    // Tracks made on the node's output belong to the footage.
    EXPECT_EQ(clip.trackClipId(), footage.getId());

    // A snapshot: later changes of the footage do not reach it.
    footage.setName("renamed");
    footage.setFrameRange(0, 5);
    EXPECT_EQ(clip.name(), "plate_L");
    EXPECT_EQ(rangeOf(clip).last, 400);
}

TEST(NodeRasterClip, WithoutSourceFallsBackToItsOwnValues)
{
    auto clip = withoutSource(false, 3, 9);
    clip->setFrameRate(30.0f);
    clip->setSourceMaterial("own");
    EXPECT_EQ(clip->name(), "Unknown source clip");
    EXPECT_FLOAT_EQ(clip->frameRate(), 30.0f);
    EXPECT_EQ(clip->getSourceMaterial(), "own");
    const Range r = rangeOf(*clip);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.last, 0);
    EXPECT_EQ(clip->timecodeAt(4, false), clip->Clip::timecodeAt(4, false));
}

TEST(NodeRasterClip, ReadsFramesThroughTheNodeAndRefusesWrites)
{
    const FootageClip footage("plate", 0, 10);
    PaintingNode node;
    NodeRasterClip clip(&footage, nullptr, &node, 2, "NodeRasterClip", false, -1, -1, false);
    auto raster = smallRaster();
    EXPECT_TRUE(clip.readRaster(7, *raster, 0x40));
    ASSERT_EQ(node.asked.size(), 1u);
    EXPECT_EQ(node.asked[0].label, 2);
    EXPECT_EQ(node.asked[0].frame, 7);
    EXPECT_EQ(node.asked[0].mode, 0x40);
    float r, g, b, a;
    raster->getRGBA(3, 2, r, g, b, a);
    EXPECT_FLOAT_EQ(r, 0.07f);
    EXPECT_FALSE(clip.writeRaster(7, *raster, 0, {}));

    // A node whose type has no image output produces nothing.
    class SilentNode : public TrackingTreeNode
    {
    public:
        SilentNode() : TrackingTreeNode("Silent") {}
        std::string nodeType() const override { return "Silent"; }
        TrackingTreeNode* clone(bool) const override { return new SilentNode; }
    } silent;
    NodeRasterClip quiet(&footage, nullptr, &silent, 0, "NodeRasterClip", false, -1, -1, false);
    EXPECT_FALSE(quiet.readRaster(7, *raster, 0));
}

TEST(NodeRasterClip, WithoutNodeFramesReadAsZero)
{
    const FootageClip footage("plate", 0, 10);
    NodeRasterClip clip(&footage, nullptr, nullptr, 0, "NodeRasterClip", false, -1, -1, false);
    auto raster = smallRaster();
    raster->fill(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_FALSE(clip.readRaster(3, *raster, 0));
    for (int y = 0; y <= 2; ++y)
        for (int x = 0; x <= 3; ++x) {
            float r, g, b, a;
            raster->getRGBA(x, y, r, g, b, a);
            EXPECT_EQ(r + g + b + a, 0.0f) << x << "," << y;
        }
}

TEST(NodeRasterClip, CopiesOwnTheirSourceCopy)
{
    const FootageClip footage("plate", 0, 10);
    PaintingNode node;
    auto original = std::make_unique<NodeRasterClip>(&footage, nullptr, &node, 1, "NodeRasterClip", true, 2, 9, true);
    original->setNameExtension("_R");
    original->setOutOfRange(true);
    std::unique_ptr<NodeRasterClip> copy(original->clone());
    ASSERT_NE(copy->sourceClip(), nullptr);
    EXPECT_NE(copy->sourceClip(), original->sourceClip());
    EXPECT_EQ(copy->sourceClip()->getId(), footage.getId());
    EXPECT_EQ(copy->node(), &node);
    EXPECT_EQ(copy->inputLabel(), 1);
    EXPECT_TRUE(copy->fieldSeparation());
    EXPECT_TRUE(copy->retimed());
    EXPECT_TRUE(copy->outOfRange());
    EXPECT_EQ(copy->inPoint(), 2);
    EXPECT_EQ(copy->outPoint(), 9);
    EXPECT_EQ(copy->name(), "plate_R");
    EXPECT_TRUE(NodeRasterClip::isType(copy.get()));
    original.reset();
    // The copy's source outlives the original.
    EXPECT_EQ(copy->name(), "plate_R");
    EXPECT_EQ(copy->trackClipId(), footage.getId());
}

TEST(NodeRasterClip, WritesItsChildrenInOrder)
{
    FootageClip footage("plate", 0, 10);
    NodeRasterClip clip(&footage, nullptr, nullptr, 3, "NodeRasterClip", true, 2, 9, false);
    clip.setNameExtension("_L & <R>");
    clip.setOutOfRange(true);
    std::unique_ptr<XMLElement> element(clip.getXML());
    EXPECT_EQ(element->getAttribute("type"), "NodeRasterClip");

    const std::string path = writeDocument(*element, "node-clip.xml");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(xmllintAccepts(path));
    const std::string outline = etreeChildren(path);
    const std::string tail = "id=" + footage.getIdString() +
                             "\ninputLabel=3\nfieldSeparation=1\nretimed=0\ninPoint=2\noutPoint=9\n"
                             "nameExtension=_L & <R>\noutOfRange=1\n";
    ASSERT_GE(outline.size(), tail.size());
    EXPECT_EQ(outline.substr(outline.size() - tail.size()), tail) << outline;
    std::remove(path.c_str());
}

TEST(NodeRasterClip, ReadsBackThroughTheProjectsClip)
{
    FootageClip footage("plate", 0, 10);
    const ProjectClipScope project(&footage);
    NodeRasterClip clip(&footage, nullptr, nullptr, 3, "NodeRasterClip", true, 2, 9, true);
    clip.setNameExtension("_L");
    clip.setOutOfRange(true);
    std::unique_ptr<XMLElement> element(clip.getXML());

    PaintingNode node;
    const FootageClip other("other", 0, 1);
    NodeRasterClip read(&other, nullptr, &node, 0, "NodeRasterClip", false, -1, -1, false);
    read.buildFromXML(*element);
    ASSERT_NE(read.sourceClip(), nullptr);
    EXPECT_NE(read.sourceClip(), &footage);
    EXPECT_EQ(read.sourceClip()->getId(), footage.getId());
    EXPECT_EQ(read.inputLabel(), 3);
    EXPECT_TRUE(read.fieldSeparation());
    EXPECT_TRUE(read.retimed());
    EXPECT_TRUE(read.outOfRange());
    EXPECT_EQ(read.inPoint(), 2);
    EXPECT_EQ(read.outPoint(), 9);
    EXPECT_EQ(read.name(), "plate_L");
    // Reading never touches the node.
    EXPECT_EQ(read.node(), &node);
}

TEST(NodeRasterClip, ReadingResetsWhatTheElementDoesNotSupply)
{
    FootageClip footage("plate", 0, 10);
    const ProjectClipScope project(&footage);
    const std::string id = footage.getIdString();
    const struct
    {
        const char* what;
        std::vector<std::pair<const char*, std::string>> children;
        bool hasSource;
        int label, in, out;
        bool fields, retimed, outOfRange;
        const char* extension;
    } cases[] = {
        {"no id: everything stays reset", {{"inputLabel", "4"}, {"retimed", "1"}, {"nameExtension", "_x"}},
         false, 0, -1, -1, false, false, false, ""},
        {"an id of no project clip: settings but no source",
         {{"id", "00000000-0000-0000-0000-000000000001"}, {"inputLabel", "4"}, {"retimed", "1"}},
         false, 4, -1, -1, false, true, false, ""},
        {"an id that does not parse: settings but no source", {{"id", "plate"}, {"inPoint", "7"}},
         false, 0, 7, -1, false, false, false, ""},
        {"flags read true only for 1", {{"id", id}, {"fieldSeparation", "true"}, {"retimed", "yes"},
                                         {"outOfRange", "1"}},
         true, 0, -1, -1, false, false, true, ""},
        {"unparsable numbers keep the reset value", {{"id", id}, {"inputLabel", "two"}, {"inPoint", ""},
                                                      {"outPoint", " 12 frames"}},
         true, 0, -1, 12, false, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PaintingNode node;
        NodeRasterClip clip(&footage, nullptr, &node, 9, "NodeRasterClip", true, 1, 2, true);
        clip.setNameExtension("_old");
        clip.setOutOfRange(true);
        XMLElement element("clip");
        element.setAttribute("type", "NodeRasterClip");
        for (const auto& [name, text] : c.children)
            element.addChild(new XMLElement(name, text));
        clip.buildFromXML(element);
        EXPECT_EQ(clip.sourceClip() != nullptr, c.hasSource);
        EXPECT_EQ(clip.inputLabel(), c.label);
        EXPECT_EQ(clip.inPoint(), c.in);
        EXPECT_EQ(clip.outPoint(), c.out);
        EXPECT_EQ(clip.fieldSeparation(), c.fields);
        EXPECT_EQ(clip.retimed(), c.retimed);
        EXPECT_EQ(clip.outOfRange(), c.outOfRange);
        EXPECT_EQ(clip.nameExtension(), c.extension);
    }
}

TEST(NodeRasterClip, SavedWithoutSourceReadsBackReset)
{
    auto clip = withoutSource(true, 4, 8);
    clip->setNameExtension("_L");
    std::unique_ptr<XMLElement> element(clip->getXML());
    EXPECT_EQ(element->findChild("id"), nullptr);

    FootageClip footage("plate", 0, 10);
    NodeRasterClip read(&footage, nullptr, nullptr, 5, "NodeRasterClip", true, 1, 2, true);
    read.buildFromXML(*element);
    EXPECT_EQ(read.sourceClip(), nullptr);
    EXPECT_EQ(read.inputLabel(), 0);
    EXPECT_EQ(read.inPoint(), -1);
    EXPECT_EQ(read.outPoint(), -1);
    EXPECT_FALSE(read.retimed());
    EXPECT_FALSE(read.fieldSeparation());
    EXPECT_EQ(read.nameExtension(), "");
}
