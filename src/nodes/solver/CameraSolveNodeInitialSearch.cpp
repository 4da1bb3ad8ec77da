// The initial-solve search: the focal range is cut into slices, each slice
// one job on the multi-threader. A job guesses the motion between the two
// initial frames, then alternates camera and structure solves and keeps the
// pass with the lowest RMS image error; workers merge their bests under one
// mutex, equal errors going to the lower slice so that the outcome does not
// depend on how the slices were spread over threads.

#include "nodes/solver/CameraSolveNode.h"

#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "geometry/RigidTransform.h"
#include "nodes/camera/CameraRotation.h"
#include "nodes/solver/CameraSolveInitialData.h"
#include "nodes/solver/InitialSolveMTParams.h"
#include "nodes/solver/StereoDepthData.h"
#include "nodes/solver/TrackerConstraint.h"
#include "utils/KvAssert.h"
#include "utils/MTLauncherThread.h"
#include "utils/QkvProgressEvent.h"
#include "utils/QkvSolverLogEvent.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

bool isTranslating(int constraint)
{
    return constraint == 2 || constraint == 3 || constraint == 4 || constraint == 5;
}

bool movesFreely(int constraint)
{
    return constraint == 3 || constraint == 4 || constraint == 5;
}

} // namespace

void CameraSolveNode::initialSliceFocalWindow(const InitialSolveMTParams& rp, int slice, double& lo, double& hi,
                                              double& startFocal, double& windowMin, double& windowMax)
{
    const double S = double(std::max(rp.focalSlices_, 1));
    const double g0 = double(slice) / S;
    const double g1 = double(slice + 1) / S;
    lo = (1.0 - g0) * rp.minFocal_ + g0 * rp.maxFocal_;
    hi = (1.0 - g1) * rp.minFocal_ + g1 * rp.maxFocal_;
    startFocal = (lo + hi) / 2.0;
    const Camera* camera = rp.camera_;
    if (0.0 < lo && lo < hi)
    {
        windowMin = lo;
        windowMax = hi;
    }
    else if (camera && camera->getFocalStatus() == Camera::INITIALIZED)
    {
        windowMin = camera->getMinFocalLength(Camera::FOCAL_PIXELS);
        windowMax = camera->getMaxFocalLength(Camera::FOCAL_PIXELS);
    }
    else if (camera)
    {
        windowMin = camera->getDefaultMinFocalLength(Camera::FOCAL_PIXELS);
        windowMax = camera->getDefaultMaxFocalLength(Camera::FOCAL_PIXELS);
    }
    else
    {
        windowMin = -1.0;
        windowMax = -1.0;
    }
}

