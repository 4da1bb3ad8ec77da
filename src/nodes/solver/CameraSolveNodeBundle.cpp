// Bundle adjustment of the initial solution: the key-frame poses, helper
// cameras, focal length, low-order lens term, stereo rig, per-tracker image
// offsets and tracker depths refined together.

#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/TransformKeyFrames.h"

#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "geometry/SparseLM.h"
#include "nodes/camera/CameraRotation.h"
#include "nodes/solver/CameraSolveBundleData.h"
#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/solver/CameraSolvePose.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/KvAssert.h"
#include "utils/QkvSolverLogEvent.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr double kSmallLimit = 0.2;
constexpr double kOffsetLimit = 2.0;
constexpr double kEpsfcn = 1e-8;
constexpr int kKeyKind = 4;
constexpr int kMetres = 3;
// Above this many variables the sparse driver takes over: it ends where
// lmdif ends, and lmdif's dense Jacobian grows with the square of the
// tracker count.
constexpr int kSparseAbove = 100;

int roundFrame(double frame)
{
    return int(std::floor(frame + 0.5));
}

// The principal point of a frame: the image centre, undistorted through the
// frame's lens at its focal length in millimetres.
Point2 principalPoint(const Camera& camera, const LensModel* lens, int frame, double focalMM)
{
    const Point2 centre = camera.getImageCentre();
    if (!lens)
        return centre;
    return lens->inverseTransformPoint(frame, focalMM, camera.extents_, camera.extents_, centre);
}

Point2 undistorted(const Camera& camera, const LensModel* lens, int frame, double focalMM, const Point2& p)
{
    if (!lens)
        return p;
    return lens->inverseTransformPoint(frame, focalMM, camera.extents_, camera.extents_, p);
}

Point2 projectWith(const Matrix3x4& P, const Vector3& X)
{
    const double w = 1.0 / (P(2, 0) * X.x + P(2, 1) * X.y + P(2, 2) * X.z + P(2, 3));
    return {(P(0, 0) * X.x + P(0, 1) * X.y + P(0, 2) * X.z + P(0, 3)) * w,
            (P(1, 0) * X.x + P(1, 1) * X.y + P(1, 2) * X.z + P(1, 3)) * w};
}

// The rotation of a frame from its angle variables: three angles, or pan
// and tilt with the roll held.
Quaternion frameRotation(const double* x, bool xyz, const Quaternion& base)
{
    if (xyz)
        return combineRotations(Vector3(x[0], x[1], x[2]), base, true);
    return combineRotations(Vector3(x[0], x[1], 0.0), base, false);
}

// Whether the tracker is measured at the frame in the camera's clip.
bool measured(const UserTrack* track, const UniqueId& clip, int frame)
{
    const UserTrackData* data = track->getTrackData(clip);
    return data && data->isValidFrame(frame);
}

} // namespace

