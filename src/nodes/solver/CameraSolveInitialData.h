#pragma once

#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "nodes/solver/CameraSolveData.h"

class Camera;
class LensModel;
class TrackerConstraint;

// Work record shared by the camera phase and the structure phase of the
// initial search. Frames are those of the initial frame list: the main
// frames of the solved camera first (frame 0 is the first initial frame),
// then the helper frames, whose cameras differ from camera_. Per-tracker
// arrays have trackerCount_ entries; per-tracker-per-frame arrays hold
// frameCount_ entries per tracker (index tracker * frameCount_ + frame).
// Everything points into the solving function's storage.
class CameraSolveInitialData : public CameraSolveData
{
public:
    // The solved camera; the camera of list frame 0.
    const Camera* camera_ = nullptr;

    int trackerCount_ = 0;
    const unsigned char* used_ = nullptr;
    const double* weight_ = nullptr;
    const unsigned char* hard_ = nullptr;
    const Point2* firstFramePositions_ = nullptr;
    const double* distanceCentre_ = nullptr;
    const double* distanceHalfWidth_ = nullptr;
    const double* inverseDepths_ = nullptr;

    // Structure phase only: the record's own copies of the active
    // constraints (their targets are rebuilt on every evaluation) and the
    // constraint of each tracker (-1 for none).
    int numActiveConstraints_ = 0;
    TrackerConstraint* const* constraints_ = nullptr;
    const int* constraintIndex_ = nullptr;
    int fixedTracker_ = -1;

    int frameCount_ = 0;
    const int* frames_ = nullptr;
    Camera* const* frame_cam_ = nullptr;
    const LensModel* const* frameLenses_ = nullptr;
    const Point2* positions_ = nullptr;
    const unsigned char* valid_ = nullptr;

    double smallMotionLimit_ = 0.2;
    // The current camera state of every frame: the base of the unknowns.
    const Vector3* framePositions_ = nullptr;
    const Quaternion* frameRotations_ = nullptr;
    const double* frameFocals_ = nullptr;

    int focalStatus_ = 2;
    bool solveDepths_ = false;
    bool translate_ = false;
    bool rotate_ = false;
    bool threeAngles_ = true;
    bool frame0Focal_ = false;
    bool frameFocal_ = false;
    bool helperFocal_ = false;
    double minFocal_ = -1.0;
    double maxFocal_ = -1.0;

    bool useStereo_ = false;
    const unsigned char* secondValid_ = nullptr;
    const Point2* secondPositions_ = nullptr;
    double interocular_ = 0.0;
    double convergence_ = 0.0;
    double verticalOffset_ = 0.0;
    double depthOffset_ = 0.0;
    double pitch_ = 0.0;
    double roll_ = 0.0;
};
