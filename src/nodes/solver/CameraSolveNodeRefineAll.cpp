// "Refine All": the whole solve refined from the editor, with its own
// progress and abort, the stereo rig and the lens re-estimated on the way,
// locked keys kept, and the solve anchored where camera 0 started.

#include "nodes/solver/CameraSolveNode.h"

#include "geometry/BezierAnimParam.h"
#include "geometry/BezierParam.h"
#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "nodes/solver/RefineMTParams.h"
#include "nodes/solver/SolveAbort.h"
#include "nodes/solver/SolveProgress.h"
#include "nodes/solver/SolveProgressFactory.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/ApplicationRunMode.h"
#include "utils/KvAssert.h"
#include "utils/MultiThreader.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kLockedKey = 8;
// Frames of a copied key and of the camera's key are the same key when
// they agree this closely.
constexpr double kSameFrame = 1e-6;

int roundFrame(double x)
{
    return int(std::floor(x + 0.5));
}

bool isLocked(const BezierCurve::Point& p)
{
    return (p.flags_ & kLockedKey) != 0;
}

// Removes the curve's key at the whole frame, if it has one.
bool removeKeyAt(BezierParam& curve, int frame)
{
    int index = 0;
    if (!curve.findKey(double(frame), index, BezierParam::KEY_TOLERANCE))
        return false;
    curve.removeKey(index);
    return true;
}

// The index of the key whose frame is x (within kSameFrame), or -1.
int keyIndexAt(const BezierParam& curve, double x)
{
    for (int i = 0; i < curve.size(); ++i)
        if (std::fabs(curve.anchor(i).x - x) <= kSameFrame)
            return i;
    return -1;
}

// One camera of the refinement with the two flags this operation keeps for
// it, and its copy before the passes when the refinement is restricted to
// the solve range.
struct RefineEntry
{
    Camera* camera = nullptr;
    bool skip = false;      // takes no camera pass
    bool secondary = false; // refined as a further camera of the node
    std::unique_ptr<Camera> copy;
};

// The camera re-keyed at every whole frame of its range with the copy's
// values (key flag 4), except where the copy is locked.
void rekeyOutsideLocks(Camera& camera, const Camera& copy)
{
    // A camera that was never solved has no path to keep; keying its
    // default pose at every frame would hand the passes a made-up path.
    if (copy.transform_.translateParam().numKeys(0) == 0 && copy.transform_.rotateParam().numKeys(0) == 0)
        return;
    const int first = int(std::floor(copy.getInPoint()));
    const int last = int(std::floor(copy.getOutPoint()));
    if (last - first > Camera::maxFrameWalk)
        return;

    camera.transform_.translateParam().removeAllKeys();
    for (int f = first; f <= last; ++f)
        camera.setTranslation(f, copy.getTranslation(f), 4, false);
    CameraSolveNode::dropLockedSpans(copy.transform_.translateParam(), camera.transform_.translateParam());

    camera.transform_.rotateParam().removeAllKeys();
    for (int f = first; f <= last; ++f)
        camera.setRotation(f, copy.getRotation(f), 4, false);
    CameraSolveNode::dropLockedSpans(copy.transform_.rotateParam(), camera.transform_.rotateParam());

    if (camera.getFocalType() == Camera::VARIABLE) {
        camera.focalLength_.removeAllKeys();
        for (int f = first; f <= last; ++f)
            camera.setFocalLength(f, copy.getFocalLength(f, Camera::FOCAL_PIXELS), Camera::FOCAL_PIXELS, 4);
        CameraSolveNode::dropLockedSpans(copy.focalLength_, camera.focalLength_);
    }
}

void restoreLocks(Camera& camera, const Camera& copy)
{
    CameraSolveNode::restoreLockedKeys(copy.transform_.translateParam(), camera.transform_.translateParam());
    CameraSolveNode::restoreLockedKeys(copy.transform_.rotateParam(), camera.transform_.rotateParam());
    if (camera.getFocalType() == Camera::VARIABLE)
        CameraSolveNode::restoreLockedKeys(copy.focalLength_, camera.focalLength_);
}

