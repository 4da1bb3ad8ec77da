// The least-squares objectives of the initial search: the two-view pose
// guess, the stereo pre-solve, and the camera and structure phases of the
// alternation. They read only their records (the structure phase rebuilds
// the targets of the record's own constraint copies), so several workers
// evaluate at once.

#include "nodes/solver/CameraSolveNode.h"

#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "geometry/RigidTransform.h"
#include "nodes/camera/CameraRotation.h"
#include "nodes/solver/CameraSolveInitialData.h"
#include "nodes/solver/InitialSolutionData.h"
#include "nodes/solver/StereoDepthData.h"
#include "nodes/solver/TrackerConstraint.h"
#include "utils/KvAssert.h"

#include <cmath>
#include <vector>

namespace
{

Vector3 projectThrough(const Matrix3x4& P, const Vector3& X, double& px, double& py)
{
    const double w = 1.0 / (P[8] * X.x + P[9] * X.y + P[10] * X.z + P[11]);
    px = (P[0] * X.x + P[1] * X.y + P[2] * X.z + P[3]) * w;
    py = (P[4] * X.x + P[5] * X.y + P[6] * X.z + P[7]) * w;
    return X;
}

// The residual pair of one observation, weighted.
void writeResidual(const Matrix3x4& P, const Vector3& X, const Point2& measured, bool robust, double weight,
                   double* residuals, int& fidx)
{
    double px = 0.0, py = 0.0;
    projectThrough(P, X, px, py);
    double r[2];
    imageResidual(px, py, measured.x, measured.y, r, robust);
    residuals[fidx++] = r[0] * weight;
    residuals[fidx++] = r[1] * weight;
}

// The residuals of tracker i at X: its measurements at frames 1 on through
// P and, on a stereo rig, its second-view measurements at every frame
// through P2, each freed of its frame's lens distortion at that frame's
// focal length (pixels).
void writeTrackerResiduals(const CameraSolveInitialData& data, int i, const Vector3& X,
                           const std::vector<Matrix3x4>& P, const std::vector<Matrix3x4>& P2, const double* focals,
                           double* residuals, int& fidx)
{
    const int F = data.frameCount_;
    const bool robust = data.robust_ && !data.hard_[i];
    const size_t row = size_t(i) * size_t(F);
    for (int l = 1; l < F; ++l)
    {
        if (!data.valid_[row + size_t(l)])
            continue;
        const Point2 measured = CameraSolveNode::undistortInitialPoint(
            data.frameLenses_[l], data.frame_cam_[l], data.frames_[l], focals[l], data.positions_[row + size_t(l)]);
        writeResidual(P[size_t(l)], X, measured, robust, data.weight_[i], residuals, fidx);
    }
    if (!data.useStereo_)
        return;
    for (int l = 0; l < F; ++l)
    {
        if (!data.secondValid_[row + size_t(l)])
            continue;
        const Point2 measured =
            CameraSolveNode::undistortInitialPoint(data.frameLenses_[l], data.frame_cam_[l], data.frames_[l],
                                                   focals[l], data.secondPositions_[row + size_t(l)]);
        writeResidual(P2[size_t(l)], X, measured, robust, data.weight_[i], residuals, fidx);
    }
}

} // namespace

Point2 CameraSolveNode::undistortInitialPoint(const LensModel* lens, const Camera* camera, int frame,
                                              double focalPixels, const Point2& p)
{
    if (!lens || !camera)
        return p;
    const double mm = camera->convertFocalLength(focalPixels, Camera::FOCAL_PIXELS, Camera::FOCAL_MM);
    return lens->inverseTransformPoint(frame, mm, camera->extents_, camera->extents_, p);
}

