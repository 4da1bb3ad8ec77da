#include "nodes/tracking/Auto2DNode.h"
#include "nodes/tracking/StereoAuto2DNode.h"

#include "nodes/tracking/engine/TrackClip.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "tree/SceneObject.h"
#include "tree/SceneObjectGroup.h"
#include "utils/FileLocations.h"
#include "utils/FolderContainment.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include "testsupport/FileSizeLimit.h"
#include "testsupport/FileTestFolder.h"
#include "testsupport/ReferencePython.h"

#include <gtest/gtest.h>

#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

auto* const testFolder = FileTestFolder::install();

// A clip as tracks see it: an id, a frame range and an image window.
class TestClip : public TrackClip
{
public:
    TestClip(int width, int first, int last, int height = 0)
        : width_(width)
        , height_(height > 0 ? height : width * 9 / 16 + 1)
        , first_(first)
        , last_(last)
    {
    }

    UniqueId trackClipId() const override { return id_; }
    void getTrackFrameRange(int& first, int& last) const override
    {
        first = first_;
        last = last_;
    }
    Extents getTrackImageExtents() const override { return Extents(width_, height_); }

    UniqueId id_ = UniqueId::createRandom();
    int width_;
    int height_;
    int first_;
    int last_;
};

// A fresh project folder behind the "project:" alias for each test.
class Auto2DNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        project_ = testFolder->freshFolder(std::string("project-") + info->name());
        FileLocations::setPathAlias("project:", project_);
    }

    std::string dataPath(const Auto2DNode& node) const
    {
        return FileLocations::expandPath(node.getFileName().getPath(SFN_FULL_PATH));
    }

    static std::string childText(const XMLElement& element, const std::string& name)
    {
        const XMLElement* child = element.findChild(name);
        return child ? child->getValue() : std::string("<none>");
    }

    static std::vector<std::string> childTexts(const XMLElement& element, const std::string& name)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < element.getNumChildren(); ++i) {
            if (element.getChild(i)->getName() == name)
                texts.push_back(element.getChild(i)->getValue());
        }
        return texts;
    }

    // Adds a track with a key at each of the frames on the clip.
    static UserTrack* addTrack(Auto2DNode& node, const TestClip& clip, int number, int first, int last)
    {
        UserTrack* track = node.createTracker(number, 0.25f, 0.5f, 0.75f);
        node.initTrackerData(track, &clip, first, last, 10.0 + number, 20.0 + number);
        node.addTracker(track);
        return track;
    }

    static std::string runPython(const char* script, const std::vector<std::string>& args)
    {
        QStringList arguments {QStringLiteral("-c"), QString::fromUtf8(script)};
        for (const std::string& arg : args)
            arguments << QString::fromStdString(arg);
        const ReferencePython::Result run = ReferencePython::run(ReferencePython::find(), arguments, 30000);
        EXPECT_TRUE(run.succeeded()) << run.err;
        return run.out;
    }

    static std::string fileBytes(const std::string& path) { return FileTestFolder::readFile(path); }

    static std::vector<std::string> keptCopies(const std::string& path)
    {
        std::vector<std::string> kept;
        const fs::path p(path);
        for (const auto& entry : fs::directory_iterator(p.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(p.filename().string() + ".damaged-", 0) == 0)
                kept.push_back(entry.path().string());
        }
        return kept;
    }

    std::string project_;
};

// ---------------------------------------------------------------------------
// Parameters fitted to a clip

TEST_F(Auto2DNodeTest, ClipDefaultsFollowTheClipWidth)
{
    struct Case {
        int width;
        int window, search, stereoX, stereoY;
    };
    const Case cases[] = {
        {100, 7, 3, 6, 3},
        {720, 15, 20, 38, 10},
        {1920, 21, 54, 100, 25},
        {2048, 21, 57, 107, 27},
    };
    for (const Case& c : cases) {
        Auto2DNode node("auto");
        node.setClipDefaults(TestClip(c.width, 0, 99));
        EXPECT_EQ(node.window_, c.window) << c.width;
        EXPECT_EQ(node.search_[0], c.search) << c.width;
        EXPECT_EQ(node.search_[1], c.search) << c.width;
        EXPECT_EQ(node.stereo_[0], c.stereoX) << c.width;
        EXPECT_EQ(node.stereo_[1], c.stereoY) << c.width;
        EXPECT_EQ(node.minLength_, 5);
    }
}

TEST_F(Auto2DNodeTest, ClipDefaultsRefitAllSizesOnlyWhenOneIsUnset)
{
    Auto2DNode node("auto");
    node.window_ = 9;
    node.search_[0] = node.search_[1] = 11;
    node.stereo_[0] = node.stereo_[1] = 13;
    node.setClipDefaults(TestClip(1920, 0, 99));
    EXPECT_EQ(node.window_, 9);
    EXPECT_EQ(node.search_[1], 11);
    EXPECT_EQ(node.stereo_[0], 13);

    node.search_[1] = -1;
    node.setClipDefaults(TestClip(1920, 0, 99));
    EXPECT_EQ(node.window_, 21);
    EXPECT_EQ(node.search_[0], 54);
    EXPECT_EQ(node.search_[1], 54);
    EXPECT_EQ(node.stereo_[0], 100);
    EXPECT_EQ(node.stereo_[1], 25);
}

