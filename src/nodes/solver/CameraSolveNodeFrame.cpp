// Frame solve: the camera of one frame by resection against the solved
// trackers, and the extension of a solve one frame at a time.

#include "nodes/solver/CameraSolveNode.h"

#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "nodes/solver/CameraSolveFrameData.h"
#include "nodes/solver/StereoSolveSettings.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/KvAssert.h"
#include "utils/QkvSolverLogEvent.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

Point2 projectPoint(const Matrix3x4& p, const Vector3& x)
{
    const double w = 1.0 / (p(2, 0) * x.x + p(2, 1) * x.y + p(2, 2) * x.z + p(2, 3));
    return Point2((p(0, 0) * x.x + p(0, 1) * x.y + p(0, 2) * x.z + p(0, 3)) * w,
                  (p(1, 0) * x.x + p(1, 1) * x.y + p(1, 2) * x.z + p(1, 3)) * w);
}

// The focal length (pixels) a focal variable stands for: through the focal
// window when one is set, then held to the bounds.
double frameFocal(const CameraSolveFrameData& d, double x)
{
    double f = std::fabs(x) * 1000.0;
    if (d.focalHalfWidth_ > 0.0)
        f = focalFromVariable(x, d.focalCentre_ - d.focalHalfWidth_, d.focalCentre_ + d.focalHalfWidth_);
    return focalFromVariable(focalToVariable(f), d.focalMin_, d.focalMax_);
}

// The pose of the camera for the motion variables of a frame solve.
void framePose(const CameraSolveFrameData& d, const double* x, int& idx, Vector3& position, Quaternion& rotation)
{
    double t[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i)
        if (d.translationMask_ & (1 << i))
            t[i] = x[idx++];
    Vector3 angles;
    for (int i = 0; i < 3; ++i)
        if (d.rotationMask_ & (1 << i))
            angles[i] = x[idx++];
    rotation = combineRotations(angles, d.baseRotation_, (d.rotationMask_ & 4) != 0);
    switch (d.translationConstraint_) {
    case 1:
        position = offCentrePosition(d.referencePosition_, d.referenceRotation_, rotation, d.offCentreRadius_);
        break;
    case 2:
        smallMotionPosition(position, d.referencePosition_, d.referenceRotation_, t, d.smallMotionLimit_);
        break;
    default:
        position = projectPointWithPose(Vector3(t[0], t[1], t[2]), d.basePosition_, d.baseRotation_);
        break;
    }
}

} // namespace

