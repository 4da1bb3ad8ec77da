// Tracker constraints on the solve side: gathering the active constraints
// of a solve, and fitting each one's point, line or plane so that its
// trackers, moved onto it along their viewing rays, reproject best.

#include "nodes/solver/CameraSolveNode.h"

#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "nodes/solver/CameraSolveConstraintData.h"
#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/solver/TrackerConstraint.h"
#include "nodes/solver/TransformKeyFrames.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

constexpr double kEpsfcn = 1e-6;

// The clip whose tracker data a camera sees.
const UniqueId& cameraClipId(const Camera& camera)
{
    return camera.linkedId_;
}

// The basis point of basis observation i: along the basis view's ray
// through the measured position, moved by the optional image offset.
Vector3 basisPoint(const CameraSolveConstraintData& d, int i, const double* x, int& idx)
{
    const double depth = depthFromVariable(x[idx++], -1.0, -1.0);
    double ox = 0.0;
    double oy = 0.0;
    if (d.offsets_) {
        ox = x[idx++];
        oy = x[idx++];
    }
    const double* uv = d.obsUV_ + 2 * d.basisObs_[i];
    return offsetRayPoint(d.basisInverse_, d.basisCentre_, Point2(uv[0], uv[1]), Point2(ox, oy), depth);
}

// Rebuilds the constraint's target from the variables; idx receives how
// many were read.
void buildTargetFromVariables(const CameraSolveConstraintData& d, const double* x, int& idx)
{
    idx = 0;
    std::vector<Vector3> basis;
    basis.reserve(d.numBasis_);
    for (int i = 0; i < d.numBasis_; ++i)
        basis.push_back(basisPoint(d, i, x, idx));
    d.constraint_->buildTarget(basis);
}

Vector3 trackerPoint(const CameraSolveConstraintData& d, int k)
{
    return d.constraint_->evaluate(d.refInverse_[k], d.refCentre_[k], d.refUV_[2 * k], d.refUV_[2 * k + 1]);
}

struct ConstraintObservation
{
    const Camera* camera = nullptr;
    int frame = 0;
    double u = 0.0;
    double v = 0.0;
    Matrix3x4 P;
    int tracker = 0;
};

} // namespace

void CameraSolveNode::fetchActiveConstraints(const std::vector<UserTrack*>& trackers,
                                             std::vector<TrackerConstraint*>& out, int mode,
                                             const uint8_t* flags) const
{
    out.clear();
    for (UserTrack* ut : trackers)
        if (ut)
            ut->constraintIndex_ = -1;

    for (TrackerConstraint* constraint : constraints_) {
        constraint->trackerIndices_.clear();
        if (!constraint->active_)
            continue;
        for (const UniqueId& id : constraint->trackerIds_) {
            const int p = indexOfId(id, trackers);
            if (p < 0)
                continue;
            UserTrack* ut = trackers[p];
            KV_ASSERT(ut);
            if (!ut || !ut->active_ || ut->constraintIndex_ >= 0)
                continue;
            bool take = false;
            if (mode == 1)
                take = ut->solved_;
            else if (mode == 0)
                take = flags && flags[p];
            if (take)
                constraint->trackerIndices_.push_back(p);
        }
        if (int(constraint->trackerIndices_.size()) > constraint->getNumRequiredTrackers()) {
            const int index = int(out.size());
            out.push_back(constraint);
            for (int p : constraint->trackerIndices_)
                trackers[p]->constraintIndex_ = index;
        }
    }
}

int CameraSolveNode::constraintObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int*)
{
    const auto& d = *static_cast<const CameraSolveConstraintData*>(data);
    int idx = 0;
    buildTargetFromVariables(d, x, idx);
    KV_ASSERT(idx == *n);

    std::vector<Vector3> points(d.numTrackers_);
    for (int k = 0; k < d.numTrackers_; ++k)
        points[k] = trackerPoint(d, k);

    int fidx = 0;
    for (int j = 0; j < d.numObs_; ++j) {
        const Vector3& X = points[d.obsTracker_[j]];
        const Matrix3x4& P = d.obsP_[j];
        const double w = 1.0 / (P[8] * X.x + P[9] * X.y + P[10] * X.z + P[11]);
        const double px = (P[0] * X.x + P[1] * X.y + P[2] * X.z + P[3]) * w;
        const double py = (P[4] * X.x + P[5] * X.y + P[6] * X.z + P[7]) * w;
        double r[2];
        imageResidual(px, py, d.obsUV_[2 * j], d.obsUV_[2 * j + 1], r, d.robust_);
        residuals[fidx++] = r[0];
        residuals[fidx++] = r[1];
    }
    KV_ASSERT(fidx == *m);
    return 1;
}