TEST_F(Auto2DNodeTest, ClipDefaultsHoldMinLengthToTheClipLength)
{
    struct Case {
        int first, last, minLength;
    };
    const Case cases[] = {{10, 11, 3}, {0, 99, 5}, {0, 3, 4}, {-1, -1, 3}};
    for (const Case& c : cases) {
        Auto2DNode node("auto");
        node.setClipDefaults(TestClip(720, c.first, c.last));
        EXPECT_EQ(node.minLength_, c.minLength) << c.first << ".." << c.last;
    }
}

// ---------------------------------------------------------------------------
// Tracks and skipped frames

TEST_F(Auto2DNodeTest, MaxAutoNumberReadsOnlyTenCharacterAutoNames)
{
    Auto2DNode node("auto");
    EXPECT_EQ(node.getMaxAutoNumber(), 0);
    for (const char* name : {"Auto000007", "Auto000123", "Auto1234567", "auto000999", "Autoabcdef", "User000500"})
        node.addTracker(new UserTrack(name, true));
    EXPECT_EQ(node.getMaxAutoNumber(), 123);

    std::unique_ptr<UserTrack> seven(node.createTracker(1000000, 0, 0, 0));
    EXPECT_EQ(seven->getName(), "Auto1000000");
    node.addTracker(seven.release());
    EXPECT_EQ(node.getMaxAutoNumber(), 123);

    std::unique_ptr<UserTrack> created(node.createTracker(124, 0.1f, 0.2f, 0.3f));
    EXPECT_EQ(created->getName(), "Auto000124");
    EXPECT_TRUE(created->isAuto());
    EXPECT_FALSE(created->hard_);
    EXPECT_FLOAT_EQ(created->pointColour_[2], 0.3f);
}

TEST_F(Auto2DNodeTest, TracksAreFoundAndDeletedByNameIdAndIndex)
{
    Auto2DNode node("auto");
    auto* a = new UserTrack("A", true);
    auto* b = new UserTrack("B", true);
    auto* c = new UserTrack("B", false);
    node.addTrackers({a, b, c});
    EXPECT_EQ(node.findTracker("B"), b);
    EXPECT_EQ(node.findTracker("b"), nullptr);
    const UniqueId idB = b->getId();
    EXPECT_TRUE(node.deleteTracker(idB));
    EXPECT_EQ(node.findTracker("B"), c);
    EXPECT_FALSE(node.deleteTracker(idB));
    EXPECT_FALSE(node.deleteTracker(2));
    EXPECT_FALSE(node.deleteTracker(-1));
    EXPECT_TRUE(node.deleteTracker(0));
    ASSERT_EQ(node.getTrackers().size(), 1u);
    EXPECT_EQ(node.getTrackers()[0], c);
}

TEST_F(Auto2DNodeTest, SkipFramesAddOnceAndRemoveTheLastOccurrence)
{
    Auto2DNode node("auto");
    node.addSkipFrame(4);
    node.addSkipFrame(-2);
    node.addSkipFrame(4);
    EXPECT_EQ(node.getSkipFrames(), (std::vector<int> {4, -2}));
    EXPECT_TRUE(node.isSkippedFrame(-2));
    EXPECT_FALSE(node.isSkippedFrame(5));

    // Files may list a frame twice; removing takes the last one.
    auto element = std::unique_ptr<XMLElement>(node.getXML());
    element->addChild(new XMLElement("skipFrame", "7"));
    element->addChild(new XMLElement("skipFrame", "4"));
    ASSERT_TRUE(node.setXML(*element));
    EXPECT_EQ(node.getSkipFrames(), (std::vector<int> {4, -2, 7, 4}));
    node.removeSkipFrame(4);
    EXPECT_EQ(node.getSkipFrames(), (std::vector<int> {4, -2, 7}));
    node.removeSkipFrame(99);
    EXPECT_EQ(node.getSkipFrames(), (std::vector<int> {4, -2, 7}));
}

