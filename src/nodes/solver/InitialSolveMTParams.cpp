#include "nodes/solver/InitialSolveMTParams.h"

#include "geometry/Camera.h"

InitialSolveMTParams::InitialSolveMTParams(const InitialSolveMTParams& other)
    : MultiThreaderParam(other)
    , logReceiver_(other.logReceiver_)
    , stationary_(other.stationary_)
    , focalSlices_(other.focalSlices_)
    , hintOn_(other.hintOn_)
    , hintCamera_(other.hintCamera_)
    , frameCount_(other.frameCount_)
    , frames_(other.frames_)
    , frameCam_(other.frameCam_)
    , frameLenses_(other.frameLenses_)
    , camera_(other.camera_)
    , passes_(other.passes_)
    , minFocal_(other.minFocal_)
    , maxFocal_(other.maxFocal_)
    , constInitialFocal_(other.constInitialFocal_)
    , depthsSolvable_(other.depthsSolvable_)
    , trackerCount_(other.trackerCount_)
    , sharedCount_(other.sharedCount_)
    , used_(other.used_)
    , weight_(other.weight_)
    , hard_(other.hard_)
    , depthGuessed_(other.depthGuessed_)
    , firstFramePositions_(other.firstFramePositions_)
    , positions_(other.positions_)
    , valid_(other.valid_)
    , distanceCentre_(other.distanceCentre_)
    , distanceHalfWidth_(other.distanceHalfWidth_)
    , activeConstraints_(other.activeConstraints_)
    , constraintIndex_(other.constraintIndex_)
    , fixedTracker_(other.fixedTracker_)
    , firstFrameIdx_(other.firstFrameIdx_)
    , secondFrameIdx_(other.secondFrameIdx_)
    , focalCurve_(other.focalCurve_)
    , startPositions_(other.startPositions_)
    , startRotations_(other.startRotations_)
    , startInverseDepths_(other.startInverseDepths_)
    , stereo_(other.stereo_)
    , secondValid_(other.secondValid_)
    , secondPositions_(other.secondPositions_)
    , interocular_(other.interocular_)
    , convergence_(other.convergence_)
    , verticalOffset_(other.verticalOffset_)
    , depthOffset_(other.depthOffset_)
    , pitch_(other.pitch_)
    , roll_(other.roll_)
    , minInterocular_(other.minInterocular_)
    , maxInterocular_(other.maxInterocular_)
    , minConvergence_(other.minConvergence_)
    , maxConvergence_(other.maxConvergence_)
    , interocularState_(other.interocularState_)
    , convergenceState_(other.convergenceState_)
    , frameFocals_(other.frameFocals_)
    , bestInterocular_(other.interocular_)
    , bestConvergence_(other.convergence_)
    , sharedPositions_(other.sharedPositions_)
    , sharedRotations_(other.sharedRotations_)
    , sharedFocals_(other.sharedFocals_)
    , sharedInverseDepths_(other.sharedInverseDepths_)
    , resultMutex_(other.resultMutex_)
    , sharedBestError_(other.sharedBestError_)
    , sharedBestInterocular_(other.sharedBestInterocular_)
    , sharedBestConvergence_(other.sharedBestConvergence_)
    , sharedBestSlice_(other.sharedBestSlice_)
    , progressMutex_(other.progressMutex_)
    , progressReceiver_(other.progressReceiver_)
    , progressMinimum_(other.progressMinimum_)
    , progressMaximum_(other.progressMaximum_)
    , finishedJobs_(other.finishedJobs_)
{
    frameFocals_.resize(size_t(std::max(frameCount_, 0)), 0.0);
    if (startPositions_)
        bestPositions_.assign(startPositions_, startPositions_ + std::max(frameCount_, 0));
    else
        bestPositions_.assign(size_t(std::max(frameCount_, 0)), Vector3());
    if (startRotations_)
        bestRotations_.assign(startRotations_, startRotations_ + std::max(frameCount_, 0));
    else
        bestRotations_.assign(size_t(std::max(frameCount_, 0)), Quaternion());
    bestFocals_ = frameFocals_;
    if (startInverseDepths_)
        bestInverseDepths_.assign(startInverseDepths_, startInverseDepths_ + std::max(trackerCount_, 0));
    else
        bestInverseDepths_.assign(size_t(std::max(trackerCount_, 0)), 1.0);
}

InitialSolveMTParams::~InitialSolveMTParams() = default;

MultiThreaderParam* InitialSolveMTParams::clone() const
{
    return new InitialSolveMTParams(*this);
}

int InitialSolveMTParams::numMainFrames() const
{
    int n = 0;
    while (n < frameCount_ && frameCam_ && frameCam_[n] == camera_)
        ++n;
    return n;
}
