// Resection of one camera at one frame against trackers whose 3-D positions
// are known, and the search for that pose without a starting guess.

#include "nodes/solver/CameraSolveNode.h"

#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "geometry/RigidTransform.h"
#include "nodes/solver/RefineSurveyData.h"
#include "nodes/camera/CameraRotation.h"
#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/solver/CameraSolvePose.h"
#include "nodes/solver/SurveySearchMTParams.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/KvAssert.h"
#include "utils/MultiThreader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

namespace {

// The focal variable after the focal window and the bounds, as the
// objective reads it.
double surveyFocalVariable(const RefineSurveyData& d, double x)
{
    if (d.focalHalf_ > 0.0)
        x = focalToVariable(focalFromVariable(x, d.focalCentre_ - d.focalHalf_, d.focalCentre_ + d.focalHalf_));
    return focalToVariable(focalFromVariable(x, d.focalMin_, d.focalMax_));
}

// Pose, focal variable and lens term of a variable vector.
struct SurveyDecoded
{
    Vector3 position;
    Quaternion rotation;
    double focalVariable = 0.0;
    double lowOrder = 0.0;
    bool hasLowOrder = false;
};

SurveyDecoded decodeSurvey(const RefineSurveyData& d, const double* x, int& idx)
{
    SurveyDecoded out;
    Vector3 offset;
    for (int axis = 0; axis < 3; ++axis)
        if (d.translationMask_ & (1 << axis))
            offset[axis] = x[idx++];
    Vector3 angles;
    for (int axis = 0; axis < 3; ++axis)
        if (d.rotationMask_ & (1 << axis))
            angles[axis] = x[idx++];
    out.position = projectPointWithPose(offset, d.basePosition_, d.baseRotation_);
    out.rotation = combineRotations(angles, d.baseRotation_, (d.rotationMask_ & 4) != 0);
    out.focalVariable = d.solveFocal_ ? surveyFocalVariable(d, x[idx++]) : d.fixedFocal_;
    if (d.solveLens_) {
        out.lowOrder = boundedFromVariable(x[idx++], d.lens_->minLow_, d.lens_->maxLow_);
        out.hasLowOrder = true;
    }
    return out;
}

// What one fit found; nothing is keyed.
struct SurveyFit
{
    bool ok = false;
    Vector3 position;
    Quaternion rotation;
    double focal = 0.0;       // pixels
    double lowOrder = 0.0;
    bool hasLowOrder = false;
    double error = -1.0;
};

// One minimisation of refineSurveyObjectiveLM from the given pose. The lens
// is only read: a fit that estimates the lens works on a private copy, so a
// failure leaves the caller's lens as it was.
SurveyFit fitSurvey(bool robust, const Camera& camera, const LensModel* lens, int frame, const Vector3& position,
                    const Quaternion& rotation, int translationConstraint, bool rotate, double focal, double focalMin,
                    double focalMax, double focalHalfRange, bool solveFocal, bool solveLens,
                    const std::vector<UserTrack*>& trackers, bool surveyedOnly)
{
    SurveyFit fit;
    KV_ASSERT(trackers.size() > 0);
    // The objective keys the lens only while it estimates it; only then does
    // it need a private copy.
    std::unique_ptr<LensModel> workLens(lens && solveLens ? lens->clone() : nullptr);

    RefineSurveyData d;
    d.lens_ = workLens ? workLens.get() : const_cast<LensModel*>(lens);
    d.camera_ = &camera;
    d.extents_ = camera.extents_;
    d.frame_ = frame;
    d.trackerCount_ = int(trackers.size());
    d.used_.assign(trackers.size(), false);
    d.weight_.assign(trackers.size(), 0.0);
    d.hard_.assign(trackers.size(), false);
    d.point_.assign(trackers.size(), Vector3());
    d.measured_.assign(trackers.size(), Point2());
    int used = 0;
    for (size_t i = 0; i < trackers.size(); ++i) {
        const UserTrack* ut = trackers[i];
        if (!ut || !ut->solved_ || (surveyedOnly && !ut->survey_))
            continue;
        const UserTrackData* data = ut->getTrackData(camera.linkedId_);
        if (!data || !data->isValidFrame(frame))
            continue;
        d.used_[i] = true;
        d.weight_[i] = std::max(ut->weight_, 0.0);
        d.hard_[i] = ut->hard_;
        d.point_[i] = ut->getPosition(frame);
        d.measured_[i] = data->getPosition(frame);
        ++used;
    }
    const int m = 2 * used;

    int translationMask = 0;
    int rotationMask = 0;
    int n = CameraSolveNode::fetchMotionVariables(translationConstraint, rotate, 0, 0, translationMask, rotationMask);
    if (solveFocal && n < m)
        ++n;
    else
        solveFocal = false;
    if (solveLens && n < m)
        ++n;
    else
        solveLens = false;
    if (m < n || m == 0)
        return fit;

    d.fixedFocal_ = focalToVariable(focal);
    d.translationMask_ = translationMask;
    d.rotationMask_ = rotationMask;
    d.basePosition_ = position;
    d.baseRotation_ = rotation;
    d.aspect_ = camera.pixelAspect_;
    d.principal_ = camera.getImageCentre();
    d.solveFocal_ = solveFocal;
    d.solveLens_ = solveLens;
    if (solveFocal && focalHalfRange > 0.0) {
        d.focalCentre_ = focal;
        d.focalHalf_ = focalHalfRange;
    }
    d.focalMin_ = focalMin;
    d.focalMax_ = focalMax;

    std::vector<double> x(size_t(n), 0.0);
    int idx = 0;
    idx += std::popcount(unsigned(translationMask)) + std::popcount(unsigned(rotationMask));
    if (solveFocal)
        x[size_t(idx++)] = focalToVariable(focal);
    if (solveLens) {
        x[size_t(idx++)] = boundedToVariable(0.0, workLens->minLow_, workLens->maxLow_);
        // The fit starts from an undistorted lens; the caller's keys are
        // only replaced once it has succeeded.
        workLens->removeAllKeys();
    }
    KV_ASSERT(idx == n);

    if (!CameraSolveNode::solveLM(robust, &CameraSolveNode::refineSurveyObjectiveLM, &d, m, n, x.data(), 1e-6) ||
        d.nonFinite_)
        return fit;

    idx = 0;
    const SurveyDecoded s = decodeSurvey(d, x.data(), idx);
    KV_ASSERT((m % 2) == 0);
    std::vector<double> residuals(size_t(m), 0.0);
    int mm = m;
    int nn = n;
    int flag = 1;
    CameraSolveNode::refineSurveyObjectiveLM(&d, &mm, &nn, x.data(), residuals.data(), &flag);
    if (d.nonFinite_)
        return fit;
    double sum = 0.0;
    for (int i = 0; i < m; i += 2)
        sum += std::sqrt(residuals[size_t(i)] * residuals[size_t(i)] +
                         residuals[size_t(i + 1)] * residuals[size_t(i + 1)]);
    const double error = std::sqrt(sum / double(m / 2));
    if (!std::isfinite(error))
        return fit;

    fit.ok = true;
    fit.position = s.position;
    fit.rotation = s.rotation;
    fit.focal = solveFocal ? focalFromVariable(s.focalVariable, focalMin, focalMax) : focal;
    fit.lowOrder = s.lowOrder;
    fit.hasLowOrder = s.hasLowOrder;
    fit.error = error;
    return fit;
}

// Keys the camera at the frame and sets the lens term: the only writes of a
// survey fit, made once it has succeeded.
void applySurveyFit(const SurveyFit& fit, Camera* camera, LensModel* lens, int frame)
{
    camera->setTranslation(frame, fit.position, 4, false);
    camera->setRotationQuaternion(frame, fit.rotation, 4, false);
    camera->setFocalLength(frame, float(fit.focal), Camera::FOCAL_PIXELS, 4);
    if (lens && fit.hasLowOrder) {
        lens->removeAllKeys();
        lens->setLowOrder(0.0, float(fit.lowOrder));
    }
}

// One elevation ring of start poses: every azimuth of the ring times every
// focal step, each refined and scored against the points.
void surveySearchJob(int a, MultiThreaderParam* param)
{
    auto* p = static_cast<SurveySearchMTParams*>(param);
    Camera* cam = p->workCamera_;
    LensModel* lens = p->workLens_;
    const double e = 10.0 * a * kDegreesToRadians;
    const int azimuths = p->hintCamera_ ? 1 : int(std::floor(8.0 * std::sin(e) + 4.0 + 0.5));
    const int steps = std::max(1, p->focalSteps_);
    const auto& points = *p->points_;
    const auto& measured = *p->measured_;
    const auto& weights = *p->weights_;

    for (int i = 0; i < azimuths; ++i) {
        const double az = i * 360.0 / azimuths * kDegreesToRadians;
        for (int c = 0; c < steps; ++c) {
            const double t0 = double(c) / steps;
            const double t1 = double(c + 1) / steps;
            const double f0 = (1.0 - t0) * p->focalMin_ + t0 * p->focalMax_;
            const double f1 = (1.0 - t1) * p->focalMin_ + t1 * p->focalMax_;
            double startFocal = (f0 + f1) / 2.0;

            Vector3 position;
            Quaternion rotation;
            if (p->hintCamera_) {
                position = p->hintCamera_->getTranslation(p->frame_);
                rotation = p->hintCamera_->getRotationQuaternion(p->frame_);
            } else {
                position = p->sphereCentre_ +
                           Vector3(std::sin(e) * std::cos(az), std::cos(e), std::sin(e) * std::sin(az)) *
                               p->sphereRadius_;
                rotation = lookAtQuaternion(position, p->sphereCentre_, 0.0);
            }

            if (p->solveFocal_) {
                if (CameraSolveNode::refineSurvey(false, cam, lens, p->frame_, position, rotation, 3, true,
                                                  startFocal, f0, f1, -1.0, false, false, *p->trackers_,
                                                  p->surveyedOnly_) < 0.0)
                    continue;
                position = cam->getTranslation(p->frame_);
                rotation = cam->getRotationQuaternion(p->frame_);
                startFocal = cam->getFocalLength(p->frame_, Camera::FOCAL_PIXELS);
            }
            if (CameraSolveNode::refineSurvey(false, cam, lens, p->frame_, position, rotation, 3, true, startFocal,
                                              f0, f1, -1.0, p->solveFocal_, false, *p->trackers_,
                                              p->surveyedOnly_) < 0.0)
                continue;

            const Matrix3x4 P = cam->getProjectionMatrix(p->frame_);
            const double focalMm = cam->getFocalLength(p->frame_, Camera::FOCAL_MM);
            double sum = 0.0;
            for (size_t j = 0; j < points.size(); ++j) {
                Point2 m = measured[j];
                if (lens)
                    m = lens->inverseTransformPoint(p->frame_, focalMm, cam->extents_, cam->extents_, m);
                const Vector3 h = mat34MulPoint(points[j], P);
                const double dx = m.x - h.x / h.z;
                const double dy = m.y - h.y / h.z;
                sum += weights[j] * (dx * dx + dy * dy);
            }
            const double error = std::sqrt(sum / double(points.size()));
            if (std::isfinite(error) && error < p->bestError_) {
                p->bestError_ = error;
                p->bestJob_ = a;
                p->bestPosition_ = cam->getTranslation(p->frame_);
                p->bestRotation_ = cam->getRotationQuaternion(p->frame_);
                p->bestFocal_ = cam->getFocalLength(p->frame_, Camera::FOCAL_PIXELS);
                if (lens && lens->estimate_)
                    p->bestLowOrder_ = lens->getLowOrder(0.0);
            }
        }
    }
}

// A worker's best into the driver's result. Equal errors go to the lower
// ring, so the result does not depend on how the rings were dealt out.
void surveySearchFinish(MultiThreaderParam* param)
{
    auto* p = static_cast<SurveySearchMTParams*>(param);
    if (p->bestJob_ < 0)
        return;
    std::lock_guard lock(*p->resultMutex_);
    const bool better = p->bestError_ < *p->sharedBestError_ ||
                        (p->bestError_ == *p->sharedBestError_ && p->bestJob_ < *p->sharedBestJob_);
    if (!better)
        return;
    *p->sharedBestError_ = p->bestError_;
    *p->sharedBestJob_ = p->bestJob_;
    *p->resultPosition_ = p->bestPosition_;
    *p->resultRotation_ = p->bestRotation_;
    *p->resultFocal_ = p->bestFocal_;
    *p->resultLowOrder_ = p->bestLowOrder_;
}

} // namespace

