#pragma once

#include "geometry/BezierAnimParamType.h"
#include "geometry/FloatParam.h"
#include "utils/UniqueId.h"

class CameraSolveNode;

// The stereo rig as one solve reads it: a copy of the node's offsets, states
// and animated interocular and convergence distances, taken when the solve
// starts, so that frame solves on worker threads never read the node's
// curves while the solve keys them. A nil second-clip identity means there
// is no linked stereo pair and every other member keeps its default.
class StereoSolveSettings
{
public:
    StereoSolveSettings() = default;
    StereoSolveSettings(const StereoSolveSettings& other) = default;
    StereoSolveSettings& operator=(const StereoSolveSettings& other) = default;

    bool isStereo() const { return !stereoClipId_.isNil(); }

    // The copied curves at a frame, converted from metres to the unit code
    // (0 mm, 1 cm, 2 inches, 3 metres).
    double getInterocular(double frame, int units) const;
    double getConvergence(double frame, int units) const;
    // 0.5 c(frame) + 0.25 c(frame - 1) + 0.25 c(frame + 1): the convergence
    // prior of a frame solve, so that one noisy frame does not pull it.
    double getSmoothedConvergence(double frame, int units) const;

    UniqueId stereoClipId_;
    double verticalOffset_ = 0.0; // metres
    double depthOffset_ = 0.0;    // metres
    double pitchOffset_ = 0.0;    // degrees
    double rollOffset_ = 0.0;     // degrees
    bool convergenceVariable_ = false;
    int convergenceState_ = 1;
    BezierAnimParamType<FloatParam> interocular_; // metres
    BezierAnimParamType<FloatParam> convergence_; // metres
    CameraSolveNode* node_ = nullptr;             // not owned
};
