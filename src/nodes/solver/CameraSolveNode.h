#pragma once

#include "geometry/BezierAnimParamType.h"
#include "geometry/BezierCurve1D.h"
#include "geometry/FloatParam.h"
#include "geometry/types/Extents.h"
#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "tree/TrackingTreeNode.h"
#include "utils/SequenceFileName.h"
#include "utils/UniqueId.h"

#include <mutex>
#include <string>
#include <vector>

class Camera;
class CameraSolveData;
class LensModel;
class TrackerConstraint;
class UserTrack;

// A frame that the solve leaves out: the input index and the frame.
struct SkipFrame
{
    int32_t input = 0;
    int32_t frame = 0;
    bool operator==(const SkipFrame& other) const { return input == other.input && frame == other.frame; }
};

// The objective form every solver step hands to the minimiser: reads *m and
// *n, unpacks x, writes m residuals and returns 1.
using CameraSolveObjective = int (*)(void* data, int* m, int* n, const double* x, double* residuals, int* flag);

// The camera-solve node: one camera and one optional lens model per input,
// the working copies of the upstream trackers with their solved positions,
// tracker constraints, skip frames and the stereo rig settings, and the
// solver that fills them.
//
// The solver is spread over the CameraSolveNode*.cpp files, one stage each;
// their declarations are grouped below by file. Every solver operation runs
// on the calling thread; multi-threaded passes work on their own clones of
// job records and merge under one mutex, ties broken by the lower job index.
class CameraSolveNode : public TrackingTreeNode
{
public:
    // ---- Node (CameraSolveNode.cpp) ----
    // end of CameraSolveNode.cpp

    // ---- Solver conventions (CameraSolveNodeSolver.cpp) ----
    // end of CameraSolveNodeSolver.cpp

    // ---- Tracker working copies and lens undistortion (CameraSolveNodeTrackers.cpp) ----
    // end of CameraSolveNodeTrackers.cpp

    // ---- Solve driver (CameraSolveNodeDriver.cpp) ----
    // end of CameraSolveNodeDriver.cpp

    // ---- Frame solve (CameraSolveNodeFrame.cpp) ----
    // Solves the camera of one frame by resection against the solved
    // trackers (and the second clip of a linked stereo pair): position and
    // rotation offsets from the base pose, the focal length and the
    // convergence when allowed, with priors towards a hint camera; keys the
    // result into the camera (key flag 4). Returns the mean weighted
    // reprojection error in pixels, or -1 (camera untouched) when there are
    // too few observations or the minimiser refuses. A staged call first
    // solves the pose alone, then once more with the focal length and the
    // convergence. The base pose is replaced by the hint's when a
    // translation or rotation prior applies. stereoSettings may be null.
    double solveFrame(bool robust, Camera* hint, Camera* camera, int frame, Vector3* basePosition,
                      Quaternion* baseRotation, Vector3* referencePosition, Quaternion* referenceRotation,
                      bool staged, double focalLength, double focalHalfWidth, const std::vector<UserTrack*>& trackers,
                      int translationConstraint, bool rotate, int translationLock, int rotationLock, bool focalLocked,
                      bool constantInitialFocal, int firstInitialFrame, int secondInitialFrame,
                      double translationSmoothing, double rotationSmoothing, double focalSmoothing,
                      const class StereoSolveSettings* stereoSettings);
    // The objective of solveFrame over a CameraSolveFrameData.
    static int frameObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
    // Solves the next unsolved frame beyond the solved ones from a frame
    // (direction -1 backward, +1 forward; 0 both ways until neither side
    // grows), then places the trackers that frame newly sees. Returns the
    // frame solved, or -1. Solver-log lines go to log when given.
    int extend(int frame, int direction, int input, class QObject* log);
    // end of CameraSolveNodeFrame.cpp

    // ---- Tracker constraints (CameraSolveNodeConstraint.cpp) ----
    // end of CameraSolveNodeConstraint.cpp

    // ---- Refinement (CameraSolveNodeRefine.cpp) ----
    // end of CameraSolveNodeRefine.cpp

    // ---- Structure solve (CameraSolveNodeStructure.cpp) ----
    // end of CameraSolveNodeStructure.cpp

    // ---- Stereo motion solve (CameraSolveNodeStereo.cpp) ----
    // The node's stereo settings as one solve reads them; the default value
    // (no linked pair) for a nil second-clip identity.
    class StereoSolveSettings getStereoSolveSettings(const UniqueId& stereoClip);
    // The rig at a frame in metres and degrees: the stored settings, or with
    // forStart the starting values of a fit (unknown settings 0, an unknown
    // interocular 0.5 % of the convergence distance and the other way
    // round).
    void getStereoRigValues(double frame, double& interocular, double& convergence, double& vertical,
                            double& depth, double& pitch, double& roll, bool forStart) const;
    // Objectives of the rig fit over all used frames (CameraStereoData) and
    // of the per-frame distances (CameraStereoDistanceData).
    static int stereoObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
    static int stereoDistanceObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
    // Fits the rig settings that are not known to the second clip's
    // observations of the solve list (refineTrackers_), primary camera and
    // trackers held; writes only the node's stereo settings. False, with
    // nothing changed, when there is nothing to fit from or the fit fails.
    bool solveStereoMotion(Camera* camera, const UniqueId& stereoClip);
    // The same from the current settings, robustly; animated distances are
    // refitted frame by frame in up to ten alternating passes. True when a
    // fit of the shared settings succeeded.
    bool refineStereoMotion(Camera* camera, const UniqueId& stereoClip);
    // The node's rig settings and per-frame distances into a fit record
    // whose used frames are filled; and the fitted variables back.
    void fillStereoRig(class CameraStereoData& d) const;
    void storeStereoRig(const class CameraStereoData& d, const std::vector<double>& x);
    // end of CameraSolveNodeStereo.cpp

    // ---- Survey refinement and pose search (CameraSolveNodeSurvey.cpp) ----
    // end of CameraSolveNodeSurvey.cpp

    // ---- Refine all (CameraSolveNodeRefineAll.cpp) ----
    // end of CameraSolveNodeRefineAll.cpp

    // ---- Secondary cameras and feature depths (CameraSolveNodeSecondary.cpp) ----
    // end of CameraSolveNodeSecondary.cpp

    // ---- Bundle adjustment (CameraSolveNodeBundle.cpp) ----
    // end of CameraSolveNodeBundle.cpp

    // ---- Lens distortion solve (CameraSolveNodeLens.cpp) ----
    // end of CameraSolveNodeLens.cpp

    // ---- Initial motion solve (CameraSolveNodeInitial.cpp) ----
    // end of CameraSolveNodeInitial.cpp

    // ---- Initial-solve search (CameraSolveNodeInitialSearch.cpp) ----
    // end of CameraSolveNodeInitialSearch.cpp

    // ---- Initial objectives (CameraSolveNodeInitialObjectives.cpp) ----
    // end of CameraSolveNodeInitialObjectives.cpp

    // ---- Initial frame search (CameraSolveNodeInitialFrames.cpp) ----
    // end of CameraSolveNodeInitialFrames.cpp

    // ---- Initial motion guess (CameraSolveNodeInitialGuess.cpp) ----
    // end of CameraSolveNodeInitialGuess.cpp

protected:
    // ---- Node members (CameraSolveNode.cpp) ----
    // end of node members

    // ---- Stage members: each stage adds its own below its marker ----
    // frame solve members
    // end of frame solve members

    // refinement members
    // end of refinement members

    // bundle members
    // end of bundle members

    // initial solve members
    // end of initial solve members
};