int CameraSolveNode::refineSurveyObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag)
{
    auto* d = static_cast<RefineSurveyData*>(data);
    KV_ASSERT(!d->solveLens_ || d->lens_);
    int idx = 0;
    int fidx = 0;
    const SurveyDecoded s = decodeSurvey(*d, x, idx);
    if (s.hasLowOrder && d->lens_)
        d->lens_->setLowOrder(0.0, float(s.lowOrder));

    const double focalMm =
        d->camera_->convertFocalLength(focalFromVariable(s.focalVariable, d->focalMin_, d->focalMax_),
                                       Camera::FOCAL_PIXELS, Camera::FOCAL_MM);
    Point2 principal = d->principal_;
    if (d->lens_)
        principal = d->lens_->inverseTransformPoint(d->frame_, focalMm, d->extents_, d->extents_, principal);
    Matrix3x4 P;
    cameraProjectionMatrix(P, s.position, s.rotation, s.focalVariable, d->aspect_, principal);

    for (int i = 0; i < d->trackerCount_; ++i) {
        if (!d->used_[size_t(i)])
            continue;
        const Vector3 h = mat34MulPoint(d->point_[size_t(i)], P);
        const double w = 1.0 / h.z;
        const Point2 projected(h.x * w, h.y * w);
        Point2 measured = d->measured_[size_t(i)];
        if (d->lens_)
            measured = d->lens_->inverseTransformPoint(d->frame_, focalMm, d->extents_, d->extents_, measured);
        double r[2];
        imageResidual(projected, measured, r, d->robust_ && !d->hard_[size_t(i)]);
        const double weight = d->weight_[size_t(i)];
        for (int k = 0; k < 2; ++k) {
            double value = r[k] * weight;
            if (!std::isfinite(value)) {
                // The minimiser takes residuals as they come: a point on the
                // camera plane or a lens term out of its range ends the fit
                // as a failure rather than keying what it reached.
                d->nonFinite_ = true;
                *flag = -1;
                value = 0.0;
            }
            if (fidx < *m)
                residuals[fidx] = value;
            ++fidx;
        }
    }
    KV_ASSERT(idx == *n);
    KV_ASSERT(fidx == *m);
    return 1;
}

