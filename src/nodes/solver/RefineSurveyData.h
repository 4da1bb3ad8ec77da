#pragma once

#include "geometry/types/IntRectangle.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "nodes/solver/CameraSolveData.h"

#include <vector>

class Camera;
class LensModel;

// Work record of the survey resection: one camera at one frame against the
// known 3-D points of its trackers. The lens, when given, is a private copy
// that the objective may key while it evaluates; the live lens is only
// written once a fit has succeeded.
class RefineSurveyData : public CameraSolveData
{
public:
    LensModel* lens_ = nullptr;
    const Camera* camera_ = nullptr;
    IntRectangle extents_;
    int frame_ = 0;
    int trackerCount_ = 0;

    // Per tracker, trackerCount_ entries each.
    std::vector<bool> used_;
    std::vector<double> weight_;
    std::vector<bool> hard_;
    std::vector<Vector3> point_;
    std::vector<Point2> measured_;

    double fixedFocal_ = 0.0;   // focal variable (focal / 1000) when the focal length is held
    int translationMask_ = 0;
    int rotationMask_ = 0;
    Vector3 basePosition_;
    Quaternion baseRotation_;
    double aspect_ = 1.0;
    Point2 principal_;
    bool solveFocal_ = false;
    bool solveLens_ = false;
    double focalCentre_ = -1.0;   // focal window, pixels; (-1, -1) for none
    double focalHalf_ = -1.0;
    double focalMin_ = -1.0;      // pixels; -1 = unbounded
    double focalMax_ = -1.0;
    // Set by the objective when a residual was not finite; the fit then
    // counts as failed.
    bool nonFinite_ = false;
};
