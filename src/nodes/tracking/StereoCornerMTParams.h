#pragma once

#include "geometry/types/FloatRectangle.h"
#include "geometry/types/IntRectangle.h"
#include "nodes/tracking/engine/TrackingParams.h"
#include "utils/MultiThreaderParam.h"

#include <vector>

class AutoCorner;
class TrackingPyramid;

// The work item of the stereo corner matching: each index searches one
// corner detected in the first eye in the second eye's pyramid of the same
// frame. Workers share the pyramids and the corners; each index writes only
// its own corner.
class StereoCornerMTParams : public MultiThreaderParam
{
public:
    MultiThreaderParam* clone() const override;

    // Region of interest at the detection level.
    IntRectangle region_;
    // Pattern window of the corner search, 1.5 times the tracking window.
    FloatRectangle window_;
    // Detection level of the corners' positions.
    int level_ = 0;
    int mode_ = 0;
    const TrackingPyramid* pyramid_ = nullptr;
    const TrackingPyramid* otherPyramid_ = nullptr;
    TrackingParams params_;
    std::vector<AutoCorner*> corners_;
};
