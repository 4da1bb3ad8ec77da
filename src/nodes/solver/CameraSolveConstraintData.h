#pragma once

#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Vector3.h"
#include "nodes/solver/CameraSolveData.h"

class Camera;
class TrackerConstraint;

// The work record of the constraint objective. The basis observations (the
// first constrained trackers seen together in one view) are placed along
// their viewing rays and define the constraint's point, line or plane;
// every constrained tracker is then put on it along the ray of its
// reference observation and reprojected into all its observations. The
// arrays belong to the solving function and outlive the minimisation.
class CameraSolveConstraintData : public CameraSolveData
{
public:
    int numBasis_ = 0;
    // Observation indices of the basis, in order.
    const int* basisObs_ = nullptr;
    // Its target is rebuilt on every evaluation.
    TrackerConstraint* constraint_ = nullptr;
    const Camera* basisCamera_ = nullptr;
    Vector3 basisCentre_;
    // Image to world at the basis frame: the inverse of the basis projection.
    Matrix3x4 basisInverse_;

    int numObs_ = 0;
    // Measured image positions, x and y per observation.
    const double* obsUV_ = nullptr;
    const Matrix3x4* obsP_ = nullptr;
    // Index of the observation's tracker among the constrained trackers.
    const int* obsTracker_ = nullptr;
    // Two image-offset variables follow each basis distance.
    bool offsets_ = false;

    int numTrackers_ = 0;
    // Per constrained tracker, its reference observation: image to world,
    // camera centre and measured image position (x, y).
    const Matrix3x4* refInverse_ = nullptr;
    const Vector3* refCentre_ = nullptr;
    const double* refUV_ = nullptr;
};
