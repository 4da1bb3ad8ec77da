#pragma once

#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "nodes/solver/CameraSolveData.h"

#include <cstdint>
#include <vector>

class UserTrack;

// The work record of the per-frame refit of an animated interocular or
// convergence distance: the rig's other settings held, the one frame's
// primary pose and the trackers' observations in the second clip.
class CameraStereoDistanceData : public CameraSolveData
{
public:
    double interocular_ = 0.065; // metres, used when not a variable
    int interocularState_ = 1;
    double interocularMin_ = 0.02;
    double interocularMax_ = 0.1;
    bool interocularVariable_ = false;
    double verticalOffset_ = 0.0;
    double depthOffset_ = 0.0;
    double pitchOffset_ = 0.0;
    double rollOffset_ = 0.0;
    double convergence_ = 10.0; // metres, used when not a variable
    int convergenceState_ = 3;
    double convergenceMin_ = 3.0;
    double convergenceMax_ = 15.0;
    bool convergenceVariable_ = false;

    const std::vector<UserTrack*>* trackers_ = nullptr; // not owned
    int frame_ = 0;
    Vector3 position_;
    Quaternion rotation_;
    double focal_ = 0.0; // focal variable
    std::vector<Point2> observations_;
    std::vector<uint8_t> observed_;
    double aspect_ = 1.0;
    Point2 principalPoint_;
};
