// Secondary cameras: the cameras of the node's further inputs, placed once
// the main camera is solved, and the feature depths they make measurable
// when the main camera alone cannot tell how far away its trackers are.

#include "nodes/solver/CameraSolveNode.h"

#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "nodes/camera/CameraRotation.h"
#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/solver/CameraSolvePose.h"
#include "nodes/solver/SecondaryFrameData.h"
#include "nodes/solver/SolveAbort.h"
#include "nodes/solver/SolveProgress.h"
#include "nodes/solver/StereoSolveSettings.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// Trackers further cameras need before they can be placed at a frame.
constexpr int kMinSecondaryTrackers = 4;
// Frames solved on one side before the outward solve turns to the other.
constexpr int kChunkFrames = 10;

double imageWidth(const Camera& camera)
{
    return double(camera.extents_.xmax) - double(camera.extents_.xmin) + 1.0;
}

// The focal length (pixels) a search or fit starts from, by focal status.
double startFocal(const Camera& camera, int frame, double unknownScale)
{
    switch (camera.getFocalStatus()) {
    case Camera::KNOWN:
        return camera.getFocalLength(frame, Camera::FOCAL_PIXELS);
    case Camera::INITIALIZED:
        return 0.5 * (double(camera.getMinFocalLength(Camera::FOCAL_PIXELS)) +
                      double(camera.getMaxFocalLength(Camera::FOCAL_PIXELS)));
    default:
        return unknownScale * imageWidth(camera);
    }
}

Point2 projectPoint(const Matrix3x4& p, const Vector3& x)
{
    const double w = 1.0 / (p(2, 0) * x.x + p(2, 1) * x.y + p(2, 2) * x.z + p(2, 3));
    return Point2((p(0, 0) * x.x + p(0, 1) * x.y + p(0, 2) * x.z + p(0, 3)) * w,
                  (p(1, 0) * x.x + p(1, 1) * x.y + p(1, 2) * x.z + p(1, 3)) * w);
}

bool isFurtherCamera(const Camera* camera)
{
    return camera && !camera->stereo_ && !camera->helper_;
}

Extents extentsOf(const IntRectangle& r)
{
    return Extents(r.xmin, r.xmax, r.ymin, r.ymax);
}

} // namespace

int CameraSolveNode::secondaryObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals,
                                          int* flag)
{
    (void)flag;
    SecondaryFrameData& d = *static_cast<SecondaryFrameData*>(data);
    const int T = int(d.trackers_.size());
    const int C = int(d.other_cameras_.size());
    int idx = 0;
    int fidx = 0;

    for (int t = 0; t < T; ++t) {
        const double inverse = t == d.fixed_tracker_ ? d.inv_depth_[size_t(t)] : x[idx++];
        d.points_[size_t(t)] =
            d.origin_ + d.rays_[size_t(t)] * depthFromVariable(inverse, d.priors_[size_t(t)].first,
                                                                d.priors_[size_t(t)].second);
    }

    for (int j = 0; j < C; ++j) {
        const Camera& camera = *d.other_cameras_[size_t(j)];
        Vector3 position = d.origin_;
        Quaternion rotation = d.origin_rot_;
        if (d.solve_translation_) {
            position = projectPointWithPose(Vector3(x[idx], x[idx + 1], x[idx + 2]), d.origin_, d.origin_rot_);
            idx += 3;
        }
        if (d.solve_rotation_) {
            rotation = combineRotations(Vector3(x[idx], x[idx + 1], x[idx + 2]), d.origin_rot_, true);
            idx += 3;
        }
        double focalVariable = d.focal_var_[size_t(j)];
        if (camera.getFocalStatus() != Camera::KNOWN) {
            double lo, hi;
            solveFocalBounds(camera, lo, hi);
            focalVariable = focalToVariable(focalFromVariable(x[idx++], lo, hi));
        }
        Matrix3x4 p;
        cameraProjectionMatrix(p, position, rotation, focalVariable, camera.pixelAspect_, camera.getImageCentre());
        for (int t = 0; t < T; ++t) {
            const size_t k = size_t(j) * size_t(T) + size_t(t);
            if (!d.active_[k])
                continue;
            imageResidual(projectPoint(p, d.points_[size_t(t)]), d.measured_[k], residuals + fidx,
                          d.robust_ && !d.hard_[size_t(t)]);
            residuals[fidx++] *= d.weight_[size_t(t)];
            residuals[fidx++] *= d.weight_[size_t(t)];
        }
    }

    KV_ASSERT(idx == *n);
    KV_ASSERT(fidx == *m);
    return 1;
}