TEST_F(Auto2DNodeTest, NewTrackDataTakesTheNodeParameters)
{
    Auto2DNode node("auto");
    node.channels_ = 3;
    node.illum_ = true;
    node.blur_ = false;
    node.fail_ = 0.55f;
    node.mode_ = 1;
    node.deform_ = 6;
    node.window_ = 15;
    node.search_[0] = 20;
    node.search_[1] = 12;
    TestClip clip(720, 0, 50);
    std::unique_ptr<UserTrack> track(node.createTracker(1, 0, 0, 0));
    UserTrackData* data = node.initTrackerData(track.get(), &clip, 7, 7, 100.5, 200.25);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(node.initTrackerData(nullptr, &clip, 7, 7, 0, 0), nullptr);
    EXPECT_EQ(node.initTrackerData(track.get(), nullptr, 7, 7, 0, 0), nullptr);

    EXPECT_EQ(data->inPoint_, 7);
    EXPECT_EQ(data->outPoint_, 7);
    EXPECT_EQ(data->trackingParams_.channels, 3);
    EXPECT_TRUE(data->trackingParams_.illum);
    EXPECT_FALSE(data->trackingParams_.blur);
    EXPECT_EQ(data->trackingParams_.refMode, 0);
    EXPECT_FLOAT_EQ(data->trackingParams_.failThreshold, 0.55f);
    EXPECT_EQ(data->trackingParams_.mode, 1);
    EXPECT_EQ(data->trackingParams_.deform, 6);
    EXPECT_FLOAT_EQ(data->searchWindow_.xmax, 20.0f);
    EXPECT_FLOAT_EQ(data->searchWindow_.ymin, -12.0f);
    EXPECT_FLOAT_EQ(data->patternWindow_.xmin, -7.5f);
    EXPECT_TRUE(data->isKeyed(7));
    const auto position = data->getPosition(7);
    EXPECT_DOUBLE_EQ(position.x, 100.5);
    EXPECT_DOUBLE_EQ(position.y, 200.25);

    // A window too small for the data leaves its window as it was.
    node.window_ = 2;
    const auto before = data->patternWindow_;
    node.applyTrackingParameters(data);
    EXPECT_FLOAT_EQ(data->patternWindow_.xmin, before.xmin);
}

// ---------------------------------------------------------------------------
// XML

TEST_F(Auto2DNodeTest, XmlReadsBackInPythonAndInTheNode)
{
    Auto2DNode node("auto");
    node.channels_ = 5;
    node.window_ = 13;
    node.search_[0] = 30;
    node.search_[1] = 25;
    node.stereo_[0] = 40;
    node.stereo_[1] = 10;
    node.candidate_ = 80;
    node.target_ = 50;
    node.select_ = 0.125f;
    node.sep_ = 4;
    node.fail_ = 0.65f;
    node.minLength_ = 9;
    node.illum_ = true;
    node.predict_ = true;
    node.spread_ = false;
    node.consistency_ = 3;
    node.scale_ = 1;
    node.proxy_ = 2;
    node.mode_ = 2;
    node.deform_ = 5;
    node.back_ = false;
    node.startFrame_ = -3;
    node.endFrame_ = 120;
    node.roi_ = IntRectangle(10, 700, -5, 400);
    node.currentId_ = node.newId_ = UniqueId::createRandom();
    node.newName_ = "Tracks & <more>";
    node.addSkipFrame(-7);
    node.addSkipFrame(12);

    const std::string path = project_ + "/node.xml";
    XMLDocument document;
    document.setRootElement(node.getXML());
    ASSERT_TRUE(document.writeFile(path));

    const char* script = R"PY(
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
out = ["type=" + root.attrib.get("type", "")]
names = ("channels", "countId", "newName", "window", "search", "stereo", "illum", "blur", "consistency",
         "predict", "spread", "guided", "fail", "select", "sep", "minLength", "candidate", "target",
         "startFrame", "endFrame", "proxy", "mode", "deform", "back", "roi", "scale", "fileName", "skipFrame")
out += ["%s=%s" % (c.tag, c.text or "") for c in root if c.tag in names]
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)PY";
    const std::string expected = "type=Auto2D\nchannels=5\ncountId=" + node.countId_.toString() +
                                 "\nnewName=Tracks & <more>\nwindow=13\nsearch=30 25\nstereo=40 10\nillum=1\n"
                                 "blur=0\nconsistency=3\npredict=1\nspread=0\nguided=1\nfail=0.65\nselect=0.125\n"
                                 "sep=4\nminLength=9\ncandidate=80\ntarget=50\nstartFrame=-3\nendFrame=120\n"
                                 "proxy=2\nmode=2\ndeform=5\nback=0\nroi=10 700 -5 400\nscale=1\nfileName=" +
                                 node.getFileName().getPath(SFN_FULL_PATH) + "\nskipFrame=-7\nskipFrame=12\n";
    EXPECT_EQ(runPython(script, {path}), expected);

    XMLParser parser;
    const std::string text = FileTestFolder::readFile(path);
    std::unique_ptr<XMLElement> reread(parser.parseString(text.c_str()));
    ASSERT_NE(reread, nullptr) << parser.getError();
    Auto2DNode back("other");
    ASSERT_TRUE(back.setXML(*reread));
    std::unique_ptr<XMLElement> again(back.getXML());
    std::unique_ptr<XMLElement> first(node.getXML());
    ASSERT_EQ(again->getNumChildren(), first->getNumChildren());
    for (int i = 0; i < first->getNumChildren(); ++i) {
        EXPECT_EQ(again->getChild(i)->getName(), first->getChild(i)->getName());
        EXPECT_EQ(again->getChild(i)->getValue(), first->getChild(i)->getValue()) << first->getChild(i)->getName();
    }
    EXPECT_EQ(back.getSkipFrames(), (std::vector<int> {-7, 12}));
    EXPECT_EQ(back.countId_, node.countId_);
    EXPECT_EQ(back.roi_.ymin, -5);
}