// World to camera at a pose: R^T (X - t), as a 4x4 matrix.
Matrix4 worldToCamera(const Vector3& t, const Matrix3& r)
{
    Matrix4 m = mat4Identity();
    for (int row = 0; row < 3; ++row) {
        double shift = 0.0;
        for (int c = 0; c < 3; ++c) {
            m(row, c) = r(c, row);
            shift += r(c, row) * t[c];
        }
        m(row, 3) = -shift;
    }
    return m;
}

// The whole solve moved rigidly: every tracker (solved and motion-capture
// positions) and every camera of the node.
void transformWholeSolve(CameraSolveNode& node, const Matrix4& m)
{
    for (UserTrack* t : node.getTrackers())
        if (t)
            t->transform(m);
    for (int i = 0; i < node.getNumCameras(); ++i)
        if (Camera* c = node.getCamera(unsigned(i)))
            c->transform(m);
}

} // namespace

void CameraSolveNode::dropLockedSpans(const BezierAnimParam& copy, BezierAnimParam& camera)
{
    const unsigned curves = std::min(copy.numCurves(), camera.numCurves());
    for (unsigned c = 0; c < curves; ++c) {
        const BezierParam& from = copy.curve(c);
        BezierParam& to = camera.curve(c);
        bool removed = false;
        for (int i = 0; i < from.size(); ++i) {
            if (!isLocked(from.point(i)))
                continue;
            removed = removeKeyAt(to, roundFrame(from.anchor(i).x)) || removed;
            if (i + 1 < from.size() && isLocked(from.point(i + 1))) {
                const int a = roundFrame(from.anchor(i).x);
                const int b = roundFrame(from.anchor(i + 1).x);
                for (int f = a; f <= b; ++f)
                    removed = removeKeyAt(to, f) || removed;
            }
        }
        if (removed)
            to.calculateAllHandles();
    }
}

void CameraSolveNode::restoreLockedKeys(const BezierAnimParam& copy, BezierAnimParam& camera)
{
    const unsigned curves = std::min(copy.numCurves(), camera.numCurves());
    for (unsigned c = 0; c < curves; ++c) {
        const BezierParam& from = copy.curve(c);
        BezierParam& to = camera.curve(c);
        // A locked key of the camera takes back the copy's key, or goes when
        // the copy has none there.
        for (int i = to.size() - 1; i >= 0; --i) {
            if (!isLocked(to.point(i)))
                continue;
            const int j = keyIndexAt(from, to.anchor(i).x);
            if (j >= 0)
                to.point(i) = from.point(j);
            else
                to.removeKey(i);
        }
        // The copy's locked keys the passes never saw come back whole; the
        // neighbours they land between get fresh handles.
        std::vector<uint8_t> restored;
        for (int j = from.size() - 1; j >= 0; --j) {
            if (!isLocked(from.point(j)))
                continue;
            const double x = from.anchor(j).x;
            int i = keyIndexAt(to, x);
            if (i >= 0) {
                to.point(i) = from.point(j);
                continue;
            }
            auto& points = to.points();
            auto at = points.begin();
            while (at != points.end() && at->anchor_.x < x)
                ++at;
            points.insert(at, from.point(j));
        }
        restored.assign(size_t(to.size()), 0);
        for (int i = 0; i < to.size(); ++i)
            restored[size_t(i)] = keyIndexAt(from, to.anchor(i).x) >= 0 && isLocked(to.point(i));
        for (int i = 0; i < to.size(); ++i) {
            if (restored[size_t(i)])
                continue;
            const bool nextToRestored = (i > 0 && restored[size_t(i - 1)]) ||
                                        (i + 1 < to.size() && restored[size_t(i + 1)]);
            if (nextToRestored)
                to.calculateHandles(i);
        }
    }
}

bool CameraSolveNode::hasLockedKeys(const BezierAnimParam& param)
{
    for (unsigned c = 0; c < param.numCurves(); ++c) {
        const BezierParam& curve = param.curve(c);
        for (int i = 0; i < curve.size(); ++i)
            if (isLocked(curve.point(i)))
                return true;
    }
    return false;
}