int CameraSolveNode::frameObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag)
{
    (void)flag;
    const CameraSolveFrameData& d = *static_cast<const CameraSolveFrameData*>(data);
    int idx = 0;
    int fidx = 0;

    Vector3 position;
    Quaternion rotation;
    framePose(d, x, idx, position, rotation);

    double focalVariable = d.fixedFocal_;
    double focal = focalFromVariable(d.fixedFocal_, -1.0, -1.0);
    if (d.solveFocal_) {
        focal = frameFocal(d, x[idx++]);
        focalVariable = focalToVariable(focal);
    }

    Matrix3x4 p;
    cameraProjectionMatrix(p, position, rotation, focalVariable, d.aspect_, d.principalPoint_);

    int observations = 0;
    for (int j = 0; j < d.numTrackers_; ++j) {
        if (!d.active_[j])
            continue;
        imageResidual(projectPoint(p, d.points_[j]), d.measured_[j], residuals + fidx, d.robust_ && !d.hard_[j]);
        residuals[fidx++] *= d.weight_[j];
        residuals[fidx++] *= d.weight_[j];
        ++observations;
    }

    if (d.stereo_) {
        const StereoSolveSettings& s = *d.stereoSettings_;
        double convergence = s.getConvergence(d.frame_, 3);
        if (d.solveConvergence_)
            convergence = depthFromVariable(x[idx++], -1.0, -1.0);
        Matrix3x4 p2;
        stereoProjectionMatrix(p2, position, rotation, focalVariable,
                               Vector3(s.getInterocular(d.frame_, 3), s.verticalOffset_, s.depthOffset_),
                               Vector3(s.pitchOffset_, convergence, s.rollOffset_), d.aspect_, d.principalPoint_);
        for (int j = 0; j < d.numTrackers_; ++j) {
            if (!d.secondaryActive_[j])
                continue;
            imageResidual(projectPoint(p2, d.points_[j]), d.secondaryMeasured_[j], residuals + fidx,
                          d.robust_ && !d.hard_[j]);
            residuals[fidx++] *= d.weight_[j];
            residuals[fidx++] *= d.weight_[j];
            ++observations;
        }
        if (d.solveConvergence_ && d.convergencePriorWeight_ > 0.0)
            residuals[fidx++] =
                std::fabs(convergence - d.convergencePriorTarget_) * observations * d.convergencePriorWeight_;
    }

    if (d.translationPriorWeight_ > 0.0)
        residuals[fidx++] =
            vec3Length(position - d.priorPosition_) * observations * d.translationPriorWeight_;
    if (d.rotationPriorWeight_ > 0.0) {
        const Quaternion q = quatMul(quatInverse(rotation), d.priorRotation_);
        residuals[fidx++] = (std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z) + 1.0 - std::fabs(q.w)) * observations *
                            d.rotationPriorWeight_;
    }
    if (d.focalPriorWeight_ > 0.0)
        residuals[fidx++] = std::fabs(focal - d.priorFocal_) * observations * d.focalPriorWeight_;

    KV_ASSERT(idx == *n);
    KV_ASSERT(fidx == *m);
    return 1;
}