double CameraSolveNode::refineSurvey(bool robust, Camera* camera, LensModel* lens, int frame, Vector3& position,
                                     Quaternion& rotation, int translationConstraint, bool rotate, double focal,
                                     double focalMin, double focalMax, double focalHalfRange, bool solveFocal,
                                     bool solveLens, const std::vector<UserTrack*>& trackers, bool surveyedOnly)
{
    if (!camera)
        return -1.0;
    solveLens = solveLens && lens && lens->estimate_;

    Vector3 startPosition = position;
    Quaternion startRotation = rotation;
    double startFocal = focal;
    if (solveLens) {
        // The pose first with the lens as it is, then pose and lens together
        // from there; nothing is keyed unless both succeed.
        const SurveyFit first =
            fitSurvey(robust, *camera, lens, frame, position, rotation, translationConstraint, rotate, focal,
                      focalMin, focalMax, focalHalfRange, solveFocal, false, trackers, surveyedOnly);
        if (!first.ok)
            return -1.0;
        startPosition = first.position;
        startRotation = first.rotation;
        startFocal = double(float(first.focal)); // as keyed: the camera holds focal lengths in single precision
    }
    const SurveyFit fit =
        fitSurvey(robust, *camera, lens, frame, startPosition, startRotation, translationConstraint, rotate,
                  startFocal, focalMin, focalMax, focalHalfRange, solveFocal, solveLens, trackers, surveyedOnly);
    if (!fit.ok)
        return -1.0;
    applySurveyFit(fit, camera, solveLens ? lens : nullptr, frame);
    position = fit.position;
    rotation = fit.rotation;
    return fit.error;
}