void CameraSolveNode::refineAll(SolveProgress* progress, bool longRefine, bool ownProgress, int cameraIndex,
                                bool restrictToRange)
{
    Camera* camera0 = getCamera(0);
    if (!camera0) {
        report("No camera available.", true);
        return;
    }
    if (ownProgress)
        KV_ASSERT(progress == NULL);

    // The trackers to refine.
    refineTrackers_.clear();
    const bool validRange = 0 <= startFrame_ && startFrame_ <= endFrame_;
    bool anySurveyed = false;
    for (UserTrack* ut : trackers_) {
        KV_ASSERT(ut);
        if (!ut || !ut->solved_ || !ut->active_)
            continue;
        if (restrictToRange && validRange) {
            std::vector<UniqueId> clips;
            ut->getClipIds(clips);
            if (clips.size() == 1) {
                const UserTrackData* d = ut->getTrackData(camera0->linkedId_);
                if (d && (d->outPoint_ < startFrame_ || d->inPoint_ > endFrame_))
                    continue;
            }
        }
        if (ut->survey_)
            anySurveyed = true;
        refineTrackers_.push_back(ut);
    }
    if (refineTrackers_.empty()) {
        if (ownProgress)
            report("Can't find any solved trackers.", true);
        return;
    }

    fetchActiveConstraints(refineTrackers_, activeConstraints_, 1, nullptr);
    const int iterations = cameraIndex < 0 ? (longRefine ? 200 : 20) : 2;

    // Progress: a dialog of its own only for an interactive refine of the
    // whole solve.
    std::unique_ptr<SolveProgress> ownDialog;
    if (ownProgress && !progress && cameraIndex < 0 && applicationRunMode() == RUN_INTERACTIVE &&
        applicationHasGui()) {
        if (SolveProgressFactory* factory = SolveProgressFactory::installed()) {
            ownDialog.reset(factory->create(getName(), "Abort", 100, "progress"));
            progress = ownDialog.get();
        }
    }
    const int totalSteps =
        (cameraIndex < 0 ? 2 * iterations : iterations) + (activeConstraints_.empty() ? 0 : iterations + 1) + 1;
    int step = 0;
    if (progress) {
        progress->setLabelText(QStringLiteral("Refining solution..."));
        progress->setProgress(0, totalSteps, false);
    }
    // One step on; true when the user asked to stop.
    auto advance = [&]() {
        if (!progress)
            return false;
        progress->setProgress(++step, totalSteps, false);
        return isSolveAborted(this, progress, false);
    };

    const bool stereo = isStereo() && stereoSolve_ != 0;

    std::vector<RefineEntry> entries(1);
    entries[0].camera = camera0;
    entries[0].skip = cameraIndex > 0;
    if (!stereo) {
        for (size_t i = 1; i < cameras_.size(); ++i) {
            if (!cameras_[i])
                continue;
            RefineEntry e;
            e.camera = cameras_[i];
            e.skip = !(cameraIndex < 0 || cameraIndex == int(i));
            e.secondary = true;
            entries.push_back(std::move(e));
        }
    } else {
        RefineEntry e;
        e.camera = getCamera(1);
        e.skip = entries[0].skip;
        entries.push_back(std::move(e));
    }

    int heldTracker = -1;
    if (!stereo) {
        for (size_t i = 0; i < refineTrackers_.size(); ++i) {
            const UserTrack* t = refineTrackers_[i];
            if (t->solved_ && t->active_ && t->getTrackData(camera0->linkedId_)) {
                heldTracker = int(i);
                break;
            }
        }
    }

    if (restrictToRange)
        for (RefineEntry& e : entries)
            if (e.camera) {
                e.copy.reset(e.camera->clone());
                rekeyOutsideLocks(*e.camera, *e.copy);
            }

    std::vector<Camera*> inCameras;
    for (const RefineEntry& e : entries)
        inCameras.push_back(e.camera);
    RefineMTParams params = makeRefineParams(inCameras, refineTrackers_, true, true);
    params.constraints_ = activeConstraints_;
    params.heldTracker_ = heldTracker;
    const UniqueId stereoClip = stereo && inCameras.size() == 2 && inCameras[1] ? inCameras[1]->linkedId_ : UniqueId();
    // The second camera of a linked pair, rebuilt from camera 0 after each
    // camera pass; the node's own camera 1 is never freed here.
    std::unique_ptr<Camera> temporary;

    const double firstFrame = camera0->getInPoint();
    const Vector3 t0 = camera0->getTranslation(firstFrame);
    const Matrix3 r0 = camera0->getRotationMatrix(firstFrame);

    MultiThreader threader;
    for (int k = 0; k <= iterations; ++k) {
        if (cameraIndex < 0) {
            refineStructurePass(threader, params);
            if (advance())
                break;
            if (!activeConstraints_.empty()) {
                refineConstraintPass(threader, params);
                if (advance())
                    break;
            }
        }

        if (k < iterations) {
            const bool relaxWindow = iterations / 3 <= k && k <= 2 * iterations / 3;
            for (size_t c = 0; c < entries.size(); ++c) {
                if (stereo && c > 0)
                    break;
                Camera* cam = params.cameras_[c];
                if (!cam || entries[c].skip)
                    continue;
                const bool focalRelaxed = relaxWindow && cam->getFocalStatus() != Camera::KNOWN &&
                                          cam->getFocalType() == Camera::CONSTANT;
                refineCameraPass(threader, params, cam, k, iterations, nullptr, entries[c].secondary);
                if (focalRelaxed) {
                    // The focal length is constant again: one more pass lets
                    // the poses follow the median focal length.
                    params.secondary_ = entries[c].secondary;
                    params.stereo_ = getStereoSolveSettings(stereoClipId(params.cameras_));
                    refineCameraFrames(threader, params, cam, nullptr);
                    params.secondary_ = false;
                }
                fitCameraPath(cam);
            }
        }

        if (stereo) {
            refineStereoMotion(camera0, stereoClip);
            KV_ASSERT(inCameras.size() == 2);
            if (inCameras.size() == 2) {
                std::unique_ptr<Camera> rebuilt(buildStereoCamera(*camera0));
                params.setCamera(1, rebuilt.get());
                inCameras[1] = rebuilt.get();
                temporary = std::move(rebuilt);
            }
        }

        if (k == iterations - 1 && !stereo) {
            for (size_t u = 0; u < cameras_.size(); ++u) {
                if (cameraIndex >= 0 && int(u) != cameraIndex)
                    continue;
                Camera* cam = cameras_[u];
                LensModel* lens = u < lensModels_.size() ? lensModels_[u] : nullptr;
                if (!cam || !lens || !lens->estimate_)
                    continue;
                restoreTrackerPaths(trackers_, int(u));
                const Extents roi = getInputROI(int(u));
                cam->extents_ = IntRectangle(roi.x0, roi.x1, roi.y0, roi.y1);
                refineLens(true, cam, lens, trackers_);
                const IntRectangle out = lens->getOutputExtents(cam, cam->extents_);
                const Extents outExtents(out.xmin, out.xmax, out.ymin, out.ymax);
                for (UserTrack* t : trackers_)
                    if (UserTrackData* data = t ? t->getTrackData(cam->linkedId_) : nullptr)
                        data->inverseLensTransform(*cam, *lens, roi, outExtents);
                cam->extents_ = out;
            }
        }

        if (advance())
            break;
    }

    bool lockedMotion = false;
    if (restrictToRange)
        for (RefineEntry& e : entries) {
            if (!e.copy)
                continue;
            const size_t c = size_t(&e - entries.data());
            Camera* cam = c < params.cameras_.size() ? params.cameras_[c] : nullptr;
            if (cam)
                restoreLocks(*cam, *e.copy);
            lockedMotion = lockedMotion || hasLockedKeys(e.copy->transform_.translateParam()) ||
                           hasLockedKeys(e.copy->transform_.rotateParam());
            e.copy.reset();
        }

    if (stereo) {
        Camera* stereoCam = buildStereoCamera(*camera0);
        KV_ASSERT(stereoCam);
        setCamera(1, stereoCam);
    }
    temporary.reset();

    if (!anySurveyed && !(restrictToRange && lockedMotion)) {
        const Vector3 t1 = camera0->getTranslation(firstFrame);
        const Matrix3 r1 = camera0->getRotationMatrix(firstFrame);
        const Matrix4 m = mat4Mul(mat4Inverse(worldToCamera(t0, r0)), worldToCamera(t1, r1));
        transformWholeSolve(*this, m);
    }

    ownDialog.reset();
    refineTrackers_.clear();
}