int CameraSolveNode::initialSolutionObjectiveLM(void* d, int* m, int* n, const double* x, double* residuals,
                                                int* /*flag*/)
{
    auto* data = static_cast<InitialSolutionData*>(d);
    int idx = 0;
    int fidx = 0;

    Vector3 increment;
    if (data->solveTranslation_)
    {
        increment = Vector3(x[idx], x[idx + 1], x[idx + 2]);
        idx += 3;
    }
    Vector3 rotationVector;
    if (data->solveRotation_)
    {
        rotationVector = Vector3(x[idx], x[idx + 1], x[idx + 2]);
        idx += 3;
    }
    const Vector3 translation = vec3Add(data->baseTranslation_, increment);
    const Quaternion rotation = quatMul(data->baseRotation_, applyRotationVector(rotationVector, Quaternion()));

    const Matrix4 worldToCamera = composeTransformMatrix(translation, rotation, 1.0, true);
    Matrix3x4 view;
    for (int i = 0; i < 12; ++i)
        view[i] = worldToCamera[i];
    const Matrix3x4 P = mat34PremulMat3(data->camera_->getIntrinsicMatrixForFocalLength(data->secondFocal_), view);

    const double aspect = data->camera_->pixelAspect_;
    const Point2 centre = data->camera_->getImageCentre();
    for (int i = 0; i < data->numPairs_; ++i)
    {
        double inverse = data->inverseDepths_[i];
        if (data->solveDepths_ && i != data->fixedPair_)
            inverse = x[idx++];
        const int t = data->trackerIndex_[i];
        Vector3 X;
        imagePointAtInverseDepth(X, Point2(data->firstPositions_[i].x, data->firstPositions_[i].y), Vector3(),
                                 Quaternion(),
                                 data->firstFocal_, inverse, data->distanceCentre_[t], data->distanceHalfWidth_[t],
                                 aspect, centre);
        double px = 0.0, py = 0.0;
        projectThrough(P, X, px, py);
        residuals[fidx++] = px - data->secondPositions_[i].x;
        residuals[fidx++] = py - data->secondPositions_[i].y;
    }

    KV_ASSERT(idx == *n);
    KV_ASSERT(fidx == *m);
    return 1;
}

int CameraSolveNode::initialDepthLM(void* d, int* m, int* n, const double* x, double* residuals, int* /*flag*/)
{
    auto* data = static_cast<StereoDepthData*>(d);
    int idx = 0;
    int fidx = 0;

    double interocular = data->interocular_;
    if (data->interocularState_ != 0)
        interocular = rangeFromVariable(x[idx++], data->minInterocular_, data->maxInterocular_);
    double convergence = data->convergence_;
    if (data->step_ > 0 && data->convergenceState_ != 1)
        convergence = rangeFromVariable(x[idx++], data->minConvergence_, data->maxConvergence_);

    // The first camera's lens at frame 0; without one the data is used as
    // measured.
    auto undistort = [&](const Point2& p) {
        if (!data->lens_)
            return p;
        return data->lens_->inverseTransformPoint(data->frame_, data->focalMillimetres_, data->imageWindow_,
                                                  data->imageWindow_, p);
    };
    const Point2 centre = undistort(data->imageCentre_);

    Matrix3x4 P2;
    stereoProjectionMatrix(P2, Vector3(), Quaternion(), data->focalVariable_,
                           Vector3(interocular, data->verticalOffset_, data->depthOffset_),
                           Vector3(data->pitch_, convergence, data->roll_), data->pixelAspect_, centre);

    for (int i = 0; i < data->trackerCount_; ++i)
    {
        if (!data->used_[i] || !data->secondValid_[size_t(i) * size_t(data->frameCount_)])
            continue;
        double inverse = data->startInverseDepths_[i];
        if (data->step_ > 0 && i != data->fixedTracker_)
            inverse = x[idx++];
        const Point2 first = undistort(data->firstFramePositions_[i]);
        Vector3 X;
        imagePointAtInverseDepth(X, first, Vector3(), Quaternion(), data->focalVariable_, inverse,
                                 data->distanceCentre_[i], data->distanceHalfWidth_[i], data->pixelAspect_, centre);
        const Point2 measured = undistort(data->secondPositions_[size_t(i) * size_t(data->frameCount_)]);
        writeResidual(P2, X, measured, data->robust_ && !data->hard_[i], data->weight_[i], residuals, fidx);
    }

    KV_ASSERT(idx == *n);
    KV_ASSERT(fidx == *m);
    return 1;
}

