#pragma once

#include "nodes/solver/CameraSolveData.h"
#include "nodes/solver/LensObservation.h"

#include <vector>

class Camera;
class LensModel;

// The work record of the lens distortion solve. The objective keys its trial
// coefficients into lens_, a private clone, never into the node's lens.
class LensRefineData : public CameraSolveData
{
public:
    const std::vector<LensObservation>* observations_ = nullptr;
    const Camera* camera_ = nullptr;
    LensModel* lens_ = nullptr;
    // Keys per coefficient: 1 for a constant focal length, 3 for a zoom.
    int num_keys_ = 0;
    // Focal lengths (millimetres) of the keys.
    const double* key_focals_ = nullptr;
};