TEST_F(Auto2DNodeTest, SkipFramesAreWrittenSignedAndOldUnsignedValuesWrap)
{
    Auto2DNode node("auto");
    std::unique_ptr<XMLElement> element(node.getXML());
    const char* texts[] = {"4294967295", "2147483648", "-3", "0", " 17 ", "4294967296", "-2147483649", "x", ""};
    for (const char* text : texts)
        element->addChild(new XMLElement("skipFrame", text));
    ASSERT_TRUE(node.setXML(*element));
    EXPECT_EQ(node.getSkipFrames(), (std::vector<int> {-1, INT32_MIN, -3, 0, 17}));

    std::unique_ptr<XMLElement> written(node.getXML());
    EXPECT_EQ(childTexts(*written, "skipFrame"),
              (std::vector<std::string> {"-1", "-2147483648", "-3", "0", "17"}));
}

TEST_F(Auto2DNodeTest, UnsetSizesAndRegionAreNotWritten)
{
    Auto2DNode node("auto");
    node.search_[0] = 0;
    node.search_[1] = 20;
    node.stereo_[0] = 30;
    node.stereo_[1] = 8;
    std::unique_ptr<XMLElement> element(node.getXML());
    EXPECT_EQ(childText(*element, "window"), "<none>");
    EXPECT_EQ(childText(*element, "search"), "<none>");
    EXPECT_EQ(childText(*element, "stereo"), "30 8");
    EXPECT_EQ(childText(*element, "roi"), "<none>");
    ASSERT_TRUE(node.setXML(*element));
    EXPECT_EQ(node.search_[0], -1);
    EXPECT_EQ(node.search_[1], -1);

    node.roi_.xmax = 50; // partly set is still written whole
    element.reset(node.getXML());
    EXPECT_EQ(childText(*element, "roi"), "-2147483648 50 -2147483648 -2147483648");

    // Incomplete pairs and rectangles leave the member as the reset left it.
    element->addChild(new XMLElement("search", "12"));
    element->addChild(new XMLElement("roi", "1 2 3"));
    element->addChild(new XMLElement("window", "seven"));
    ASSERT_TRUE(node.setXML(*element));
    EXPECT_EQ(node.search_[0], -1);
    EXPECT_EQ(node.window_, -1);
    EXPECT_EQ(node.roi_.xmax, 50);

    node.outputInvalidated();
    EXPECT_EQ(node.roi_.xmax, INT32_MIN);
}

TEST_F(Auto2DNodeTest, MonoAndStereoElementsAreNotInterchangeable)
{
    Auto2DNode mono("mono");
    StereoAuto2DNode stereo("stereo");
    std::unique_ptr<XMLElement> monoElement(mono.getXML());
    std::unique_ptr<XMLElement> stereoElement(stereo.getXML());
    EXPECT_EQ(monoElement->getAttribute("type"), "Auto2D");
    EXPECT_EQ(stereoElement->getAttribute("type"), "StereoAuto2D");

    mono.window_ = 9;
    mono.addSkipFrame(3);
    EXPECT_FALSE(mono.setXML(*stereoElement));
    EXPECT_EQ(mono.window_, -1);
    EXPECT_TRUE(mono.getSkipFrames().empty());

    stereo.window_ = 9;
    EXPECT_FALSE(stereo.setXML(*monoElement));
    EXPECT_EQ(stereo.window_, -1);
    EXPECT_TRUE(stereo.setXML(*stereoElement));

    XMLElement untyped("trackingNode");
    EXPECT_FALSE(mono.setXML(untyped));

    EXPECT_EQ(mono.numAvailableInputLabels(), 1);
    EXPECT_EQ(stereo.numAvailableInputLabels(), 2);
    EXPECT_FALSE(mono.isStereo());
    EXPECT_TRUE(stereo.isStereo());
    EXPECT_EQ(stereo.displayName(), "Stereo Auto Track");
    std::unique_ptr<Auto2DNode> copy(stereo.copyWithoutData());
    EXPECT_EQ(copy->nodeType(), "StereoAuto2D");
}

// ---------------------------------------------------------------------------
// The data file

