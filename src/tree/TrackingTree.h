#pragma once

#include "utils/UniqueId.h"

#include <memory>
#include <vector>

class Raster;
class RasterClip;
class TrackingTreeNode;

// A graph of tracking nodes. This is the part the node types need so far:
// the nodes it owns, in order, and the mask rendering they ask it for.
class TrackingTree
{
public:
    TrackingTree();
    ~TrackingTree();
    TrackingTree(const TrackingTree&) = delete;
    TrackingTree& operator=(const TrackingTree&) = delete;

    // Takes ownership; null is ignored.
    void addNode(TrackingTreeNode* node);
    int getNumNodes() const { return int(nodes_.size()); }
    // Null outside 0 .. getNumNodes() - 1.
    TrackingTreeNode* getNode(int index) const;
    TrackingTreeNode* findNode(const UniqueId& id) const;

    // Renders the mask shapes attached to a node (or the one shape named)
    // for a frame into target, non-zero inside masked areas; true when
    // something was rendered. Mask shapes are not part of the tree yet, so
    // nothing is ever rendered and target is left alone.
    static bool renderNodeMask(TrackingTree* tree, RasterClip* clip, int frame, int layer, const Raster* frameRaster,
                               Raster* target, const UniqueId& nodeId, const UniqueId& shapeId, int flags);

private:
    std::vector<std::unique_ptr<TrackingTreeNode>> nodes_;
};