int CameraSolveNode::bundleObjectiveLM(void* p, int* m, int* n, const double* x, double* residuals, int* /*flag*/)
{
    CameraSolveBundleData* data = static_cast<CameraSolveBundleData*>(p);
    const int T = data->num_trackers_;
    int idx = 0;

    double r = 0.0;
    if (data->offcentre_)
        r = boundedFromVariable(x[idx++], -kSmallLimit, kSmallLimit);

    // Trial distortion goes into the adjustment's own lens copies only.
    for (int f = 0; f < data->num_frames_; ++f)
        if (data->frame_solve_lens_[f]) {
            LensModel* lens = data->frame_lens_[f];
            const double value = boundedFromVariable(x[idx++], lens->minLow_, lens->maxLow_);
            lens->setLowOrder(0.0, float(value));
        }

    double vertical = data->vertical_;
    double depthOffset = data->depth_offset_;
    double pitch = data->pitch_;
    double roll = data->roll_;
    if (data->solve_vertical_)
        vertical = x[idx++];
    if (data->solve_depth_offset_)
        depthOffset = x[idx++];
    if (data->solve_pitch_)
        pitch = x[idx++];
    if (data->solve_roll_)
        roll = x[idx++];
    if (data->use_stereo_) {
        for (int f = 0; f < data->num_frames_; ++f) {
            data->io_work_[f] = data->io_frame_[f];
            data->conv_work_[f] = data->conv_frame_[f];
        }
        if (data->solve_io_) {
            if (data->io_variable_)
                for (int f = 0; f < data->num_frames_; ++f)
                    data->io_work_[f] = rangeFromVariable(x[idx++], data->io_min_, data->io_max_);
            else {
                const double v = rangeFromVariable(x[idx++], data->io_min_, data->io_max_);
                for (int f = 0; f < data->num_frames_; ++f)
                    data->io_work_[f] = v;
            }
        }
        if (data->solve_conv_) {
            if (data->conv_variable_)
                for (int f = 0; f < data->num_frames_; ++f)
                    data->conv_work_[f] = rangeFromVariable(x[idx++], data->conv_min_, data->conv_max_);
            else {
                const double v = rangeFromVariable(x[idx++], data->conv_min_, data->conv_max_);
                for (int f = 0; f < data->num_frames_; ++f)
                    data->conv_work_[f] = v;
            }
        }
    }

    double M = data->focal_init_;
    if (data->solve_focal_)
        M = focalToVariable(focalFromVariable(x[idx++], data->focal_min_, data->focal_max_));

    const Camera& main = *data->camera_;
    const double aspect = main.pixelAspect_;
    for (int j = 0; j < data->num_main_frames_; ++j) {
        Vector3 position = data->frame_pos_[j];
        Quaternion q = data->frame_rot_[j];
        double d = M;
        if (j > 0) {
            if (data->solve_rotation_) {
                q = frameRotation(x + idx, data->rotation_xyz_, data->frame_rot_[j]);
                idx += data->rotation_xyz_ ? 3 : 2;
            }
            if (data->solve_translation_) {
                if (data->small_translation_)
                    smallMotionPosition(position, data->frame_pos_[0], data->frame_rot_[0], x + idx,
                                        data->small_limit_);
                else
                    position = projectPointWithPose(Vector3(x[idx], x[idx + 1], x[idx + 2]), data->frame_pos_[j],
                                                    data->frame_rot_[j]);
                idx += 3;
            } else if (data->offcentre_) {
                position = offCentrePosition(data->frame_pos_[0], data->frame_rot_[0], q, r);
            }
            if (data->frame_focal_var_)
                d = focalToVariable(focalFromVariable(x[idx++], data->focal_min_, data->focal_max_));
        }
        data->frame_centre_[j] = position;
        data->frame_focal_mm_[j] = float(main.convertFocalLength(focalFromVariable(d, data->focal_min_, data->focal_max_),
                                                                 Camera::FOCAL_PIXELS, Camera::FOCAL_MM));
        const Point2 pp = principalPoint(main, data->frame_lens_[j], data->frame_num_[j], data->frame_focal_mm_[j]);
        cameraProjectionMatrix(data->frame_P_[j], position, q, d, aspect, pp);
        data->frame_Pinv_[j] = mat34Inverse(data->frame_P_[j]);
        if (data->use_stereo_)
            stereoProjectionMatrix(data->frame_P2_[j], position, q, d,
                                   Vector3(data->io_work_[j], vertical, depthOffset),
                                   Vector3(pitch, data->conv_work_[j], roll), aspect, pp);
    }

    for (int j = data->num_main_frames_; j < data->num_frames_; ++j) {
        const Camera& cam = *data->frame_cam_[j];
        const Quaternion q = frameRotation(x + idx, true, data->frame_rot_[j]);
        idx += 3;
        const Vector3 position
            = projectPointWithPose(Vector3(x[idx], x[idx + 1], x[idx + 2]), data->frame_pos_[j], data->frame_rot_[j]);
        idx += 3;
        double f = data->frame_focal_[j];
        if (data->solve_ref_focal_ && cam.getFocalStatus() != Camera::KNOWN)
            f = focalFromVariable(x[idx++], -1.0, -1.0);
        data->frame_centre_[j] = position;
        data->frame_focal_mm_[j] = float(cam.convertFocalLength(f, Camera::FOCAL_PIXELS, Camera::FOCAL_MM));
        const Point2 pp = principalPoint(cam, data->frame_lens_[j], data->frame_num_[j], data->frame_focal_mm_[j]);
        cameraProjectionMatrix(data->frame_P_[j], position, q, focalToVariable(f), cam.pixelAspect_, pp);
        data->frame_Pinv_[j] = mat34Inverse(data->frame_P_[j]);
    }

    for (int t = 0; t < T; ++t) {
        Point2 offset;
        if (data->solve_offsets_) {
            offset.x = boundedFromVariable(x[idx++], -kOffsetLimit, kOffsetLimit);
            offset.y = boundedFromVariable(x[idx++], -kOffsetLimit, kOffsetLimit);
        }
        double inv = data->tracker_inv_depth_[t];
        if (data->solve_depth_ && t != data->fixed_tracker_)
            inv = x[idx++];
        const int b = data->tracker_basis_[t];
        KV_ASSERT(data->frame_cam_[b] == data->camera_);
        KV_ASSERT(data->frame_active_[b * T + t] == true);
        const Point2 u = undistorted(*data->frame_cam_[b], data->frame_lens_[b], data->frame_num_[b],
                                     data->frame_focal_mm_[b], data->frame_uv_[b * T + t]);
        data->tracker_pos_[t] = offsetRayPoint(data->frame_Pinv_[b], data->frame_centre_[b], u, offset,
                                               depthFromVariable(inv, data->tracker_dist_[t], data->tracker_unc_[t]));
    }

    int fidx = 0;
    for (int f = 0; f < data->num_frames_; ++f) {
        const Camera& cam = *data->frame_cam_[f];
        for (int t = 0; t < T; ++t) {
            if (!data->frame_active_[f * T + t])
                continue;
            const Point2 projected = projectWith(data->frame_P_[f], data->tracker_pos_[t]);
            const Point2 observed = undistorted(cam, data->frame_lens_[f], data->frame_num_[f],
                                                data->frame_focal_mm_[f], data->frame_uv_[f * T + t]);
            double e[2];
            imageResidual(projected, observed, e, data->robust_ && !data->tracker_hard_[t]);
            residuals[fidx++] = e[0] * data->tracker_weight_[t];
            residuals[fidx++] = e[1] * data->tracker_weight_[t];
        }
        if (!data->use_stereo_)
            continue;
        for (int t = 0; t < T; ++t) {
            if (!data->frame_active2_[f * T + t])
                continue;
            const Point2 projected = projectWith(data->frame_P2_[f], data->tracker_pos_[t]);
            const Point2 observed = undistorted(cam, data->frame_lens_[f], data->frame_num_[f],
                                                data->frame_focal_mm_[f], data->frame_uv2_[f * T + t]);
            double e[2];
            imageResidual(projected, observed, e, data->robust_ && !data->tracker_hard_[t]);
            residuals[fidx++] = e[0] * data->tracker_weight_[t];
            residuals[fidx++] = e[1] * data->tracker_weight_[t];
        }
    }

    KV_ASSERT(idx == *n);
    KV_ASSERT(fidx == *m);
    return 1;
}

