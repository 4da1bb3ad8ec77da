#pragma once

#include "nodes/tracking/TrackerTextBlock.h"

#include <string>
#include <vector>

class Auto2DNode;
class RasterClip;
class TrackingTreeNode;
class UserTrack;

// A node's trackers as a tracker text file: one block per tracker (in list
// order) and node input (in input order) for which the tracker's data on
// the input's footage clip measures at least one frame.
class TrackerTextExport
{
public:
    // inputs: the raster clip at each node input, null where none; an input
    // whose clip has no footage clip under it gives no block.
    static std::vector<TrackerTextBlock> blocks(const std::vector<UserTrack*>& tracks,
                                                const std::vector<RasterClip*>& inputs);

    // Writes the blocks to path (see TrackerTextFile::write); the path is
    // taken as given, the editor adds ".txt".
    static bool write(const std::string& path, const std::vector<UserTrack*>& tracks,
                      const std::vector<RasterClip*>& inputs, std::string& error);
    // The auto-track node's trackers over its inputs, logged as the node's
    // export.
    static bool write(const std::string& path, const Auto2DNode& node, std::string& error);

    // The raster clip at each input a node offers its editors, null where
    // none.
    static std::vector<RasterClip*> inputsOf(const TrackingTreeNode& node);
};
