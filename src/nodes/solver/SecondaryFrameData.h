#pragma once

#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "nodes/solver/CameraSolveData.h"

#include <cstdint>
#include <utility>
#include <vector>

class Camera;
class UserTrack;

// The work record of the feature-depth solve: the trackers lie on the main
// camera's viewing rays from its first frame, each at an inverse distance,
// and every further camera sees them at one frame of its own clip. The
// arrays are filled by the solving function and live as long as the record.
class SecondaryFrameData : public CameraSolveData
{
public:
    std::vector<UserTrack*> trackers_;   // t = 0 .. T - 1, not owned
    std::vector<Camera*> other_cameras_; // j = 0 .. C - 1, not owned
    std::vector<int> other_frames_;      // the frame of each further camera
    Vector3 origin_;                     // the main camera at its first frame
    Quaternion origin_rot_;
    bool solve_translation_ = true; // three position variables per camera
    bool solve_rotation_ = true;    // three angle variables per camera

    // Per tracker.
    std::vector<Vector3> points_;    // work: positions at the current evaluation
    std::vector<Vector3> rays_;      // unit direction from origin_ (zero when at the origin)
    std::vector<double> inv_depth_;  // starting inverse-distance variable
    std::vector<std::pair<double, double>> priors_; // distance centre and half-width, -1 each for none
    std::vector<uint8_t> hard_;
    std::vector<double> weight_;

    // Per camera and tracker, index j * T + t.
    std::vector<uint8_t> active_; // measured in camera j's clip at camera j's frame
    std::vector<Point2> measured_;

    std::vector<double> focal_var_; // starting focal variable of each camera
    int fixed_tracker_ = 0;         // the tracker whose inverse distance is held
};
