#pragma once

#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "nodes/solver/StereoSolveSettings.h"
#include "utils/MultiThreaderParam.h"

#include <utility>
#include <vector>

class Camera;
class CameraSolveNode;
class TrackerConstraint;
class UserTrack;

// Job record of one refinement pass: one job per tracker, per constraint or
// per key frame, every job reading this record and none writing it.
//
// Frame jobs solve against the camera as the pass found it (the snapshot)
// and leave their keys in their own result slot; the pass driver writes the
// keys into the live camera after the pass, in frame order. So no job reads
// a key another job is writing, and the result does not depend on how the
// jobs were spread over the threads.
class RefineMTParams : public MultiThreaderParam
{
public:
    // What one frame job found, written by that job only.
    struct FrameResult
    {
        bool solved = false;
        int frame = 0;
        Vector3 position;
        Quaternion rotation;
        double focal = 0.0;     // pixels
        bool keyFocal = false;
    };

    RefineMTParams(CameraSolveNode* node, const std::vector<Camera*>& cameras,
                   const std::vector<UserTrack*>& trackers);
    RefineMTParams(const RefineMTParams& other) = default;
    RefineMTParams& operator=(const RefineMTParams&) = delete;
    ~RefineMTParams() override;

    MultiThreaderParam* clone() const override;

    void setCamera(int idx, Camera* camera);

    CameraSolveNode* node_ = nullptr;
    std::vector<Camera*> cameras_;
    std::vector<UserTrack*> trackers_;
    std::vector<std::pair<double, double>> distances_;
    std::vector<TrackerConstraint*> constraints_;
    Camera* hintCamera_ = nullptr;
    Camera* camera_ = nullptr;
    bool secondary_ = false;
    int startFrame_ = -1;
    int endFrame_ = -1;
    bool constInitialFocal_ = false;
    int initialFrameA_ = -1;
    int initialFrameB_ = -1;
    double windowCentre_ = -1.0;
    double windowHalf_ = -1.0;
    bool robust_ = true;
    bool refineOffsets_ = true;
    bool focalRelaxed_ = false;
    bool motionRelaxed_ = false;
    const int* frames_ = nullptr;
    int heldTracker_ = -1;
    StereoSolveSettings stereo_;

    // The camera of a camera pass as the pass found it (owned by the pass
    // driver) and the per-job results, one slot per job.
    const Camera* snapshot_ = nullptr;
    FrameResult* results_ = nullptr;
};