double CameraSolveNode::initialPassError(const InitialSolveMTParams& rp, const std::vector<Vector3>& positions,
                                         const std::vector<Quaternion>& rotations, const std::vector<double>& focals,
                                         const std::vector<double>& inverseDepths, double interocular,
                                         double convergence)
{
    const int F = rp.frameCount_;
    const Camera* camera0 = rp.frameCam_[0];
    std::vector<Matrix3x4> P(static_cast<size_t>(F));
    std::vector<Matrix3x4> P2(rp.stereo_ ? static_cast<size_t>(F) : 0);
    for (int k = 0; k < F; ++k)
    {
        const Camera* camera = rp.frameCam_[k];
        const Point2 centre = undistortInitialPoint(rp.frameLenses_[k], camera, rp.frames_[k], focals[size_t(k)],
                                                    camera->getImageCentre());
        const double focalVariable = focalToVariable(focals[size_t(k)]);
        cameraProjectionMatrix(P[size_t(k)], positions[size_t(k)], rotations[size_t(k)], focalVariable,
                               camera->pixelAspect_, centre);
        if (rp.stereo_)
            stereoProjectionMatrix(P2[size_t(k)], positions[size_t(k)], rotations[size_t(k)], focalVariable,
                                   Vector3(interocular, rp.verticalOffset_, rp.depthOffset_),
                                   Vector3(rp.pitch_, convergence, rp.roll_), camera->pixelAspect_, centre);
    }
    const Point2 centre0 = undistortInitialPoint(rp.frameLenses_[0], camera0, rp.frames_[0], focals[0],
                                                 camera0->getImageCentre());

    double sum = 0.0;
    int count = 0;
    auto add = [&](const Matrix3x4& p, const Vector3& X, const Point2& measured, bool robust, double weight) {
        const double w = 1.0 / (p[8] * X.x + p[9] * X.y + p[10] * X.z + p[11]);
        const double px = (p[0] * X.x + p[1] * X.y + p[2] * X.z + p[3]) * w;
        const double py = (p[4] * X.x + p[5] * X.y + p[6] * X.z + p[7]) * w;
        double r[2];
        imageResidual(px, py, measured.x, measured.y, r, robust);
        r[0] *= weight;
        r[1] *= weight;
        sum += r[0] * r[0] + r[1] * r[1];
        ++count;
    };
    for (int i = 0; i < rp.trackerCount_; ++i)
    {
        if (!rp.used_[i])
            continue;
        const Point2 first = undistortInitialPoint(rp.frameLenses_[0], camera0, rp.frames_[0], focals[0],
                                                   rp.firstFramePositions_[i]);
        Vector3 X;
        imagePointAtInverseDepth(X, first, positions[0], rotations[0], focalToVariable(focals[0]),
                                 inverseDepths[size_t(i)], rp.distanceCentre_[i], rp.distanceHalfWidth_[i],
                                 camera0->pixelAspect_, centre0);
        const bool robust = !rp.hard_[i];
        const size_t row = size_t(i) * size_t(F);
        for (int k = 0; k < F; ++k)
        {
            if (rp.valid_[row + size_t(k)])
                add(P[size_t(k)], X,
                    undistortInitialPoint(rp.frameLenses_[k], rp.frameCam_[k], rp.frames_[k], focals[size_t(k)],
                                          rp.positions_[row + size_t(k)]),
                    robust, rp.weight_[i]);
            if (rp.stereo_ && rp.secondValid_[row + size_t(k)])
                add(P2[size_t(k)], X,
                    undistortInitialPoint(rp.frameLenses_[k], rp.frameCam_[k], rp.frames_[k], focals[size_t(k)],
                                          rp.secondPositions_[row + size_t(k)]),
                    robust, rp.weight_[i]);
        }
    }
    return std::sqrt(sum / double(count));
}

