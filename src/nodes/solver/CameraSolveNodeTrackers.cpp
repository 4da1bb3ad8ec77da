// The node's working copies of the upstream trackers: pulled from the
// inputs with the solve state carried over, undistorted through each input's
// lens model so that the solver sees a pinhole image, restored to the
// upstream paths, trimmed from the error graph.

#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/TrackerTrim.h"

#include "clips/RasterClip.h"
#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "tree/SceneObject.h"
#include "utils/ApplicationLog.h"
#include "utils/KvAssert.h"
#include "utils/SafeInputFile.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <cstdio>
#include <memory>

namespace
{

// Preset lens files are a few kilobytes; anything far larger is not one.
constexpr int64_t kMaxLensPresetBytes = 16 * 1024 * 1024;

Extents extentsOf(const IntRectangle& r)
{
    return Extents(r.xmin, r.xmax, r.ymin, r.ymax);
}

IntRectangle rectangleOf(const Extents& e)
{
    return IntRectangle(e.x0, e.x1, e.y0, e.y1);
}

// The clip id under which trackers keep their data for an input's clip;
// nil when the input has no clip.
UniqueId inputClipId(const RasterClip* clip)
{
    return clip ? clip->trackClipId() : UniqueId();
}

// The lens-model operations' checks: one lens model per camera, and an
// input that has one.
bool validLensIndex(size_t lenses, size_t cameras, int input)
{
    KV_ASSERT(lenses == cameras);
    KV_ASSERT(input >= 0 && size_t(input) < lenses);
    return lenses == cameras && input >= 0 && size_t(input) < lenses;
}

UserTrack* workingCopy(const UserTrack& upstream)
{
    UserTrack* copy = upstream.clone();
    // Survey positions belong to the survey solver upstream; here the
    // tracker is solved like any other.
    copy->survey_ = false;
    return copy;
}

} // namespace

UserTrack* CameraSolveNode::findByIdFrom(const std::vector<UserTrack*>& list, const UniqueId& id, int& hint)
{
    const int size = int(list.size());
    for (int i = std::max(hint, 0); i < size; ++i)
        if (list[size_t(i)] && list[size_t(i)]->getId() == id) {
            hint = (i + 1) % size;
            return list[size_t(i)];
        }
    for (int i = 0; i < size; ++i)
        if (list[size_t(i)] && list[size_t(i)]->getId() == id) {
            hint = i;
            return list[size_t(i)];
        }
    return nullptr;
}

UserTrack* CameraSolveNode::findTrackerFrom(const UniqueId& id, int& hint) const
{
    return findByIdFrom(trackers_, id, hint);
}

void CameraSolveNode::copyTrackerSolveState(const UserTrack& from, UserTrack& to)
{
    to.selected_ = from.selected_;
    to.solved_ = from.solved_;
    to.solvedPos_ = from.getPosition(-1);
    to.active_ = from.active_;
    to.hard_ = from.hard_;
    to.weight_ = from.weight_;
    to.distance_ = from.distance_;
    to.distanceUncertainty_ = from.distanceUncertainty_;
    to.copyTrimmedRanges(from);
}

