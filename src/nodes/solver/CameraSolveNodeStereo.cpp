// Stereo motion solve: the rig of a linked stereo pair (interocular and
// convergence distances, vertical and depth offsets, pitch and roll) fitted
// to the trackers' observations in the second clip, with the primary camera
// and the trackers held.

#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/TransformKeyFrames.h"

#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "nodes/solver/CameraStereoData.h"
#include "nodes/solver/CameraStereoDistanceData.h"
#include "nodes/solver/StereoSolveSettings.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/KvAssert.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

Point2 projectPoint(const Matrix3x4& p, const Vector3& x)
{
    const double w = 1.0 / (p(2, 0) * x.x + p(2, 1) * x.y + p(2, 2) * x.z + p(2, 3));
    return Point2((p(0, 0) * x.x + p(0, 1) * x.y + p(0, 2) * x.z + p(0, 3)) * w,
                  (p(1, 0) * x.x + p(1, 1) * x.y + p(1, 2) * x.z + p(1, 3)) * w);
}

// A distance variable: inside its range when the setting was initialised
// or is animated, else any positive distance.
double distanceFromVariable(double x, bool useRange, double minimum, double maximum)
{
    return useRange ? rangeFromVariable(x, minimum, maximum) : rangeFromVariable(x, -1.0, -1.0);
}

// The used frames of a stereo fit (key frames of the primary camera where at
// least three solved trackers are seen in the second clip) with their
// primary poses and observations; returns the observed pairs.
int collectStereoFrames(CameraStereoData& d, const Camera& camera, const UniqueId& stereoClip)
{
    const std::vector<UserTrack*>& trackers = *d.trackers_;
    const int nt = int(trackers.size());
    int pairs = 0;
    for (int frame : transformKeyFrames(camera)) {
        std::vector<Point2> observations(nt);
        std::vector<uint8_t> observed(nt, 0);
        int active = 0;
        for (int j = 0; j < nt; ++j) {
            const UserTrack* ut = trackers[j];
            if (!ut || !ut->active_ || !ut->solved_)
                continue;
            const UserTrackData* data = ut->getTrackData(stereoClip);
            if (!data || !data->isValidFrame(frame))
                continue;
            observations[j] = data->getPosition(frame);
            observed[j] = 1;
            ++active;
        }
        if (active < 3)
            continue;
        KV_ASSERT(active >= 3);
        d.frames_.push_back(frame);
        d.positions_.push_back(camera.getTranslation(frame));
        d.rotations_.push_back(camera.getRotationQuaternion(frame));
        d.focals_.push_back(focalToVariable(camera.getFocalLength(frame, Camera::FOCAL_PIXELS)));
        d.observations_.insert(d.observations_.end(), observations.begin(), observations.end());
        d.observed_.insert(d.observed_.end(), observed.begin(), observed.end());
        pairs += active;
    }
    d.numFrames_ = int(d.frames_.size());
    d.aspect_ = camera.pixelAspect_;
    d.principalPoint_ = camera.getImageCentre();
    return pairs;
}

void secondCameraResiduals(const Matrix3x4& p2, int frame, const std::vector<UserTrack*>& trackers,
                           const Point2* observations, const uint8_t* observed, bool robust, double* residuals,
                           int& fidx)
{
    for (size_t j = 0; j < trackers.size(); ++j) {
        if (!observed[j])
            continue;
        const UserTrack* ut = trackers[j];
        imageResidual(projectPoint(p2, ut->getPosition(frame)), observations[j], residuals + fidx,
                      robust && !ut->hard_);
        residuals[fidx++] *= ut->weight_;
        residuals[fidx++] *= ut->weight_;
    }
}

} // namespace

StereoSolveSettings CameraSolveNode::getStereoSolveSettings(const UniqueId& stereoClip)
{
    StereoSolveSettings s;
    if (stereoClip.isNil())
        return s;
    s.stereoClipId_ = stereoClip;
    s.verticalOffset_ = getVerticalOffset(3);
    s.depthOffset_ = getDepthOffset(3);
    s.pitchOffset_ = pitchOffset_;
    s.rollOffset_ = rollOffset_;
    s.convergenceVariable_ = convergenceVariable_;
    s.convergenceState_ = convergenceState_;
    s.interocular_ = interocular_;
    s.convergence_ = convergence_;
    s.node_ = this;
    return s;
}

