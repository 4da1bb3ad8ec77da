#pragma once

#include "geometry/types/Vector3.h"
#include "nodes/solver/CameraSolveData.h"

// The work record of the surveyed-structure objective: the observations of
// one surveyed tracker, whose point may move only within its survey
// uncertainty of the survey position on each axis.
class CameraSolveStructureSurveyData : public CameraSolveData
{
public:
    int num_obs_ = 0;
    // Measured image positions, x and y per observation.
    const double* obs_uv_ = nullptr;
    // Projection matrices, twelve doubles (row-major) per observation.
    const double* obs_P_ = nullptr;
    const double* obs_weight_ = nullptr;
    bool hard_ = false;
    Vector3 survey_pos_;
    // Greater than zero.
    double survey_unc_ = 0.0;
};