bool CameraSolveNode::estimateFeatureDepths(Camera* mainCamera, const std::vector<Camera*>& otherCameras,
                                            const std::vector<int>& otherFrames,
                                            const std::vector<UserTrack*>& trackers)
{
    if (trackers.empty() || otherCameras.empty() || !mainCamera)
        return false;
    KV_ASSERT(otherCameras.size() == otherFrames.size());
    if (otherCameras.size() != otherFrames.size())
        return false;
    for (const Camera* camera : otherCameras)
        if (!camera)
            return false;
    for (const UserTrack* ut : trackers)
        if (!ut)
            return false;

    const int T = int(trackers.size());
    const int C = int(otherCameras.size());

    SecondaryFrameData d;
    d.trackers_ = trackers;
    d.other_cameras_ = otherCameras;
    d.other_frames_ = otherFrames;
    d.points_.assign(size_t(T), Vector3());
    d.rays_.assign(size_t(T), Vector3());
    d.inv_depth_.assign(size_t(T), 0.0);
    d.priors_.assign(size_t(T), {-1.0, -1.0});
    d.hard_.assign(size_t(T), 0);
    d.weight_.assign(size_t(T), 0.0);
    d.active_.assign(size_t(C) * size_t(T), 0);
    d.measured_.assign(size_t(C) * size_t(T), Point2());
    d.focal_var_.assign(size_t(C), 0.0);
    d.fixed_tracker_ = 0;

    int N = T - 1;
    int m = 0;
    for (int j = 0; j < C; ++j) {
        const Camera& camera = *otherCameras[size_t(j)];
        N += 6 + (camera.getFocalStatus() != Camera::KNOWN ? 1 : 0);
        const int frame = otherFrames[size_t(j)];
        for (int t = 0; t < T; ++t) {
            const UserTrackData* data = trackers[size_t(t)]->getTrackData(camera.linkedId_);
            if (!data || !data->isValidFrame(frame))
                continue;
            const size_t k = size_t(j) * size_t(T) + size_t(t);
            d.active_[k] = 1;
            d.measured_[k] = data->getPosition(frame);
            m += 2;
        }
        d.focal_var_[size_t(j)] = focalToVariable(startFocal(camera, frame, 1.5));
    }
    if (N <= 0 || m < N)
        return false;

    const int f0 = int(std::floor(mainCamera->getInPoint() + 0.5));
    d.origin_ = mainCamera->getTranslation(f0);
    d.origin_rot_ = mainCamera->getRotationQuaternion(f0);

    for (int t = 0; t < T; ++t) {
        const UserTrack& ut = *trackers[size_t(t)];
        const Vector3 toPoint = ut.getPosition(f0) - d.origin_;
        const double distance = vec3Length(toPoint);
        d.rays_[size_t(t)] = distance > 1e-8 ? toPoint * (1.0 / distance) : Vector3();
        d.inv_depth_[size_t(t)] = inverseDepth(distance);
        double centre, half;
        if (!getTrackerDistance(ut, centre, half))
            getTrackerDistanceRange(centre, half);
        d.priors_[size_t(t)] = {centre, half};
        d.hard_[size_t(t)] = ut.hard_ ? 1 : 0;
        d.weight_[size_t(t)] = ut.weight_;
    }

    // The further cameras start one unit along the main camera's x axis,
    // looking the same way: far enough apart for the rays to cross.
    std::vector<double> x(size_t(N), 0.0);
    int idx = 0;
    for (int t = 0; t < T; ++t)
        if (t != d.fixed_tracker_)
            x[size_t(idx++)] = d.inv_depth_[size_t(t)];
    for (int j = 0; j < C; ++j) {
        x[size_t(idx++)] = 1.0;
        x[size_t(idx++)] = 0.0;
        x[size_t(idx++)] = 0.0;
        idx += 3;
        if (otherCameras[size_t(j)]->getFocalStatus() != Camera::KNOWN)
            x[size_t(idx++)] = d.focal_var_[size_t(j)];
    }
    KV_ASSERT(idx == N);

    d.solve_translation_ = true;
    d.solve_rotation_ = true;
    if (!solveLM(false, secondaryObjectiveLM, &d, m, N, x.data(), 1e-6))
        return false;
    idx = 0;
    for (int t = 0; t < T; ++t) {
        const double inverse = t == d.fixed_tracker_ ? d.inv_depth_[size_t(t)] : x[size_t(idx++)];
        trackers[size_t(t)]->solvedPos_ =
            d.origin_ + d.rays_[size_t(t)] * depthFromVariable(inverse, d.priors_[size_t(t)].first,
                                                                d.priors_[size_t(t)].second);
    }
    for (int j = 0; j < C; ++j) {
        Camera& camera = *otherCameras[size_t(j)];
        const int frame = otherFrames[size_t(j)];
        const Vector3 offset(x[size_t(idx)], x[size_t(idx + 1)], x[size_t(idx + 2)]);
        idx += 3;
        const Vector3 angles(x[size_t(idx)], x[size_t(idx + 1)], x[size_t(idx + 2)]);
        idx += 3;
        camera.setTranslation(frame, projectPointWithPose(offset, d.origin_, d.origin_rot_), 4, false);
        camera.setRotationQuaternion(frame, combineRotations(angles, d.origin_rot_, true), 4, false);
        if (camera.getFocalStatus() != Camera::KNOWN) {
            double lo, hi;
            solveFocalBounds(camera, lo, hi);
            camera.setFocalLength(frame, float(focalFromVariable(x[size_t(idx++)], lo, hi)), Camera::FOCAL_PIXELS,
                                  4);
        }
    }
    KV_ASSERT(idx == N);
    return true;
}