void CameraSolveNode::getStereoRigValues(double frame, double& interocular, double& convergence,
                                         double& vertical, double& depth, double& pitch, double& roll,
                                         bool forStart) const
{
    if (!forStart) {
        interocular = getInterocular(frame, 3);
        convergence = getConvergence(frame, 3);
        vertical = getVerticalOffset(3);
        depth = getDepthOffset(3);
        pitch = pitchOffset_;
        roll = rollOffset_;
        return;
    }
    if (interocularState_ == 1) {
        if (convergenceState_ == 1)
            convergence = getConvergence(frame, 3);
        else if (convergenceState_ == 2)
            convergence = 0.5 * (getMinConvergence(3) + getMaxConvergence(3));
        else
            convergence = 10.0;
        interocular = convergence * 0.005;
    } else {
        interocular = interocularState_ == 2 ? 0.5 * (getMinInterocular(3) + getMaxInterocular(3))
                                             : getInterocular(frame, 3);
        if (convergenceState_ == 1)
            convergence = getConvergence(frame, 3);
        else if (convergenceState_ == 2)
            convergence = 0.5 * (getMinConvergence(3) + getMaxConvergence(3));
        else
            convergence = interocular / 0.005;
    }
    vertical = verticalOffsetState_ != 0 ? 0.0 : getVerticalOffset(3);
    depth = depthOffsetState_ != 0 ? 0.0 : getDepthOffset(3);
    pitch = pitchOffsetState_ != 0 ? 0.0 : pitchOffset_;
    roll = rollOffsetState_ != 0 ? 0.0 : rollOffset_;
}

int CameraSolveNode::stereoObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag)
{
    (void)flag;
    const CameraStereoData& d = *static_cast<const CameraStereoData*>(data);
    int idx = 0;
    int fidx = 0;

    const double vertical = d.verticalState_ == 1 ? x[idx++] : d.verticalOffset_;
    const double depth = d.depthState_ == 1 ? x[idx++] : d.depthOffset_;
    const double pitch = d.pitchState_ == 1 ? x[idx++] : d.pitchOffset_;
    const double roll = d.rollState_ == 1 ? x[idx++] : d.rollOffset_;

    const int frames = d.numFrames_;
    std::vector<double> interocular(d.interocular_.begin(), d.interocular_.end());
    if (d.interocularState_ != 0) {
        const bool range = d.interocularState_ == 2 || d.interocularVariable_;
        if (d.interocularVariable_) {
            for (int k = 0; k < frames; ++k)
                interocular[k] = distanceFromVariable(x[idx++], range, d.interocularMin_, d.interocularMax_);
        } else {
            const double shared = distanceFromVariable(x[idx++], range, d.interocularMin_, d.interocularMax_);
            interocular.assign(frames, shared);
        }
    }
    std::vector<double> convergence(d.convergence_.begin(), d.convergence_.end());
    if (d.convergenceState_ != 1) {
        const bool range = d.convergenceState_ == 2 || d.convergenceVariable_;
        if (!d.convergenceVariable_) {
            const double shared = distanceFromVariable(x[idx++], range, d.convergenceMin_, d.convergenceMax_);
            convergence.assign(frames, shared);
        } else {
            for (int k = 0; k < frames; ++k)
                convergence[k] = distanceFromVariable(x[idx++], range, d.convergenceMin_, d.convergenceMax_);
        }
    }

    const int nt = int(d.trackers_->size());
    for (int k = 0; k < frames; ++k) {
        Matrix3x4 p2;
        stereoProjectionMatrix(p2, d.positions_[k], d.rotations_[k], d.focals_[k],
                               Vector3(interocular[k], vertical, depth), Vector3(pitch, convergence[k], roll),
                               d.aspect_, d.principalPoint_);
        secondCameraResiduals(p2, d.frames_[k], *d.trackers_, d.observations_.data() + size_t(k) * nt,
                              d.observed_.data() + size_t(k) * nt, d.robust_, residuals, fidx);
    }

    KV_ASSERT(idx == *n);
    KV_ASSERT(fidx == *m);
    return 1;
}

int CameraSolveNode::stereoDistanceObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals,
                                               int* flag)
{
    (void)flag;
    const CameraStereoDistanceData& d = *static_cast<const CameraStereoDistanceData*>(data);
    int idx = 0;
    int fidx = 0;

    double interocular = d.interocular_;
    if (d.interocularState_ != 0 && d.interocularVariable_)
        interocular = distanceFromVariable(x[idx++], true, d.interocularMin_, d.interocularMax_);
    double convergence = d.convergence_;
    if (d.convergenceState_ != 1 && d.convergenceVariable_)
        convergence = distanceFromVariable(x[idx++], true, d.convergenceMin_, d.convergenceMax_);

    Matrix3x4 p2;
    stereoProjectionMatrix(p2, d.position_, d.rotation_, d.focal_,
                           Vector3(interocular, d.verticalOffset_, d.depthOffset_),
                           Vector3(d.pitchOffset_, convergence, d.rollOffset_), d.aspect_, d.principalPoint_);
    secondCameraResiduals(p2, d.frame_, *d.trackers_, d.observations_.data(), d.observed_.data(), d.robust_,
                          residuals, fidx);

    KV_ASSERT(idx == *n);
    KV_ASSERT(fidx == *m);
    return 1;
}

