// The whole camera solve: tracker and range selection, initial frames and
// motion, the bundle passes, the frame-by-frame growth with structure solves
// and refinements, and storing the result into the node.

#include "nodes/solver/CameraSolveNode.h"

#include "clips/RasterClip.h"
#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "nodes/solver/SolveAbort.h"
#include "nodes/solver/SolveProgress.h"
#include "nodes/solver/SolveProgressFactory.h"
#include "nodes/solver/StereoSolveSettings.h"
#include "nodes/solver/TransformKeyFrames.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "tree/BatchProgressRange.h"
#include "utils/ApplicationRunMode.h"
#include "utils/KvAssert.h"
#include "utils/QkvSolverLogEvent.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kDefaultPoseKey = 2;
// A frame solved with a larger robust error ends its side's round: the
// solution there is shaky, so it is refined before growing past it.
constexpr double kOutwardErrorLimit = 2.0;
// Bounds wide enough to take every key of a channel.
constexpr double kAllKeys = 1e12;

IntRectangle rectangleOf(const Extents& e)
{
    return IntRectangle(e.x0, e.x1, e.y0, e.y1);
}

Extents extentsOf(const IntRectangle& r)
{
    return Extents(r.xmin, r.xmax, r.ymin, r.ymax);
}

void removeMotionKeys(Camera& camera)
{
    camera.removeKeysBetween(-kAllKeys, kAllKeys, Camera::TRANSLATION | Camera::ROTATION);
}

// Automatic distortion starts every solve from a mild low-order term in the
// middle of its window, the model fixed to low order.
void resetEstimatedLens(LensModel& lens, const Camera& camera)
{
    lens.initialiseForCamera(camera);
    lens.setConstant(true);
    lens.setModel(0);
    lens.invalidateExtents();
    lens.setLowOrder(0.0, lens.minLow_ + 0.51f * (lens.maxLow_ - lens.minLow_));
}

// The tracker's data for a clip mapped through the lens into the
// undistorted window out.
void undistortClip(const std::vector<UserTrack*>& trackers, const UniqueId& clip, const Camera& camera,
                   const LensModel& lens, const IntRectangle& image, const IntRectangle& out)
{
    for (UserTrack* t : trackers)
        if (UserTrackData* data = t ? t->getTrackData(clip) : nullptr)
            data->inverseLensTransform(camera, lens, extentsOf(image), extentsOf(out));
}

// Whether the measured flags hold a run of `run` consecutive set entries.
bool hasMeasuredRun(const std::vector<uint8_t>& flags, int run)
{
    int length = 0;
    for (uint8_t f : flags) {
        length = f ? length + 1 : 0;
        if (length >= run)
            return true;
    }
    return false;
}

} // namespace

void CameraSolveNode::solveAll(RasterClip* clip, bool preview, bool background, QObject* log)
{
    std::vector<Extents> regions;
    for (int i = 0; i < getNumInputs(); ++i)
        regions.push_back(getInputROI(i));
    solve(clip, regions, preview, background, log);
}

bool CameraSolveNode::runBackgroundSolve(RasterClip* clip)
{
    if (!clip)
        return false;
    solveAll(clip, false, true, nullptr);
    return true;
}

void CameraSolveNode::solveStructure(bool selectedOnly, QObject* log)
{
    if (!getCamera(0)) {
        report("No camera available.", true);
        return;
    }
    refineTrackers_.clear();
    for (UserTrack* t : trackers_) {
        KV_ASSERT(t);
        if (t && t->active_ && !t->solved_ && (!selectedOnly || t->isSelected()))
            refineTrackers_.push_back(t);
    }
    if (refineTrackers_.empty()) {
        report("Can't find any un-solved trackers.", true);
        return;
    }
    const std::vector<Camera*> cameras(cameras_.begin(), cameras_.end());
    for (UserTrack* t : refineTrackers_) {
        const double error = solveStructure(false, cameras, t, 10.0, true, 2);
        if (error >= 0.0 && log)
            postSolverLog(QString("Solved tracker %1: Error= %2")
                              .arg(QString::fromStdString(t->getName()))
                              .arg(error, 0, 'f', 2),
                          log);
    }
    refineTrackers_.clear();
}

