#pragma once

#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "utils/MultiThreaderParam.h"

#include <cmath>
#include <mutex>
#include <vector>

class Camera;
class LensModel;
class UserTrack;

// Job record of the survey pose search: one elevation ring of start poses
// per job. Every worker copy owns its own work camera and lens (made by the
// copy constructor); the driver's record only points at the driver's work
// copies. A worker keeps its own best and merges it into the driver's result
// under the result mutex when its portion ends.
class SurveySearchMTParams : public MultiThreaderParam
{
public:
    SurveySearchMTParams() = default;
    // Fresh copies of the work camera and lens, owned by the new record.
    SurveySearchMTParams(const SurveySearchMTParams& other);
    SurveySearchMTParams& operator=(const SurveySearchMTParams&) = delete;
    ~SurveySearchMTParams() override;

    MultiThreaderParam* clone() const override;

    int focalSteps_ = 1;
    double focalMin_ = -1.0;
    double focalMax_ = -1.0;
    const Camera* hintCamera_ = nullptr;
    int frame_ = 0;
    Vector3 sphereCentre_;
    double sphereRadius_ = 1.0;
    bool solveFocal_ = false;
    bool surveyedOnly_ = false;
    const std::vector<UserTrack*>* trackers_ = nullptr;
    const std::vector<Vector3>* points_ = nullptr;
    const std::vector<Point2>* measured_ = nullptr;
    const std::vector<double>* weights_ = nullptr;

    Camera* workCamera_ = nullptr;
    LensModel* workLens_ = nullptr;

    // This copy's best start.
    Vector3 bestPosition_;
    Quaternion bestRotation_;
    double bestFocal_ = 0.0;
    double bestLowOrder_ = 0.0;
    double bestError_ = HUGE_VAL;
    int bestJob_ = -1;

    // The driver's result.
    Vector3* resultPosition_ = nullptr;
    Quaternion* resultRotation_ = nullptr;
    double* resultFocal_ = nullptr;
    double* resultLowOrder_ = nullptr;
    std::mutex* resultMutex_ = nullptr;
    double* sharedBestError_ = nullptr;
    int* sharedBestJob_ = nullptr;

private:
    bool ownsWork_ = false;
};
