// The first camera solution of a solve: the frames, trackers, priors and
// start values are gathered here on the calling thread; the focal-slice
// search runs on a launcher thread and its best result is keyed back.

#include "nodes/solver/CameraSolveNode.h"

#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "geometry/RigidTransform.h"
#include "nodes/camera/CameraRotation.h"
#include "nodes/solver/InitialSolveMTParams.h"
#include "nodes/solver/SolveProgress.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/KvAssert.h"
#include "utils/QkvSolverLogEvent.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace
{

// Translation constraints under which the camera travels on its own path
// ("Normal", "Linear", "Planar"): the depths can then be solved from the
// motion alone.
bool movesFreely(int constraint)
{
    return constraint == 3 || constraint == 4 || constraint == 5;
}

void focalRangeOver(const Camera& camera, int first, int second, double& lo, double& hi)
{
    lo = hi = camera.getFocalLength(first, Camera::FOCAL_PIXELS);
    for (int f = first + 1; f <= second; ++f) {
        const double v = camera.getFocalLength(f, Camera::FOCAL_PIXELS);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

void removeMotionKeys(Camera& camera)
{
    camera.transform_.translateParam().removeAllKeys();
    camera.transform_.rotateParam().removeAllKeys();
}

} // namespace

bool CameraSolveNode::solveInitialMotion(bool stationary, SolveProgress* progress, QObject* log, Camera* camera,
                                         LensModel* lens, int first, int second, int requestedFrames,
                                         const UniqueId& stereoClip)
{
    // 1.
    if (!camera) {
        report("No camera available.", true);
        return false;
    }
    if (second < first)
        std::swap(first, second);

    // 2. Helper frames: further cameras that each hold one still view.
    const bool stereo = !stereoClip.isNil();
    std::vector<Camera*> refCameras;
    std::vector<LensModel*> refLenses;
    if (!isStereoNode() && !stereo && getNumInputs() >= 2) {
        for (int i = 1; i < getNumInputs(); ++i) {
            Camera* c = getCamera(unsigned(i));
            if (!c || !c->helper_)
                continue;
            const bool singleFrame = std::floor(c->getInPoint() + 0.5) == std::floor(c->getOutPoint() + 0.5);
            const bool still = c->translationConstraint_ == 0 && c->rotationConstraint_ == 0;
            if (!singleFrame && !still)
                continue;
            refCameras.push_back(c);
            refLenses.push_back(getLensModel(unsigned(i)));
            if (requestedFrames > 2)
                --requestedFrames;
        }
    }
    KV_ASSERT(refCameras.size() == refLenses.size());
    KV_ASSERT(!stereo || refCameras.size() == 0);
    const bool helpers = !refCameras.empty();

    // 3.
    const int D = stationary ? 1 : std::max(requestedFrames, 2);
    const std::vector<UserTrack*>& trackers = refineTrackers_;
    const int maxTrackers = int(trackers.size());
    KV_ASSERT(maxTrackers > 0);
    if (maxTrackers <= 0)
        return false;

    // 4. Main frames: evenly spread candidates that enough trackers link to
    // both initial frames.
    const UniqueId& clip = camera->linkedId_;
    std::vector<const UserTrackData*> activeData(size_t(maxTrackers), nullptr);
    for (int i = 0; i < maxTrackers; ++i)
        if (trackers[size_t(i)] && trackers[size_t(i)]->active_)
            activeData[size_t(i)] = trackers[size_t(i)]->getTrackData(clip);
    auto linked = [&](int frame) {
        int count = 0;
        for (const UserTrackData* d : activeData)
            if (d && d->isValidFrame(first) && d->isValidFrame(second) && d->isValidFrame(frame) && ++count >= 4)
                return true;
        return false;
    };

    std::vector<int> frames;
    int firstIdx = -1;
    int secondIdx = -1;
    for (int j = 0; j < D; ++j) {
        int candidate = first;
        if (D > 1) {
            const double g = double(j) / double(D - 1);
            candidate = int(std::floor((1.0 - g) * first + g * second + 0.5));
        }
        if (candidate < first || candidate > second || isSkipFrame(0, candidate) || !linked(candidate))
            continue;
        if (candidate == first)
            firstIdx = int(frames.size());
        if (candidate == second)
            secondIdx = int(frames.size());
        frames.push_back(candidate);
    }

    // 5. Missing frames come from between the initial frames, each as far as
    // possible from those already taken.
    if (D >= 2) {
        while (int(frames.size()) < D) {
            int best = -1;
            long long bestScore = -1;
            for (int k = first + 1; k < second; ++k) {
                if (isSkipFrame(0, k) || std::find(frames.begin(), frames.end(), k) != frames.end() || !linked(k))
                    continue;
                long long score = -1;
                for (int f : frames) {
                    const long long d = std::llabs(static_cast<long long>(k) - f);
                    score = score < 0 ? d : std::min(score, d);
                }
                if (score > bestScore) {
                    bestScore = score;
                    best = k;
                }
            }
            if (best < 0)
                break;
            frames.push_back(best);
        }
    }
    const int M = int(frames.size());

    // 6.
    std::vector<Camera*> frameCams(size_t(M), camera);
    std::vector<const LensModel*> frameLenses(size_t(M), lens);
    for (size_t h = 0; h < refCameras.size(); ++h) {
        frames.push_back(int(std::floor(refCameras[h]->getInPoint() + 0.5)));
        frameCams.push_back(refCameras[h]);
        frameLenses.push_back(refLenses[h]);
    }
    const int F = int(frames.size());
    if (F < 2)
        return false;

    // 7.
    const size_t T = size_t(maxTrackers);
    const size_t cells = T * size_t(F);
    std::vector<unsigned char> used(T, 0), hard(T, 0), guessed(T, 1);
    std::vector<double> weight(T, 0.0), centre(T, -1.0), half(T, -1.0), inverse(T, 1.0);
    std::vector<Point2> firstPositions(T), positions(cells);
    std::vector<unsigned char> valid(cells, 0);
    std::vector<int> constraintIndex(T, -1);
    std::vector<unsigned char> secondValid(stereo ? cells : 0, 0);
    std::vector<Point2> secondPositions(stereo ? cells : 0);

    // 8. Focal range and slices.
    const int status = camera->getFocalStatus();
    const bool variable = camera->getFocalType() == Camera::VARIABLE;
    const bool hintOn = useHint_ && hintCamera_;
    double minFocal = 0.0, maxFocal = 0.0, startFocal = 0.0;
    int slices = 1;
    if (status == Camera::UNKNOWN) {
        if (hintOn) {
            focalRangeOver(*hintCamera_, first, second, minFocal, maxFocal);
            startFocal = minFocal;
        } else {
            minFocal = camera->getDefaultMinFocalLength(Camera::FOCAL_PIXELS);
            maxFocal = camera->getDefaultMaxFocalLength(Camera::FOCAL_PIXELS);
            slices = 8;
            startFocal = camera->getDefaultFocalLength(Camera::FOCAL_PIXELS);
        }
    } else if (status == Camera::INITIALIZED) {
        minFocal = camera->getMinFocalLength(Camera::FOCAL_PIXELS);
        maxFocal = camera->getMaxFocalLength(Camera::FOCAL_PIXELS);
        slices = 8;
        startFocal = variable ? (minFocal + maxFocal) / 2.0 : camera->getFocalLength(first, Camera::FOCAL_PIXELS);
    } else {
        focalRangeOver(*camera, first, second, minFocal, maxFocal);
        startFocal = minFocal;
    }

    // 9. Start pose.
    Vector3 startPosition(6.0, 2.0, 8.0);
    Quaternion startRotation = lookAtQuaternion(startPosition, Vector3(0.0, 1.5, 0.0), 0.0);
    if (hintOn) {
        startPosition = hintCamera_->getTranslation(first);
        startRotation = hintCamera_->getRotationQuaternion(first);
        initialFocal_ = hintCamera_->getFocalLengthAnimParam(Camera::FOCAL_PIXELS);
    } else {
        initialFocal_ = camera->getFocalLengthAnimParam(Camera::FOCAL_PIXELS);
    }

    // 10. The camera starts over from its start pose at the first frame.
    removeMotionKeys(*camera);
    if (status != Camera::KNOWN && !variable) {
        camera->focalLength_.removeAllKeys();
        camera->setFocalLength(first, float(startFocal), Camera::FOCAL_PIXELS, 4);
    }
    camera->setTranslation(first, startPosition, 4, false);
    camera->setRotationQuaternion(first, startRotation, 4, false);

    // 11.
    Matrix3x4 P;
    cameraProjectionMatrix(P, startPosition, startRotation, focalToVariable(startFocal), camera->pixelAspect_,
                           camera->getImageCentre());
    const Matrix3x4 inverseP = mat34Inverse(P);

    // 12. Shared trackers and their start depths.
    double windowCentre = -1.0, windowHalf = -1.0;
    const bool window = getTrackerDistanceRange(windowCentre, windowHalf);
    std::vector<const Camera*> structureCams(frameCams.begin(), frameCams.end());
    if (hintOn)
        std::fill(structureCams.begin(), structureCams.begin() + M, hintCamera_);
    int sharedCount = 0;
    int fixedTracker = -1;
    const int translation = camera->translationConstraint_;
    for (size_t i = 0; i < T; ++i) {
        UserTrack* tracker = trackers[i];
        const UserTrackData* data = activeData[i];
        if (!data)
            continue;
        bool everywhere = true;
        for (int k = 0; k < M && everywhere; ++k)
            everywhere = data->isValidFrame(frames[size_t(k)]);
        if (!everywhere)
            continue;

        double t = 0.0;
        bool known = false;
        bool solvedFromHint = false;
        if (hintOn) {
            Vector3 point;
            if (solveStructureFromCamera(hintCamera_, tracker, data, F, frames.data(), structureCams.data(),
                                         std::max(vec3Length(startPosition), 0.1), false, tracker->hard_, point)) {
                t = vec3Length(vec3Sub(point, startPosition));
                known = true;
                solvedFromHint = true;
            }
        }
        if (!solvedFromHint) {
            if (translation == 0 && !helpers) {
                t = 10.0;
                known = true;
            } else {
                const Point2 p = data->getPosition(first);
                const Vector3 onRay = mat34MulPoint(Vector3(p.x, p.y, 1.0), inverseP);
                t = 10.0 * vec3Length(vec3Sub(onRay, startPosition));
            }
        }

        double c = -1.0, h = -1.0;
        if (getTrackerDistance(*tracker, c, h)) {
            known = true;
        } else if (window) {
            c = windowCentre;
            h = windowHalf;
        } else {
            c = h = -1.0;
        }
        if (c > 0.0 && h > 0.0) {
            if (t <= 0.0)
                t = c;
            t = std::clamp(t, c - h, c + h);
        }
        if (!(t > 0.0))
            continue;

        used[i] = 1;
        ++sharedCount;
        weight[i] = std::max(tracker->weight_, 0.0);
        hard[i] = tracker->hard_ ? 1 : 0;
        centre[i] = c;
        half[i] = h;
        inverse[i] = inverseDepth(t);
        guessed[i] = known ? 0 : 1;
        KV_ASSERT(data);
        firstPositions[i] = data->getPosition(first);
        for (int k = 0; k < F; ++k) {
            const size_t cell = i * size_t(F) + size_t(k);
            const int frame = frames[size_t(k)];
            const UserTrackData* frameData = k < M ? data : tracker->getTrackData(frameCams[size_t(k)]->linkedId_);
            if (k < M)
                KV_ASSERT(frameData);
            if (frameData && frameData->isValidFrame(frame)) {
                valid[cell] = 1;
                positions[cell] = frameData->getPosition(frame);
            }
        }
        if (stereo) {
            const UserTrackData* second = tracker->getTrackData(stereoClip);
            KV_ASSERT(secondValid.size() == cells);
            KV_ASSERT(secondPositions.size() == cells);
            for (int k = 0; k < F && second; ++k) {
                const size_t cell = i * size_t(F) + size_t(k);
                if (second->isValidFrame(frames[size_t(k)])) {
                    secondValid[cell] = 1;
                    secondPositions[cell] = second->getPosition(frames[size_t(k)]);
                }
            }
        }
        if (fixedTracker < 0 && (!stereo || interocularState_ != 0))
            fixedTracker = int(i);
    }

    // 13.
    if (log)
        postSolverLog(QString("Found %1 shared trackers.").arg(sharedCount), log);

    // 14. Guessed depths start at the mean of the known ones.
    double knownSum = 0.0;
    int knownCount = 0;
    for (size_t i = 0; i < T; ++i)
        if (used[i] && !guessed[i]) {
            knownSum += depthFromVariable(inverse[i], centre[i], half[i]);
            ++knownCount;
        }
    if (knownCount > 0) {
        const double mean = inverseDepth(knownSum / double(knownCount));
        for (size_t i = 0; i < T; ++i)
            if (used[i] && guessed[i])
                inverse[i] = mean;
    }

    // 15.
    fetchActiveConstraints(trackers, activeConstraints_, 0, used.data());
    if (!activeConstraints_.empty())
        for (size_t i = 0; i < T; ++i)
            if (used[i] && trackers[i])
                constraintIndex[i] = trackers[i]->constraintIndex_;

    // 16. Each shared tracker gives two equations.
    int unknowns = 0;
    if (translation == 2 || movesFreely(translation))
        unknowns = 3;
    else if (translation == 1)
        unknowns = 1;
    if (camera->rotationConstraint_ != 0)
        unknowns += camera->lockRoll_ ? 2 : 3;
    if (status != Camera::KNOWN)
        unknowns += 1;
    if (2 * sharedCount < unknowns) {
        report(QString("Failed to find enough trackers between initial frames.\n(Only got %1 trackers and need %2)")
                   .arg(sharedCount)
                   .arg((unknowns + 1) / 2)
                   .toStdString(),
               true);
        return false;
    }

    // 17.
    const bool depthsSolvable = stereo || helpers || movesFreely(translation);

    // 18. Start values per frame of the list.
    const Vector3 xAxis = camera->getXAxis(first, false);
    std::vector<Vector3> startPositions(size_t(F), startPosition);
    std::vector<Quaternion> startRotations(size_t(F), startRotation);
    std::vector<double> startFocals(size_t(F), startFocal);
    for (int k = 0; k < F; ++k) {
        const int frame = frames[size_t(k)];
        const size_t kk = size_t(k);
        if (k < M && hintOn) {
            startPositions[kk] = hintCamera_->getTranslation(frame);
            startRotations[kk] = hintCamera_->getRotationQuaternion(frame);
            startFocals[kk] = hintCamera_->getFocalLength(frame, Camera::FOCAL_PIXELS);
        } else if (k >= M) {
            const Camera* helper = frameCams[kk];
            startPositions[kk] = vec3Add(startPosition, vec3Scale(xAxis, 0.1 * k));
            startFocals[kk] = helper->getFocalStatus() == Camera::UNKNOWN
                                  ? helper->getDefaultFocalLength(Camera::FOCAL_PIXELS)
                                  : helper->getFocalLength(frame, Camera::FOCAL_PIXELS);
        } else {
            if (movesFreely(translation) && !stationary && M > 1)
                startPositions[kk] = vec3Add(startPosition, vec3Scale(xAxis, double(k) / double(M - 1)));
            if (variable && status == Camera::KNOWN)
                startFocals[kk] = getParamValue(initialFocal_, frame);
        }
    }

    // 19.
    const int passes = (hintOn || helpers || !depthsSolvable) ? 1 : 2;

    // 20. The job record and its shared outputs.
    std::vector<Vector3> bestPositions = startPositions;
    std::vector<Quaternion> bestRotations = startRotations;
    std::vector<double> bestFocals = startFocals;
    std::vector<double> bestInverse = inverse;
    std::mutex resultMutex;
    std::mutex progressMutex;
    double bestError = -1.0;
    int bestSlice = -1;
    int finishedJobs = 0;

    InitialSolveMTParams params;
    params.logReceiver_ = log;
    params.stationary_ = stationary;
    params.focalSlices_ = slices;
    params.hintOn_ = hintOn;
    params.hintCamera_ = hintCamera_;
    params.frameCount_ = F;
    params.frames_ = frames.data();
    params.frameCam_ = frameCams.data();
    params.frameLenses_ = frameLenses.data();
    params.camera_ = camera;
    params.passes_ = passes;
    params.minFocal_ = minFocal;
    params.maxFocal_ = maxFocal;
    params.constInitialFocal_ = constInitialFocal_;
    params.depthsSolvable_ = depthsSolvable;
    params.trackerCount_ = maxTrackers;
    params.sharedCount_ = sharedCount;
    params.used_ = used.data();
    params.weight_ = weight.data();
    params.hard_ = hard.data();
    params.depthGuessed_ = guessed.data();
    params.firstFramePositions_ = firstPositions.data();
    params.positions_ = positions.data();
    params.valid_ = valid.data();
    params.distanceCentre_ = centre.data();
    params.distanceHalfWidth_ = half.data();
    params.activeConstraints_ = activeConstraints_;
    params.constraintIndex_ = constraintIndex.data();
    params.fixedTracker_ = fixedTracker;
    params.firstFrameIdx_ = firstIdx;
    params.secondFrameIdx_ = secondIdx;
    params.focalCurve_ = initialFocal_;
    params.startPositions_ = startPositions.data();
    params.startRotations_ = startRotations.data();
    params.startInverseDepths_ = inverse.data();
    params.stereo_ = stereo;
    params.secondValid_ = stereo ? secondValid.data() : nullptr;
    params.secondPositions_ = stereo ? secondPositions.data() : nullptr;
    getStereoRigValues(first, params.interocular_, params.convergence_, params.verticalOffset_,
                       params.depthOffset_, params.pitch_, params.roll_, true);
    if (interocularState_ == 2 || interocularVariable_) {
        params.minInterocular_ = getMinInterocular(3);
        params.maxInterocular_ = getMaxInterocular(3);
    }
    if (convergenceState_ == 2 || convergenceVariable_) {
        params.minConvergence_ = getMinConvergence(3);
        params.maxConvergence_ = getMaxConvergence(3);
    }
    params.interocularState_ = interocularState_;
    params.convergenceState_ = convergenceState_;
    params.frameFocals_ = startFocals;
    double bestInterocular = params.interocular_;
    double bestConvergence = params.convergence_;
    params.sharedPositions_ = bestPositions.data();
    params.sharedRotations_ = bestRotations.data();
    params.sharedFocals_ = bestFocals.data();
    params.sharedInverseDepths_ = bestInverse.data();
    params.resultMutex_ = &resultMutex;
    params.sharedBestError_ = &bestError;
    params.sharedBestInterocular_ = &bestInterocular;
    params.sharedBestConvergence_ = &bestConvergence;
    params.sharedBestSlice_ = &bestSlice;
    params.progressMutex_ = &progressMutex;
    params.progressReceiver_ = progress ? progress->progressReceiver() : nullptr;
    params.finishedJobs_ = &finishedJobs;

    if (initialSearchObserver_)
        initialSearchObserver_(initialSearchObserverContext_, params);

    // 21, 22. The search runs on a launcher thread while this thread keeps
    // its events moving.
    updateSolveProgress(progress, 0, false);
    runInitialSolveSearch(params, initialSolveThreads_);

    // 23.
    if (bestError < 0.0)
        return false;

    // 24. Write back.
    if (stereo) {
        if (interocularState_ != 0) {
            interocular_.removeAllKeys();
            setInterocular(frames[0], bestInterocular, 3);
        }
        if (convergenceState_ != 1) {
            convergence_.removeAllKeys();
            setConvergence(frames[0], bestConvergence, 3);
        }
    }
    const bool keyFocal = variable && status != Camera::KNOWN;
    removeMotionKeys(*camera);
    if (keyFocal)
        camera->focalLength_.removeKeysBetween(first, second);
    for (Camera* helper : refCameras)
        removeMotionKeys(*helper);
    for (int k = 0; k < F; ++k) {
        const size_t kk = size_t(k);
        Camera* c = frameCams[kk];
        c->setTranslation(frames[kk], bestPositions[kk], 4, false);
        c->setRotationQuaternion(frames[kk], bestRotations[kk], 4, false);
        if (k >= M || keyFocal)
            c->setFocalLength(frames[kk], float(bestFocals[kk]), Camera::FOCAL_PIXELS, 4);
    }
    if (!variable)
        camera->setFocalLength(first, float(bestFocals[0]), Camera::FOCAL_PIXELS, 4);

    const Point2 principal =
        undistortInitialPoint(lens, camera, frames[0], bestFocals[0], camera->getImageCentre());
    for (size_t i = 0; i < T; ++i) {
        if (!used[i])
            continue;
        const Point2 p = undistortInitialPoint(lens, camera, frames[0], bestFocals[0], firstPositions[i]);
        Vector3 point;
        imagePointAtInverseDepth(point, p, bestPositions[0], bestRotations[0], focalToVariable(bestFocals[0]),
                                 bestInverse[i], centre[i], half[i], camera->pixelAspect_, principal);
        trackers[i]->solvedPos_ = point;
        trackers[i]->solved_ = true;
    }
    return true;
}
