#pragma once

#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "nodes/solver/CameraSolveData.h"

#include <cstdint>
#include <vector>

class UserTrack;

// The work record of the stereo rig fit over the used frames of a shot: the
// rig settings with their states (which of them are variables), the solved
// primary pose of every used frame and the trackers' observations in the
// second clip. Observations are stored per frame, tracker by tracker.
class CameraStereoData : public CameraSolveData
{
public:
    int interocularState_ = 1;
    double verticalOffset_ = 0.0;
    int verticalState_ = 0;
    double depthOffset_ = 0.0;
    int depthState_ = 0;
    double pitchOffset_ = 0.0;
    int pitchState_ = 0;
    double rollOffset_ = 0.0;
    int rollState_ = 0;
    double interocularMin_ = 0.02;
    double interocularMax_ = 0.1;
    bool interocularVariable_ = false;
    int convergenceState_ = 3;
    double convergenceMin_ = 3.0;
    double convergenceMax_ = 15.0;
    bool convergenceVariable_ = false;

    const std::vector<UserTrack*>* trackers_ = nullptr; // not owned
    int numFrames_ = 0;
    std::vector<int> frames_;
    std::vector<double> interocular_; // per frame, metres: used when not a variable
    std::vector<double> convergence_; // per frame, metres: used when not a variable
    std::vector<Vector3> positions_;
    std::vector<Quaternion> rotations_;
    std::vector<double> focals_; // focal variables
    std::vector<Point2> observations_;    // frame k, tracker j at k * trackers + j
    std::vector<uint8_t> observed_;       // same layout
    double aspect_ = 1.0;
    Point2 principalPoint_;
};
