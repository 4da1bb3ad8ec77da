#pragma once

#include "geometry/BezierAnimParamType.h"
#include "geometry/FloatParam.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "utils/MultiThreaderParam.h"

#include <algorithm>
#include <mutex>
#include <vector>

class Camera;
class LensModel;
class QObject;
class TrackerConstraint;

// The job record of the initial-solve search: one job per focal-length
// slice. The solving function fills one record; the multi-threader gives
// every worker its clone, which owns its frame focal lengths and its best
// solution; workers merge their bests into the shared outputs under
// resultMutex_.
//
// Per-frame arrays hold frameCount_ entries (the main frames first, then
// the helper frames), per-tracker arrays trackerCount_ entries, and
// per-tracker-per-frame arrays frameCount_ entries per tracker (index
// tracker * frameCount_ + frame). The pointers refer to the caller's
// storage, which outlives the search; every array is required except the
// stereo ones (read only in stereo mode) and constraintIndex_ (null: no
// tracker is constrained). frameLenses_ entries may be null.
class InitialSolveMTParams : public MultiThreaderParam
{
public:
    InitialSolveMTParams() = default;
    // Copies every field, then starts the worker's own arrays: the frame
    // focal lengths copied, the best solution set to the start values, the
    // best error -1.
    InitialSolveMTParams(const InitialSolveMTParams& other);
    InitialSolveMTParams& operator=(const InitialSolveMTParams&) = delete;
    ~InitialSolveMTParams() override;

    MultiThreaderParam* clone() const override;

    // Main frames: the leading entries of the frame list whose camera is
    // camera_.
    int numMainFrames() const;

    QObject* logReceiver_ = nullptr;
    bool stationary_ = false;
    int focalSlices_ = 1;
    bool hintOn_ = false;
    const Camera* hintCamera_ = nullptr;

    int frameCount_ = 0;
    const int* frames_ = nullptr;
    Camera* const* frameCam_ = nullptr;
    const LensModel* const* frameLenses_ = nullptr;
    Camera* camera_ = nullptr;

    int passes_ = 1;
    double minFocal_ = -1.0;
    double maxFocal_ = -1.0;
    bool constInitialFocal_ = false;
    bool depthsSolvable_ = false;

    int trackerCount_ = 0;
    int sharedCount_ = 0;
    const unsigned char* used_ = nullptr;
    const double* weight_ = nullptr;
    const unsigned char* hard_ = nullptr;
    const unsigned char* depthGuessed_ = nullptr;
    const Point2* firstFramePositions_ = nullptr;
    const Point2* positions_ = nullptr;
    const unsigned char* valid_ = nullptr;
    const double* distanceCentre_ = nullptr;
    const double* distanceHalfWidth_ = nullptr;
    // A copy of the list; the constraints themselves are the caller's and
    // are only read (workers copy them before rebuilding targets).
    std::vector<TrackerConstraint*> activeConstraints_;
    const int* constraintIndex_ = nullptr;
    int fixedTracker_ = -1;
    int firstFrameIdx_ = -1;
    int secondFrameIdx_ = -1;
    // The camera's focal length over frames, in pixels: read for a variable
    // focal length whose status is known.
    BezierAnimParamType<FloatParam> focalCurve_;
    const Vector3* startPositions_ = nullptr;
    const Quaternion* startRotations_ = nullptr;
    const double* startInverseDepths_ = nullptr;

    bool stereo_ = false;
    const unsigned char* secondValid_ = nullptr;
    const Point2* secondPositions_ = nullptr;
    double interocular_ = 0.065;
    double convergence_ = 10.0;
    double verticalOffset_ = 0.0;
    double depthOffset_ = 0.0;
    double pitch_ = 0.0;
    double roll_ = 0.0;
    double minInterocular_ = -1.0;
    double maxInterocular_ = -1.0;
    double minConvergence_ = -1.0;
    double maxConvergence_ = -1.0;
    int interocularState_ = 1;
    int convergenceState_ = 3;

    // Filled by the caller with the start focal length of every frame in
    // pixels (each slice sets the main frames' again; helper frames keep
    // theirs); each worker's clone has its own copy.
    std::vector<double> frameFocals_;

    // The worker's best over its slices (the clone's own).
    std::vector<Vector3> bestPositions_;
    std::vector<Quaternion> bestRotations_;
    std::vector<double> bestFocals_;
    std::vector<double> bestInverseDepths_;
    double bestError_ = -1.0;
    double bestInterocular_ = 0.0;
    double bestConvergence_ = 0.0;
    int bestSlice_ = -1;

    // The merged result, owned by the caller: frameCount_ positions,
    // rotations and focal lengths, trackerCount_ inverse depths.
    Vector3* sharedPositions_ = nullptr;
    Quaternion* sharedRotations_ = nullptr;
    double* sharedFocals_ = nullptr;
    double* sharedInverseDepths_ = nullptr;
    std::mutex* resultMutex_ = nullptr;
    // Starts at -1; only decreases once set.
    double* sharedBestError_ = nullptr;
    double* sharedBestInterocular_ = nullptr;
    double* sharedBestConvergence_ = nullptr;
    // Slice of the shared best: equal errors go to the lower slice, so the
    // result does not depend on how slices were spread over workers.
    int* sharedBestSlice_ = nullptr;

    // Progress: each finished slice posts the bar value to progressReceiver_
    // (the bar's range is progressMinimum_..progressMaximum_).
    std::mutex* progressMutex_ = nullptr;
    QObject* progressReceiver_ = nullptr;
    int progressMinimum_ = 0;
    int progressMaximum_ = 100;
    int* finishedJobs_ = nullptr;
};