int CameraSolveNode::initialCameraObjectiveLM(void* d, int* m, int* n, const double* x, double* residuals,
                                              int* /*flag*/)
{
    auto* data = static_cast<CameraSolveInitialData*>(d);
    int idx = 0;
    int fidx = 0;

    KV_ASSERT(data->frame_cam_[0] == data->camera_);
    const int F = data->frameCount_;
    const double e = focalToVariable(data->frameFocals_[0]);
    const int translation = data->camera_->translationConstraint_;

    std::vector<Matrix3x4> P(static_cast<size_t>(F));
    std::vector<Matrix3x4> P2(data->useStereo_ ? static_cast<size_t>(F) : 0);
    std::vector<double> focal(static_cast<size_t>(F));
    for (int j = 0; j < F; ++j)
    {
        const Camera* camera = data->frame_cam_[j];
        Vector3 position = data->framePositions_[j];
        Quaternion rotation = data->frameRotations_[j];
        double focalVariable = e;
        if (j > 0 && camera == data->camera_)
        {
            stepPoseByUnknowns(x, idx, data->rotate_, data->threeAngles_, data->translate_, translation,
                               data->smallMotionLimit_, data->framePositions_[0], data->frameRotations_[0], position,
                               rotation);
            if (data->frameFocal_)
                focalVariable = focalToVariable(focalFromVariable(x[idx++], data->minFocal_, data->maxFocal_));
        }
        else if (j > 0)
        {
            KV_ASSERT(data->useStereo_ == false);
            stepPoseByUnknowns(x, idx, true, true, true, 0, data->smallMotionLimit_, data->framePositions_[0],
                               data->frameRotations_[0], position, rotation);
            if (data->helperFocal_ && camera->getFocalStatus() != Camera::KNOWN)
            {
                double lo = -1.0, hi = -1.0;
                solveFocalBounds(*camera, lo, hi);
                focalVariable = focalToVariable(focalFromVariable(x[idx++], lo, hi));
            }
            else
                focalVariable = focalToVariable(data->frameFocals_[j]);
        }
        const double focalPixels = focalFromVariable(focalVariable, data->minFocal_, data->maxFocal_);
        focal[size_t(j)] = focalPixels;
        const Point2 centre = undistortInitialPoint(data->frameLenses_[j], camera, data->frames_[j], focalPixels,
                                                    camera->getImageCentre());
        cameraProjectionMatrix(P[size_t(j)], position, rotation, focalVariable, camera->pixelAspect_, centre);
        if (data->useStereo_ && camera == data->camera_)
            stereoProjectionMatrix(P2[size_t(j)], position, rotation, focalVariable,
                                   Vector3(data->interocular_, data->verticalOffset_, data->depthOffset_),
                                   Vector3(data->pitch_, data->convergence_, data->roll_), camera->pixelAspect_,
                                   centre);
    }

    const Camera* camera0 = data->camera_;
    const double focal0 = focalFromVariable(e, -1.0, -1.0);
    const Point2 centre0 = undistortInitialPoint(data->frameLenses_[0], camera0, data->frames_[0], focal0,
                                                 camera0->getImageCentre());
    for (int i = 0; i < data->trackerCount_; ++i)
    {
        if (!data->used_[i])
            continue;
        const Point2 first = undistortInitialPoint(data->frameLenses_[0], camera0, data->frames_[0], focal0,
                                                   data->firstFramePositions_[i]);
        Vector3 X;
        imagePointAtInverseDepth(X, first, data->framePositions_[0], data->frameRotations_[0], e,
                                 data->inverseDepths_[i], data->distanceCentre_[i], data->distanceHalfWidth_[i],
                                 camera0->pixelAspect_, centre0);
        writeTrackerResiduals(*data, i, X, P, P2, focal.data(), residuals, fidx);
    }

    KV_ASSERT(idx == *n);
    KV_ASSERT(fidx == *m);
    return 1;
}