void CameraSolveNode::pullFromUpstream()
{
    SceneObject* scene = getInputSceneObject(0);
    if (!scene) {
        deleteTrackers();
        delete hintCamera_;
        hintCamera_ = nullptr;
        writeFiles();
        return;
    }

    if (!scene->getTrackers().empty()) {
        std::vector<UserTrack*> pulled;
        for (const UserTrack* t : scene->getTrackers())
            if (t && t->getGroup() == trackerGroup_)
                pulled.push_back(workingCopy(*t));

        const int inputs = numAvailableInputLabels();
        for (int i = 1; i < inputs; ++i) {
            const SceneObject* other = getInputSceneObject(i);
            const RasterClip* clip = getNodeRasterClip(i);
            if (!other || !clip)
                continue;
            const UniqueId k = inputClipId(clip);
            int hint = 0;
            for (const UserTrack* b : other->getTrackers()) {
                if (!b || b->getGroup() != trackerGroup_)
                    continue;
                UserTrack* c = findByIdFrom(pulled, b->getId(), hint);
                if (!c) {
                    pulled.push_back(workingCopy(*b));
                } else if (!k.isNil() && !c->getTrackData(k)) {
                    if (const UserTrackData* data = b->getTrackData(k))
                        c->addTrackData(*data);
                }
            }
        }

        int hint = 0;
        for (UserTrack* n : pulled)
            if (const UserTrack* o = findTrackerFrom(n->getId(), hint))
                copyTrackerSolveState(*o, *n);

        deleteTrackers();
        trackers_ = std::move(pulled);

        for (int i = 0; i < int(lensModels_.size()); ++i) {
            const LensModel* lens = lensModels_[size_t(i)];
            if (!lens)
                continue;
            const Camera* cam = getCamera(unsigned(i));
            KV_ASSERT(cam);
            if (!cam)
                continue;
            const Extents roi = getInputROI(i);
            const Extents extents = extentsOf(cam->extents_);
            for (UserTrack* t : trackers_)
                if (UserTrackData* data = t->getTrackData(cam->linkedId_))
                    data->inverseLensTransform(*cam, *lens, roi, extents);
        }
    } else {
        deleteTrackers();
    }

    delete hintCamera_;
    hintCamera_ = nullptr;
    if (const Camera* first = scene->getCamera(0))
        hintCamera_ = first->clone();

    writeFiles();
}

void CameraSolveNode::restoreTrackerPaths(const std::vector<UserTrack*>& list, int input)
{
    KV_ASSERT(cameras_.size() == lensModels_.size());
    KV_ASSERT(int(cameras_.size()) == numAvailableInputLabels());
    const int inputs = int(cameras_.size());
    for (int a = 0; a < inputs; ++a) {
        if (input >= 0 && a != input)
            continue;
        const Camera* cam = cameras_[size_t(a)];
        const SceneObject* scene = getInputSceneObject(a);
        if (!cam || !scene)
            continue;
        int hint = 0;
        for (UserTrack* t : list) {
            UserTrackData* d = t ? t->getTrackData(cam->linkedId_) : nullptr;
            if (!d)
                continue;
            const UserTrack* u = findByIdFrom(scene->getTrackers(), t->getId(), hint);
            if (!u)
                continue;
            const UserTrackData* original = u->getTrackData(cam->linkedId_);
            KV_ASSERT(original);
            if (original)
                *d = *original;
        }
    }
}

void CameraSolveNode::undistort(int input)
{
    restoreTrackerPaths(trackers_, input);
    Camera* cam = getCamera(unsigned(input));
    KV_ASSERT(cam);
    if (!cam)
        return;
    // Undistortion keeps the pixel scale at the distortion centre, so the
    // window changes without rescaling the focal length as a change of
    // resolution would.
    const Extents roi = getInputROI(input);
    cam->extents_ = rectangleOf(roi);
    const LensModel* lens = getLensModel(unsigned(input));
    if (!lens)
        return;
    const IntRectangle out = lens->getOutputExtents(cam, rectangleOf(roi));
    for (UserTrack* t : trackers_)
        if (UserTrackData* data = t->getTrackData(cam->linkedId_))
            data->inverseLensTransform(*cam, *lens, roi, extentsOf(out));
    cam->extents_ = out;
}

void CameraSolveNode::createAutoLensModel(int input)
{
    if (!validLensIndex(lensModels_.size(), cameras_.size(), input))
        return;
    setLensModel(unsigned(input), nullptr);
    Camera* cam = getCamera(unsigned(input));
    KV_ASSERT(cam);
    if (!cam)
        return;
    auto* lens = new LensModel;
    lens->initialiseForCamera(*cam);
    lens->estimate_ = true;
    setLensModel(unsigned(input), lens);
    undistort(input);
}