namespace {

bool allRigStatesKnown(int interocular, int vertical, int depth, int pitch, int roll, int convergence)
{
    return interocular == 0 && vertical == 0 && depth == 0 && pitch == 0 && roll == 0 && convergence == 1;
}

} // namespace

void CameraSolveNode::fillStereoRig(CameraStereoData& d) const
{
    d.interocularState_ = interocularState_;
    d.verticalOffset_ = getVerticalOffset(3);
    d.verticalState_ = verticalOffsetState_;
    d.depthOffset_ = getDepthOffset(3);
    d.depthState_ = depthOffsetState_;
    d.pitchOffset_ = pitchOffset_;
    d.pitchState_ = pitchOffsetState_;
    d.rollOffset_ = rollOffset_;
    d.rollState_ = rollOffsetState_;
    d.interocularMin_ = getMinInterocular(3);
    d.interocularMax_ = getMaxInterocular(3);
    d.interocularVariable_ = interocularVariable_;
    d.convergenceState_ = convergenceState_;
    d.convergenceMin_ = getMinConvergence(3);
    d.convergenceMax_ = getMaxConvergence(3);
    d.convergenceVariable_ = convergenceVariable_;
    d.interocular_.clear();
    d.convergence_.clear();
    for (int f : d.frames_) {
        d.interocular_.push_back(getInterocular(f, 3));
        d.convergence_.push_back(getConvergence(f, 3));
    }
}

// Starting variables of a rig fit in the objective's order; the variable
// interocular and convergence take one value per used frame.
static std::vector<double> stereoStartVariables(const CameraStereoData& d, double interocular, double convergence,
                                                double vertical, double depth, double pitch, double roll)
{
    std::vector<double> x;
    if (d.verticalState_ == 1)
        x.push_back(vertical);
    if (d.depthState_ == 1)
        x.push_back(depth);
    if (d.pitchState_ == 1)
        x.push_back(pitch);
    if (d.rollState_ == 1)
        x.push_back(roll);
    if (d.interocularState_ != 0)
        x.insert(x.end(), d.interocularVariable_ ? d.numFrames_ : 1, inverseDepth(interocular));
    if (d.convergenceState_ != 1)
        x.insert(x.end(), d.convergenceVariable_ ? d.numFrames_ : 1, inverseDepth(convergence));
    return x;
}

void CameraSolveNode::storeStereoRig(const CameraStereoData& d, const std::vector<double>& x)
{
    int idx = 0;
    if (d.verticalState_ == 1)
        setVerticalOffset(x[idx++], 3);
    if (d.depthState_ == 1)
        setDepthOffset(x[idx++], 3);
    if (d.pitchState_ == 1)
        pitchOffset_ = x[idx++];
    if (d.rollState_ == 1)
        rollOffset_ = x[idx++];
    if (d.interocularState_ != 0) {
        const bool range = d.interocularState_ == 2 || d.interocularVariable_;
        const int count = d.interocularVariable_ ? d.numFrames_ : 1;
        for (int k = 0; k < count; ++k)
            setInterocular(d.frames_[k], distanceFromVariable(x[idx++], range, d.interocularMin_, d.interocularMax_),
                           3);
    }
    if (d.convergenceState_ != 1) {
        const bool range = d.convergenceState_ == 2 || d.convergenceVariable_;
        const int count = d.convergenceVariable_ ? d.numFrames_ : 1;
        for (int k = 0; k < count; ++k)
            setConvergence(d.frames_[k], distanceFromVariable(x[idx++], range, d.convergenceMin_, d.convergenceMax_),
                           3);
    }
    KV_ASSERT(idx == int(x.size()));
}

bool CameraSolveNode::solveStereoMotion(Camera* camera, const UniqueId& stereoClip)
{
    if (!camera) {
        report("No camera available.", true);
        return false;
    }
    if (stereoClip.isNil()) {
        report("No stereo clip available available.", true);
        return false;
    }
    if (transformKeyFrames(*camera).empty()) {
        std::printf("CAN'T SOVLE STEREO: NO FRAMES\n");
        return false;
    }
    if (allRigStatesKnown(interocularState_, verticalOffsetState_, depthOffsetState_, pitchOffsetState_,
                          rollOffsetState_, convergenceState_))
        return true;

    CameraStereoData d;
    d.trackers_ = &refineTrackers_;
    const int pairs = collectStereoFrames(d, *camera, stereoClip);
    if (d.numFrames_ == 0)
        return false;
    fillStereoRig(d);

    double interocular, convergence, vertical, depth, pitch, roll;
    getStereoRigValues(d.frames_[0], interocular, convergence, vertical, depth, pitch, roll, true);
    std::vector<double> x = stereoStartVariables(d, interocular, convergence, vertical, depth, pitch, roll);
    const int n = int(x.size());
    const int m = 2 * pairs;
    if (m < n)
        return false;
    if (!solveLM(false, stereoObjectiveLM, &d, m, n, x.data(), 1e-6))
        return false;
    storeStereoRig(d, x);
    return true;
}