bool CameraSolveNode::refineConstraint(bool robust, TrackerConstraint* constraint,
                                       const std::vector<Camera*>& cameras, const std::vector<UserTrack*>& trackers,
                                       bool offsets)
{
    KV_ASSERT(constraint);
    if (!constraint)
        return false;
    const int f = constraint->getNumRequiredTrackers();
    if (int(constraint->trackerIndices_.size()) <= f)
        return false;

    std::vector<UserTrack*> constrained;
    for (int index : constraint->trackerIndices_) {
        KV_ASSERT(index >= 0 && size_t(index) < trackers.size());
        if (index < 0 || size_t(index) >= trackers.size())
            continue;
        UserTrack* ut = trackers[index];
        if (ut && ut->active_ && ut->solved_)
            constrained.push_back(ut);
    }
    if (constrained.empty())
        return true;

    int bound = 0;
    for (const UserTrack* ut : constrained)
        for (const Camera* camera : cameras)
            if (camera && ut->getTrackData(cameraClipId(*camera)))
                bound += transformKeyCount(*camera);
    if (bound <= 1)
        return true;

    // Observations, tracker by tracker; each tracker's first is its reference.
    std::vector<ConstraintObservation> obs;
    obs.reserve(bound);
    const int numTrackers = int(constrained.size());
    std::vector<Matrix3x4> refInverse(numTrackers);
    std::vector<Vector3> refCentre(numTrackers);
    std::vector<double> refUV(2 * size_t(numTrackers));
    for (int k = 0; k < numTrackers; ++k) {
        bool first = true;
        for (const Camera* camera : cameras) {
            if (!camera)
                continue;
            const UserTrackData* data = constrained[k]->getTrackData(cameraClipId(*camera));
            if (!data)
                continue;
            for (int frame : transformKeyFrames(*camera)) {
                if (!data->isValidFrame(frame))
                    continue;
                ConstraintObservation o;
                o.camera = camera;
                o.frame = frame;
                const Point2 p = data->getPosition(frame);
                o.u = p.x;
                o.v = p.y;
                o.P = camera->getProjectionMatrix(frame);
                o.tracker = k;
                if (first) {
                    refInverse[k] = mat34Inverse(o.P);
                    refCentre[k] = camera->getTranslation(frame);
                    refUV[2 * size_t(k)] = o.u;
                    refUV[2 * size_t(k) + 1] = o.v;
                    first = false;
                }
                obs.push_back(o);
            }
        }
        // A tracker without an observation has no reference ray to put it on.
        KV_ASSERT(first == false);
        if (first)
            return false;
    }
    const int n = int(obs.size());
    const int g = offsets ? 3 * f : f;
    if (2 * n < g)
        return false;

    // The basis view: the camera frame seeing most observations, earliest
    // frame first, later cameras winning ties with earlier ones. Only frames
    // holding observations can win, so they are counted over those alone
    // rather than over the camera's whole range.
    const Camera* basisCamera = nullptr;
    int basisFrame = 0;
    for (const Camera* camera : cameras) {
        if (!camera)
            continue;
        const double first = std::floor(camera->getInPoint());
        const double last = std::ceil(camera->getOutPoint());
        std::map<int, int> counts;
        for (const ConstraintObservation& o : obs)
            if (o.camera == camera && o.frame >= first && o.frame <= last)
                ++counts[o.frame];
        int best = 0;
        int bestFrame = 0;
        for (const auto& [frame, count] : counts)
            if (count > best) {
                best = count;
                bestFrame = frame;
            }
        if (best >= f) {
            basisCamera = camera;
            basisFrame = bestFrame;
        }
    }
    if (!basisCamera)
        return false;

    std::vector<int> basisObs;
    for (int j = 0; j < n && int(basisObs.size()) < f; ++j)
        if (obs[j].camera == basisCamera && obs[j].frame == basisFrame)
            basisObs.push_back(j);
    if (int(basisObs.size()) < f)
        return false;

    std::vector<double> uv(2 * size_t(n));
    std::vector<Matrix3x4> P(n);
    std::vector<int> obsTracker(n);
    for (int j = 0; j < n; ++j) {
        uv[2 * size_t(j)] = obs[j].u;
        uv[2 * size_t(j) + 1] = obs[j].v;
        P[j] = obs[j].P;
        obsTracker[j] = obs[j].tracker;
    }

    CameraSolveConstraintData data;
    data.numBasis_ = f;
    data.basisObs_ = basisObs.data();
    data.constraint_ = constraint;
    data.basisCamera_ = basisCamera;
    data.basisCentre_ = basisCamera->getTranslation(basisFrame);
    const Matrix3x4 basisP = basisCamera->getProjectionMatrix(basisFrame);
    data.basisInverse_ = mat34Inverse(basisP);
    data.numObs_ = n;
    data.obsUV_ = uv.data();
    data.obsP_ = P.data();
    data.obsTracker_ = obsTracker.data();
    data.offsets_ = offsets;
    data.numTrackers_ = numTrackers;
    data.refInverse_ = refInverse.data();
    data.refCentre_ = refCentre.data();
    data.refUV_ = refUV.data();

    std::vector<double> x(g);
    int idx = 0;
    for (int j : basisObs) {
        const Vector3 X = constrained[obs[j].tracker]->getPosition(-1);
        x[idx++] = inverseDepth(vec3Length(X - data.basisCentre_));
        if (offsets) {
            const Vector3 h = mat34MulPoint(X, basisP);
            x[idx++] = h.x / h.z - obs[j].u;
            x[idx++] = h.y / h.z - obs[j].v;
        }
    }
    KV_ASSERT(idx == g);

    // The target is rewritten while the fit runs; a failed fit puts it back.
    const TrackerConstraint before(*constraint);
    if (!solveLM(robust, &CameraSolveNode::constraintObjectiveLM, &data, 2 * n, g, x.data(), kEpsfcn)) {
        constraint->targetPoint_ = before.targetPoint_;
        constraint->targetLine_ = before.targetLine_;
        constraint->targetPlane_ = before.targetPlane_;
        return false;
    }

    int used = 0;
    buildTargetFromVariables(data, x.data(), used);
    for (int k = 0; k < numTrackers; ++k)
        constrained[k]->solvedPos_ = trackerPoint(data, k);
    return true;
}