TEST_F(Auto2DNodeTest, DataFileRoundTripsAndItsHeaderReadsInPython)
{
    TestClip clip(720, 0, 40);
    Auto2DNode node("auto");
    addTrack(node, clip, 1, 3, 3);
    addTrack(node, clip, 2, 5, 5);
    addTrack(node, clip, 3, 8, 8);
    node.window_ = 20;
    for (UserTrack* track : node.getTrackers())
        node.applyTrackingParameters(track->data_[0]);
    ASSERT_TRUE(node.writeFiles());
    const std::string path = dataPath(node);
    EXPECT_TRUE(isInsideFolder(path, project_ + "/metadata"));

    // The header by hand, the records by the track records' own
    // independent codec.
    const char* script = R"PY(
import importlib, os, struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:12] == b"#Auto2DNode\n", data[:12]
version, r0, r1, count = struct.unpack_from("<iiii", data, 12)
print(version, r0, r1, count)
sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[2])))
codec = importlib.import_module(os.path.splitext(os.path.basename(sys.argv[2]))[0])
reader = codec.Reader(data)
reader.pos = 28
for _ in range(count):
    t = codec.read_track(reader, version)
    b = t["blocks"][0]
    print(t["name"], t["auto"], t["hard"], t["id"], len(t["blocks"]), b["in"], b["out"], b["pattern"])
print("rest", len(data) - reader.pos)
)PY";
    // Found from the test data folder that ctest names: a cached compiler
    // may leave __FILE__ relative.
    const char* data = std::getenv("KV_TEST_DATA_DIR");
    ASSERT_NE(data, nullptr);
    const std::string codec =
        (fs::path(data) / "../../engine/tests/data/user_track_codec.py").lexically_normal().string();
    ASSERT_TRUE(fs::exists(codec)) << codec;
    std::string expected = "27 0 0 3\n";
    for (const UserTrack* track : node.getTrackers()) {
        const int frame = track->data_[0]->inPoint_;
        expected += track->getName() + " True False " + track->getId().toString() + " 1 " + std::to_string(frame) +
                    " " + std::to_string(frame) + " [-10.0, 10.0, -10.0, 10.0]\n";
    }
    expected += "rest 0\n";
    EXPECT_EQ(runPython(script, {path, codec}), expected);

    std::unique_ptr<XMLElement> element(node.getXML());
    Auto2DNode back("back");
    ASSERT_TRUE(back.setXML(*element));
    ASSERT_EQ(back.getTrackers().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const UserTrack* a = node.getTrackers()[i];
        const UserTrack* b = back.getTrackers()[i];
        EXPECT_EQ(b->getName(), a->getName());
        EXPECT_EQ(b->getId(), a->getId());
        ASSERT_EQ(b->data_.size(), 1u);
        EXPECT_EQ(b->data_[0]->inPoint_, a->data_[0]->inPoint_);
        EXPECT_DOUBLE_EQ(b->data_[0]->getPosition(a->data_[0]->inPoint_).x,
                         a->data_[0]->getPosition(a->data_[0]->inPoint_).x);
    }
}

TEST_F(Auto2DNodeTest, ANodeWithoutTracksHasNoDataFile)
{
    TestClip clip(720, 0, 40);
    Auto2DNode node("lonely");
    EXPECT_TRUE(node.writeFiles());
    const std::string path = dataPath(node);
    EXPECT_NE(testFolder->logText().find("unlink lonely [" + path + "] = 0"), std::string::npos);

    addTrack(node, clip, 1, 0, 0);
    ASSERT_TRUE(node.writeFiles());
    ASSERT_TRUE(fs::exists(path));
    node.deleteAllTrackers();
    EXPECT_TRUE(node.writeFiles());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_NE(testFolder->logText().find("unlink lonely [" + path + "] = 1"), std::string::npos);
}

TEST_F(Auto2DNodeTest, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    TestClip clip(720, 0, 40);
    Auto2DNode node("auto");
    addTrack(node, clip, 1, 0, 0);
    ASSERT_TRUE(node.writeFiles());
    const std::string path = dataPath(node);
    const std::string before = fileBytes(path);

    // A disk that fills up part way through the new file; the log line
    // still fits below the limit.
    for (int i = 2; i < 3000; ++i)
        addTrack(node, clip, i, 0, 0);
    const auto logSize = fs::file_size(testFolder->logPath());
    const rlim_t limit = rlim_t(std::max<uintmax_t>(logSize, before.size()) + 65536);
    bool written = true;
    {
        FileSizeLimit full(limit);
        written = node.writeFiles();
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(fileBytes(path), before);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u); // no temporary left behind
    EXPECT_NE(testFolder->logText().find("auto: cannot write the data file " + path), std::string::npos);

    // A data folder that cannot be made (a file stands in its way).
    Auto2DNode other("blocked");
    addTrack(other, clip, 1, 0, 0);
    const fs::path otherPath = dataPath(other);
    fs::create_directories(otherPath.parent_path().parent_path());
    FileTestFolder::writeFile(otherPath.parent_path().string(), "in the way");
    EXPECT_FALSE(other.writeFiles());
    EXPECT_NE(testFolder->logText().find("blocked: cannot write the data file"), std::string::npos);
}