int CameraSolveNode::bundleVariableCount(const CameraSolveBundleData& data)
{
    int n = data.offcentre_ ? 1 : 0;
    for (int f = 0; f < data.num_frames_; ++f)
        n += data.frame_solve_lens_[f] ? 1 : 0;
    n += (data.solve_vertical_ ? 1 : 0) + (data.solve_depth_offset_ ? 1 : 0) + (data.solve_pitch_ ? 1 : 0)
         + (data.solve_roll_ ? 1 : 0);
    if (data.use_stereo_) {
        n += data.solve_io_ ? (data.io_variable_ ? data.num_frames_ : 1) : 0;
        n += data.solve_conv_ ? (data.conv_variable_ ? data.num_frames_ : 1) : 0;
    }
    n += data.solve_focal_ ? 1 : 0;
    const int perMain = (data.solve_rotation_ ? (data.rotation_xyz_ ? 3 : 2) : 0) + (data.solve_translation_ ? 3 : 0)
                        + (data.frame_focal_var_ ? 1 : 0);
    n += perMain * std::max(data.num_main_frames_ - 1, 0);
    for (int f = data.num_main_frames_; f < data.num_frames_; ++f)
        n += 6 + (data.solve_ref_focal_ && data.frame_cam_[f]->getFocalStatus() != Camera::KNOWN ? 1 : 0);
    for (int t = 0; t < data.num_trackers_; ++t)
        n += (data.solve_offsets_ ? 2 : 0) + (data.solve_depth_ && t != data.fixed_tracker_ ? 1 : 0);
    return n;
}

void CameraSolveNode::bundleSparseLayout(const CameraSolveBundleData& data, int n, int& shared,
                                         std::vector<int>& blockSizes, std::vector<int>& rowBlock)
{
    const int T = data.num_trackers_;
    blockSizes.assign(size_t(T), 0);
    shared = n;
    for (int t = 0; t < T; ++t) {
        blockSizes[size_t(t)] = (data.solve_offsets_ ? 2 : 0) + (data.solve_depth_ && t != data.fixed_tracker_ ? 1 : 0);
        shared -= blockSizes[size_t(t)];
    }
    // Residual pairs in the objective's order, each owned by its tracker.
    rowBlock.clear();
    for (int f = 0; f < data.num_frames_; ++f) {
        for (int t = 0; t < T; ++t)
            if (data.frame_active_[f * T + t])
                rowBlock.insert(rowBlock.end(), {t, t});
        if (data.use_stereo_)
            for (int t = 0; t < T; ++t)
                if (data.frame_active2_[f * T + t])
                    rowBlock.insert(rowBlock.end(), {t, t});
    }
}

