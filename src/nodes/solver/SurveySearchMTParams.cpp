#include "nodes/solver/SurveySearchMTParams.h"

#include "geometry/Camera.h"
#include "geometry/LensModel.h"

#include <cmath>

SurveySearchMTParams::SurveySearchMTParams(const SurveySearchMTParams& other)
    : MultiThreaderParam(other)
    , focalSteps_(other.focalSteps_)
    , focalMin_(other.focalMin_)
    , focalMax_(other.focalMax_)
    , hintCamera_(other.hintCamera_)
    , frame_(other.frame_)
    , sphereCentre_(other.sphereCentre_)
    , sphereRadius_(other.sphereRadius_)
    , solveFocal_(other.solveFocal_)
    , surveyedOnly_(other.surveyedOnly_)
    , trackers_(other.trackers_)
    , points_(other.points_)
    , measured_(other.measured_)
    , weights_(other.weights_)
    , workCamera_(other.workCamera_ ? other.workCamera_->clone() : nullptr)
    , workLens_(other.workLens_ ? other.workLens_->clone() : nullptr)
    , bestPosition_(other.bestPosition_)
    , bestRotation_(other.bestRotation_)
    , bestFocal_(other.bestFocal_)
    , bestLowOrder_(other.bestLowOrder_)
    , bestError_(other.bestError_)
    , bestJob_(other.bestJob_)
    , resultPosition_(other.resultPosition_)
    , resultRotation_(other.resultRotation_)
    , resultFocal_(other.resultFocal_)
    , resultLowOrder_(other.resultLowOrder_)
    , resultMutex_(other.resultMutex_)
    , sharedBestError_(other.sharedBestError_)
    , sharedBestJob_(other.sharedBestJob_)
    , ownsWork_(true)
{
}

SurveySearchMTParams::~SurveySearchMTParams()
{
    if (ownsWork_) {
        delete workCamera_;
        delete workLens_;
    }
}

MultiThreaderParam* SurveySearchMTParams::clone() const
{
    return new SurveySearchMTParams(*this);
}