TEST_F(Auto2DNodeTest, AFileNameOutsideTheMetadataFolderIsNeverUsed)
{
    TestClip clip(720, 0, 40);
    const std::string outside = testFolder->freshFolder("outside-" + std::to_string(::getpid()));
    const std::string victim = outside + "/victim.meta";
    Auto2DNode source("source");
    addTrack(source, clip, 1, 0, 0);
    ASSERT_TRUE(source.writeFiles());
    fs::copy_file(dataPath(source), victim);
    FileTestFolder::writeFile(project_ + "/project.xml", "<project/>");

    const std::string names[] = {
        victim,
        "project:/metadata/../project.xml",
        "project:/metadata/a/../../project.xml",
        "project:/other/x.meta",
        "project:/metadata",
    };
    for (const std::string& name : names) {
        std::unique_ptr<XMLElement> element(source.getXML());
        for (int i = 0; i < element->getNumChildren(); ++i) {
            if (element->getChild(i)->getName() == "fileName")
                element->getChild(i)->setValue(name);
        }
        Auto2DNode node("reader");
        ASSERT_TRUE(node.setXML(*element)) << name;
        EXPECT_TRUE(node.getTrackers().empty()) << name;
        const std::string taken = node.getFileName().getPath(SFN_FULL_PATH);
        EXPECT_NE(taken, name);
        EXPECT_EQ(taken.rfind("project:/metadata/", 0), 0u) << taken;
        EXPECT_NE(testFolder->logText().find("\"" + name + "\""), std::string::npos) << name;

        node.addTracker(source.getTrackers()[0]->clone());
        EXPECT_TRUE(node.writeFiles());
        node.deleteAllTrackers();
        EXPECT_TRUE(node.writeFiles());
        EXPECT_TRUE(fs::exists(victim)) << name;
        EXPECT_EQ(fileBytes(project_ + "/project.xml"), "<project/>") << name;
    }
}

struct Damage {
    const char* what;
    // Cuts or rewrites the bytes of a good three-track file.
    std::function<void(std::string&)> apply;
    size_t tracksKept;
    const char* logged;
};

TEST_F(Auto2DNodeTest, ADamagedFileKeepsWhatWasReadAndIsMovedAside)
{
    TestClip clip(720, 0, 40);
    Auto2DNode source("source");
    addTrack(source, clip, 1, 0, 0);
    addTrack(source, clip, 2, 0, 0);
    addTrack(source, clip, 3, 0, 0);
    ASSERT_TRUE(source.writeFiles());
    const std::string good = fileBytes(dataPath(source));
    // Where the third record starts: write two tracks alone and measure.
    Auto2DNode two("two");
    two.addTracker(source.getTrackers()[0]->clone());
    two.addTracker(source.getTrackers()[1]->clone());
    ASSERT_TRUE(two.writeFiles());
    const size_t thirdRecord = fileBytes(dataPath(two)).size();

    auto putInt = [](std::string& bytes, size_t at, int32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = char((uint32_t(value) >> (8 * i)) & 0xff);
    };
    const std::vector<Damage> damages = {
        {"cut inside the third record", [&](std::string& b) { b.resize(thirdRecord + 7); }, 2, "broken record"},
        {"cut inside the header", [](std::string& b) { b.resize(20); }, 0, "header"},
        {"version 28", [&](std::string& b) { putInt(b, 12, 28); }, 0, "version 28"},
        {"huge count", [&](std::string& b) { putInt(b, 24, 0x7fffffff); }, 0, "track count"},
        {"negative count", [&](std::string& b) { putInt(b, 24, -4); }, 0, "track count"},
        {"name length beyond the file", [&](std::string& b) { putInt(b, 28, 100000); }, 0, "broken record"},
        {"wrong first line", [](std::string& b) { b[1] = 'a'; }, 0, "cannot be read"},
    };
    for (const Damage& damage : damages) {
        std::unique_ptr<XMLElement> element(source.getXML());
        std::string bytes = good;
        damage.apply(bytes);
        const std::string path = dataPath(source);
        FileTestFolder::writeFile(path, bytes);

        Auto2DNode node("reader");
        ASSERT_TRUE(node.setXML(*element)) << damage.what;
        EXPECT_EQ(node.getTrackers().size(), damage.tracksKept) << damage.what;
        const std::string log = testFolder->logText();
        EXPECT_NE(log.find("source: the data file " + path), std::string::npos) << damage.what;
        EXPECT_NE(log.find(damage.logged), std::string::npos) << damage.what;

        // The damaged file is kept aside at once; saving and deleting leave it.
        EXPECT_FALSE(fs::exists(path)) << damage.what;
        const std::vector<std::string> kept = keptCopies(path);
        ASSERT_EQ(kept.size(), 1u) << damage.what;
        EXPECT_EQ(fileBytes(kept[0]), bytes) << damage.what;
        node.addTracker(source.getTrackers()[0]->clone());
        EXPECT_TRUE(node.writeFiles());
        node.deleteAllTrackers();
        node.writeFiles();
        EXPECT_EQ(fileBytes(kept[0]), bytes) << damage.what;
        fs::remove(kept[0]);
    }
}