int CameraSolveNode::initialStructureObjectiveLM(void* d, int* m, int* n, const double* x, double* residuals,
                                                 int* /*flag*/)
{
    auto* data = static_cast<CameraSolveInitialData*>(d);
    int idx = 0;
    int fidx = 0;

    KV_ASSERT(data->frame_cam_[0] == data->camera_);
    KV_ASSERT(data->frameFocal_ == false);
    const int F = data->frameCount_;
    double a = focalToVariable(data->frameFocals_[0]);
    if (data->frame0Focal_)
        a = focalToVariable(focalFromVariable(x[idx++], data->minFocal_, data->maxFocal_));

    std::vector<Matrix3x4> P(static_cast<size_t>(F));
    std::vector<Matrix3x4> P2(data->useStereo_ ? static_cast<size_t>(F) : 0);
    for (int j = 0; j < F; ++j)
    {
        const Camera* camera = data->frame_cam_[j];
        const double focalVariable = focalToVariable(data->frameFocals_[j]);
        const Point2 centre = undistortInitialPoint(data->frameLenses_[j], camera, data->frames_[j],
                                                    data->frameFocals_[j], camera->getImageCentre());
        cameraProjectionMatrix(P[size_t(j)], data->framePositions_[j], data->frameRotations_[j], focalVariable,
                               camera->pixelAspect_, centre);
        if (data->useStereo_ && camera == data->camera_)
            stereoProjectionMatrix(P2[size_t(j)], data->framePositions_[j], data->frameRotations_[j], focalVariable,
                                   Vector3(data->interocular_, data->verticalOffset_, data->depthOffset_),
                                   Vector3(data->pitch_, data->convergence_, data->roll_), camera->pixelAspect_,
                                   centre);
    }

    const Camera* camera0 = data->camera_;
    const double focal0 = data->frameFocals_[0];
    const Point2 centre0 = undistortInitialPoint(data->frameLenses_[0], camera0, data->frames_[0], focal0,
                                                 camera0->getImageCentre());
    auto firstPosition = [&](int i) {
        return undistortInitialPoint(data->frameLenses_[0], camera0, data->frames_[0], focal0,
                                     data->firstFramePositions_[i]);
    };
    auto pointAt = [&](int i, double inverse) {
        const Point2 p = firstPosition(i);
        Vector3 X;
        imagePointAtInverseDepth(X, p, data->framePositions_[0], data->frameRotations_[0], a, inverse,
                                 data->distanceCentre_[i], data->distanceHalfWidth_[i], camera0->pixelAspect_,
                                 centre0);
        return X;
    };

    // Basis trackers of every constraint define its target; their inverse
    // depths are the first unknowns after the focal length.
    for (int c = 0; c < data->numActiveConstraints_; ++c)
    {
        TrackerConstraint* constraint = data->constraints_[c];
        const int numBasis = constraint->getNumRequiredTrackers();
        std::vector<Vector3> basis;
        int bidx = 0;
        for (int i = 0; i < data->trackerCount_ && bidx < numBasis; ++i)
        {
            if (!data->used_[i] || data->constraintIndex_[i] != c)
                continue;
            double inverse = data->inverseDepths_[i];
            if (data->solveDepths_ && i != data->fixedTracker_)
                inverse = x[idx++];
            basis.push_back(pointAt(i, inverse));
            ++bidx;
        }
        KV_ASSERT(bidx == numBasis);
        if (bidx == numBasis)
            constraint->buildTarget(basis);
    }

    const Matrix3x4 inverseP0 = mat34Inverse(P[0]);
    for (int i = 0; i < data->trackerCount_; ++i)
    {
        if (!data->used_[i])
            continue;
        double inverse = data->inverseDepths_[i];
        if (data->solveDepths_ && i != data->fixedTracker_)
        {
            const int c = data->constraintIndex_ ? data->constraintIndex_[i] : -1;
            if (c < 0)
                inverse = x[idx++];
            else
            {
                KV_ASSERT(data->constraintIndex_[i] < data->numActiveConstraints_);
                const TrackerConstraint* con =
                    c < data->numActiveConstraints_ ? data->constraints_[c] : nullptr;
                KV_ASSERT(con);
                if (con)
                {
                    const Point2 p = firstPosition(i);
                    const Vector3 Y = con->evaluate(inverseP0, data->framePositions_[0], p.x, p.y);
                    inverse = inverseDepth(vec3Length(vec3Sub(Y, data->framePositions_[0])));
                }
            }
        }
        const Vector3 X = pointAt(i, inverse);
        writeTrackerResiduals(*data, i, X, P, P2, data->frameFocals_, residuals, fidx);
    }

    KV_ASSERT(idx == *n);
    KV_ASSERT(fidx == *m);
    return 1;
}
