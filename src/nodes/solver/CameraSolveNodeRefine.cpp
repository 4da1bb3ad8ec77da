// Refinement of an existing solve: structure, constraint and camera passes
// alternated over the multi-threader.

#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/TransformKeyFrames.h"

#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "geometry/Ray3.h"
#include "geometry/TransformKeys.h"
#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/solver/CameraSolvePose.h"
#include "nodes/solver/StereoSolveSettings.h"
#include "nodes/solver/RefineMTParams.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/KvAssert.h"
#include "utils/MultiThreader.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

bool hasKeyFrames(const Camera* c)
{
    return c && TransformKeys::keyCount(c->transform_.translateParam()) > 0;
}

bool hasDataForCamera(const UserTrack& t, const Camera* c)
{
    return c && t.getTrackData(c->linkedId_) != nullptr;
}

void refineStructureJob(int i, MultiThreaderParam* param)
{
    auto* p = static_cast<RefineMTParams*>(param);
    UserTrack* t = p->trackers_[size_t(i)];
    if (!t || !t->solved_ || !t->active_ || t->constraintIndex_ >= 0)
        return;
    bool depthAllowed = false;
    if (!p->cameras_.empty() && p->cameras_[0]) {
        const int tc = p->cameras_[0]->translationConstraint_;
        depthAllowed = tc == 3 || tc == 4 || tc == 5;
    }
    if (!depthAllowed) {
        int seen = 0;
        for (const Camera* c : p->cameras_)
            if (hasDataForCamera(*t, c))
                ++seen;
        depthAllowed = seen >= 2;
    }
    const auto& d = p->distances_[size_t(i)];
    CameraSolveNode::refineStructure(p->robust_, t, p->cameras_, d.first, d.second, p->initialFrameA_,
                                     p->windowCentre_, p->windowHalf_, depthAllowed, p->refineOffsets_,
                                     i == p->heldTracker_);
}

void refineConstraintJob(int i, MultiThreaderParam* param)
{
    auto* p = static_cast<RefineMTParams*>(param);
    CameraSolveNode::refineConstraint(p->robust_, p->constraints_[size_t(i)], p->cameras_, p->trackers_,
                                      p->refineOffsets_);
}

// Solves one frame on a private copy of the camera as the pass found it and
// leaves the keys it made in the job's own result slot.
void refineFrameJob(int i, MultiThreaderParam* param)
{
    auto* p = static_cast<RefineMTParams*>(param);
    RefineMTParams::FrameResult& result = p->results_[i];
    result.solved = false;
    const Camera* cam = p->snapshot_;
    const int f = result.frame;
    if (!p->secondary_ && ((p->startFrame_ >= 0 && f < p->startFrame_) || (p->endFrame_ >= 0 && f > p->endFrame_)))
        return;

    double h = -1.0;
    if (cam->getFocalStatus() != Camera::KNOWN &&
        (!p->constInitialFocal_ || f < p->initialFrameA_ || f > p->initialFrameB_)) {
        const double width = double(cam->extents_.xmax) - double(cam->extents_.xmin) + 1.0;
        h = p->focalRelaxed_ ? 0.01 * width : -width;
    }

    Vector3 basePosition = cam->getTranslation(f);
    Quaternion baseRotation = cam->getRotationQuaternion(f);
    Vector3 referencePosition = cam->getTranslation(p->initialFrameA_);
    Quaternion referenceRotation = cam->getRotationQuaternion(p->initialFrameA_);

    int translationConstraint = cam->translationConstraint_;
    int rotationConstraint = cam->rotationConstraint_;
    bool lockRoll = cam->lockRoll_;
    if (p->secondary_) {
        if (translationConstraint == 0)
            basePosition = cam->getTranslation(cam->getInPoint());
        if (rotationConstraint == 0)
            baseRotation = cam->getRotationQuaternion(cam->getInPoint());
        if (i == 0) {
            translationConstraint = 3;
            rotationConstraint = 1;
            lockRoll = false;
        }
    }

    int translationLocks = 0;
    int rotationLocks = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (cam->getTranslationLockFlag(f, axis))
            translationLocks |= 1 << axis;
        if (cam->getRotationLockFlag(f, axis))
            rotationLocks |= 1 << axis;
    }
    if (lockRoll)
        rotationLocks |= 4;
    const bool focalLocked = cam->getFocalLengthLockFlag(f);

    std::unique_ptr<Camera> work(cam->clone());
    const double error = p->node_->solveFrame(
        p->robust_, p->hintCamera_, work.get(), f, &basePosition, &baseRotation, &referencePosition,
        &referenceRotation, true, cam->getFocalLength(f, Camera::FOCAL_PIXELS), h, p->trackers_,
        translationConstraint, rotationConstraint != 0, translationLocks, rotationLocks, focalLocked,
        p->constInitialFocal_, p->initialFrameA_, p->initialFrameB_, smoothingWeight(cam->translationSmoothing_),
        smoothingWeight(cam->rotationSmoothing_), smoothingWeight(cam->focalSmoothing_), &p->stereo_);
    if (error < 0.0)
        return;
    result.solved = true;
    result.position = work->getTranslation(f);
    result.rotation = work->getRotationQuaternion(f);
    result.focal = work->getFocalLength(f, Camera::FOCAL_PIXELS);
    result.keyFocal = work->getFocalType() == Camera::VARIABLE && work->getFocalStatus() != Camera::KNOWN;
}