bool CameraSolveNode::createPresetLensModel(int input, const std::string& path)
{
    if (!validLensIndex(lensModels_.size(), cameras_.size(), input))
        return false;
    setLensModel(unsigned(input), nullptr);
    if (getNodeRasterClip(input)) {
        std::unique_ptr<LensModel> lens;
        SafeInputFile opened;
        if (!opened.open(path)) {
            ApplicationLog::log("Camera solver: cannot open lens preset " + path);
        } else if (opened.size() > kMaxLensPresetBytes) {
            ApplicationLog::log("Camera solver: lens preset " + path + " is too large");
        } else if (FILE* file = opened.releaseStream()) {
            XMLParser parser;
            std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
            std::fclose(file);
            if (!root) {
                ApplicationLog::log("Camera solver: lens preset " + path + " is not valid XML: " + parser.getError());
            } else {
                lens = std::make_unique<LensModel>();
                if (lens->setXML(*root)) {
                    lens->estimate_ = false;
                } else {
                    ApplicationLog::log("Camera solver: lens preset " + path + " holds no lens");
                    lens.reset();
                }
            }
        }
        if (lens)
            setLensModel(unsigned(input), lens.release());
    }
    undistort(input);
    return getLensModel(unsigned(input)) != nullptr;
}

void CameraSolveNode::removeLensModel(int input)
{
    if (!validLensIndex(lensModels_.size(), cameras_.size(), input))
        return;
    setLensModel(unsigned(input), nullptr);
    Camera* cam = getCamera(unsigned(input));
    KV_ASSERT(cam);
    if (!cam)
        return;
    cam->extents_ = rectangleOf(getInputROI(input));
    restoreTrackerPaths(trackers_, input);
}

void CameraSolveNode::trimTrackers(int port, const std::vector<TrackerTrim>& trimResult)
{
    const RasterClip* clip = getNodeRasterClip(port);
    const SceneObject* scene = getInputSceneObject(port);
    if (!clip || !scene)
        return;
    const UniqueId k = inputClipId(clip);
    int hint = 0;
    std::vector<uint8_t> flags;
    for (const UserTrack* u : scene->getTrackers()) {
        if (!u)
            continue;
        UserTrack* t = findTrackerFrom(u->getId(), hint);
        const UserTrackData* inData = u->getTrackData(k);
        UserTrackData* outData = t ? t->getTrackData(k) : nullptr;
        if (!inData || !outData)
            continue;
        KV_ASSERT(inData->inPoint_ == outData->inPoint_);
        KV_ASSERT(inData->outPoint_ == outData->outPoint_);
        const int f = inData->inPoint_;
        const int g = inData->outPoint_;
        // The flags are laid over the working copy's own range, so ranges
        // that disagree cannot index past either.
        if (f < 0 || g < f || f != outData->inPoint_ || g != outData->outPoint_)
            continue;
        // The upstream trims, frame by frame: the data's trim array marks
        // hidden frames, which are not trims.
        flags.assign(size_t(g - f) + 1, 0);
        for (int m = f; m <= g; ++m)
            flags[size_t(m - f)] = inData->isTrimmed(m) ? 1 : 0;
        for (const TrackerTrim& entry : trimResult) {
            if (entry.tracker != u->getId())
                continue;
            for (int m : entry.frames)
                if (f <= m && m <= g)
                    flags[size_t(m - f)] = 1;
        }
        outData->setTrimmedRanges(flags);
    }
}

void CameraSolveNode::copyTrackerSelection(const CameraSolveNode& other)
{
    int hint = 0;
    for (UserTrack* t : trackers_)
        if (const UserTrack* partner = findByIdFrom(other.trackers_, t->getId(), hint))
            t->selected_ = partner->selected_;
}