bool CameraSolveNode::refineStereoMotion(Camera* camera, const UniqueId& stereoClip)
{
    if (!camera || stereoClip.isNil())
        return false;
    if (transformKeyFrames(*camera).empty()) {
        std::printf("CAN'T REFINE STEREO: NO FRAMES\n");
        return false;
    }
    if (allRigStatesKnown(interocularState_, verticalOffsetState_, depthOffsetState_, pitchOffsetState_,
                          rollOffsetState_, convergenceState_))
        return true;

    CameraStereoData frames;
    frames.trackers_ = &refineTrackers_;
    const int pairs = collectStereoFrames(frames, *camera, stereoClip);
    if (frames.numFrames_ == 0)
        return false;

    const bool animatedInterocular = interocularVariable_ && interocularState_ != 0;
    const bool animatedConvergence = convergenceVariable_ && convergenceState_ != 1;
    const int passes = animatedInterocular || animatedConvergence ? 10 : 1;
    const int m = 2 * pairs;
    bool solved = false;
    for (int pass = 0; pass < passes; ++pass) {
        // Shared settings, the animated distances held at their keys.
        CameraStereoData d = frames;
        fillStereoRig(d);
        if (animatedInterocular) {
            KV_ASSERT(passes > 1);
            d.interocularState_ = 0;
        }
        if (animatedConvergence) {
            KV_ASSERT(passes > 1);
            d.convergenceState_ = 1;
        }
        double interocular, convergence, vertical, depth, pitch, roll;
        getStereoRigValues(d.frames_[0], interocular, convergence, vertical, depth, pitch, roll, false);
        std::vector<double> x = stereoStartVariables(d, interocular, convergence, vertical, depth, pitch, roll);
        const int n = int(x.size());
        if (n > 0 && m >= n && solveLM(true, stereoObjectiveLM, &d, m, n, x.data(), 1e-6)) {
            storeStereoRig(d, x);
            solved = true;
        }
        if (passes == 1)
            continue;

        // The animated distances frame by frame, everything else held.
        const int nt = int(refineTrackers_.size());
        for (int k = 0; k < frames.numFrames_; ++k) {
            const int frame = frames.frames_[k];
            CameraStereoDistanceData e;
            e.interocular_ = getInterocular(frame, 3);
            e.interocularState_ = interocularState_;
            e.interocularMin_ = getMinInterocular(3);
            e.interocularMax_ = getMaxInterocular(3);
            e.interocularVariable_ = interocularVariable_;
            e.verticalOffset_ = getVerticalOffset(3);
            e.depthOffset_ = getDepthOffset(3);
            e.pitchOffset_ = pitchOffset_;
            e.rollOffset_ = rollOffset_;
            e.convergence_ = getConvergence(frame, 3);
            e.convergenceState_ = convergenceState_;
            e.convergenceMin_ = getMinConvergence(3);
            e.convergenceMax_ = getMaxConvergence(3);
            e.convergenceVariable_ = convergenceVariable_;
            e.trackers_ = &refineTrackers_;
            e.frame_ = frame;
            e.position_ = frames.positions_[k];
            e.rotation_ = frames.rotations_[k];
            e.focal_ = frames.focals_[k];
            e.observations_.assign(frames.observations_.begin() + size_t(k) * nt,
                                   frames.observations_.begin() + size_t(k + 1) * nt);
            e.observed_.assign(frames.observed_.begin() + size_t(k) * nt,
                               frames.observed_.begin() + size_t(k + 1) * nt);
            e.aspect_ = frames.aspect_;
            e.principalPoint_ = frames.principalPoint_;

            std::vector<double> y;
            if (animatedInterocular)
                y.push_back(inverseDepth(e.interocular_));
            if (animatedConvergence)
                y.push_back(inverseDepth(e.convergence_));
            const int nk = int(y.size());
            KV_ASSERT(nk > 0);
            int observed = 0;
            for (uint8_t o : e.observed_)
                observed += o;
            if (nk == 0 || 2 * observed < nk ||
                !solveLM(true, stereoDistanceObjectiveLM, &e, 2 * observed, nk, y.data(), 1e-6))
                continue;
            int idx = 0;
            if (animatedInterocular)
                setInterocular(frame, distanceFromVariable(y[idx++], true, e.interocularMin_, e.interocularMax_), 3);
            if (animatedConvergence)
                setConvergence(frame, distanceFromVariable(y[idx++], true, e.convergenceMin_, e.convergenceMax_), 3);
        }
    }
    return solved;
}
