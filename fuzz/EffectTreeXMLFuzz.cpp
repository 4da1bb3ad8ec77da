// The "effectTree" element of clips and the layers' "meta" elements: the
// input is parsed as a document and its root read as a tree. A tree never
// holds a global layer, its current stack is in range exactly while it has
// stacks, and what it writes reads back to the same stacks, names, layer ids
// and current stack.

#include "FuzzSupport.h"

#include "clips/EffectTree.h"
#include "metadata/MetaData.h"
#include "utils/XMLElement.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// A stackable kind, so that stacks are filled; the library's own kinds are
// global.
class FuzzLayer : public MetaData
{
public:
    MetaData* copy(bool) const override { return new FuzzLayer(*this); }
    std::string typeString() const override { return "FuzzLayer"; }
    std::string typeName() const override { return "Fuzz Layer"; }
    std::string typeCategory() const override { return "Other"; }
    bool typeGlobal() const override { return false; }
    bool isEmpty() const override { return note().empty(); }
};

struct Shape
{
    std::vector<UniqueId> stackIds;
    std::vector<std::string> names;
    std::vector<std::vector<UniqueId>> layers;
    int current = -1;
};

Shape shapeOf(const EffectTree& tree)
{
    Shape shape;
    shape.current = tree.currentStackIndex();
    for (int s = 0; s < tree.countStacks(); ++s) {
        shape.stackIds.push_back(tree.stackId(s));
        shape.names.push_back(tree.stackName(tree.stackId(s)));
        std::vector<UniqueId> ids;
        tree.stackMetaDataIds(tree.stackId(s), ids);
        for (const UniqueId& id : ids) {
            if (tree.findMetaData(id)->typeGlobal())
                kvfuzz::fail("a tree holds a global layer");
        }
        shape.layers.push_back(ids);
    }
    return shape;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    static const bool registered =
        (MetaData::registerKind("FuzzLayer", [] { return static_cast<MetaData*>(new FuzzLayer); }), true);
    (void)registered;
    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;

    std::unique_ptr<MetaData>(MetaData::createFromXML(root.get()));

    EffectTree tree;
    tree.setXML(*root);
    const Shape read = shapeOf(tree);
    if ((read.current < 0) != read.stackIds.empty() || read.current >= int(read.stackIds.size()))
        kvfuzz::fail("the current stack is out of range");

    const std::unique_ptr<XMLElement> written(tree.getXML());
    EffectTree again;
    again.setXML(*written);
    const Shape back = shapeOf(again);
    // Layer ids are only unique by convention: a tree read with repeated ids
    // still writes and reads the same lists.
    if (back.stackIds != read.stackIds || back.names != read.names || back.layers != read.layers)
        kvfuzz::fail("a tree's element does not read back");
    if (back.current != read.current && read.stackIds.size() == back.stackIds.size()) {
        // Two stacks may share an id; the first of them is then current.
        if (read.stackIds[size_t(back.current)] != read.stackIds[size_t(read.current)])
            kvfuzz::fail("the current stack does not read back");
    }

    // The operations must end and keep the tree whole on whatever was read.
    EffectTree copy(tree);
    for (int s = 0; s < copy.countStacks(); ++s) {
        std::vector<UniqueId> ids;
        copy.stackMetaDataIds(copy.stackId(s), ids);
        for (const UniqueId& id : ids) {
            (void)copy.metaDataIdString(id);
            (void)copy.isMetaDataBelow(id, ids.front());
            copy.taintFrames(id, 0, -1);
        }
    }
    FuzzLayer layer;
    copy.insertMetaData(copy.currentMetaDataId(), layer);
    (void)copy.pruneMetaData("FuzzLayer", nullptr, nullptr, nullptr);
    (void)copy.duplicateStack(copy.currentStackId());
    (void)copy.removeStack(copy.stackId(0), false);
    shapeOf(copy);
    return 0;
}