void CameraSolveNode::initialSolveMT(int a, MultiThreaderParam* param)
{
    auto* rp = static_cast<InitialSolveMTParams*>(param);
    const Camera* camera = rp->camera_;
    const int F = rp->frameCount_;
    const int T = rp->trackerCount_;
    if (!camera || F < 1 || !rp->frameCam_ || int(rp->frameFocals_.size()) < F)
        return;
    const int mainFrames = rp->numMainFrames();
    const int translation = camera->translationConstraint_;
    const size_t rowLength = size_t(F);

    // 1. The slice and its focal window.
    double lo = 0.0, hi = 0.0, startFocal = 0.0, windowMin = -1.0, windowMax = -1.0;
    initialSliceFocalWindow(*rp, a, lo, hi, startFocal, windowMin, windowMax);

    // 2. Focal lengths of the main frames; helpers keep theirs.
    const bool variableKnown =
        camera->getFocalType() == Camera::VARIABLE && camera->getFocalStatus() == Camera::KNOWN;
    for (int k = 0; k < mainFrames; ++k)
    {
        if (rp->hintOn_ && rp->hintCamera_)
            rp->frameFocals_[size_t(k)] = rp->hintCamera_->getFocalLength(rp->frames_[k], Camera::FOCAL_PIXELS);
        else if (variableKnown)
            rp->frameFocals_[size_t(k)] = getParamValue(rp->focalCurve_, rp->frames_[k]);
        else
            rp->frameFocals_[size_t(k)] = startFocal;
    }

    // 3. Depths and the stereo rig from their start values.
    std::vector<double> inverse(rp->startInverseDepths_, rp->startInverseDepths_ + T);
    double D = rp->interocular_;
    double C = rp->convergence_;

    // 4. Stereo pre-solve: the rig (and in step 1 the depths) from the
    // second camera's view of list frame 0.
    if (rp->stereo_)
    {
        std::vector<int> set;
        for (int i = 0; i < T; ++i)
            if (rp->used_[i] && rp->secondValid_[size_t(i) * rowLength])
                set.push_back(i);
        const bool interocularUnknown = rp->interocularState_ != 0;
        const bool convergenceUnknown = rp->convergenceState_ != 1;
        for (int r = 0; r < 2 && !set.empty(); ++r)
        {
            const int fixed = interocularUnknown ? set.front() : -1;
            int N = interocularUnknown ? 1 : 0;
            if (r == 1)
                N += (convergenceUnknown ? 1 : 0) + int(set.size()) - (fixed >= 0 ? 1 : 0);
            const int M = 2 * int(set.size());
            if (N <= 0 || M < N)
                continue;
            std::vector<double> x;
            if (interocularUnknown)
                x.push_back(inverseDepth(D));
            if (r == 1 && convergenceUnknown)
                x.push_back(inverseDepth(C));
            if (r == 1)
                for (int i : set)
                    if (i != fixed)
                        x.push_back(inverse[size_t(i)]);

            StereoDepthData data;
            data.trackerCount_ = T;
            data.used_ = rp->used_;
            data.weight_ = rp->weight_;
            data.hard_ = rp->hard_;
            data.distanceCentre_ = rp->distanceCentre_;
            data.distanceHalfWidth_ = rp->distanceHalfWidth_;
            data.firstFramePositions_ = rp->firstFramePositions_;
            data.lens_ = rp->frameLenses_[0];
            data.imageWindow_ = camera->extents_;
            data.fixedTracker_ = fixed;
            data.startInverseDepths_ = inverse.data();
            data.frameCount_ = F;
            data.secondValid_ = rp->secondValid_;
            data.secondPositions_ = rp->secondPositions_;
            data.focalVariable_ = focalToVariable(rp->frameFocals_[0]);
            data.focalMillimetres_ =
                camera->convertFocalLength(rp->frameFocals_[0], Camera::FOCAL_PIXELS, Camera::FOCAL_MM);
            data.frame_ = rp->frames_[0];
            data.pixelAspect_ = camera->pixelAspect_;
            data.imageCentre_ = camera->getImageCentre();
            data.interocularState_ = rp->interocularState_;
            data.convergenceState_ = rp->convergenceState_;
            data.interocular_ = D;
            data.verticalOffset_ = rp->verticalOffset_;
            data.depthOffset_ = rp->depthOffset_;
            data.pitch_ = rp->pitch_;
            data.roll_ = rp->roll_;
            data.convergence_ = C;
            data.minInterocular_ = rp->minInterocular_;
            data.maxInterocular_ = rp->maxInterocular_;
            data.minConvergence_ = rp->minConvergence_;
            data.maxConvergence_ = rp->maxConvergence_;
            data.step_ = r;
            if (!solveLM(false, initialDepthLM, &data, M, N, x.data(), 1e-6))
                continue;
            int idx = 0;
            if (interocularUnknown)
                D = rangeFromVariable(x[size_t(idx++)], rp->minInterocular_, rp->maxInterocular_);
            if (r == 1 && convergenceUnknown)
                C = rangeFromVariable(x[size_t(idx++)], rp->minConvergence_, rp->maxConvergence_);
            if (r == 1)
                for (int i : set)
                    if (i != fixed)
                        inverse[size_t(i)] = inverseDepth(
                            depthFromVariable(x[size_t(idx++)], rp->distanceCentre_[i], rp->distanceHalfWidth_[i]));
            KV_ASSERT(idx == N);
        }
    }

    // 5. Camera poses from their start values.
    std::vector<Vector3> positions(rp->startPositions_, rp->startPositions_ + F);
    std::vector<Quaternion> rotations(rp->startRotations_, rp->startRotations_ + F);

    // 6. Motion guess between the two initial frames, spread over the main
    // frames; guessed depths then come from triangulation.
    if (!rp->stationary_ && !rp->hintOn_ && movesFreely(translation))
    {
        KV_ASSERT(rp->firstFrameIdx_ == 0);
        KV_ASSERT(rp->frameCam_[0] == rp->camera_);
        Vector3 t;
        Quaternion q;
        if (guestimateCameraMotion(rp, inverse.data(), t, q, rp->stereo_))
        {
            const Matrix3 R0 = mat3FromQuaternion(rp->startRotations_[0]);
            const Vector3 d = mat3MulVec3(t, R0);
            const Quaternion qLast = quatMul(rp->startRotations_[0], q);
            for (int v = 1; v < mainFrames; ++v)
            {
                const double s = double(v) / double(mainFrames - 1);
                positions[size_t(v)] = vec3Add(rp->startPositions_[0], vec3Scale(d, s));
                // normalise((1 - s) start + s last)
                rotations[size_t(v)] = quatInterpolate(qLast, rp->startRotations_[0], s);
            }
            const int fa = rp->firstFrameIdx_;
            const int fb = rp->secondFrameIdx_;
            if (fa >= 0 && fb >= 0 && fa < F && fb < F)
            {
                auto projection = [&](int k) {
                    const Matrix4 w = composeTransformMatrix(positions[size_t(k)], rotations[size_t(k)], 1.0, true);
                    Matrix3x4 view;
                    for (int e = 0; e < 12; ++e)
                        view[e] = w[e];
                    return mat34PremulMat3(
                        rp->frameCam_[k]->getIntrinsicMatrixForFocalLength(rp->frameFocals_[size_t(k)]), view);
                };
                const Matrix3x4 Pa = projection(fa);
                const Matrix3x4 Pb = projection(fb);
                for (int i = 0; i < T; ++i)
                {
                    const size_t row = size_t(i) * rowLength;
                    if (!rp->used_[i] || !rp->depthGuessed_[i] || !rp->valid_[row + size_t(fa)] ||
                        !rp->valid_[row + size_t(fb)])
                        continue;
                    const Vector3 X = Camera::triangulate(Pa, rp->positions_[row + size_t(fa)], Pb,
                                                          rp->positions_[row + size_t(fb)], false);
                    const double distance = vec3Length(vec3Sub(X, positions[size_t(fa)]));
                    if (distance > 0.0)
                        inverse[size_t(i)] = inverseDepth(distance);
                }
            }
        }
    }

    // 7. Alternating camera and structure solves.
    const bool translate = isTranslating(translation);
    const bool rotateConstraint = camera->rotationConstraint_ == 1;
    const bool threeAngles = !camera->lockRoll_;
    const bool focalNotKnown = camera->getFocalStatus() != Camera::KNOWN;
    const bool variableFocal = camera->getFocalType() == Camera::VARIABLE;

    // Residual count, the same for both phases.
    int M = 0;
    for (int i = 0; i < T; ++i)
    {
        if (!rp->used_[i])
            continue;
        const size_t row = size_t(i) * rowLength;
        for (int k = 1; k < F; ++k)
            if (rp->valid_[row + size_t(k)])
                M += 2;
        if (rp->stereo_)
            for (int k = 0; k < F; ++k)
                if (rp->secondValid_[row + size_t(k)])
                    M += 2;
    }

    // The structure phase works on its own copies of the constraints.
    std::vector<std::unique_ptr<TrackerConstraint>> constraintCopies;
    std::vector<TrackerConstraint*> constraints;
    for (const TrackerConstraint* c : rp->activeConstraints_)
    {
        constraintCopies.push_back(std::make_unique<TrackerConstraint>(*c));
        constraints.push_back(constraintCopies.back().get());
    }
    const int numConstraints = int(constraints.size());
    std::vector<int> noConstraint(size_t(T), -1);
    const int* constraintIndex = rp->constraintIndex_ ? rp->constraintIndex_ : noConstraint.data();

    // Basis trackers of each constraint: the first required shared trackers
    // that belong to it, in tracker order.
    std::vector<std::vector<int>> basis(static_cast<size_t>(numConstraints));
    for (int c = 0; c < numConstraints; ++c)
    {
        const int numBasis = constraints[size_t(c)]->getNumRequiredTrackers();
        for (int i = 0; i < T && int(basis[size_t(c)].size()) < numBasis; ++i)
            if (rp->used_[i] && constraintIndex[i] == c)
                basis[size_t(c)].push_back(i);
        KV_ASSERT(int(basis[size_t(c)].size()) == numBasis);
    }

    for (int pass = 0; pass < rp->passes_; ++pass)
    {
        const bool alternate = rp->passes_ == 2 && pass == 1;
        std::vector<Vector3> pos = positions;
        std::vector<Quaternion> rot = rotations;
        std::vector<double> focal = rp->frameFocals_;
        std::vector<double> depth = inverse;

        for (int iteration = 0; iteration < 50; ++iteration)
        {
            // Camera phase.
            const bool rotate = rotateConstraint && !(alternate && iteration % 2 == 0);
            const bool frameFocal = variableFocal && focalNotKnown && !rp->constInitialFocal_ && iteration > 24;
            const bool helperFocal = iteration > 5;
            {
                std::vector<double> x;
                const Matrix3 R0 = mat3FromQuaternion(rot[0]);
                for (int j = 1; j < F; ++j)
                {
                    if (j < mainFrames)
                    {
                        if (rotate)
                            for (int e = 0; e < (threeAngles ? 3 : 2); ++e)
                                x.push_back(0.0);
                        if (translate)
                        {
                            if (translation == 2)
                            {
                                const Vector3 local = mat3MulVec3(vec3Sub(pos[size_t(j)], pos[0]), mat3Transpose(R0));
                                for (int e = 0; e < 3; ++e)
                                    x.push_back(boundedToVariable(local[e], -0.2, 0.2));
                            }
                            else
                                for (int e = 0; e < 3; ++e)
                                    x.push_back(0.0);
                        }
                        if (frameFocal)
                            x.push_back(focalToVariable(focal[size_t(j)]));
                    }
                    else
                    {
                        for (int e = 0; e < 6; ++e)
                            x.push_back(0.0);
                        if (helperFocal && rp->frameCam_[j]->getFocalStatus() != Camera::KNOWN)
                            x.push_back(focalToVariable(focal[size_t(j)]));
                    }
                }
                const int N = int(x.size());

                CameraSolveInitialData data;
                fillInitialData(*rp, data, pos, rot, focal, depth);
                data.translate_ = translate;
                data.rotate_ = rotate;
                data.threeAngles_ = threeAngles;
                data.frameFocal_ = frameFocal;
                data.helperFocal_ = helperFocal;
                data.minFocal_ = windowMin;
                data.maxFocal_ = windowMax;
                data.interocular_ = D;
                data.convergence_ = C;
                if (!solveLM(false, initialCameraObjectiveLM, &data, M, N, x.data(), 1e-6))
                    break;

                int idx = 0;
                for (int j = 1; j < F; ++j)
                {
                    if (j < mainFrames)
                    {
                        stepPoseByUnknowns(x.data(), idx, rotate, threeAngles, translate, translation, 0.2, pos[0],
                                           rot[0], pos[size_t(j)], rot[size_t(j)]);
                        if (frameFocal)
                            focal[size_t(j)] = focalFromVariable(x[size_t(idx++)], windowMin, windowMax);
                    }
                    else
                    {
                        stepPoseByUnknowns(x.data(), idx, true, true, true, 0, 0.2, pos[0], rot[0], pos[size_t(j)],
                                           rot[size_t(j)]);
                        if (helperFocal && rp->frameCam_[j]->getFocalStatus() != Camera::KNOWN)
                        {
                            double hlo = -1.0, hhi = -1.0;
                            solveFocalBounds(*rp->frameCam_[j], hlo, hhi);
                            focal[size_t(j)] = focalFromVariable(x[size_t(idx++)], hlo, hhi);
                        }
                    }
                }
                KV_ASSERT(idx == N);
                if (!frameFocal && variableFocal && focalNotKnown && rp->constInitialFocal_)
                    for (int j = 1; j < mainFrames; ++j)
                        focal[size_t(j)] = focal[0];
            }

            // Structure phase.
            {
                std::vector<double> x;
                const bool focalUnknown = focalNotKnown;
                if (focalUnknown)
                    x.push_back(focalToVariable(focal[0]));
                if (rp->depthsSolvable_)
                {
                    for (int c = 0; c < numConstraints; ++c)
                        for (int i : basis[size_t(c)])
                            if (i != rp->fixedTracker_)
                                x.push_back(depth[size_t(i)]);
                    for (int i = 0; i < T; ++i)
                        if (rp->used_[i] && constraintIndex[i] < 0 && i != rp->fixedTracker_)
                            x.push_back(depth[size_t(i)]);
                }
                const int N = int(x.size());
                if (N > 0)
                {
                    CameraSolveInitialData data;
                    fillInitialData(*rp, data, pos, rot, focal, depth);
                    data.solveDepths_ = rp->depthsSolvable_;
                    data.frame0Focal_ = focalUnknown;
                    data.minFocal_ = windowMin;
                    data.maxFocal_ = windowMax;
                    data.numActiveConstraints_ = numConstraints;
                    data.constraints_ = constraints.data();
                    data.constraintIndex_ = constraintIndex;
                    data.interocular_ = D;
                    data.convergence_ = C;
                    if (!solveLM(false, initialStructureObjectiveLM, &data, M, N, x.data(), 1e-6))
                        break;

                    int idx = 0;
                    if (focalUnknown)
                        focal[0] = focalFromVariable(x[size_t(idx++)], windowMin, windowMax);
                    if (!frameFocal)
                        for (int j = 1; j < F; ++j)
                            if (rp->frameCam_[j] == rp->frameCam_[0])
                                focal[size_t(j)] = focal[0];
                    if (rp->depthsSolvable_)
                    {
                        const Camera* camera0 = rp->frameCam_[0];
                        const Point2 centre0 = undistortInitialPoint(rp->frameLenses_[0], camera0, rp->frames_[0],
                                                                     focal[0], camera0->getImageCentre());
                        auto firstPosition = [&](int i) {
                            return undistortInitialPoint(rp->frameLenses_[0], camera0, rp->frames_[0], focal[0],
                                                         rp->firstFramePositions_[i]);
                        };
                        auto pointAt = [&](int i, double inverseValue) {
                            const Point2 p = firstPosition(i);
                            Vector3 X;
                            imagePointAtInverseDepth(X, p, pos[0], rot[0], focalToVariable(focal[0]),
                                                     inverseValue, rp->distanceCentre_[i], rp->distanceHalfWidth_[i],
                                                     camera0->pixelAspect_, centre0);
                            return X;
                        };
                        // Basis unknowns first, then the free trackers.
                        for (int c = 0; c < numConstraints; ++c)
                        {
                            std::vector<Vector3> points;
                            for (int i : basis[size_t(c)])
                            {
                                const double value = i != rp->fixedTracker_ ? x[size_t(idx++)] : depth[size_t(i)];
                                points.push_back(pointAt(i, value));
                            }
                            if (int(points.size()) == constraints[size_t(c)]->getNumRequiredTrackers())
                                constraints[size_t(c)]->buildTarget(points);
                        }
                        Matrix3x4 P0;
                        cameraProjectionMatrix(P0, pos[0], rot[0], focalToVariable(focal[0]), camera0->pixelAspect_,
                                               centre0);
                        const Matrix3x4 inverseP0 = mat34Inverse(P0);
                        for (int i = 0; i < T; ++i)
                        {
                            if (!rp->used_[i] || i == rp->fixedTracker_)
                                continue;
                            const int c = constraintIndex[i];
                            if (c < 0)
                                depth[size_t(i)] = inverseDepth(depthFromVariable(
                                    x[size_t(idx++)], rp->distanceCentre_[i], rp->distanceHalfWidth_[i]));
                            else
                            {
                                KV_ASSERT(c < numConstraints);
                                if (c >= numConstraints)
                                    continue;
                                const Point2 p = firstPosition(i);
                                const Vector3 Y = constraints[size_t(c)]->evaluate(inverseP0, pos[0], p.x, p.y);
                                depth[size_t(i)] = inverseDepth(vec3Length(vec3Sub(Y, pos[0])));
                            }
                        }
                    }
                    KV_ASSERT(idx == N);
                }
            }
        }

        // Pass error, and the worker's best.
        const double error = initialPassError(*rp, pos, rot, focal, depth, D, C);
        if (std::isfinite(error) && (rp->bestError_ < 0.0 || error < rp->bestError_))
        {
            rp->bestError_ = error;
            rp->bestInterocular_ = D;
            rp->bestConvergence_ = C;
            rp->bestPositions_ = pos;
            rp->bestRotations_ = rot;
            rp->bestFocals_ = focal;
            rp->bestInverseDepths_ = depth;
            rp->bestSlice_ = a;
        }
    }

    // 8. Progress.
    if (rp->progressReceiver_ && rp->progressMutex_ && rp->finishedJobs_)
    {
        std::lock_guard<std::mutex> lock(*rp->progressMutex_);
        ++*rp->finishedJobs_;
        const int value = int(std::floor(double(rp->progressMaximum_ - rp->progressMinimum_) *
                                         double(*rp->finishedJobs_) / double(std::max(rp->focalSlices_, 1))));
        QCoreApplication::postEvent(rp->progressReceiver_, new QkvProgressEvent(value));
    }
}

