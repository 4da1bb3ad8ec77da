#include "clips/RasterClip.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "testsupport/FileTestFolder.h"
#include "tree/BackgroundProgressReceiver.h"
#include "tree/SceneObject.h"
#include "tree/SceneObjectGroup.h"
#include "tree/TrackingTree.h"
#include "tree/TrackingTreeNode.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

static auto* const folder = FileTestFolder::install();

namespace {

class TestNode : public TrackingTreeNode
{
public:
    static constexpr const char* TYPE_STRING_ = "TestNode";

    explicit TestNode(const std::string& name) : TrackingTreeNode(name) {}
    TestNode(const TestNode& other, bool light) : TrackingTreeNode(other, light) {}

    std::string nodeType() const override { return TYPE_STRING_; }
    TrackingTreeNode* clone(bool light) const override { return new TestNode(*this, light); }
};

class RecordingReceiver : public BackgroundProgressReceiver
{
public:
    void backgroundProgress(const TrackingTreeNode*, int percentage) override { values.push_back(percentage); }
    std::vector<int> values;
};

std::unique_ptr<TestNode> sampleNode()
{
    auto node = std::make_unique<TestNode>("Auto Track 1 <\"&>");
    node->setGroundSize(2.5f);
    node->setNumPorts(2, 2);
    node->setMaskShapes({UniqueId::createRandom(), UniqueId::createRandom()});
    return node;
}

void expectSameSettings(const TrackingTreeNode& a, const TrackingTreeNode& b)
{
    EXPECT_EQ(a.getName(), b.getName());
    EXPECT_EQ(a.getGroundSize(), b.getGroundSize());
    EXPECT_EQ(a.getNumInputs(), b.getNumInputs());
    EXPECT_EQ(a.getNumOutputs(), b.getNumOutputs());
    EXPECT_EQ(a.getMaskShapes(), b.getMaskShapes());
}

} // namespace

TEST(TrackingTreeNode, XMLRoundTrip)
{
    const auto node = sampleNode();
    std::unique_ptr<XMLElement> element(node->getXML());
    EXPECT_EQ(element->getName(), "trackingNode");
    EXPECT_EQ(element->getAttribute("type"), "TestNode");

    TestNode read("other");
    ASSERT_TRUE(read.setXML(*element));
    EXPECT_EQ(read.getId(), node->getId());
    expectSameSettings(read, *node);
    EXPECT_EQ(read.numAvailableInputLabels(), 2);
}

