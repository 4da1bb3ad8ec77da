#pragma once

#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "nodes/solver/CameraSolveData.h"

#include <cstdint>
#include <vector>

class StereoSolveSettings;

// The work record of one frame solve (resection): the observations of the
// solved trackers at the frame, the pose the motion variables offset, the
// focal-length bounds and the optional priors. The arrays are filled by the
// solving function and live as long as the record.
class CameraSolveFrameData : public CameraSolveData
{
public:
    explicit CameraSolveFrameData(const StereoSolveSettings* stereoSettings) : stereoSettings_(stereoSettings) {}

    int frame_ = 0;
    int numTrackers_ = 0;

    // Per tracker: observed in the primary camera, weight, hard flag, 3-D
    // point and measurement.
    std::vector<uint8_t> active_;
    std::vector<double> weight_;
    std::vector<uint8_t> hard_;
    std::vector<Vector3> points_;
    std::vector<Point2> measured_;

    double fixedFocal_ = 0.0; // focal variable when the focal length is not solved
    double focalCentre_ = -1.0;
    double focalHalfWidth_ = -1.0;
    double focalMin_ = -1.0;
    double focalMax_ = -1.0;
    double aspect_ = 1.0;
    Point2 principalPoint_;

    Vector3 basePosition_;
    Quaternion baseRotation_;
    int translationMask_ = 0;
    int rotationMask_ = 0;
    bool solveFocal_ = false;
    int translationConstraint_ = 3;
    Vector3 referencePosition_;
    Quaternion referenceRotation_;
    double smallMotionLimit_ = 0.2;
    bool offCentre_ = false;
    double offCentreRadius_ = 0.0;

    double translationPriorWeight_ = 0.0;
    Vector3 priorPosition_;
    double rotationPriorWeight_ = 0.0;
    Quaternion priorRotation_;
    double focalPriorWeight_ = 0.0;
    double priorFocal_ = 0.0; // pixels

    bool stereo_ = false;
    bool solveConvergence_ = false;
    const StereoSolveSettings* stereoSettings_ = nullptr; // not owned

    // Observations in the second clip of a stereo pair.
    std::vector<uint8_t> secondaryActive_;
    std::vector<Point2> secondaryMeasured_;

    double convergencePriorWeight_ = 0.0;
    double convergencePriorTarget_ = 0.0;
};