int CameraSolveNode::findSecondaryStartFrame(int input, const Camera& camera,
                                             const std::vector<const UserTrackData*>& data, int first, int last,
                                             int& count) const
{
    int best = -1;
    int bestCount = 0;
    double bestSpread = 0.0;
    for (int f = first; f <= last; ++f) {
        if (isSkipFrame(input, f))
            continue;
        int n = 0;
        // The box starts inside out so that one point spans nothing.
        double minX = camera.extents_.xmax, minY = camera.extents_.ymax;
        double maxX = camera.extents_.xmin, maxY = camera.extents_.ymin;
        for (const UserTrackData* td : data) {
            if (!td || !td->isValidFrame(f))
                continue;
            ++n;
            const Point2 p = td->getPosition(f);
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
        const double spread = (maxX - minX) * (maxY - minY);
        if (n > bestCount || (n == bestCount && spread > bestSpread)) {
            best = f;
            bestCount = n;
            bestSpread = spread;
        }
    }
    count = bestCount;
    return best;
}

std::vector<std::vector<int>> CameraSolveNode::secondaryFrameChunks(int best, int first, int last)
{
    // Wide enough that stepping past either end of any int range is safe.
    const long long lo = first, hi = last;
    long long back = (long long)best - 1;
    long long fwd = (long long)best + 1;
    std::vector<std::vector<int>> chunks;
    while (back >= lo || fwd <= hi) {
        std::vector<int> backward;
        for (long long f = back; f >= std::max(lo, back - (kChunkFrames - 1)); --f)
            backward.push_back(int(f));
        back = std::max(lo - 1, back - kChunkFrames);
        chunks.push_back(backward);
        std::vector<int> forward;
        for (long long f = fwd; f <= std::min(hi, fwd + (kChunkFrames - 1)); ++f)
            forward.push_back(int(f));
        fwd = std::min(hi + 1, fwd + kChunkFrames);
        chunks.push_back(forward);
    }
    return chunks;
}

bool CameraSolveNode::solveSecondaryCameras(SolveProgress* progress)
{
    if (cameras_.size() < 2)
        return true;

    Camera* mainCamera = getCamera(0);
    if (mainCamera && mainCamera->translationConstraint_ <= 2 && !(isStereo() && stereoSolve_ != 0)) {
        // The trackers the main camera and some further input both see. Only
        // solved ones have a viewing ray to place them on.
        std::vector<UserTrack*> shared;
        for (UserTrack* ut : trackers_) {
            if (!ut || !ut->active_ || !(ut->solved_ || ut->mocap_) || !ut->getTrackData(mainCamera->linkedId_))
                continue;
            for (size_t i = 1; i < cameras_.size(); ++i) {
                if (cameras_[i] && !cameras_[i]->stereo_ && ut->getTrackData(cameras_[i]->linkedId_)) {
                    shared.push_back(ut);
                    break;
                }
            }
        }
        std::vector<Camera*> otherCameras;
        std::vector<int> otherFrames;
        for (size_t i = 1; i < cameras_.size() && !shared.empty(); ++i) {
            Camera* camera = cameras_[i];
            if (!isFurtherCamera(camera))
                continue;
            const int first = int(std::ceil(camera->getInPoint()));
            const int last = int(std::floor(camera->getOutPoint()));
            if (last < first || last - first >= Camera::maxFrameWalk)
                continue;
            std::vector<int> measured(size_t(last - first + 1), 0);
            std::vector<uint8_t> flags(measured.size());
            for (const UserTrack* ut : shared) {
                const UserTrackData* data = ut->getTrackData(camera->linkedId_);
                if (!data)
                    continue;
                data->fillMeasurementArray(first, last, flags.data());
                for (size_t k = 0; k < flags.size(); ++k)
                    measured[k] += flags[k] ? 1 : 0;
            }
            int best = -1;
            int bestCount = 0;
            for (int f = first; f <= last; ++f) {
                if (isSkipFrame(int(i), f))
                    continue;
                if (measured[size_t(f - first)] > bestCount) {
                    best = f;
                    bestCount = measured[size_t(f - first)];
                }
            }
            if (best >= 0 && bestCount >= kMinSecondaryTrackers) {
                otherCameras.push_back(camera);
                otherFrames.push_back(best);
            }
        }
        estimateFeatureDepths(mainCamera, otherCameras, otherFrames, shared);
    }

    bool result = true;
    const std::vector<Camera*> allCameras(cameras_.begin(), cameras_.end());
    for (size_t i = 1; i < cameras_.size(); ++i) {
        Camera* camera = cameras_[i];
        if (!camera || camera->stereo_)
            continue;
        const int input = int(i);

        if (camera->helper_) {
            // A still that helps the main solve stands for its whole clip.
            int first, last;
            if (!getInputFrameRange(input, first, last) || last - first >= Camera::maxFrameWalk)
                continue;
            const Vector3 position = camera->getTranslation(first);
            const Quaternion rotation = camera->getRotationQuaternion(first);
            for (int f = first + 1; f <= last; ++f) {
                camera->setTranslation(f, position, 4, true);
                camera->setRotationQuaternion(f, rotation, 4, false);
            }
            continue;
        }

        LensModel* lens = getLensModel(unsigned(i));
        if (lens) {
            lens->initialiseForCamera(*camera);
            lens->setConstant(true);
            lens->setModel(LensModel::MODEL_LOW_ORDER_);
            lens->invalidateExtents();
            lens->setLowOrder(0.0, float(lens->minLow_ + (lens->maxLow_ - lens->minLow_) * 0.51));
        }
        const Extents roi = getInputROI(input);
        if (roi.x0 != INT32_MIN && roi.x1 >= roi.x0 && roi.y1 >= roi.y0)
            camera->extents_ = IntRectangle(roi.x0, roi.x1, roi.y0, roi.y1);
        int first, last;
        if (!getInputFrameRange(input, first, last)) {
            // Without a clip there is nothing to solve against; a clip with
            // no frames is a camera that could not be started.
            if (getNodeRasterClip(input))
                result = false;
            continue;
        }
        if (last < first || last - first >= Camera::maxFrameWalk) {
            result = false;
            continue;
        }
        const int total = last - first + 1;
        // The label of the solve's dialog while this camera is solved.
        auto showSolved = [&](int solved) {
            if (!progress)
                return;
            progress->setLabelText(QString("%1..\n\n%2: Solved %3/%4 frames.")
                                       .arg(QString::fromStdString(getName()))
                                       .arg(QString::fromStdString(camera->name_))
                                       .arg(solved)
                                       .arg(total));
            progress->setProgress(solved, total, false);
        };
        showSolved(0);

        std::vector<const UserTrackData*> trackData(trackers_.size(), nullptr);
        for (size_t t = 0; t < trackers_.size(); ++t) {
            const UserTrack* ut = trackers_[t];
            if (ut && ut->solved_ && ut->active_)
                trackData[t] = ut->getTrackData(camera->linkedId_);
        }

        int bestCount = 0;
        const int best = findSecondaryStartFrame(input, *camera, trackData, first, last, bestCount);
        if (best < 0 || bestCount < kMinSecondaryTrackers) {
            result = false;
            continue;
        }

        if (surveySearch(camera, lens, best, nullptr, startFocal(*camera, best, 1.0), trackers_, false) < 0.0) {
            result = false;
            continue;
        }
        int solvedCount = 1;

        if (lens) {
            // From here on the camera solves against the undistorted paths.
            const IntRectangle image = camera->extents_;
            const IntRectangle out = lens->getOutputExtents(camera, image);
            for (UserTrack* ut : trackers_) {
                UserTrackData* data = ut ? ut->getTrackData(camera->linkedId_) : nullptr;
                if (data)
                    data->inverseLensTransform(*camera, *lens, extentsOf(image), extentsOf(out));
            }
            camera->extents_ = out;
        }
        showSolved(solvedCount);

        const StereoSolveSettings noStereo;
        const double focalHalfWidth = camera->getFocalType() == Camera::VARIABLE ? -imageWidth(*camera) : -1.0;
        const bool rotate = camera->rotationConstraint_ != 0;
        const int rotationLock = camera->lockRoll_ ? 4 : 0;
        // Only a background cancel raises the node's abort flag (a solve
        // clears it first), so polling it here is what stops a background
        // run and never stops an interactive one.
        bool aborted = false;
        for (const std::vector<int>& chunk : secondaryFrameChunks(best, first, last)) {
            for (int f : chunk) {
                if (isSkipFrame(input, f))
                    continue;
                const int p = f < best ? f + 1 : f - 1;
                Vector3 referencePosition = camera->getTranslation(best);
                Quaternion referenceRotation = camera->getRotationQuaternion(best);
                Vector3 basePosition = camera->getTranslation(p);
                Quaternion baseRotation = camera->getRotationQuaternion(p);
                const double focal = camera->getFocalLength(p, Camera::FOCAL_PIXELS);
                double error = solveFrame(false, camera, camera, f, &basePosition, &baseRotation,
                                          &referencePosition, &referenceRotation, true, focal, focalHalfWidth,
                                          trackers_, camera->translationConstraint_, rotate, 0, rotationLock, false,
                                          false, -1, -1, 0.0, 0.0, 0.0, &noStereo);
                if (error < 0.0) {
                    char text[256];
                    std::snprintf(text, sizeof(text), "[%s]: Failed to solve frame %d.", camera->name_.c_str(), f);
                    report(text, false);
                } else {
                    // The robust pass starts where the plain one ended.
                    basePosition = camera->getTranslation(f);
                    baseRotation = camera->getRotationQuaternion(f);
                    error = solveFrame(true, camera, camera, f, &basePosition, &baseRotation, &referencePosition,
                                       &referenceRotation, true, camera->getFocalLength(f, Camera::FOCAL_PIXELS),
                                       focalHalfWidth, trackers_, camera->translationConstraint_, rotate, 0,
                                       rotationLock, false, false, -1, -1, 0.0, 0.0, 0.0, &noStereo);
                    ++solvedCount;
                    showSolved(solvedCount);
                    if (isSolveAborted(this, progress, true)) {
                        aborted = true;
                        break;
                    }
                }
                for (UserTrack* ut : trackers_) {
                    if (!ut || ut->solved_ || !ut->active_)
                        continue;
                    const UserTrackData* data = ut->getTrackData(camera->linkedId_);
                    if (!data || !data->isValidFrame(f))
                        continue;
                    const int span = data->outPoint_ - data->inPoint_ + 1;
                    solveStructure(false, allCameras, ut, 10.0, false, std::min(5, span));
                }
            }
            if (aborted || isSolveAborted(this, progress, true))
                break;
        }
    }
    return result;
}