void CameraSolveNode::solve(RasterClip* clip, const std::vector<Extents>& regions, bool preview, bool background,
                            QObject* log)
{
    abortRequested_.store(false, std::memory_order_release);
    // A preview or a background run gives up quietly: nobody asked for it
    // in a way that a message box could answer.
    const bool quiet = preview || background;
    auto refuse = [&](const char* text) {
        if (!quiet)
            report(text, true);
    };
    auto logLine = [&](const QString& text) {
        if (log)
            postSolverLog(text, log);
    };

    if (!clip || clip->trackClipId().isNil()) {
        refuse("No clip available.");
        return;
    }
    if (regions.size() != cameras_.size())
        return;
    Camera* camera0 = getCamera(0);
    if (!camera0) {
        refuse("No camera available.");
        return;
    }

    int first = -1, last = -1;
    if (clip != getNodeRasterClip(0) || !getInputFrameRange(0, first, last))
        clip->getFrameRange(first, last);
    if (last < first || last - first >= Camera::maxFrameWalk) {
        refuse("Failed to find any frames to solve.");
        return;
    }
    const bool stationary =
        first == last || (camera0->translationConstraint_ == 0 && camera0->rotationConstraint_ == 0);
    const bool twoFrames = last == first + 1;
    if (stationary && !allowStationarySolve()) {
        refuse(first == last ? "Cannot solve for a single frame camera." : "Cannot solve for a stationary camera.");
        return;
    }

    // Tracker selection: a tracker must be measured long enough on this
    // clip to pin its point down; trackers of further cameras' clips only
    // join the list.
    const UniqueId clipId = camera0->linkedId_;
    const bool stereoPair = isStereo();
    refineTrackers_.clear();
    int lo = -1, hi = -1;
    std::vector<uint8_t> flags;
    for (UserTrack* t : trackers_) {
        KV_ASSERT(t);
        if (!t)
            continue;
        t->solved_ = false;
        if (const UserTrackData* data = t->getTrackData(clipId)) {
            if (!t->active_)
                continue;
            const int inp = data->inPoint_, outp = data->outPoint_;
            KV_ASSERT(inp >= 0 && outp >= inp);
            if (!(inp >= 0 && outp >= inp) || outp - inp >= Camera::maxFrameWalk)
                continue;
            flags.assign(size_t(outp - inp) + 1, 0);
            data->fillMeasurementArray(inp, outp, flags.data());
            int h = -1, l = -1;
            for (int i = 0; i < int(flags.size()); ++i) {
                if (!flags[size_t(i)])
                    continue;
                if (h < 0)
                    h = inp + i;
                l = inp + i;
            }
            if (h < 0)
                continue;
            const bool accepted = stationary ? true : hasMeasuredRun(flags, twoFrames ? 2 : 3);
            if (!accepted)
                continue;
            lo = lo < 0 ? h : std::min(lo, h);
            hi = hi < 0 ? l : std::max(hi, l);
            refineTrackers_.push_back(t);
        } else if (!stereoPair && cameras_.size() > 1) {
            for (size_t i = 1; i < cameras_.size(); ++i) {
                if (cameras_[i] && t->getTrackData(cameras_[i]->linkedId_)) {
                    refineTrackers_.push_back(t);
                    break;
                }
            }
        }
    }
    if (refineTrackers_.empty()) {
        refuse("Can't find any trackers.");
        return;
    }
    if (!stationary && (lo >= last || first >= hi)) {
        refineTrackers_.clear();
        refuse("Trackers are all outside the clip in/out points.");
        return;
    }
    lo = std::max(lo, first);
    hi = std::min(hi, last);
    if (startFrame_ >= 0) {
        lo = std::max(lo, startFrame_);
        hi = std::max(hi, startFrame_);
    }
    if (endFrame_ >= 0) {
        lo = std::min(lo, endFrame_);
        hi = std::min(hi, endFrame_);
    }
    if (!stationary && lo >= hi) {
        refineTrackers_.clear();
        refuse("Failed to find any frames to solve.");
        return;
    }
    const int rangeFrames = hi - lo + 1;

    std::unique_ptr<SolveProgress> progress;
    if (!quiet && applicationHasGui() && applicationRunMode() != RUN_COMMAND_LINE) {
        if (SolveProgressFactory* factory = SolveProgressFactory::installed()) {
            progress.reset(factory->create(getName(), "Abort", rangeFrames, "progress"));
            if (progress && QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        }
    }
    auto abandon = [&](const char* text) {
        progress.reset();
        refineTrackers_.clear();
        refuse(text);
    };

    restoreTrackerPaths(trackers_, -1);

    int A = lo, B = lo;
    if (!stationary) {
        if (autoInitialFrames_ || initialFrameA_ < 0 || initialFrameB_ < 0) {
            const int shared = getInitialTrackerCount(*camera0, lo, hi);
            if (autoInitialFrames_)
                initialFrameA_ = initialFrameB_ = -1;
            if (!findInitialFrames(camera0, lo, hi, shared, 4)) {
                abandon("Can't determine initial frames automatically.");
                return;
            }
        }
        A = std::min(initialFrameA_, initialFrameB_);
        B = std::max(initialFrameA_, initialFrameB_);
    }
    if (A == B)
        logLine(QString("Using initial frame %1..").arg(A));
    else
        logLine(QString("Using initial frames %1 and %2..").arg(A).arg(B));
    if (!stationary && (A < lo || A >= B || B > hi)) {
        abandon("Bad initial frames.");
        return;
    }

    std::unique_ptr<Camera> work(camera0->clone());
    work->extents_ = rectangleOf(regions[0]);
    std::unique_ptr<LensModel> workLens;
    if (const LensModel* lens0 = getLensModel(0)) {
        workLens.reset(lens0->clone());
        if (workLens->estimate_)
            resetEstimatedLens(*workLens, *work);
    }
    if (work->getFocalType() == Camera::CONSTANT && useHint_ && hintCamera_)
        hintCamera_->copyFocalModel(*work);

    UniqueId secondClip;
    if (stereoPair) {
        Camera* camera1 = getCamera(1);
        KV_ASSERT(camera1);
        if (camera1) {
            camera1->stereo_ = true;
            if (stereoSolve_ == 1)
                secondClip = camera1->linkedId_;
        }
        if (stereoSolve_ != 0) {
            std::lock_guard<std::mutex> lock(stereoLock_);
            convergence_.setRange(work->getInPoint(), work->getOutPoint());
            interocular_.setRange(work->getInPoint(), work->getOutPoint());
            if (convergenceState_ != 1) {
                const FloatParam value = convergence_.evaluate(A);
                convergence_.removeAllKeys();
                convergence_.setKey(A, value, 4, 0);
            }
            if (interocularState_ != 0) {
                const FloatParam value = interocular_.evaluate(A);
                interocular_.removeAllKeys();
                interocular_.setKey(A, value, 4, 0);
            }
        }
    }
    for (size_t i = 1; i < cameras_.size(); ++i) {
        Camera* camera = cameras_[i];
        if (!camera)
            continue;
        removeMotionKeys(*camera);
        camera->extents_ = rectangleOf(regions[i]);
        if (!isStereoNode()) {
            camera->stereo_ = false;
            if (LensModel* lens = lensModels_[i]; lens && lens->estimate_)
                resetEstimatedLens(*lens, *camera);
        }
    }

    int solvedFrames = 0;
    int solvedTrackers = 0;
    const QString name = QString::fromStdString(getName());
    auto framesText = [&]() {
        return QString("%1..\n\nSolved %2/%3 frames.").arg(name).arg(solvedFrames).arg(rangeFrames);
    };
    auto fullText = [&]() {
        return QString("%1..\n\nSolved %2/%3 frames.\nSolved %4 trackers.")
            .arg(name)
            .arg(solvedFrames)
            .arg(rangeFrames)
            .arg(solvedTrackers);
    };
    // With a dialog: its label and step; without one, the percentage to
    // the background watcher or the batch log.
    auto showProgress = [&](const QString* text) {
        if (progress) {
            if (text)
                progress->setLabelText(*text);
            progress->setProgress(solvedFrames, rangeFrames, false);
            return;
        }
        const float percent = float(solvedFrames) * 100.0f / float(rangeFrames);
        if (background)
            setBackgroundProgress(percent);
        else if (applicationRunMode() == RUN_COMMAND_LINE)
            reportBatchProgress(percent);
    };
    auto aborted = [&]() { return isSolveAborted(this, progress.get(), background); };

    const int step = getFrameStepFrames();
    const bool rotate = work->rotationConstraint_ != 0;
    const int rotationLock = work->lockRoll_ ? 4 : 0;
    const bool hint = useHint_ && hintCamera_;
    const StereoSolveSettings settings =
        stereoPair && stereoSolve_ == 1 ? getStereoSolveSettings(secondClip) : StereoSolveSettings();
    // The starting focal length of a frame: the initial solve's curve
    // where the focal length is known and animated.
    auto startFocal = [&](int frame, double fallback) {
        if (work->getFocalType() == Camera::VARIABLE && work->getFocalStatus() == Camera::KNOWN)
            return double(getParamValue(initialFocal_, frame));
        return fallback;
    };
    // One frame: plain from the base pose, then robust from the plain
    // result; the robust error, or -1 when the plain solve failed.
    auto solveOne = [&](int frame, Vector3 base, Quaternion baseRotation, double focal) {
        Vector3 referencePosition = work->getTranslation(A);
        Quaternion referenceRotation = work->getRotationQuaternion(A);
        const double plain = solveFrame(false, work.get(), work.get(), frame, &base, &baseRotation,
                                        &referencePosition, &referenceRotation, true, focal, -1.0, refineTrackers_,
                                        work->translationConstraint_, rotate, 0, rotationLock, false,
                                        constInitialFocal_, A, B, 0.0, 0.0, 0.0, &settings);
        if (plain < 0.0)
            return -1.0;
        base = work->getTranslation(frame);
        baseRotation = work->getRotationQuaternion(frame);
        referencePosition = work->getTranslation(A);
        referenceRotation = work->getRotationQuaternion(A);
        return solveFrame(true, work.get(), work.get(), frame, &base, &baseRotation, &referencePosition,
                          &referenceRotation, true, work->getFocalLength(frame, Camera::FOCAL_PIXELS), -1.0,
                          refineTrackers_, work->translationConstraint_, rotate, 0, rotationLock, false,
                          constInitialFocal_, A, B, 0.0, 0.0, 0.0, &settings);
    };
    auto isSolvedFrame = [&](int frame) { return work->isKeyFrame(frame, Camera::TRANSLATION | Camera::ROTATION); };
    // The structure solves run against the work camera and, in a linked
    // stereo pair, a second camera derived from it for the occasion.
    auto structureCameras = [&](std::unique_ptr<Camera>& temporary) {
        std::vector<Camera*> list{work.get()};
        if (stereoPair && stereoSolve_ == 1) {
            temporary.reset(buildStereoCamera(*work));
            KV_ASSERT(temporary);
            if (temporary)
                list.push_back(temporary.get());
        }
        return list;
    };

    bool wasAborted = false;
    const bool started = solveInitialMotion(stationary, progress.get(), log, work.get(), workLens.get(), A, B,
                                            std::min(3, B - A + 1), secondClip);
    if (started) {
        work->unwrapRotation();
        for (UserTrack* t : refineTrackers_)
            if (t->solved_)
                ++solvedTrackers;
        solvedFrames = int(transformKeyFrames(*work).size());
        const QString text = fullText();
        showProgress(&text);
        wasAborted = aborted();

        if (!wasAborted) {
            bundleAdjustInitialMotion(false, work.get(), workLens.get(), false, false, false, secondClip, false,
                                      nullptr);
            bundleAdjustInitialMotion(true, work.get(), workLens.get(), true, false, false, secondClip, true,
                                      nullptr);
            bundleAdjustInitialMotion(true, work.get(), workLens.get(), true, true, true, secondClip, true, log);
            work->unwrapRotation();
            if (workLens) {
                const IntRectangle image = work->extents_;
                const IntRectangle out = workLens->getOutputExtents(work.get(), image);
                undistortClip(trackers_, work->linkedId_, *work, *workLens, image, out);
                if (!secondClip.isNil())
                    undistortClip(trackers_, secondClip, *work, *workLens, image, out);
                work->extents_ = out;
            }
            if (!isStereoNode()) {
                for (size_t i = 1; i < cameras_.size(); ++i) {
                    Camera* camera = cameras_[i];
                    LensModel* lens = lensModels_[i];
                    if (!camera || !camera->helper_ || !lens)
                        continue;
                    const IntRectangle image = camera->extents_;
                    const IntRectangle out = lens->getOutputExtents(camera, image);
                    undistortClip(trackers_, camera->linkedId_, *camera, *lens, image, out);
                    camera->extents_ = out;
                }
            }
        }

        if (!wasAborted && !preview) {
            // The frames between the initial ones, from the interpolated
            // initial solution.
            logLine(QString());
            for (int f = A + 1; f < B; f += step) {
                if (isSkipFrame(0, f) || isSolvedFrame(f))
                    continue;
                Vector3 base;
                Quaternion baseRotation;
                double focal;
                if (hint) {
                    base = hintCamera_->getTranslation(f);
                    baseRotation = hintCamera_->getRotationQuaternion(f);
                    focal = hintCamera_->getFocalLength(f, Camera::FOCAL_PIXELS);
                } else {
                    base = work->getTranslation(f);
                    baseRotation = work->getRotationQuaternion(f);
                    focal = startFocal(f, work->getFocalLength(f, Camera::FOCAL_PIXELS));
                }
                const double error = solveOne(f, base, baseRotation, focal);
                if (error < 0.0) {
                    if (!background) {
                        char text[64];
                        std::snprintf(text, sizeof(text), "Failed to solve frame %d.", f);
                        report(text, false);
                    }
                    continue;
                }
                logLine(QString("Solved frame %1: Error= %2").arg(f).arg(error, 0, 'f', 2));
                ++solvedFrames;
                if (aborted()) {
                    wasAborted = true;
                    break;
                }
                if (!progress) {
                    showProgress(nullptr);
                } else if (solvedFrames % 10 == 0) {
                    const QString text = framesText();
                    showProgress(&text);
                }
                work->unwrapRotation();
            }
            const QString text = framesText();
            showProgress(&text);

            if (!wasAborted) {
                std::unique_ptr<Camera> temporary;
                std::vector<Camera*> list = structureCameras(temporary);
                if (!(stereoPair && stereoSolve_ == 1) && !isStereoNode()) {
                    for (size_t i = 1; i < cameras_.size(); ++i)
                        if (cameras_[i] && !transformKeyFrames(*cameras_[i]).empty())
                            list.push_back(cameras_[i]);
                }
                for (UserTrack* t : refineTrackers_)
                    if (t->active_ && !t->solved_ && solveStructure(false, list, t, 10.0, true, 2) >= 0.0)
                        ++solvedTrackers;
                temporary.reset();
                refineEntireSolve(true, work.get(), refineTrackers_, 10, true);
            }

            // Outward from the initial frames, a block of frames per side
            // and round, refined around the new frames after each round.
            if (!wasAborted && !initialOnly_) {
                const int block = exhaustive_ ? 2 : 10;
                int left = A - step, right = B + step;
                logLine(QString());
                std::vector<int> newFrames;
                // One side of a round; returns the side's next start.
                auto growSide = [&](int start, int direction) {
                    const int end = direction < 0 ? std::max(lo, start - block) : std::min(hi, start + block);
                    int next = start;
                    for (int f = start; direction < 0 ? f >= end : f <= end; f += direction * step) {
                        next = f + direction * step;
                        if (isSkipFrame(0, f))
                            continue;
                        Vector3 base;
                        Quaternion baseRotation;
                        double focal;
                        const int previous = f - direction * step;
                        if (hint) {
                            base = hintCamera_->getTranslation(f);
                            baseRotation = hintCamera_->getRotationQuaternion(f);
                            focal = hintCamera_->getFocalLength(f, Camera::FOCAL_PIXELS);
                        } else {
                            base = work->getTranslation(f);
                            baseRotation = work->getRotationQuaternion(f);
                            focal = startFocal(f, work->getFocalLength(previous, Camera::FOCAL_PIXELS));
                        }
                        const double error = solveOne(f, base, baseRotation, focal);
                        bool stop = false;
                        if (error >= 0.0) {
                            const int units = work->focalUnits_;
                            logLine(QString("Solved frame %1: FOV: %2 x %3 (focal= %4 %5) Error= %6")
                                        .arg(f)
                                        .arg(work->getHorizontalFOV(f, Camera::DEGREES), 0, 'f', 2)
                                        .arg(work->getVerticalFOV(f, Camera::DEGREES), 0, 'f', 2)
                                        .arg(work->getFocalLength(f, units), 0, 'f', 2)
                                        .arg(QString::fromStdString(focalLengthUnitsName(units)))
                                        .arg(error, 0, 'g'));
                            newFrames.push_back(f);
                            ++solvedFrames;
                            if (aborted()) {
                                wasAborted = true;
                                stop = true;
                            }
                            if (!progress)
                                showProgress(nullptr);
                            if (error > kOutwardErrorLimit)
                                stop = true;
                        } else {
                            char text[64];
                            std::snprintf(text, sizeof(text), "Failed to solve frame %d.", f);
                            report(text, false);
                        }
                        // Trackers that this frame brings into view.
                        std::unique_ptr<Camera> temporary;
                        const std::vector<Camera*> list = structureCameras(temporary);
                        for (UserTrack* t : refineTrackers_) {
                            if (!t->active_ || t->solved_)
                                continue;
                            const UserTrackData* data = t->getTrackData(work->linkedId_);
                            if (!data || !data->isValidFrame(f))
                                continue;
                            const int frames = data->outPoint_ - data->inPoint_ + 1;
                            const int minimum = std::min(t->hard_ ? 2 : 5, frames);
                            if (solveStructure(false, list, t, 10.0, false, minimum) >= 0.0)
                                ++solvedTrackers;
                        }
                        if (stop)
                            break;
                    }
                    return next;
                };
                while (left >= lo || right <= hi) {
                    newFrames.clear();
                    if (left >= lo)
                        left = growSide(left, -1);
                    if (!wasAborted && right <= hi)
                        right = growSide(right, +1);
                    const QString text = framesText();
                    showProgress(&text);
                    if (wasAborted || aborted()) {
                        wasAborted = true;
                        break;
                    }
                    if (!newFrames.empty())
                        refineSolve(true, work.get(), refineTrackers_, newFrames, 5, true);
                }
            }
        }

        // The frames that the frame step passed over (also after an abort:
        // until one more frame is solved).
        if (!preview && frameStep_ != 0) {
            logLine(QStringLiteral("Solving additional frames.."));
            bool any = false;
            bool refined = false;
            for (int f = lo; f <= hi; ++f) {
                if (isSkipFrame(0, f) || isSolvedFrame(f))
                    continue;
                // Keys are written as Euler angles: without unwrapping, the
                // pose between two keys either side of +-180 degrees turns
                // the long way round and the frame starts far off.
                work->unwrapRotation();
                const double focal = startFocal(f, work->getFocalLength(f, Camera::FOCAL_PIXELS));
                const double error = solveOne(f, work->getTranslation(f), work->getRotationQuaternion(f), focal);
                if (error < 0.0)
                    continue;
                any = true;
                ++solvedFrames;
                logLine(QString("Solved frame %1: Error= %2").arg(f).arg(error, 0, 'f', 2));
                if (aborted()) {
                    wasAborted = true;
                    refineEntireSolve(true, work.get(), refineTrackers_, 5, true);
                    refined = true;
                    break;
                }
                const QString text = fullText();
                showProgress(progress ? &text : nullptr);
            }
            if (any && !refined)
                refineEntireSolve(true, work.get(), refineTrackers_, 5, true);
        }

        // A preview shows the initial solution by its end keys alone.
        if (preview) {
            const std::vector<int> keys = transformKeyFrames(*work);
            if (keys.size() > 2)
                work->removeKeysBetween(keys.front() + 0.01, keys.back() - 0.01,
                                        Camera::TRANSLATION | Camera::ROTATION | Camera::FOCAL);
        }
    }

    setCamera(0, work->clone());
    if (preview) {
        refineTrackers_.clear();
        for (size_t i = trackers_.size(); i-- > 0;) {
            if (trackers_[i] && trackers_[i]->solved_)
                continue;
            delete trackers_[i];
            trackers_.erase(trackers_.begin() + std::ptrdiff_t(i));
        }
    } else {
        if (workLens) {
            setLensModel(0, workLens->clone());
            undistort(0);
        }
        if (stereoPair) {
            if (stereoSolve_ == 2) {
                if (workLens) {
                    setLensModel(1, workLens->clone());
                    undistort(1);
                }
                Camera* camera1 = getCamera(1);
                KV_ASSERT(camera1);
                if (camera1)
                    solveStereoMotion(work.get(), camera1->linkedId_);
            }
            if (stereoSolve_ != 0) {
                Camera* stereoCamera = buildStereoCamera(*work);
                KV_ASSERT(stereoCamera);
                if (stereoCamera) {
                    setCamera(1, stereoCamera);
                    if (workLens) {
                        setLensModel(1, workLens->clone());
                        undistort(1);
                    }
                }
            }
        } else {
            for (size_t i = 1; i < cameras_.size(); ++i)
                if (cameras_[i] && cameras_[i]->helper_ && lensModels_[i])
                    undistort(int(i));
        }
    }
    if (!initialOnly_ && solveSecondaryCameras(progress.get()) && !aborted())
        refineAll(progress.get(), false, false, -1, false);
    for (size_t i = 1; i < cameras_.size(); ++i) {
        Camera* camera = cameras_[i];
        if (!camera || camera->stereo_ || !transformKeyFrames(*camera).empty())
            continue;
        const double in = camera->getInPoint();
        camera->setTranslation(in, Vector3(6.0, 2.0, 8.0), kDefaultPoseKey, false);
        camera->lookAt(in, Vector3(0.0, 1.5, 0.0), 0.0, kDefaultPoseKey, false);
        camera->setHorizontalFOV(in, 45.0f, Camera::DEGREES, kDefaultPoseKey);
    }

    progress.reset();
    refineTrackers_.clear();
}