double CameraSolveNode::solveFrame(bool robust, Camera* hint, Camera* camera, int frame, Vector3* basePosition,
                                   Quaternion* baseRotation, Vector3* referencePosition,
                                   Quaternion* referenceRotation, bool staged, double focalLength,
                                   double focalHalfWidth, const std::vector<UserTrack*>& trackers,
                                   int translationConstraint, bool rotate, int translationLock, int rotationLock,
                                   bool focalLocked, bool constantInitialFocal, int firstInitialFrame,
                                   int secondInitialFrame, double translationSmoothing, double rotationSmoothing,
                                   double focalSmoothing, const StereoSolveSettings* stereoSettings)
{
    static const StereoSolveSettings noStereo;
    const StereoSolveSettings& settings = stereoSettings ? *stereoSettings : noStereo;
    const bool stereo = settings.isStereo();
    const int maxTrackers = int(trackers.size());
    KV_ASSERT(maxTrackers > 0);

    CameraSolveFrameData d(&settings);
    d.frame_ = frame;
    d.numTrackers_ = maxTrackers;
    d.active_.assign(maxTrackers, 0);
    d.weight_.assign(maxTrackers, 0.0);
    d.hard_.assign(maxTrackers, 0);
    d.points_.assign(maxTrackers, Vector3());
    d.measured_.assign(maxTrackers, Point2());
    if (stereo) {
        d.secondaryActive_.assign(maxTrackers, 0);
        d.secondaryMeasured_.assign(maxTrackers, Point2());
    }
    d.principalPoint_ = camera->getImageCentre();
    d.aspect_ = camera->pixelAspect_;

    int observed = 0;
    int secondary = 0;
    for (int i = 0; i < maxTrackers; ++i) {
        const UserTrack* ut = trackers[i];
        if (!ut || !ut->active_ || !ut->solved_)
            continue;
        const UserTrackData* data = ut->getTrackData(camera->linkedId_);
        if (!data || !data->isValidFrame(frame))
            continue;
        d.active_[i] = 1;
        ++observed;
        d.hard_[i] = ut->hard_ ? 1 : 0;
        d.weight_[i] = std::max(ut->weight_, 0.0);
        d.measured_[i] = data->getPosition(frame);
        d.points_[i] = ut->getPosition(frame);
        if (stereo) {
            const UserTrackData* second = ut->getTrackData(settings.stereoClipId_);
            if (second && second->isValidFrame(frame)) {
                d.secondaryActive_[i] = 1;
                d.secondaryMeasured_[i] = second->getPosition(frame);
                ++secondary;
            }
        }
    }
    int residualCount = 2 * (observed + secondary);

    const bool variableFocal = camera->getFocalType() == Camera::VARIABLE;
    const bool focalUnknown = camera->getFocalStatus() != Camera::KNOWN;
    bool solveFocal = !staged && focalUnknown && variableFocal &&
                      (!constantInitialFocal || frame < firstInitialFrame || frame > secondInitialFrame) &&
                      !focalLocked;
    bool solveConvergence = stereo && !staged && settings.convergenceVariable_ && settings.convergenceState_ != 1;

    int translationMask = 0;
    int rotationMask = 0;
    int variableCount = fetchMotionVariables(translationConstraint, rotate, translationLock, rotationLock,
                                             translationMask, rotationMask);
    if (solveFocal && variableCount < residualCount)
        ++variableCount;
    else
        solveFocal = false;
    if (solveConvergence && variableCount < residualCount)
        ++variableCount;
    else
        solveConvergence = false;

    if (variableCount == 0) {
        camera->setTranslation(frame, *basePosition, 4, false);
        camera->setRotationQuaternion(frame, *baseRotation, 4, false);
        if (variableFocal)
            camera->setFocalLength(frame, float(focalLength), Camera::FOCAL_PIXELS, 4);
        return 0.0;
    }
    if (residualCount < variableCount)
        return -1.0;

    d.fixedFocal_ = focalToVariable(focalLength);
    if (translationConstraint == 1) {
        d.offCentre_ = true;
        d.offCentreRadius_ = getOffRadius(*camera, firstInitialFrame);
    }
    d.smallMotionLimit_ = 0.2;
    d.basePosition_ = *basePosition;
    d.baseRotation_ = *baseRotation;
    d.referencePosition_ = *referencePosition;
    d.referenceRotation_ = *referenceRotation;
    d.translationMask_ = translationMask;
    d.rotationMask_ = rotationMask;
    d.translationConstraint_ = translationConstraint;
    d.solveFocal_ = solveFocal;
    d.solveConvergence_ = solveConvergence;
    d.stereo_ = stereo;
    switch (camera->getFocalStatus()) {
    case Camera::INITIALIZED:
        d.focalMin_ = camera->getMinFocalLength(Camera::FOCAL_PIXELS);
        d.focalMax_ = camera->getMaxFocalLength(Camera::FOCAL_PIXELS);
        break;
    case Camera::UNKNOWN:
        d.focalMin_ = camera->getDefaultMinFocalLength(Camera::FOCAL_PIXELS);
        d.focalMax_ = camera->getDefaultMaxFocalLength(Camera::FOCAL_PIXELS);
        break;
    default:
        d.focalMin_ = d.focalMax_ = -1.0;
        break;
    }
    if (solveFocal && focalHalfWidth > 0.0) {
        d.focalCentre_ = focalLength;
        d.focalHalfWidth_ = focalHalfWidth;
    }

    double startFocal = focalLength;
    if (hint) {
        if (translationSmoothing > 0.0) {
            // A hint path that never moves has a bounding box of zero
            // diagonal: its weight would be infinite, so it gives no prior.
            Vector3 lo, hi;
            const double diagonal = hint->getTranslationBounds(lo, hi) ? vec3Length(hi - lo) : 0.0;
            if (diagonal > 0.0 && std::isfinite(diagonal)) {
                d.priorPosition_ = hint->getTranslation(frame);
                d.basePosition_ = d.priorPosition_;
                *basePosition = d.priorPosition_;
                d.translationPriorWeight_ = translationSmoothing * 50.0 / diagonal;
                residualCount += 1;
            }
        }
        if (rotationSmoothing > 0.0) {
            d.priorRotation_ = hint->getRotationQuaternion(frame);
            d.baseRotation_ = d.priorRotation_;
            *baseRotation = d.priorRotation_;
            d.rotationPriorWeight_ = rotationSmoothing * 20.0;
            residualCount += 1;
        }
        if (focalSmoothing > 0.0 && variableFocal) {
            d.priorFocal_ = hint->getFocalLength(frame, Camera::FOCAL_PIXELS);
            const double width = double(camera->extents_.xmax) - double(camera->extents_.xmin) + 1.0;
            d.focalPriorWeight_ = focalSmoothing * 30.0 / width;
            d.fixedFocal_ = focalToVariable(d.priorFocal_);
            startFocal = d.priorFocal_;
            residualCount += 1;
        }
    }
    if (solveConvergence) {
        d.convergencePriorWeight_ = 1.0;
        d.convergencePriorTarget_ = settings.getSmoothedConvergence(frame, 3);
        residualCount += 1;
    }

    std::vector<double> x(variableCount, 0.0);
    int idx = __builtin_popcount(unsigned(translationMask)) + __builtin_popcount(unsigned(rotationMask));
    if (solveFocal)
        x[idx++] = focalToVariable(startFocal);
    if (solveConvergence)
        x[idx++] = inverseDepth(settings.getConvergence(frame, 3));
    KV_ASSERT(idx == variableCount);

    if (!solveLM(robust, frameObjectiveLM, &d, residualCount, variableCount, x.data(), 1e-6))
        return -1.0;

    std::vector<double> residuals(residualCount, 0.0);
    int m = residualCount;
    int n = variableCount;
    int flag = 1;
    frameObjectiveLM(&d, &m, &n, x.data(), residuals.data(), &flag);
    double error = 0.0;
    for (int k = 0; k < observed + secondary; ++k)
        error += std::hypot(residuals[2 * k], residuals[2 * k + 1]);
    error /= double(observed + secondary);

    idx = 0;
    Vector3 position;
    Quaternion rotation;
    framePose(d, x.data(), idx, position, rotation);
    camera->setTranslation(frame, position, 4, false);
    camera->setRotationQuaternion(frame, rotation, 4, false);

    if (solveFocal)
        camera->setFocalLength(frame, float(frameFocal(d, x[idx++])), Camera::FOCAL_PIXELS, 4);
    else if (variableFocal && focalUnknown)
        camera->setFocalLength(frame, float(focalLength), Camera::FOCAL_PIXELS, 4);

    if (solveConvergence) {
        if (settings.node_)
            settings.node_->setConvergence(frame, depthFromVariable(x[idx++], -1.0, -1.0), 3);
    } else if (stereo && settings.convergenceVariable_ && settings.convergenceState_ != 1 && settings.node_) {
        settings.node_->setConvergence(frame, settings.node_->getConvergence(frame, 3), 3);
    }

    if (staged && ((variableFocal && focalUnknown) || settings.convergenceVariable_)) {
        Vector3 nextPosition = camera->getTranslation(frame);
        Quaternion nextRotation = camera->getRotationQuaternion(frame);
        return solveFrame(robust, hint, camera, frame, &nextPosition, &nextRotation, referencePosition,
                          referenceRotation, false, camera->getFocalLength(frame, Camera::FOCAL_PIXELS),
                          focalHalfWidth, trackers, translationConstraint, rotate, translationLock, rotationLock,
                          focalLocked, constantInitialFocal, firstInitialFrame, secondInitialFrame,
                          translationSmoothing, rotationSmoothing, focalSmoothing, stereoSettings);
    }
    return error;
}