bool anyTranslationLock(const Camera& c, int f)
{
    for (int axis = 0; axis < 3; ++axis)
        if (c.getTranslationLockFlag(f, axis))
            return true;
    return false;
}

bool anyRotationLock(const Camera& c, int f)
{
    for (int axis = 0; axis < 3; ++axis)
        if (c.getRotationLockFlag(f, axis))
            return true;
    return false;
}

// The least-squares plane through the points: centroid and the direction of
// least spread (the smallest eigenvector of the scatter matrix).
bool fitPlane(const std::vector<Vector3>& points, Vector3& centre, Vector3& normal)
{
    if (points.size() < 3)
        return false;
    centre = Vector3();
    for (const Vector3& p : points)
        centre += p;
    centre *= 1.0 / double(points.size());
    double a[3][3] = {};
    for (const Vector3& p : points) {
        const Vector3 d = p - centre;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                a[r][c] += d[r] * d[c];
    }
    // Jacobi rotations on the symmetric 3x3 scatter matrix.
    double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off < 1e-30)
            break;
        for (int pq = 0; pq < 3; ++pq) {
            const int p = pq == 2 ? 1 : 0;
            const int q = pq == 0 ? 1 : 2;
            if (std::fabs(a[p][q]) < 1e-300)
                continue;
            const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
            const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
            const double c = 1.0 / std::sqrt(t * t + 1.0);
            const double s = t * c;
            for (int k = 0; k < 3; ++k) {
                const double akp = a[k][p];
                const double akq = a[k][q];
                a[k][p] = c * akp - s * akq;
                a[k][q] = s * akp + c * akq;
            }
            for (int k = 0; k < 3; ++k) {
                const double apk = a[p][k];
                const double aqk = a[q][k];
                a[p][k] = c * apk - s * aqk;
                a[q][k] = s * apk + c * aqk;
            }
            for (int k = 0; k < 3; ++k) {
                const double vkp = v[k][p];
                const double vkq = v[k][q];
                v[k][p] = c * vkp - s * vkq;
                v[k][q] = s * vkp + c * vkq;
            }
        }
    }
    int smallest = 0;
    for (int k = 1; k < 3; ++k)
        if (a[k][k] < a[smallest][smallest])
            smallest = k;
    normal = vec3Normalised(Vector3(v[0][smallest], v[1][smallest], v[2][smallest]));
    return vec3Length(normal) > 0.5;
}

} // namespace

RefineMTParams CameraSolveNode::makeRefineParams(const std::vector<Camera*>& cameras,
                                                 const std::vector<UserTrack*>& trackers, bool robust,
                                                 bool refineOffsets)
{
    RefineMTParams params(this, cameras, trackers);
    params.distances_.reserve(trackers.size());
    for (const UserTrack* t : trackers) {
        double centre = -1.0;
        double half = -1.0;
        if (t)
            getTrackerDistance(*t, centre, half);
        params.distances_.emplace_back(centre, half);
    }
    params.startFrame_ = startFrame_;
    params.endFrame_ = endFrame_;
    params.constInitialFocal_ = constInitialFocal_;
    params.initialFrameA_ = initialFrameA_;
    params.initialFrameB_ = initialFrameB_;
    double centre = -1.0;
    double half = -1.0;
    if (!getTrackerDistanceRange(centre, half)) {
        centre = -1.0;
        half = -1.0;
    }
    params.windowCentre_ = centre;
    params.windowHalf_ = half;
    params.robust_ = robust;
    params.refineOffsets_ = refineOffsets;
    return params;
}