double CameraSolveNode::surveySearch(Camera* camera, LensModel* lens, int frame, const Camera* hintCamera,
                                     double focal, const std::vector<UserTrack*>& trackers, bool surveyedOnly)
{
    if (!camera || frame < 0)
        return -1.0;

    std::vector<Vector3> points;
    std::vector<Point2> measured;
    std::vector<double> weights;
    Vector3 boxMin(HUGE_VAL, HUGE_VAL, HUGE_VAL);
    Vector3 boxMax(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
    for (const UserTrack* ut : trackers) {
        if (!ut || !ut->solved_ || !ut->active_ || (surveyedOnly && !ut->survey_))
            continue;
        const UserTrackData* data = ut->getTrackData(camera->linkedId_);
        if (!data || !data->isValidFrame(frame))
            continue;
        const Vector3 X = ut->getPosition(frame);
        points.push_back(X);
        measured.push_back(data->getPosition(frame));
        weights.push_back(ut->weight_);
        for (int k = 0; k < 3; ++k) {
            boxMin[k] = std::min(boxMin[k], X[k]);
            boxMax[k] = std::max(boxMax[k], X[k]);
        }
    }
    if (points.size() <= 3)
        return -1.0;

    Vector3 resultPosition = camera->getTranslation(frame);
    Quaternion resultRotation = camera->getRotationQuaternion(frame);
    double resultFocal = camera->getFocalLength(frame, Camera::FOCAL_PIXELS);
    double resultLowOrder = lens ? lens->getLowOrder(0.0) : 0.0;
    double sharedBest = HUGE_VAL;
    int sharedBestJob = 1 << 30;
    std::mutex resultMutex;

    std::unique_ptr<Camera> workCamera(camera->clone());
    std::unique_ptr<LensModel> workLens(lens ? lens->clone() : nullptr);

    SurveySearchMTParams params;
    params.hintCamera_ = hintCamera;
    params.frame_ = frame;
    params.sphereCentre_ = (boxMin + boxMax) * 0.5;
    params.sphereRadius_ = 0.75 * vec3Length(boxMax - boxMin);
    params.surveyedOnly_ = surveyedOnly;
    params.trackers_ = &trackers;
    params.points_ = &points;
    params.measured_ = &measured;
    params.weights_ = &weights;
    params.workCamera_ = workCamera.get();
    params.workLens_ = workLens.get();
    params.resultPosition_ = &resultPosition;
    params.resultRotation_ = &resultRotation;
    params.resultFocal_ = &resultFocal;
    params.resultLowOrder_ = &resultLowOrder;
    // A lens the search does not estimate keeps its term through the merge.
    params.bestLowOrder_ = resultLowOrder;
    params.resultMutex_ = &resultMutex;
    params.sharedBestError_ = &sharedBest;
    params.sharedBestJob_ = &sharedBestJob;

    switch (camera->getFocalStatus()) {
    case Camera::KNOWN:
        params.focalSteps_ = 1;
        params.solveFocal_ = false;
        params.focalMin_ = params.focalMax_ = focal;
        break;
    case Camera::INITIALIZED:
        params.focalSteps_ = 4;
        params.solveFocal_ = true;
        params.focalMin_ = camera->getMinFocalLength(Camera::FOCAL_PIXELS);
        params.focalMax_ = camera->getMaxFocalLength(Camera::FOCAL_PIXELS);
        break;
    default:
        params.focalSteps_ = 8;
        params.solveFocal_ = true;
        params.focalMin_ = camera->getDefaultMinFocalLength(Camera::FOCAL_PIXELS);
        params.focalMax_ = camera->getDefaultMaxFocalLength(Camera::FOCAL_PIXELS);
        break;
    }

    if (hintCamera) {
        surveySearchJob(0, &params);
        surveySearchFinish(&params);
    } else {
        MultiThreader threader(1);
        threader.setCallback(&surveySearchJob, nullptr, &surveySearchFinish);
        threader.run(0, 17, &params);
    }

    if (sharedBest == HUGE_VAL)
        return -1.0;

    if (lens) {
        // The final fit starts from the best lens term; should it fail, the
        // lens goes back to what it was.
        const LensModel saved(*lens);
        lens->setLowOrder(0.0, float(resultLowOrder));
        const double error =
            refineSurvey(false, camera, lens, frame, resultPosition, resultRotation, 3, true, resultFocal,
                         params.focalMin_, params.focalMax_, -1.0, params.solveFocal_, true, trackers, surveyedOnly);
        if (error < 0.0)
            *lens = saved;
        return error;
    }
    camera->setTranslation(frame, resultPosition, 4, false);
    camera->setRotationQuaternion(frame, resultRotation, 4, false);
    camera->setFocalLength(frame, float(resultFocal), Camera::FOCAL_PIXELS, 4);
    return sharedBest;
}