int CameraSolveNode::extend(int frame, int direction, int input, QObject* log)
{
    if (isStereoNode() && stereoSolve_ != 0)
        input = 0;
    Camera* camera = getCamera(unsigned(input));
    if (!camera) {
        report("No camera available", true);
        return -1;
    }

    if (direction == 0) {
        // Each side grows as far as it can; a side that stopped may go on
        // once the other has solved more of the shot.
        bool grew = true;
        while (grew) {
            grew = false;
            for (int side : {-1, 1}) {
                int from = frame;
                int solved;
                while ((solved = extend(from, side, input, log)) >= 0) {
                    from = solved;
                    grew = true;
                }
            }
        }
        return -1;
    }

    int lo = int(std::floor(camera->getInPoint() + 0.5));
    int hi = int(std::floor(camera->getOutPoint() + 0.5));
    if (startFrame_ >= 0)
        lo = std::max(lo, startFrame_);
    if (endFrame_ >= 0)
        hi = std::min(hi, endFrame_);
    const int step = direction < 0 ? -1 : 1;
    if (step < 0 ? !(lo < frame) : !(frame < hi))
        return -1;

    const auto inRange = [&](int f) { return f >= lo && f <= hi; };
    const auto keyed = [&](int f) { return camera->isKeyFrame(f, Camera::TRANSLATION | Camera::ROTATION); };
    int source = -1;
    int target = -1;
    for (int s = frame; inRange(s); s += step) {
        if (!keyed(s))
            continue;
        int h = s + step;
        while (inRange(h) && (keyed(h) || isSkipFrame(input, h)))
            h += step;
        if (inRange(h)) {
            source = s;
            target = h;
        }
        break;
    }
    if (target < 0)
        return -1;

    const int reference = initialFrameA_ >= 0 ? initialFrameA_ : source;
    Vector3 referencePosition = camera->getTranslation(reference);
    Quaternion referenceRotation = camera->getRotationQuaternion(reference);
    Vector3 basePosition = camera->getTranslation(source);
    Quaternion baseRotation = camera->getRotationQuaternion(source);
    StereoSolveSettings settings;
    const bool stereo = isStereo() && stereoSolve_ != 0;
    if (stereo) {
        Camera* second = getCamera(1);
        KV_ASSERT(second);
        if (second)
            settings = getStereoSolveSettings(second->linkedId_);
    }

    const double error =
        solveFrame(true, camera, camera, target, &basePosition, &baseRotation, &referencePosition,
                   &referenceRotation, true, camera->getFocalLength(source, Camera::FOCAL_PIXELS), 0.0, trackers_,
                   camera->translationConstraint_, camera->rotationConstraint_ != 0, 0, camera->lockRoll_ ? 4 : 0,
                   false, constInitialFocal_, initialFrameA_, initialFrameB_, 0.0, 0.0, 0.0, &settings);
    if (error < 0.0)
        return -1;

    if (log) {
        const int units = camera->focalUnits_;
        postSolverLog(QString("Solved frame %1: FOV: %2 x %3 (focal= %4 %5) Error= %6")
                          .arg(target)
                          .arg(camera->getHorizontalFOV(target, Camera::DEGREES), 0, 'f', 2)
                          .arg(camera->getVerticalFOV(target, Camera::DEGREES), 0, 'f', 2)
                          .arg(camera->getFocalLength(target, units), 0, 'f', 2)
                          .arg(QString::fromStdString(focalLengthUnitsName(units)))
                          .arg(error, 0, 'g'),
                      log);
    }
    if (stereo)
        updateStereoCamera(target);
    // Trackers first seen from the new frame are placed from the cameras
    // solved so far.
    const std::vector<Camera*> cameras(cameras_.begin(), cameras_.end());
    for (UserTrack* ut : trackers_) {
        if (!ut || !ut->active_ || ut->solved_)
            continue;
        const UserTrackData* data = ut->getTrackData(camera->linkedId_);
        if (data && data->isValidFrame(target))
            solveStructure(false, cameras, ut, 10.0, false, 2);
    }
    return target;
}
