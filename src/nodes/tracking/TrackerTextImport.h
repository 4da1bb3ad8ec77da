#pragma once

#include "nodes/tracking/TrackerTextBlock.h"

#include <memory>
#include <string>
#include <vector>

class Auto2DNode;
class RasterClip;
class UserTrack;

// Trackers read from a tracker text file for a node, to replace the node's
// trackers. Each block keys its frames (keyed, with the file's position and
// score) on the data of the footage clip under the named input, in the
// tracker of that name (blocks of one name share one tracker).
class TrackerTextImport
{
public:
    enum Target
    {
        // The auto-track node: automatic trackers whose data spans the
        // block's frames, with the frames between them hidden.
        AUTO_TRACK_,
        // The user-track node: manual trackers whose data spans the input
        // clip's frame range, with every frame but the block's hidden.
        USER_TRACK_,
    };

    // inputs: the raster clip at each node input, null where none; blocks
    // for a missing input, or one without a footage clip, are left out.
    // Reading stops at a block whose frames end early (the file ends, or a
    // frame line is broken) or lie outside 0 .. UserTrackData::MAX_FRAME:
    // that block keeps the frames before, but neither its range nor its
    // hidden frames are set, and later blocks are not read; warning (when
    // given) then says where it stopped.
    static std::vector<std::unique_ptr<UserTrack>> build(const std::vector<TrackerTextBlock>& blocks,
                                                         const std::vector<RasterClip*>& inputs, Target target,
                                                         std::string* warning = nullptr);

    // The same from the file at path; false, with error "Failed to open
    // file:\n" and the path and no tracks, when it cannot be read.
    static bool read(const std::string& path, const std::vector<RasterClip*>& inputs, Target target,
                     std::vector<std::unique_ptr<UserTrack>>& tracks, std::string& error,
                     std::string* warning = nullptr);

    // Replaces the auto-track node's trackers by those of the file and has
    // the node write its data file; false, the node unchanged, when the file
    // cannot be read (error as above) or the data file cannot be written
    // (error "Failed to write file:\n" and the node's data file; the node
    // then holds the imported trackers). The undo snapshots around it and
    // the refresh of the views are the editor's.
    static bool read(const std::string& path, Auto2DNode& node, std::string& error, std::string* warning = nullptr);

    // Whether input number (from 1) names an input with a footage clip.
    static bool acceptsInput(const std::vector<RasterClip*>& inputs, int32_t number);
};
