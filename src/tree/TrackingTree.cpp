#include "tree/TrackingTree.h"

#include "tree/TrackingTreeNode.h"

TrackingTree::TrackingTree() = default;

TrackingTree::~TrackingTree() = default;

void TrackingTree::addNode(TrackingTreeNode* node)
{
    if (node)
        nodes_.emplace_back(node);
}

TrackingTreeNode* TrackingTree::getNode(int index) const
{
    if (index < 0 || index >= int(nodes_.size()))
        return nullptr;
    return nodes_[size_t(index)].get();
}

TrackingTreeNode* TrackingTree::findNode(const UniqueId& id) const
{
    for (const auto& node : nodes_)
        if (node->getId() == id)
            return node.get();
    return nullptr;
}

bool TrackingTree::renderNodeMask(TrackingTree*, RasterClip*, int, int, const Raster*, Raster*, const UniqueId&,
                                  const UniqueId&, int)
{
    return false;
}
