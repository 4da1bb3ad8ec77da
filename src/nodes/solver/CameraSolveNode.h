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
    // end of CameraSolveNodeFrame.cpp

    // ---- Tracker constraints (CameraSolveNodeConstraint.cpp) ----
    // end of CameraSolveNodeConstraint.cpp

    // ---- Refinement (CameraSolveNodeRefine.cpp) ----
    // end of CameraSolveNodeRefine.cpp

    // ---- Structure solve (CameraSolveNodeStructure.cpp) ----
    // end of CameraSolveNodeStructure.cpp

    // ---- Stereo motion solve (CameraSolveNodeStereo.cpp) ----
    // end of CameraSolveNodeStereo.cpp

    // ---- Survey refinement and pose search (CameraSolveNodeSurvey.cpp) ----
    // Resection objective; data is a RefineSurveyData.
    static int refineSurveyObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
    // Fits the camera's pose (and, when asked, its focal length and the
    // lens's low-order term) at one frame to the known 3-D positions of the
    // trackers. The error (>= 0) with the camera keyed at the frame and the
    // pose returned, or -1 with camera, lens and pose as they were.
    static double refineSurvey(bool robust, Camera* camera, LensModel* lens, int frame, Vector3& position,
                               Quaternion& rotation, int translationConstraint, bool rotate, double focal,
                               double focalMin, double focalMax, double focalHalfRange, bool solveFocal,
                               bool solveLens, const std::vector<UserTrack*>& trackers, bool surveyedOnly);
    // Finds the pose at one frame without a starting guess (or from the hint
    // camera's): start poses on a sphere around the points times a spread
    // of focal lengths, each refined, the best kept. The error (>= 0) with
    // the camera keyed at the frame, or -1 with nothing changed.
    static double surveySearch(Camera* camera, LensModel* lens, int frame, const Camera* hintCamera, double focal,
                               const std::vector<UserTrack*>& trackers, bool surveyedOnly);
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