void CameraSolveNode::fillInitialData(const InitialSolveMTParams& rp, CameraSolveInitialData& data,
                                      const std::vector<Vector3>& positions, const std::vector<Quaternion>& rotations,
                                      const std::vector<double>& focals, const std::vector<double>& inverseDepths)
{
    data.camera_ = rp.camera_;
    data.trackerCount_ = rp.trackerCount_;
    data.used_ = rp.used_;
    data.weight_ = rp.weight_;
    data.hard_ = rp.hard_;
    data.firstFramePositions_ = rp.firstFramePositions_;
    data.distanceCentre_ = rp.distanceCentre_;
    data.distanceHalfWidth_ = rp.distanceHalfWidth_;
    data.inverseDepths_ = inverseDepths.data();
    data.fixedTracker_ = rp.fixedTracker_;
    data.frameCount_ = rp.frameCount_;
    data.frames_ = rp.frames_;
    data.frame_cam_ = rp.frameCam_;
    data.frameLenses_ = rp.frameLenses_;
    data.positions_ = rp.positions_;
    data.valid_ = rp.valid_;
    data.smallMotionLimit_ = 0.2;
    data.framePositions_ = positions.data();
    data.frameRotations_ = rotations.data();
    data.frameFocals_ = focals.data();
    data.focalStatus_ = rp.camera_->getFocalStatus();
    data.useStereo_ = rp.stereo_;
    data.secondValid_ = rp.secondValid_;
    data.secondPositions_ = rp.secondPositions_;
    data.verticalOffset_ = rp.verticalOffset_;
    data.depthOffset_ = rp.depthOffset_;
    data.pitch_ = rp.pitch_;
    data.roll_ = rp.roll_;
}

