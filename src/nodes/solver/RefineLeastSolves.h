#pragma once

// Least versions of the frame solve, the structure refinement and the
// constraint gathering that the refinement passes call, kept here until the
// node's own stages are wired in: a pose-only resection (fixed focal
// length, no priors, no stereo) and a free 3-D fit of each tracker over the
// cameras that see it. Both key or move only on success.

#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"

#include <vector>

class Camera;
class TrackerConstraint;
class UserTrack;

// The pose of the camera at the frame by resection against the solved
// trackers, keyed (flag 4) on success; the mean reprojection distance, or
// -1 with the camera untouched. Arguments as the node's frame solve takes
// them; the hint camera, staging, focal window and smoothing weights are
// not used here.
double leastSolveFrame(bool robust, const Camera* hintCamera, Camera* camera, int frame, Vector3* basePosition,
                       Quaternion* baseRotation, Vector3* referencePosition, Quaternion* referenceRotation,
                       bool staged, double focal, double focalHalfWidth, const std::vector<UserTrack*>& trackers,
                       int translationConstraint, bool rotate, int translationLocks, int rotationLocks,
                       bool focalLocked, bool constInitialFocal, int initialFrameA, int initialFrameB,
                       double translationSmoothing, double rotationSmoothing, double focalSmoothing);

// Moves a solved tracker to the point of least reprojection error over the
// key frames of the cameras that see it (at least two observations); false
// with the tracker unchanged when the fit fails. A held depth or a camera
// path that cannot give depth leaves the tracker where it is.
bool leastRefineStructure(bool robust, UserTrack* tracker, const std::vector<Camera*>& cameras,
                          double hintDistance, double hintHalfWidth, int referenceFrame, double windowCentre,
                          double windowHalf, bool depthAllowed, bool refineOffsets, bool holdDepth);

// No constraint refinement: false, nothing changed.
bool leastRefineConstraint(bool robust, TrackerConstraint* constraint, const std::vector<Camera*>& cameras,
                           const std::vector<UserTrack*>& trackers, bool refineOffsets);

// No active constraints: the list is emptied and every tracker is marked as
// belonging to none.
void leastFetchActiveConstraints(const std::vector<UserTrack*>& trackers, std::vector<TrackerConstraint*>& out);
