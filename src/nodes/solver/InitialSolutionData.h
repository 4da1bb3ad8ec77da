#pragma once

#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "nodes/solver/CameraSolveData.h"

class Camera;

// Work record of the two-view pose guess: the second initial view moves
// against the first, which sits at the origin with the identity rotation.
// The arrays belong to the solving function and outlive the minimisation.
class InitialSolutionData : public CameraSolveData
{
public:
    // Pose of the second view before the step; the unknowns are increments.
    Vector3 baseTranslation_;
    Quaternion baseRotation_;
    // Gives the pixel aspect and the image centre of both views.
    const Camera* camera_ = nullptr;
    // The first view's focal length as a solver variable, the second's in
    // pixels.
    double firstFocal_ = 0.0;
    double secondFocal_ = 0.0;

    int numPairs_ = 0;
    // Per pair: homogeneous image positions (x, y, 1) in the two views.
    const Vector3* firstPositions_ = nullptr;
    const Vector3* secondPositions_ = nullptr;
    // Per pair: index of its tracker in the per-tracker arrays below.
    const int* trackerIndex_ = nullptr;
    // Per pair: inverse depth used when the depths are not unknowns (and
    // for the fixed pair).
    const double* inverseDepths_ = nullptr;
    // Per tracker: distance prior, centre and half-width (-1 for none).
    const double* distanceCentre_ = nullptr;
    const double* distanceHalfWidth_ = nullptr;

    bool solveTranslation_ = true;
    bool solveRotation_ = true;
    bool solveDepths_ = false;
    // The pair whose depth stays fixed and sets the scale; -1 for none.
    int fixedPair_ = -1;
};
