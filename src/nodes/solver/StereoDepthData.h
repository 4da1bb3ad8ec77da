#pragma once

#include "geometry/types/IntRectangle.h"
#include "geometry/types/Point2.h"
#include "nodes/solver/CameraSolveData.h"

class LensModel;

// Work record of the stereo pre-solve of the initial search: the second
// camera of a linked pair against the first at list frame 0, the first at
// the origin with the identity rotation. Step 0 solves the interocular
// only; step 1 adds the convergence and the trackers' inverse depths.
// Per-tracker arrays have trackerCount_ entries; per-tracker-per-frame
// arrays hold frameCount_ entries per tracker (index tracker * frameCount_ +
// frame), of which only frame 0 is read.
class StereoDepthData : public CameraSolveData
{
public:
    int trackerCount_ = 0;
    const unsigned char* used_ = nullptr;
    const double* weight_ = nullptr;
    const unsigned char* hard_ = nullptr;
    const double* distanceCentre_ = nullptr;
    const double* distanceHalfWidth_ = nullptr;
    const Point2* firstFramePositions_ = nullptr;
    // Lens of list frame 0, or null when positions are used as measured.
    const LensModel* lens_ = nullptr;
    IntRectangle imageWindow_;
    int fixedTracker_ = -1;
    const double* startInverseDepths_ = nullptr;
    int frameCount_ = 0;
    const unsigned char* secondValid_ = nullptr;
    const Point2* secondPositions_ = nullptr;

    // Focal length of list frame 0: as a solver variable and in millimetres
    // (for the lens).
    double focalVariable_ = 0.0;
    double focalMillimetres_ = 0.0;
    int frame_ = 0;
    double pixelAspect_ = 1.0;
    Point2 imageCentre_;

    int interocularState_ = 1;
    int convergenceState_ = 3;
    double interocular_ = 0.065;
    double verticalOffset_ = 0.0;
    double depthOffset_ = 0.0;
    double pitch_ = 0.0;
    double roll_ = 0.0;
    double convergence_ = 10.0;
    double minInterocular_ = -1.0;
    double maxInterocular_ = -1.0;
    double minConvergence_ = -1.0;
    double maxConvergence_ = -1.0;
    int step_ = 0;
};