void CameraSolveNode::initialSolveFinish(MultiThreaderParam* param)
{
    auto* rp = static_cast<InitialSolveMTParams*>(param);
    if (!rp->resultMutex_)
        return;
    std::lock_guard<std::mutex> lock(*rp->resultMutex_);
    const double shared = rp->sharedBestError_ ? *rp->sharedBestError_ : -1.0;
    const int sharedSlice = rp->sharedBestSlice_ ? *rp->sharedBestSlice_ : -1;
    const bool better = rp->bestError_ >= 0.0 &&
                        (shared < 0.0 || rp->bestError_ < shared ||
                         (rp->bestError_ == shared && (sharedSlice < 0 || rp->bestSlice_ < sharedSlice)));
    if (better && rp->sharedBestError_)
    {
        const size_t F = size_t(rp->frameCount_);
        for (size_t k = 0; k < F; ++k)
        {
            if (rp->sharedPositions_)
                rp->sharedPositions_[k] = rp->bestPositions_[k];
            if (rp->sharedRotations_)
                rp->sharedRotations_[k] = rp->bestRotations_[k];
            if (rp->sharedFocals_)
                rp->sharedFocals_[k] = rp->bestFocals_[k];
        }
        if (rp->sharedInverseDepths_)
            for (size_t i = 0; i < size_t(rp->trackerCount_); ++i)
                rp->sharedInverseDepths_[i] = rp->bestInverseDepths_[i];
        *rp->sharedBestError_ = rp->bestError_;
        if (rp->sharedBestInterocular_)
            *rp->sharedBestInterocular_ = rp->bestInterocular_;
        if (rp->sharedBestConvergence_)
            *rp->sharedBestConvergence_ = rp->bestConvergence_;
        if (rp->sharedBestSlice_)
            *rp->sharedBestSlice_ = rp->bestSlice_;

        if (rp->logReceiver_ && rp->camera_ && !rp->bestFocals_.empty())
        {
            const Camera* camera = rp->camera_;
            const double f = rp->bestFocals_[0];
            const QString text =
                QString("FOV: %1 x %2 (focal= %3 %4) ")
                    .arg(double(camera->horizontalFOVFromFocalLength(f, Camera::DEGREES)), 0, 'f', 2)
                    .arg(double(camera->verticalFOVFromFocalLength(f, Camera::DEGREES)), 0, 'f', 2)
                    .arg(camera->convertFocalLength(f, Camera::FOCAL_PIXELS, camera->focalUnits_), 0, 'f', 2)
                    .arg(QString::fromStdString(focalLengthUnitsName(camera->focalUnits_))) +
                QString("Error= %1").arg(rp->bestError_, 0, 'g', 6);
            postSolverLog(text, rp->logReceiver_);
        }
    }
    rp->frameFocals_.clear();
    rp->frameFocals_.shrink_to_fit();
    rp->bestPositions_.clear();
    rp->bestRotations_.clear();
    rp->bestFocals_.clear();
    rp->bestInverseDepths_.clear();
}

bool CameraSolveNode::runInitialSolveSearch(InitialSolveMTParams& params, int threads)
{
    if (params.focalSlices_ < 1 || !params.camera_ || params.frameCount_ < 1)
        return false;
    // The caller's thread only keeps its events moving while the slices run.
    MTLauncherThread launcher(params.focalSlices_, &params, initialSolveMT, initialSolveFinish, threads);
    launcher.start(QThread::InheritPriority);
    while (!launcher.wait(10))
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return params.sharedBestError_ && *params.sharedBestError_ >= 0.0;
}