void CameraSolveNode::refineStructurePass(MultiThreader& threader, RefineMTParams& params)
{
    if (params.trackers_.empty())
        return;
    threader.setCallback(&refineStructureJob);
    threader.run(0, int(params.trackers_.size()) - 1, &params);
}

void CameraSolveNode::refineConstraintPass(MultiThreader& threader, RefineMTParams& params)
{
    if (params.constraints_.empty())
        return;
    threader.setCallback(&refineConstraintJob);
    threader.run(0, int(params.constraints_.size()) - 1, &params);
}

void CameraSolveNode::refineCameraFrames(MultiThreader& threader, RefineMTParams& params, Camera* c,
                                         const std::vector<int>* frames)
{
    // The hint: the camera smoothed, the source of the frame solve's priors.
    std::unique_ptr<Camera> hint(c->clone());
    if (c->translationSmoothing_ != 0)
        hint->smoothTranslation();
    if (c->rotationSmoothing_ != 0)
        hint->smoothRotation();
    if (c->focalSmoothing_ != 0)
        hint->smoothFocalLength();
    // Every job reads this copy, so a frame solve never sees the keys of
    // another frame solved in the same pass.
    std::unique_ptr<Camera> snapshot(c->clone());

    const std::vector<int> jobFrames = frames ? *frames : transformKeyFrames(*c);
    std::vector<RefineMTParams::FrameResult> results(jobFrames.size());
    for (size_t i = 0; i < jobFrames.size(); ++i)
        results[i].frame = jobFrames[i];

    params.hintCamera_ = hint.get();
    params.camera_ = c;
    params.snapshot_ = snapshot.get();
    params.results_ = results.data();
    params.frames_ = frames ? frames->data() : nullptr;
    if (!results.empty()) {
        // A linked pair with an animated convergence has every frame solve
        // key the node's convergence curve, which the others read: those
        // jobs run one after another, in frame order.
        const bool serial = params.stereo_.isStereo() && params.stereo_.convergenceVariable_;
        const int threads = threader.getNumThreads();
        if (serial)
            threader.setNumThreads(1);
        threader.setCallback(&refineFrameJob);
        threader.run(0, int(results.size()) - 1, &params);
        if (serial)
            threader.setNumThreads(threads);
    }
    params.hintCamera_ = nullptr;
    params.snapshot_ = nullptr;
    params.results_ = nullptr;
    params.frames_ = nullptr;

    // Keys in frame order; a locked key keeps its value and flags.
    std::vector<size_t> order(results.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return results[a].frame < results[b].frame; });
    for (size_t i : order) {
        const RefineMTParams::FrameResult& r = results[i];
        if (!r.solved)
            continue;
        if (!anyTranslationLock(*snapshot, r.frame))
            c->setTranslation(r.frame, r.position, 4, false);
        if (!anyRotationLock(*snapshot, r.frame))
            c->setRotationQuaternion(r.frame, r.rotation, 4, false);
        if (r.keyFocal && !snapshot->getFocalLengthLockFlag(r.frame))
            c->setFocalLength(r.frame, float(r.focal), Camera::FOCAL_PIXELS, 4);
    }
    c->unwrapRotation();
}

void CameraSolveNode::refineCameraPass(MultiThreader& threader, RefineMTParams& params, Camera* c, int k, int n,
                                       const std::vector<int>* frames, bool secondary)
{
    const bool relaxWindow = n / 3 <= k && k <= 2 * n / 3;
    params.focalRelaxed_ = false;
    params.motionRelaxed_ = false;
    if (c->getFocalStatus() != Camera::KNOWN && c->getFocalType() == Camera::CONSTANT && relaxWindow) {
        c->setFocalLengthVariable();
        params.focalRelaxed_ = true;
    }
    if (c->translationConstraint_ == 0 && c->rotationConstraint_ == 0 && relaxWindow) {
        c->setNormalConstraints();
        params.motionRelaxed_ = true;
    }
    params.secondary_ = secondary;
    params.stereo_ = getStereoSolveSettings(stereoClipId(params.cameras_));
    refineCameraFrames(threader, params, c, frames);
    if (params.focalRelaxed_)
        c->setFocalLengthConstant();
    if (params.motionRelaxed_)
        c->setStaticConstraints();
    params.focalRelaxed_ = false;
    params.motionRelaxed_ = false;
    params.secondary_ = false;
}

bool CameraSolveNode::isNodeCamera(const Camera* c) const
{
    return std::find(cameras_.begin(), cameras_.end(), c) != cameras_.end();
}