TEST(TrackingTreeNode, RefusedElementsChangeNothing)
{
    const auto node = sampleNode();
    struct Case {
        const char* what;
        void (*damage)(XMLElement&);
    };
    const Case cases[] = {
        {"another node type", [](XMLElement& e) { e.setAttribute("type", "Auto2D"); }},
        {"no type", [](XMLElement& e) { e.setAttribute("type", ""); }},
        {"bad id", [](XMLElement& e) { e.setAttribute("id", "not-an-id"); }},
        {"comma decimal", [](XMLElement& e) { e.getChild(0)->setValue("2,5"); }},
        {"port count out of range", [](XMLElement& e) { e.getChild(1)->setValue("100000"); }},
        {"negative port count", [](XMLElement& e) { e.getChild(2)->setValue("-1"); }},
        {"bad mask shape", [](XMLElement& e) { e.addChild(new XMLElement("maskShape", "x")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<XMLElement> element(node->getXML());
        c.damage(*element);
        TestNode target("untouched");
        const UniqueId id = target.getId();
        EXPECT_FALSE(target.setXML(*element));
        EXPECT_EQ(target.getId(), id);
        EXPECT_EQ(target.getName(), "untouched");
        EXPECT_EQ(target.getGroundSize(), 1.0f);
        EXPECT_EQ(target.getNumInputs(), 1);
        EXPECT_TRUE(target.getMaskShapes().empty());
    }
    // Another element name altogether.
    std::unique_ptr<XMLElement> element(node->getXML());
    XMLElement renamed("clip");
    for (const auto& [name, value] : element->getAttributes())
        renamed.setAttribute(name, value);
    TestNode target("untouched");
    EXPECT_FALSE(target.setXML(renamed));
}

TEST(TrackingTreeNode, CopiesKeepTheIdAndCopyFromKeepsItsOwn)
{
    const auto node = sampleNode();
    std::unique_ptr<TrackingTreeNode> copy(node->clone(true));
    EXPECT_EQ(copy->nodeType(), "TestNode");
    EXPECT_EQ(copy->getId(), node->getId());
    expectSameSettings(*copy, *node);

    TestNode other("other");
    const UniqueId ownId = other.getId();
    other.copyFrom(*node);
    EXPECT_EQ(other.getId(), ownId);
    expectSameSettings(other, *node);
}

TEST(TrackingTreeNode, OutputSceneIsACopyWithGroundSizeAndCameraGroup)
{
    auto node = sampleNode();
    EXPECT_EQ(node->modifySceneObject(0), nullptr);

    SceneObject input;
    input.addTracker(new UserTrack("t", true));
    input.setGroup("Object 1", UniqueId::createRandom());
    node->setInputSceneObject(1, &input);
    EXPECT_EQ(node->getInputSceneObject(1), &input);
    EXPECT_EQ(node->getInputSceneObject(0), nullptr);
    EXPECT_EQ(node->getInputSceneObject(2), nullptr);
    EXPECT_EQ(node->modifySceneObject(0), nullptr);

    std::unique_ptr<SceneObject> output(node->modifySceneObject(1));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->getGroundSize(), 2.5f);
    ASSERT_EQ(output->getTrackers().size(), 1u);
    EXPECT_NE(output->getTrackers()[0], input.getTrackers()[0]);
    ASSERT_NE(output->findGroup(UniqueId()), nullptr);
    EXPECT_EQ(output->findGroup(UniqueId())->getName(), "CameraGroup");
    EXPECT_EQ(output->getNumGroups(), 2);
    EXPECT_EQ(input.getNumGroups(), 1);

    RasterClip clip;
    node->setNodeRasterClip(0, &clip);
    EXPECT_EQ(node->getNodeRasterClip(0), &clip);
    EXPECT_EQ(node->getNodeRasterClip(1), nullptr);
    EXPECT_EQ(node->getNodeRasterClip(5), nullptr);
    node->setNodeRasterClip(5, &clip);
    EXPECT_EQ(node->getNodeRasterClip(5), nullptr);
}

TEST(TrackingTreeNode, BackgroundRunReportsEachWholePercentOnce)
{
    auto node = sampleNode();
    RecordingReceiver receiver;
    node->setBackgroundProgress(5.0f); // no receiver yet: dropped
    node->runInBackground(&receiver);
    for (const float value : {0.0f, 0.2f, 0.6f, 1.4f, 49.5f, 50.4f, 100.0f, 100.0f})
        node->setBackgroundProgress(value);
    EXPECT_EQ(receiver.values, (std::vector<int>{0, 1, 50, 100}));
    EXPECT_FALSE(node->isBackgroundCancelled());
    node->cancelInBackground();
    EXPECT_TRUE(node->isBackgroundCancelled());

    // A new run starts from nothing again.
    node->runInBackground(&receiver);
    EXPECT_FALSE(node->isBackgroundCancelled());
    node->setBackgroundProgress(100.0f);
    EXPECT_EQ(receiver.values.back(), 100);
    EXPECT_EQ(receiver.values.size(), 5u);

    const std::string log = folder->logText();
    EXPECT_NE(log.find("Running [Auto Track 1 <\"&>] in background"), std::string::npos);
    EXPECT_NE(log.find("Cancelling [Auto Track 1 <\"&>] in background"), std::string::npos);
}

TEST(TrackingTree, OwnsNodesAndRendersNoMasksYet)
{
    TrackingTree tree;
    TrackingTreeNode* node = new TestNode("n");
    tree.addNode(node);
    tree.addNode(nullptr);
    EXPECT_EQ(tree.getNumNodes(), 1);
    EXPECT_EQ(tree.getNode(0), node);
    EXPECT_EQ(tree.getNode(1), nullptr);
    EXPECT_EQ(tree.findNode(node->getId()), node);
    EXPECT_FALSE(TrackingTree::renderNodeMask(&tree, nullptr, 0, 0, nullptr, nullptr, node->getId(), UniqueId(), 1));
}

TEST(TrackingTreeNode, RegionOfInterestAndFrameRangeAreSetOrComeFromTheClip)
{
    auto node = sampleNode();
    // Nothing known: unset window and no range.
    EXPECT_EQ(node->getROI(0).x0, INT32_MIN);
    int first = 0, last = 0;
    EXPECT_FALSE(node->getInputFrameRange(0, first, last));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);

    RasterClip clip;
    clip.setFrameRange(3, 40);
    node->setNodeRasterClip(0, &clip);
    EXPECT_TRUE(node->getInputFrameRange(0, first, last));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 40);

    node->setInputROI(1, Extents(10, 20, 30, 40));
    node->setInputFrameRange(1, 5, 9);
    const Extents roi = node->getROI(1);
    EXPECT_EQ(roi.x0, 10);
    EXPECT_EQ(roi.y1, 40);
    EXPECT_TRUE(node->getInputFrameRange(1, first, last));
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 9);

    // Ports that do not exist answer nothing and take nothing.
    node->setInputROI(7, Extents(1, 2, 3, 4));
    EXPECT_EQ(node->getROI(7).x0, INT32_MIN);
    EXPECT_FALSE(node->getInputFrameRange(-1, first, last));
}

TEST(TrackingTreeNode, InputsGrowOnlyWhereTheNodeAllowsIt)
{
    TestNode fixed("fixed");
    EXPECT_FALSE(fixed.canAddInputs());
    EXPECT_FALSE(fixed.addInputs(1));
    EXPECT_EQ(fixed.getNumInputs(), 1);

    class GrowingNode : public TestNode
    {
    public:
        using TestNode::TestNode;
        bool canAddInputs() const override { return true; }
    } growing("growing");
    EXPECT_FALSE(growing.addInputs(0));
    EXPECT_TRUE(growing.addInputs(2));
    EXPECT_EQ(growing.getNumInputs(), 3);
    EXPECT_EQ(growing.getNumOutputs(), 3);
    EXPECT_FALSE(growing.addInputs(1000));
    EXPECT_EQ(growing.getNumInputs(), 3);
}