void CameraSolveNode::bundleAdjustInitialMotion(bool robust, Camera* camera, LensModel* lens, bool solveFocal,
                                                bool solveOffsets, bool solveLens, const UniqueId& stereoClip,
                                                bool solveStereo, QObject* log)
{
    // 1-2.
    if (!camera) {
        std::printf("CAN'T BUNDLE: NO CAMERA\n");
        std::fflush(stdout);
        return;
    }
    const bool useStereo = !stereoClip.isNil();
    const bool rigVariables = useStereo && solveStereo;

    // 3. Helper cameras: single-frame or unconstrained cameras of the other
    // inputs marked as helpers.
    std::vector<Camera*> refCameras;
    std::vector<LensModel*> refLenses;
    if (!isStereoNode() && !useStereo) {
        for (unsigned i = 1; i < cameras_.size(); ++i) {
            Camera* c = getCamera(i);
            if (!c || !c->helper_ || c->transform_.getNumKeys(RigidTransform::ALL) < 1)
                continue;
            const bool single = roundFrame(c->getInPoint()) == roundFrame(c->getOutPoint());
            const bool free = c->translationConstraint_ == 0 && c->rotationConstraint_ == 0;
            if (single || free) {
                refCameras.push_back(c);
                refLenses.push_back(getLensModel(i));
            }
        }
    }
    KV_ASSERT(refCameras.size() == refLenses.size());

    // 4.
    if (camera->transform_.getNumKeys(RigidTransform::ALL) + int(refCameras.size()) < 2) {
        std::printf("CAN'T BUNDLE: NO FRAMES\n");
        std::fflush(stdout);
        return;
    }

    const UniqueId& mainClip = camera->linkedId_;
    auto solvedMeasuredCount = [&](const UniqueId& clip, int frame) {
        int count = 0;
        for (UserTrack* track : refineTrackers_)
            if (track && track->solved_ && measured(track, clip, frame))
                ++count;
        return count;
    };

    // 5-6. Bundle frames.
    std::vector<int> frameNum;
    std::vector<Camera*> frameCam;
    std::vector<LensModel*> frameLiveLens;
    std::vector<char> frameSolveLens;
    std::vector<Vector3> framePos;
    std::vector<Quaternion> frameRot;
    std::vector<double> frameFocal;
    auto takeFrame = [&](Camera* c, LensModel* l, int frame, bool solveLensHere) {
        frameNum.push_back(frame);
        frameCam.push_back(c);
        frameLiveLens.push_back(l);
        frameSolveLens.push_back(solveLensHere ? 1 : 0);
        framePos.push_back(c->getTranslation(frame));
        frameRot.push_back(c->getRotationQuaternion(frame));
        frameFocal.push_back(c->getFocalLength(frame, Camera::FOCAL_PIXELS));
    };
    // Key frames rounded, ascending, each whole frame once.
    for (int frame : transformKeyFrames(*camera)) {
        if (solvedMeasuredCount(mainClip, frame) < 4)
            continue;
        takeFrame(camera, lens, frame, frameNum.empty() && solveLens && lens && lens->estimate_);
    }
    const int numMain = int(frameNum.size());
    for (size_t j = 0; j < refCameras.size(); ++j) {
        Camera* c = refCameras[j];
        const int frame = roundFrame(c->getInPoint());
        if (solvedMeasuredCount(c->linkedId_, frame) < 4)
            continue;
        takeFrame(c, refLenses[j], frame, solveLens && refLenses[j] && refLenses[j]->estimate_);
    }
    const int F = int(frameNum.size());

    // 7. Bundle trackers: measured in at least two bundle frames, anchored
    // in the main-camera frame of the first initial frame. A tracker not
    // measured there has no anchor and is left out.
    std::vector<UserTrack*> tracks;
    std::vector<int> basis;
    for (UserTrack* track : refineTrackers_) {
        if (!track || !track->active_ || !track->solved_ || !track->getTrackData(mainClip))
            continue;
        int count = 0;
        int basisFrame = -1;
        for (int f = 0; f < F; ++f) {
            if (!measured(track, frameCam[size_t(f)]->linkedId_, frameNum[size_t(f)]))
                continue;
            ++count;
            if (f < numMain && frameNum[size_t(f)] == initialFrameA_)
                basisFrame = f;
        }
        if (count < 2 || basisFrame < 0)
            continue;
        tracks.push_back(track);
        basis.push_back(basisFrame);
    }
    const int T = int(tracks.size());

    // 8.
    if (F < 2 || T < 4) {
        std::printf("CAN'T BUNDLE: NO FRAMES WITH STRUCTURE\n");
        std::fflush(stdout);
        return;
    }

    // 9. What is solved.
    const bool single = roundFrame(camera->getInPoint()) == roundFrame(camera->getOutPoint());
    const int tc = camera->translationConstraint_;
    const bool freeCamera = tc == 0 && camera->rotationConstraint_ == 0;
    CameraSolveBundleData data;
    data.solve_translation_ = single || freeCamera || tc == 2 || tc == 3 || tc == 4 || tc == 5;
    data.small_translation_ = data.solve_translation_ && tc == 2;
    const bool offcentreTranslation = tc == 1;
    if (data.solve_translation_)
        KV_ASSERT(offcentreTranslation == false);
    data.offcentre_ = offcentreTranslation && !data.solve_translation_;
    data.solve_rotation_ = single || freeCamera || camera->rotationConstraint_ == 1;
    data.rotation_xyz_ = data.solve_rotation_ && !camera->lockRoll_;
    data.solve_depth_ = data.solve_translation_;
    data.solve_offsets_ = solveOffsets;
    data.solve_ref_focal_ = solveFocal;
    data.focal_status_ = camera->getFocalStatus();
    data.solve_focal_ = solveFocal && data.focal_status_ != Camera::KNOWN;
    data.frame_focal_var_ = data.solve_focal_ && camera->getFocalType() == Camera::VARIABLE && !constInitialFocal_;
    data.use_stereo_ = useStereo;
    if (rigVariables) {
        data.solve_vertical_ = verticalOffsetState_ == 1;
        data.solve_depth_offset_ = depthOffsetState_ == 1;
        data.solve_pitch_ = pitchOffsetState_ == 1;
        data.solve_roll_ = rollOffsetState_ == 1;
        data.solve_io_ = interocularState_ == 1 || interocularState_ == 2;
        data.solve_conv_ = convergenceState_ == 2 || convergenceState_ == 3;
    }

    // 10. Measurements.
    const size_t FT = size_t(F) * size_t(T);
    std::unique_ptr<bool[]> active(new bool[FT]());
    std::unique_ptr<bool[]> active2(new bool[FT]());
    std::vector<Point2> uv(FT), uv2(FT);
    int observations = 0;
    for (int f = 0; f < F; ++f)
        for (int t = 0; t < T; ++t) {
            const UserTrackData* d = tracks[size_t(t)]->getTrackData(frameCam[size_t(f)]->linkedId_);
            if (!d || !d->isValidFrame(frameNum[size_t(f)]))
                continue;
            const size_t i = size_t(f) * size_t(T) + size_t(t);
            active[i] = true;
            uv[i] = d->getPosition(frameNum[size_t(f)]);
            ++observations;
            if (useStereo) {
                const UserTrackData* d2 = tracks[size_t(t)]->getTrackData(stereoClip);
                if (d2 && d2->isValidFrame(frameNum[size_t(f)])) {
                    active2[i] = true;
                    uv2[i] = d2->getPosition(frameNum[size_t(f)]);
                    ++observations;
                }
            }
        }
    const int m = 2 * observations;

    // Stereo settings at the bundle frames.
    std::vector<double> ioFrame(size_t(F), 0.0), convFrame(size_t(F), 0.0);
    std::vector<double> ioWork(size_t(F), 0.0), convWork(size_t(F), 0.0);
    if (useStereo)
        for (int f = 0; f < F; ++f) {
            ioFrame[size_t(f)] = getInterocular(frameNum[size_t(f)], kMetres);
            convFrame[size_t(f)] = getConvergence(frameNum[size_t(f)], kMetres);
        }
    data.io_state_ = interocularState_;
    data.io_variable_ = interocularVariable_;
    if (interocularState_ == 2 || interocularVariable_) {
        data.io_min_ = minInterocular_;
        data.io_max_ = maxInterocular_;
    }
    data.conv_state_ = convergenceState_;
    data.conv_variable_ = convergenceVariable_;
    if (convergenceState_ == 2 || convergenceVariable_) {
        data.conv_min_ = minConvergence_;
        data.conv_max_ = maxConvergence_;
    }
    data.vertical_ = verticalOffset_;
    data.vertical_state_ = verticalOffsetState_;
    data.depth_offset_ = depthOffset_;
    data.depth_offset_state_ = depthOffsetState_;
    data.pitch_ = pitchOffset_;
    data.pitch_state_ = pitchOffsetState_;
    data.roll_ = rollOffset_;
    data.roll_state_ = rollOffsetState_;

    auto helperFocal = [&](int f) {
        return data.solve_ref_focal_ && frameCam[size_t(f)]->getFocalStatus() != Camera::KNOWN;
    };
    const int ioVars = data.solve_io_ ? (data.io_variable_ ? F : 1) : 0;
    const int convVars = data.solve_conv_ ? (data.conv_variable_ ? F : 1) : 0;

    // Starting depths and priors.
    std::vector<double> weight(static_cast<size_t>(T)), invDepth(static_cast<size_t>(T)), dist(static_cast<size_t>(T)), unc(static_cast<size_t>(T));
    std::unique_ptr<bool[]> hard(new bool[size_t(T)]());
    for (int t = 0; t < T; ++t) {
        UserTrack* track = tracks[size_t(t)];
        hard[size_t(t)] = track->hard_;
        weight[size_t(t)] = track->weight_;
        double centre = -1.0, half = -1.0;
        if (!getTrackerDistance(*track, centre, half) && !getTrackerDistanceRange(centre, half)) {
            centre = -1.0;
            half = -1.0;
        }
        dist[size_t(t)] = centre;
        unc[size_t(t)] = half;
        invDepth[size_t(t)]
            = inverseDepth(vec3Length(vec3Sub(track->getPosition(-1), framePos[size_t(basis[size_t(t)])])));
    }
    // 13. The fixed tracker: the first with a distance prior, else the
    // nearest to its anchor camera.
    int fixed = -1;
    for (int t = 0; t < T && fixed < 0; ++t)
        if (dist[size_t(t)] > 0.0 && unc[size_t(t)] >= 0.0)
            fixed = t;
    if (fixed < 0) {
        double nearest = std::numeric_limits<double>::infinity();
        for (int t = 0; t < T; ++t) {
            const double d = depthFromVariable(invDepth[size_t(t)], -1.0, -1.0);
            if (d < nearest) {
                nearest = d;
                fixed = t;
            }
        }
    }

    // 12. The record. Trial lens terms go into copies, one per live lens.
    std::map<LensModel*, std::unique_ptr<LensModel>> lensCopies;
    std::vector<LensModel*> frameLens(size_t(F), nullptr);
    for (int f = 0; f < F; ++f) {
        LensModel* live = frameLiveLens[size_t(f)];
        if (!live)
            continue;
        auto& copy = lensCopies[live];
        if (!copy)
            copy.reset(live->clone());
        frameLens[size_t(f)] = copy.get();
    }
    std::unique_ptr<bool[]> solveLensArr(new bool[size_t(F)]());
    for (int f = 0; f < F; ++f)
        solveLensArr[size_t(f)] = frameSolveLens[size_t(f)] != 0;
    std::vector<Vector3> frameCentre(static_cast<size_t>(F));
    std::vector<float> frameFocalMM(size_t(F), 0.0f);
    std::vector<Matrix3x4> frameP(static_cast<size_t>(F)), framePinv(static_cast<size_t>(F)), frameP2(useStereo ? size_t(F) : 0);
    std::vector<Vector3> trackerPos(static_cast<size_t>(T));

    data.camera_ = camera;
    data.num_frames_ = F;
    data.num_trackers_ = T;
    data.num_main_frames_ = numMain;
    data.frame_num_ = frameNum.data();
    data.frame_cam_ = frameCam.data();
    data.frame_lens_ = frameLens.data();
    data.frame_solve_lens_ = solveLensArr.get();
    data.small_limit_ = kSmallLimit;
    data.frame_pos_ = framePos.data();
    data.frame_rot_ = frameRot.data();
    data.frame_focal_ = frameFocal.data();
    data.frame_active_ = active.get();
    data.frame_uv_ = uv.data();
    data.frame_centre_ = frameCentre.data();
    data.frame_focal_mm_ = frameFocalMM.data();
    data.frame_P_ = frameP.data();
    data.frame_Pinv_ = framePinv.data();
    data.focal_init_ = focalToVariable(frameFocal[0]);
    solveFocalBounds(*camera, data.focal_min_, data.focal_max_);
    data.fixed_tracker_ = fixed;
    data.tracker_weight_ = weight.data();
    data.tracker_hard_ = hard.get();
    data.tracker_basis_ = basis.data();
    data.tracker_inv_depth_ = invDepth.data();
    data.tracker_dist_ = dist.data();
    data.tracker_unc_ = unc.data();
    data.tracker_pos_ = trackerPos.data();
    data.frame_active2_ = active2.get();
    data.frame_uv2_ = uv2.data();
    data.frame_P2_ = useStereo ? frameP2.data() : nullptr;
    data.io_frame_ = ioFrame.data();
    data.conv_frame_ = convFrame.data();
    data.io_work_ = ioWork.data();
    data.conv_work_ = convWork.data();

    // 11. The variable count; too few residuals skip the pass.
    const int N = bundleVariableCount(data);
    if (m < N)
        return;

    // The starting vector, in the objective's order.
    std::vector<double> x(size_t(N), 0.0);
    int idx = 0;
    if (data.offcentre_) {
        std::vector<Vector3> positions(framePos.begin(), framePos.begin() + numMain);
        std::vector<Quaternion> rotations(frameRot.begin(), frameRot.begin() + numMain);
        x[size_t(idx++)] = boundedToVariable(calcOffRadius(positions, rotations), -kSmallLimit, kSmallLimit);
    }
    for (int f = 0; f < F; ++f)
        if (frameSolveLens[size_t(f)]) {
            const LensModel* l = frameLiveLens[size_t(f)];
            x[size_t(idx++)] = boundedToVariable(l->getLowOrder(0.0), l->minLow_, l->maxLow_);
        }
    if (data.solve_vertical_)
        x[size_t(idx++)] = verticalOffset_;
    if (data.solve_depth_offset_)
        x[size_t(idx++)] = depthOffset_;
    if (data.solve_pitch_)
        x[size_t(idx++)] = pitchOffset_;
    if (data.solve_roll_)
        x[size_t(idx++)] = rollOffset_;
    for (int k = 0; k < ioVars; ++k)
        x[size_t(idx++)] = inverseDepth(ioFrame[size_t(data.io_variable_ ? k : 0)]);
    for (int k = 0; k < convVars; ++k)
        x[size_t(idx++)] = inverseDepth(convFrame[size_t(data.conv_variable_ ? k : 0)]);
    if (data.solve_focal_)
        x[size_t(idx++)] = focalToVariable(frameFocal[0]);
    const Matrix3 rot0T = mat3Transpose(mat3FromQuaternion(frameRot[0]));
    for (int i = 1; i < numMain; ++i) {
        if (data.solve_rotation_)
            idx += data.rotation_xyz_ ? 3 : 2;
        if (data.solve_translation_) {
            if (data.small_translation_) {
                const Vector3 local = mat3MulVec3(vec3Sub(framePos[size_t(i)], framePos[0]), rot0T);
                x[size_t(idx++)] = boundedToVariable(local.x, -kSmallLimit, kSmallLimit);
                x[size_t(idx++)] = boundedToVariable(local.y, -kSmallLimit, kSmallLimit);
                x[size_t(idx++)] = boundedToVariable(local.z, -kSmallLimit, kSmallLimit);
            } else {
                idx += 3;
            }
        }
        if (data.frame_focal_var_)
            x[size_t(idx++)] = focalToVariable(frameFocal[size_t(i)]);
    }
    for (int f = numMain; f < F; ++f) {
        idx += 6;
        if (helperFocal(f))
            x[size_t(idx++)] = focalToVariable(frameFocal[size_t(f)]);
    }
    for (int t = 0; t < T; ++t) {
        if (data.solve_offsets_) {
            x[size_t(idx++)] = boundedToVariable(0.0, -kOffsetLimit, kOffsetLimit);
            x[size_t(idx++)] = boundedToVariable(0.0, -kOffsetLimit, kOffsetLimit);
        }
        if (data.solve_depth_ && t != fixed)
            x[size_t(idx++)] = invDepth[size_t(t)];
    }
    KV_ASSERT(idx == N);

    data.robust_ = robust;
    bool ok = false;
    if (bundleMinimiser_) {
        ok = bundleMinimiser_(bundleMinimiserContext_, data, m, N, x.data());
    } else if (N > kSparseAbove) {
        int shared = 0;
        std::vector<int> blockSizes, rowBlock;
        bundleSparseLayout(data, N, shared, blockSizes, rowBlock);
        SparseLM lm(shared, blockSizes, rowBlock);
        ok = lm.minimise(bundleObjectiveLM, &data, m, N, x.data(), kEpsfcn);
    } else {
        ok = solveLM(robust, bundleObjectiveLM, &data, m, N, x.data(), kEpsfcn);
    }
    if (!ok)
        return;

    // 14. Write back.
    idx = 0;
    double radius = 0.0;
    if (data.offcentre_)
        radius = boundedFromVariable(x[size_t(idx++)], -kSmallLimit, kSmallLimit);
    for (int f = 0; f < F; ++f)
        if (frameSolveLens[size_t(f)]) {
            LensModel* live = frameLiveLens[size_t(f)];
            KV_ASSERT(live);
            const double v = x[size_t(idx++)];
            if (live)
                live->setLowOrder(0.0, float(boundedFromVariable(v, live->minLow_, live->maxLow_)));
        }
    if (data.solve_vertical_)
        verticalOffset_ = x[size_t(idx++)];
    if (data.solve_depth_offset_)
        depthOffset_ = x[size_t(idx++)];
    if (data.solve_pitch_)
        pitchOffset_ = x[size_t(idx++)];
    if (data.solve_roll_)
        rollOffset_ = x[size_t(idx++)];
    for (int k = 0; k < ioVars; ++k)
        setInterocular(frameNum[size_t(data.io_variable_ ? k : 0)],
                       rangeFromVariable(x[size_t(idx++)], data.io_min_, data.io_max_), kMetres);
    for (int k = 0; k < convVars; ++k)
        setConvergence(frameNum[size_t(data.conv_variable_ ? k : 0)],
                       rangeFromVariable(x[size_t(idx++)], data.conv_min_, data.conv_max_), kMetres);
    double M = data.focal_init_;
    if (data.solve_focal_) {
        const double f = focalFromVariable(x[size_t(idx++)], data.focal_min_, data.focal_max_);
        M = focalToVariable(f);
        camera->setFocalLength(frameNum[0], float(f), Camera::FOCAL_PIXELS, kKeyKind);
        if (log) {
            const int units = camera->focalUnits_;
            const QString text = QString::asprintf("\nInitial Solution:\nFOV: %.2f x %.2f (focal= %.2f %s)",
                                                   double(camera->horizontalFOVFromFocalLength(f, Camera::DEGREES)),
                                                   double(camera->verticalFOVFromFocalLength(f, Camera::DEGREES)),
                                                   camera->convertFocalLength(f, Camera::FOCAL_PIXELS, units),
                                                   focalLengthUnitsName(units).c_str());
            postSolverLog(text, log);
        }
    }
    const bool keyFrameFocal = solveFocal && data.focal_status_ != Camera::KNOWN
                               && camera->getFocalType() == Camera::VARIABLE;
    for (int i = 1; i < numMain; ++i) {
        const int frame = frameNum[size_t(i)];
        Quaternion q = frameRot[size_t(i)];
        if (data.solve_rotation_) {
            q = frameRotation(x.data() + idx, data.rotation_xyz_, frameRot[size_t(i)]);
            idx += data.rotation_xyz_ ? 3 : 2;
            camera->setRotationQuaternion(frame, q, kKeyKind, false);
        }
        if (data.solve_translation_) {
            Vector3 position;
            if (data.small_translation_)
                smallMotionPosition(position, framePos[0], frameRot[0], x.data() + idx, kSmallLimit);
            else
                position = projectPointWithPose(Vector3(x[size_t(idx)], x[size_t(idx + 1)], x[size_t(idx + 2)]),
                                                framePos[size_t(i)], frameRot[size_t(i)]);
            idx += 3;
            camera->setTranslation(frame, position, kKeyKind, false);
        } else if (data.offcentre_) {
            camera->setTranslation(frame, offCentrePosition(framePos[0], frameRot[0], q, radius), kKeyKind, false);
        }
        double focal = -1.0;
        if (data.frame_focal_var_)
            focal = focalFromVariable(x[size_t(idx++)], data.focal_min_, data.focal_max_);
        if (keyFrameFocal) {
            if (constInitialFocal_ || !data.frame_focal_var_)
                focal = camera->getFocalLength(frameNum[0], Camera::FOCAL_PIXELS);
            camera->setFocalLength(frame, float(focal), Camera::FOCAL_PIXELS, kKeyKind);
        }
    }
    for (int f = numMain; f < F; ++f) {
        Camera* c = frameCam[size_t(f)];
        const int frame = frameNum[size_t(f)];
        const Quaternion q = frameRotation(x.data() + idx, true, frameRot[size_t(f)]);
        idx += 3;
        const Vector3 position = projectPointWithPose(Vector3(x[size_t(idx)], x[size_t(idx + 1)], x[size_t(idx + 2)]),
                                                      framePos[size_t(f)], frameRot[size_t(f)]);
        idx += 3;
        c->setTranslation(frame, position, kKeyKind, false);
        c->setRotationQuaternion(frame, q, kKeyKind, false);
        if (helperFocal(f))
            c->setFocalLength(frame, float(focalFromVariable(x[size_t(idx++)], -1.0, -1.0)), Camera::FOCAL_PIXELS,
                              kKeyKind);
    }
    for (int t = 0; t < T; ++t) {
        Point2 offset;
        if (data.solve_offsets_) {
            offset.x = boundedFromVariable(x[size_t(idx++)], -kOffsetLimit, kOffsetLimit);
            offset.y = boundedFromVariable(x[size_t(idx++)], -kOffsetLimit, kOffsetLimit);
        }
        double inv = invDepth[size_t(t)];
        if (data.solve_depth_ && t != fixed)
            inv = x[size_t(idx++)];
        const double depth = depthFromVariable(inv, dist[size_t(t)], unc[size_t(t)]);
        const int b = basis[size_t(t)];
        KV_ASSERT(active[size_t(b) * size_t(T) + size_t(t)] == true);
        const int frame = frameNum[size_t(b)];
        const Vector3 position = camera->getTranslation(frame);
        const Quaternion q = camera->getRotationQuaternion(frame);
        const double focalMM = camera->getFocalLength(frame, Camera::FOCAL_MM);
        Matrix3x4 P;
        cameraProjectionMatrix(P, position, q, M, camera->pixelAspect_, principalPoint(*camera, lens, frame, focalMM));
        const Point2 u = undistorted(*camera, lens, frame, focalMM, uv[size_t(b) * size_t(T) + size_t(t)]);
        tracks[size_t(t)]->solvedPos_ = offsetRayPoint(mat34Inverse(P), position, u, offset, depth);
    }
    KV_ASSERT(idx == N);

    // 15. Errors of the written solution.
    std::vector<double> sum(size_t(F), 0.0), peak(size_t(F), 0.0), sum2(size_t(F), 0.0), peak2(size_t(F), 0.0);
    std::vector<int> count(size_t(F), 0), count2(size_t(F), 0);
    for (int f = 0; f < F; ++f) {
        Camera* c = frameCam[size_t(f)];
        const LensModel* l = frameLiveLens[size_t(f)];
        const int frame = frameNum[size_t(f)];
        const Vector3 position = c->getTranslation(frame);
        const Quaternion q = c->getRotationQuaternion(frame);
        const double focalVar = focalToVariable(c->getFocalLength(frame, Camera::FOCAL_PIXELS));
        const double focalMM = c->getFocalLength(frame, Camera::FOCAL_MM);
        const Point2 pp = principalPoint(*c, l, frame, focalMM);
        Matrix3x4 P, P2;
        cameraProjectionMatrix(P, position, q, focalVar, c->pixelAspect_, pp);
        if (useStereo)
            stereoProjectionMatrix(P2, position, q, focalVar,
                                   Vector3(getInterocular(frame, kMetres), verticalOffset_, depthOffset_),
                                   Vector3(pitchOffset_, getConvergence(frame, kMetres), rollOffset_),
                                   c->pixelAspect_, pp);
        for (int t = 0; t < T; ++t) {
            const size_t i = size_t(f) * size_t(T) + size_t(t);
            const Vector3 X = tracks[size_t(t)]->getPosition(-1);
            if (active[i]) {
                const Point2 e = projectWith(P, X) - undistorted(*c, l, frame, focalMM, uv[i]);
                const double err = std::sqrt(e.x * e.x + e.y * e.y);
                sum[size_t(f)] += err;
                peak[size_t(f)] = std::max(peak[size_t(f)], err);
                ++count[size_t(f)];
            }
            if (useStereo && active2[i]) {
                const Point2 e = projectWith(P2, X) - undistorted(*c, l, frame, focalMM, uv2[i]);
                const double err = std::sqrt(e.x * e.x + e.y * e.y);
                sum2[size_t(f)] += err;
                peak2[size_t(f)] = std::max(peak2[size_t(f)], err);
                ++count2[size_t(f)];
            }
        }
    }
    if (log) {
        // A frame without a measured tracker shows a zero mean rather than
        // dividing by zero.
        auto entry = [](double s, int c, double p) {
            return QString::asprintf("%.2f(%.2f) ", c > 0 ? s / c : 0.0, p);
        };
        std::vector<int> shown = {0};
        if (numMain - 1 > 0)
            shown.push_back(numMain - 1);
        QString text = QStringLiteral("Error: ");
        for (int f : shown)
            text += entry(sum[size_t(f)], count[size_t(f)], peak[size_t(f)]);
        if (useStereo) {
            text += QStringLiteral("\nStereo: ");
            for (int f : shown)
                text += entry(sum2[size_t(f)], count2[size_t(f)], peak2[size_t(f)]);
        }
        postSolverLog(text, log);
    }
}