TEST_F(Auto2DNodeTest, ADamagedFileThatCannotBeMovedAsideMakesTheNodeTakeANewName)
{
    TestClip clip(720, 0, 40);
    Auto2DNode source("source");
    addTrack(source, clip, 1, 0, 0);
    ASSERT_TRUE(source.writeFiles());
    const std::string path = dataPath(source);
    // The stored name leads through a link, which is never moved aside.
    const std::string target = project_ + "/metadata/damaged.meta";
    const std::string damaged("#Auto2DNode\n\x1c\0\0\0", 16);
    FileTestFolder::writeFile(target, damaged);
    fs::remove(path);
    fs::create_symlink(target, path);
    std::unique_ptr<XMLElement> element(source.getXML());

    Auto2DNode node("reader");
    ASSERT_TRUE(node.setXML(*element));
    EXPECT_TRUE(node.getTrackers().empty());
    EXPECT_NE(node.getFileName().getPath(), source.getFileName().getPath());
    node.addTracker(source.getTrackers()[0]->clone());
    EXPECT_TRUE(node.writeFiles());
    node.deleteAllTrackers();
    EXPECT_TRUE(node.writeFiles());
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fileBytes(target), damaged);
}

TEST_F(Auto2DNodeTest, OlderVersionsAreReadAsTheirOwnLayout)
{
    // A version 1 file made by an independent writer: records then held the
    // name, the selected and auto flags, the colour, the id and the blocks.
    Auto2DNode source("source");
    const std::string path = dataPath(source);
    fs::create_directories(fs::path(path).parent_path());
    const UniqueId id = UniqueId::createRandom();
    const char* script = R"PY(
import struct, sys
def string(text):
    data = text.encode("ascii")
    return struct.pack("<i", len(data)) + data
record = string("Auto000042") + struct.pack("<??", False, True) + struct.pack("<fff", 0.5, 0.25, 1.0)
record += string(sys.argv[2]) + struct.pack("<i", 0)
with open(sys.argv[1], "wb") as out:
    out.write(b"#Auto2DNode\n" + struct.pack("<iiii", 1, 0, 0, 1) + record)
)PY";
    runPython(script, {path, id.toString()});
    std::unique_ptr<XMLElement> element(source.getXML());
    Auto2DNode node("reader");
    ASSERT_TRUE(node.setXML(*element));
    ASSERT_EQ(node.getTrackers().size(), 1u);
    const UserTrack* track = node.getTrackers()[0];
    EXPECT_EQ(track->getName(), "Auto000042");
    EXPECT_TRUE(track->isAuto());
    EXPECT_EQ(track->getId(), id);
    EXPECT_FLOAT_EQ(track->colour_[1], 0.25f);
    EXPECT_TRUE(track->hard_); // the default of versions before 9
    EXPECT_EQ(node.getMaxAutoNumber(), 42);
    EXPECT_TRUE(keptCopies(path).empty());
}

// ---------------------------------------------------------------------------
// The output scene object

TEST_F(Auto2DNodeTest, OutputCarriesEachTrackCutToTheFirstViewsClip)
{
    TestClip clip(720, 0, 40);
    TestClip other(720, 0, 40);
    Auto2DNode node("auto");
    EXPECT_EQ(node.modifySceneObject(0), nullptr);

    UserTrack* both = addTrack(node, clip, 1, 0, 0);
    node.initTrackerData(both, &other, 2, 2, 1.0, 1.0);
    addTrack(node, other, 2, 0, 0);
    node.addTracker(new UserTrack("Auto000003", true)); // no data anywhere

    SceneObject input;
    input.addView(clip.trackClipId(), nullptr);
    input.addTracker(new UserTrack("Upstream", false));
    node.setInputSceneObject(0, &input);
    node.currentId_ = UniqueId::createRandom();
    node.newId_ = node.currentId_;
    node.newName_ = "Auto tracks";

    std::unique_ptr<SceneObject> output(node.modifySceneObject(0));
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(output->getTrackers().size(), 2u);
    EXPECT_EQ(output->getTrackers()[0]->getName(), "Upstream");
    const UserTrack* carried = output->getTrackers()[1];
    EXPECT_EQ(carried->getName(), "Auto000001");
    EXPECT_EQ(carried->getGroup(), node.currentId_);
    ASSERT_EQ(carried->data_.size(), 1u);
    EXPECT_EQ(carried->data_[0]->clipId_, clip.trackClipId());
    ASSERT_NE(output->findGroup(node.newId_), nullptr);
    EXPECT_EQ(output->findGroup(node.newId_)->getName(), "Auto tracks");
    // The node's own tracks are untouched.
    EXPECT_EQ(node.getTrackers()[0]->data_.size(), 2u);

    // A current group other than the node's own adds no group.
    node.currentId_ = UniqueId();
    output.reset(node.modifySceneObject(0));
    EXPECT_EQ(output->findGroup(node.newId_), nullptr);
    EXPECT_TRUE(output->getTrackers()[1]->getGroup().isNil());
}

