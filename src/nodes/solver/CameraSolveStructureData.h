#pragma once

#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Vector3.h"
#include "nodes/solver/CameraSolveData.h"

// The work record of the structure objective: the observations of one
// tracker and the viewing ray of its reference observation, along which the
// point is sought. The arrays belong to the solving function and outlive
// the minimisation.
class CameraSolveStructureData : public CameraSolveData
{
public:
    int num_obs_ = 0;
    // Measured image positions, x and y per observation.
    const double* obs_uv_ = nullptr;
    // Projection matrices, twelve doubles (row-major) per observation.
    const double* obs_P_ = nullptr;
    const double* obs_weight_ = nullptr;
    int ref_index_ = 0;
    Vector3 ref_centre_;
    Matrix3x4 ref_Pinv_;
    // The first two variables are an image offset of the reference point.
    bool solve_offsets_ = false;
    // A hard tracker never takes the robust residual.
    bool hard_ = false;
    // The next variable is the inverse distance; otherwise inv_depth_ holds.
    bool solve_depth_ = false;
    double inv_depth_ = 0.0;
    // The distance window (centre and half-width), -1 each when there is none.
    double dist_centre_ = -1.0;
    double dist_half_ = -1.0;
};