UniqueId CameraSolveNode::stereoClipId(const std::vector<Camera*>& cameras)
{
    if (cameras.size() == 2 && cameras[1] && cameras[1]->stereo_)
        return cameras[1]->linkedId_;
    return UniqueId();
}

void CameraSolveNode::fitCameraPath(Camera* c)
{
    if (!c || (c->translationConstraint_ != 4 && c->translationConstraint_ != 5))
        return;
    const std::vector<int> frames = transformKeyFrames(*c);
    std::vector<Vector3> positions;
    positions.reserve(frames.size());
    for (int f : frames)
        positions.push_back(c->getTranslation(f));
    if (c->translationConstraint_ == 4) {
        if (positions.size() <= 2)
            return;
        Ray3 line;
        if (!line.fitToPoints(positions, false))
            return;
        for (size_t i = 0; i < frames.size(); ++i)
            c->setTranslation(frames[i], line.closestPoint(positions[i]), 4, false);
        return;
    }
    if (positions.size() <= 3)
        return;
    Vector3 centre;
    Vector3 normal;
    if (!fitPlane(positions, centre, normal))
        return;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Vector3 d = positions[i] - centre;
        c->setTranslation(frames[i], positions[i] - normal * vec3Dot(d, normal), 4, false);
    }
}

std::vector<Camera*> CameraSolveNode::refineCameraList(Camera* camera, Camera*& temporary)
{
    std::vector<Camera*> inCameras{camera};
    temporary = nullptr;
    if (!isStereo()) {
        for (size_t i = 1; i < cameras_.size(); ++i)
            if (hasKeyFrames(cameras_[i]))
                inCameras.push_back(cameras_[i]);
    } else if (stereoSolve_ == 1) {
        temporary = buildStereoCamera(*camera);
        KV_ASSERT(temporary);
        inCameras.push_back(temporary);
    }
    return inCameras;
}

void CameraSolveNode::refineEntireSolve(bool robust, Camera* camera, const std::vector<UserTrack*>& trackers,
                                        int iterations, bool refineOffsets)
{
    Camera* temporary = nullptr;
    std::vector<Camera*> inCameras = refineCameraList(camera, temporary);
    refineEntireSolve(robust, inCameras, trackers, iterations, refineOffsets);
    // The list overload replaces the temporary second camera as it rebuilds it.
    if (temporary && inCameras.size() == 2)
        delete inCameras[1];
}

void CameraSolveNode::refineEntireSolve(bool robust, std::vector<Camera*>& inCameras,
                                        const std::vector<UserTrack*>& trackers, int iterations, bool refineOffsets)
{
    KV_ASSERT(inCameras.size() >= 1);
    if (inCameras.empty() || !inCameras[0])
        return;
    const UniqueId stereoId = stereoClipId(inCameras);
    fetchActiveConstraints(trackers, activeConstraints_, 1, nullptr);
    RefineMTParams params = makeRefineParams(inCameras, trackers, robust, refineOffsets);
    params.constraints_ = activeConstraints_;
    params.heldTracker_ = stereoId.isNil() ? -1 : 0;
    MultiThreader threader;

    for (int k = 0; k <= iterations; ++k) {
        refineStructurePass(threader, params);
        if (!activeConstraints_.empty())
            refineConstraintPass(threader, params);
        if (k >= iterations)
            break;
        for (size_t c = 0; c < params.cameras_.size(); ++c) {
            Camera* cam = params.cameras_[c];
            if (!cam || cam->stereo_ || !hasKeyFrames(cam))
                continue;
            refineCameraPass(threader, params, cam, k, iterations, nullptr, false);
            fitCameraPath(cam);
        }
        for (size_t c = 1; c < params.cameras_.size(); ++c) {
            Camera* old = params.cameras_[c];
            if (!old || !old->stereo_ || isNodeCamera(old))
                continue;
            KV_ASSERT(c == 1);
            Camera* rebuilt = buildStereoCamera(*params.cameras_[0]);
            params.setCamera(int(c), rebuilt);
            inCameras[c] = rebuilt;
            delete old;
        }
    }
}

void CameraSolveNode::refineSolve(bool robust, Camera* camera, const std::vector<UserTrack*>& trackers,
                                  const std::vector<int>& frames, int iterations, bool refineOffsets)
{
    Camera* temporary = nullptr;
    std::vector<Camera*> inCameras = refineCameraList(camera, temporary);
    refineSolve(robust, inCameras, trackers, frames, iterations, refineOffsets);
    if (temporary && inCameras.size() == 2)
        delete inCameras[1];
}