TEST_F(Auto2DNodeTest, StereoOutputsCarryTheDataOfTheirEye)
{
    TestClip left(720, 0, 40);
    TestClip right(720, 0, 40);
    StereoAuto2DNode node("stereo");
    EXPECT_EQ(node.getNumInputs(), 2);
    EXPECT_EQ(node.getNumOutputs(), 2);
    UserTrack* both = addTrack(node, left, 1, 0, 0);
    node.initTrackerData(both, &right, 0, 0, 5.0, 6.0);
    addTrack(node, left, 2, 0, 0);

    SceneObject leftScene;
    leftScene.addView(left.trackClipId(), nullptr);
    SceneObject rightScene;
    rightScene.addView(right.trackClipId(), nullptr);
    node.setInputSceneObject(0, &leftScene);
    node.setInputSceneObject(1, &rightScene);
    node.currentId_ = UniqueId::createRandom();

    std::unique_ptr<SceneObject> first(node.modifySceneObject(0));
    std::unique_ptr<SceneObject> second(node.modifySceneObject(1));
    ASSERT_EQ(first->getTrackers().size(), 2u);
    ASSERT_EQ(second->getTrackers().size(), 1u);
    EXPECT_EQ(second->getTrackers()[0]->getName(), "Auto000001");
    EXPECT_EQ(second->getTrackers()[0]->data_[0]->clipId_, right.trackClipId());
    EXPECT_EQ(first->getTrackers()[1]->data_[0]->clipId_, left.trackClipId());
    EXPECT_EQ(second->getTrackers()[0]->getGroup(), node.currentId_);
    EXPECT_EQ(first->getTrackers()[0]->getGroup(), node.currentId_);

    // The same data file format as the mono node.
    ASSERT_TRUE(node.writeFiles());
    EXPECT_EQ(fileBytes(dataPath(node)).substr(0, 12), "#Auto2DNode\n");
    std::unique_ptr<XMLElement> element(node.getXML());
    StereoAuto2DNode back("back");
    ASSERT_TRUE(back.setXML(*element));
    EXPECT_EQ(back.getTrackers().size(), 2u);
    EXPECT_EQ(back.getNumInputs(), 2);
}

// ---------------------------------------------------------------------------
// Copies and background runs

TEST_F(Auto2DNodeTest, CopiesKeepOrRenewTheDataFileAsTheirKindSays)
{
    TestClip clip(720, 0, 40);
    Auto2DNode node("auto");
    addTrack(node, clip, 1, 0, 0);
    node.addSkipFrame(5);
    node.window_ = 11;
    node.newName_ = "Set";
    ASSERT_TRUE(node.writeFiles());

    std::unique_ptr<Auto2DNode> full(node.clone(false));
    EXPECT_EQ(full->getFileName().getPath(), node.getFileName().getPath());
    EXPECT_EQ(full->getTrackers().size(), 1u);
    EXPECT_NE(full->getTrackers()[0], node.getTrackers()[0]);
    EXPECT_EQ(full->countId_, node.countId_);

    std::unique_ptr<Auto2DNode> bare(node.copyWithoutData());
    EXPECT_TRUE(bare->getTrackers().empty());
    EXPECT_TRUE(bare->getSkipFrames().empty());
    EXPECT_EQ(bare->window_, 11);

    std::unique_ptr<Auto2DNode> twin(node.duplicate());
    EXPECT_NE(twin->getFileName().getPath(), node.getFileName().getPath());
    EXPECT_TRUE(fs::exists(dataPath(*twin)));
    EXPECT_EQ(twin->getSkipFrames(), (std::vector<int> {5}));

    Auto2DNode target("target");
    target.copyFrom(node);
    EXPECT_EQ(target.getFileName().getPath(), node.getFileName().getPath());
    EXPECT_EQ(target.newName_, "Set");
    EXPECT_EQ(target.getTrackers().size(), 1u);
    EXPECT_EQ(target.countId_, node.countId_);
}

TEST_F(Auto2DNodeTest, BackgroundRunGoesThroughTheInstalledRunAndCancels)
{
    Auto2DNode node("auto");
    EXPECT_FALSE(node.cancelRequested());
    // Without a stand-in the run itself goes; with no input it makes nothing.
    node.runInBackground(nullptr);
    EXPECT_TRUE(node.getTrackers().empty());

    int runs = 0;
    Auto2DNode::setBackgroundRun([&](Auto2DNode& running) {
        ++runs;
        EXPECT_EQ(&running, &node);
    });
    node.runInBackground(nullptr);
    Auto2DNode::setBackgroundRun(nullptr);
    EXPECT_EQ(runs, 1);

    node.cancelInBackground();
    EXPECT_TRUE(node.cancelRequested());
    std::unique_ptr<Auto2DNode> copy(node.clone(false));
    EXPECT_TRUE(copy->cancelRequested());
}

} // namespace
