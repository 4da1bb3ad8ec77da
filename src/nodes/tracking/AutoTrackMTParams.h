#pragma once

#include "geometry/types/IntRectangle.h"
#include "nodes/tracking/engine/TrackingParams.h"
#include "utils/MultiThreaderParam.h"

#include <vector>

class ForwardFlowField;
class TrackClip;
class TrackingPyramid;
class UserTrack;

// The work item of one automatic tracking step: the tracks of the step list
// move from one frame's pyramid to the next one's, one list index per call.
// Each worker gets its own copy; the copies share the pyramids, the flow
// field, the clips and the tracks, and each index writes only its own track.
class AutoTrackMTParams : public MultiThreaderParam
{
public:
    MultiThreaderParam* clone() const override;

    // The clip whose id keys each track's data block.
    const TrackClip* clip_ = nullptr;
    int fromFrame_ = 0;
    int toFrame_ = 0;
    int direction_ = 1;
    // A track whose frame range reaches this length is shown in yellow.
    int minLength_ = 0;
    // Working size over full size (1 without proxy).
    float xScale_ = 1.0f;
    float yScale_ = 1.0f;
    // Region of interest in working coordinates.
    IntRectangle region_;
    bool toFrameSkipped_ = false;
    // Set in optical-flow mode: a field from the from frame to the to frame.
    const ForwardFlowField* flow_ = nullptr;
    const TrackingPyramid* fromPyramid_ = nullptr;
    const TrackingPyramid* toPyramid_ = nullptr;
    std::vector<UserTrack*> trackers_;

    // The stereo transfer only: the second eye's clip, and the settings of
    // its searches.
    const TrackClip* stereoClip_ = nullptr;
    TrackingParams stereoParams_;
};