void CameraSolveNode::refineSolve(bool robust, std::vector<Camera*>& inCameras,
                                  const std::vector<UserTrack*>& trackers, const std::vector<int>& frames,
                                  int iterations, bool refineOffsets)
{
    KV_ASSERT(inCameras.size() >= 1);
    if (inCameras.empty() || frames.empty())
        return;
    Camera* workCam = inCameras[0];
    KV_ASSERT(workCam);
    if (!workCam)
        return;
    int inp = 0;
    int outp = -1;
    workCam->getFrameRange(inp, outp);
    if (outp < inp)
        return;
    const UniqueId stereoId = stereoClipId(inCameras);
    const UniqueId clip = workCam->linkedId_;
    const size_t span = size_t(outp - inp + 1);

    auto validIn = [&](const UserTrack* t, int f) {
        const UserTrackData* d = t->getTrackData(clip);
        return d && d->isValidFrame(f);
    };

    std::vector<uint8_t> frameMask(span, 0);
    for (int f : frames) {
        KV_ASSERT(f >= inp && f <= outp);
        if (f >= inp && f <= outp)
            frameMask[size_t(f - inp)] = 1;
    }
    std::vector<uint8_t> trackerMask(trackers.size(), 0);
    for (size_t i = 0; i < trackers.size(); ++i) {
        const UserTrack* t = trackers[i];
        if (!t || !t->solved_ || !t->active_)
            continue;
        for (size_t f = 0; f < span && !trackerMask[i]; ++f)
            if (frameMask[f] && validIn(t, inp + int(f)))
                trackerMask[i] = 1;
    }

    fetchActiveConstraints(trackers, activeConstraints_, 1, nullptr);
    RefineMTParams all = makeRefineParams(inCameras, trackers, robust, refineOffsets);
    MultiThreader threader;

    for (int k = 0; k < iterations; ++k) {
        std::vector<UserTrack*> selected;
        for (size_t i = 0; i < trackers.size(); ++i) {
            const UserTrack* t = trackers[i];
            if (!t || !t->solved_ || !t->active_)
                continue;
            if (k == 0 || trackerMask[i])
                selected.push_back(trackers[i]);
        }
        if (!selected.empty()) {
            RefineMTParams structure = makeRefineParams(all.cameras_, selected, robust, refineOffsets);
            structure.heldTracker_ = stereoId.isNil() ? 0 : -1;
            refineStructurePass(threader, structure);
        }
        if (!activeConstraints_.empty()) {
            all.constraints_ = activeConstraints_;
            refineConstraintPass(threader, all);
            all.constraints_.clear();
        }
        std::vector<int> maskedFrames;
        for (size_t f = 0; f < span; ++f)
            if (frameMask[f])
                maskedFrames.push_back(inp + int(f));
        if (!maskedFrames.empty()) {
            refineCameraPass(threader, all, workCam, k, iterations, &maskedFrames, false);
            if (!stereoId.isNil() && all.cameras_.size() == 2 && !isNodeCamera(all.cameras_[1])) {
                Camera* old = all.cameras_[1];
                Camera* rebuilt = buildStereoCamera(*workCam);
                all.setCamera(1, rebuilt);
                inCameras[1] = rebuilt;
                delete old;
            }
        }
        for (size_t c = 1; c < all.cameras_.size(); ++c) {
            Camera* cam = all.cameras_[c];
            if (!cam || cam->stereo_ || !hasKeyFrames(cam))
                continue;
            refineCameraPass(threader, all, cam, k, iterations, nullptr, true);
        }
        if (selected.empty() && maskedFrames.empty())
            break;

        std::vector<uint8_t> newFrames(span, 0);
        for (int f : transformKeyFrames(*workCam)) {
            if (f < inp || f > outp)
                continue;
            for (size_t i = 0; i < trackers.size(); ++i)
                if (trackerMask[i] && trackers[i]->solved_ && validIn(trackers[i], f)) {
                    newFrames[size_t(f - inp)] = 1;
                    break;
                }
        }
        std::vector<uint8_t> newTrackers(trackers.size(), 0);
        for (size_t i = 0; i < trackers.size(); ++i) {
            const UserTrack* t = trackers[i];
            if (!t || !t->solved_ || !t->active_)
                continue;
            for (size_t f = 0; f < span && !newTrackers[i]; ++f)
                if (frameMask[f] && validIn(t, inp + int(f)))
                    newTrackers[i] = 1;
        }
        frameMask.swap(newFrames);
        trackerMask.swap(newTrackers);
    }
}
