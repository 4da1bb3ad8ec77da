// The base element of tracking-tree nodes: the input is parsed as a document
// and its root read by a node. An element that reads must write one that
// reads again with the same settings; one that is refused changes nothing.

#include "FuzzSupport.h"

#include "tree/TrackingTreeNode.h"
#include "utils/XMLElement.h"

#include <memory>
#include <string>

namespace {

class FuzzNode : public TrackingTreeNode
{
public:
    FuzzNode() : TrackingTreeNode("fuzz") {}
    FuzzNode(const FuzzNode& other, bool light) : TrackingTreeNode(other, light) {}
    std::string nodeType() const override { return "FuzzNode"; }
    TrackingTreeNode* clone(bool light) const override { return new FuzzNode(*this, light); }
};

bool sameSettings(const TrackingTreeNode& a, const TrackingTreeNode& b)
{
    return a.getId() == b.getId() && a.getName() == b.getName() && a.getGroundSize() == b.getGroundSize() &&
           a.getNumInputs() == b.getNumInputs() && a.getNumOutputs() == b.getNumOutputs() &&
           a.getMaskShapes() == b.getMaskShapes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;

    FuzzNode node;
    std::unique_ptr<TrackingTreeNode> before(node.clone(false));
    if (!node.setXML(*root)) {
        if (!sameSettings(node, *before))
            kvfuzz::fail("a refused node element changed the node");
        return 0;
    }
    for (int port = -1; port <= node.getNumInputs(); ++port) {
        (void)node.getNodeRasterClip(port);
        (void)node.getInputSceneObject(port);
    }
    std::unique_ptr<XMLElement> written(node.getXML());
    FuzzNode back;
    if (!back.setXML(*written) || !sameSettings(back, node))
        kvfuzz::fail("a node element does not read back");
    return 0;
}
