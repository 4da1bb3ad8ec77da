#include "nodes/solver/CameraSolveNode.h"

#include "clips/RasterClip.h"
#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "metadata/MetaDataFileName.h"
#include "nodes/solver/TrackerConstraint.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "tree/SceneObject.h"
#include "tree/SceneObjectGroup.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Key kind of the keys the node sets in its stereo curves and default
// cameras.
constexpr int SOLVER_KEY = 4;

std::string cameraName(unsigned idx)
{
    char text[32];
    std::snprintf(text, sizeof(text), "Camera%02u", idx + 1);
    return text;
}

} // namespace

CameraSolveNode::CameraSolveNode(const std::string& name) : TrackingTreeNode(name)
{
    resetStereoSettings();
    setNumPorts(1, 1);
    assignNewDataFileName();
}

CameraSolveNode::CameraSolveNode(const CameraSolveNode& other, bool settingsOnly) : TrackingTreeNode(other, settingsOnly)
{
    copySettingsOf(other);
    if (!settingsOnly)
        copyDataOf(other);
}

CameraSolveNode::~CameraSolveNode()
{
    freeData();
}

void CameraSolveNode::freeData()
{
    delete hintCamera_;
    hintCamera_ = nullptr;
    deleteConstraints();
    deleteCameras();
    deleteTrackers();
    skipFrames_.clear();
    refineTrackers_.clear();
    activeConstraints_.clear();
}

void CameraSolveNode::copySettingsOf(const CameraSolveNode& other)
{
    tab_ = other.tab_;
    std::copy(std::begin(other.graphView_), std::end(other.graphView_), std::begin(graphView_));
    selectedConstraint_ = other.selectedConstraint_;
    constInitialFocal_ = other.constInitialFocal_;
    minTrackerDistance_ = other.minTrackerDistance_;
    maxTrackerDistance_ = other.maxTrackerDistance_;
    stereoSolve_ = other.stereoSolve_;
    interocularUnits_ = other.interocularUnits_;
    interocularState_ = other.interocularState_;
    interocular_ = other.interocular_;
    verticalOffsetState_ = other.verticalOffsetState_;
    verticalOffset_ = other.verticalOffset_;
    depthOffsetState_ = other.depthOffsetState_;
    depthOffset_ = other.depthOffset_;
    rollOffsetState_ = other.rollOffsetState_;
    rollOffset_ = other.rollOffset_;
    pitchOffsetState_ = other.pitchOffsetState_;
    pitchOffset_ = other.pitchOffset_;
    minInterocular_ = other.minInterocular_;
    maxInterocular_ = other.maxInterocular_;
    interocularVariable_ = other.interocularVariable_;
    convergenceState_ = other.convergenceState_;
    convergenceUnits_ = other.convergenceUnits_;
    convergence_ = other.convergence_;
    minConvergence_ = other.minConvergence_;
    maxConvergence_ = other.maxConvergence_;
    convergenceVariable_ = other.convergenceVariable_;
    showGround_ = other.showGround_;
    showHorizon_ = other.showHorizon_;
    showNames_ = other.showNames_;
    showProjections_ = other.showProjections_;
    showInfo_ = other.showInfo_;
    dataFileName_ = other.dataFileName_;
    trackerGroup_ = other.trackerGroup_;
    trimCurve_ = other.trimCurve_;
    autoInitialFrames_ = other.autoInitialFrames_;
    initialPreview_ = other.initialPreview_;
    initialFrameA_ = other.initialFrameA_;
    initialFrameB_ = other.initialFrameB_;
    startFrame_ = other.startFrame_;
    endFrame_ = other.endFrame_;
    frameStep_ = other.frameStep_;
    abortRequested_.store(other.abortRequested_.load());
    initialOnly_ = other.initialOnly_;
    exhaustive_ = other.exhaustive_;
    useHint_ = other.useHint_;
}

void CameraSolveNode::copyDataOf(const CameraSolveNode& other)
{
    freeData();
    hintCamera_ = other.hintCamera_ ? other.hintCamera_->clone() : nullptr;
    for (const TrackerConstraint* c : other.constraints_)
        constraints_.push_back(new TrackerConstraint(*c));
    for (const Camera* c : other.cameras_)
        cameras_.push_back(c ? c->clone() : nullptr);
    for (const LensModel* l : other.lensModels_)
        lensModels_.push_back(l ? l->clone() : nullptr);
    for (const UserTrack* t : other.trackers_)
        trackers_.push_back(t->clone());
    skipFrames_ = other.skipFrames_;
}

std::string CameraSolveNode::nodeType() const
{
    return "CameraSolve";
}

std::string CameraSolveNode::displayName() const
{
    return "Camera Solver";
}

TrackingTreeNode* CameraSolveNode::clone(bool light) const
{
    return new CameraSolveNode(*this, light);
}

void CameraSolveNode::copyFrom(const TrackingTreeNode& other)
{
    TrackingTreeNode::copyFrom(other);
    if (const auto* node = dynamic_cast<const CameraSolveNode*>(&other)) {
        if (node != this) {
            copySettingsOf(*node);
            copyDataOf(*node);
        }
    }
    writeFiles();
}

void CameraSolveNode::assignNewDataFileName()
{
    UniqueId id;
    dataFileName_ = createMetaDataFileName(id);
}

// ---- inputs

SceneObject* CameraSolveNode::modifySceneObject(int port) const
{
    SceneObject* scene = TrackingTreeNode::modifySceneObject(port);
    if (!scene)
        return nullptr;
    const Camera* camera = port >= 0 ? getCamera(unsigned(port)) : nullptr;
    const Camera* first = getCamera(0);
    const Camera* second = getCamera(1);
    if (camera && isStereo() && stereoSolve_ != 0 && convergenceState_ != 0 && first && second) {
        // Look-at distances at the convergence point, so that viewers and
        // exports converge where the rig does.
        Camera* copy = camera->clone();
        const int in = int(std::floor(camera->getInPoint() + 0.5));
        const int out = std::min(int(std::floor(camera->getOutPoint() + 0.5)), in + Camera::maxFrameWalk);
        for (int f = in; f <= out; ++f) {
            const double c = getConvergence(f, 3);
            if (c > 0.0) {
                const Vector3 p = first->getTranslation(f) + first->getZAxis(f, false) * c;
                copy->setLookatDistance(f, vec3Length(copy->getTranslation(f) - p));
            }
        }
        scene->setCamera(0, copy);
        delete copy;
    } else {
        scene->setCamera(0, camera);
    }
    if (const LensModel* lens = port >= 0 ? getLensModel(unsigned(port)) : nullptr)
        scene->setLensModel(0, lens);
    // The solved trackers are placed in the camera's own frame: their group
    // does not move.
    if (SceneObjectGroup* group = scene->findGroup(trackerGroup_))
        group->getTransform().reset();
    if (!trackers_.empty()) {
        std::vector<UserTrack*>& out = scene->getTrackers();
        const bool sameLength = out.size() == trackers_.size();
        for (size_t i = 0; i < trackers_.size(); ++i) {
            const UserTrack* t = trackers_[i];
            UserTrack* match = nullptr;
            if (sameLength && out[i]->getId() == t->getId())
                match = out[i];
            else
                match = scene->findTracker(t->getId());
            if (!match)
                continue;
            // The hook is the working copies' own (a derived node may add to
            // it) and writes only the output tracker.
            const_cast<CameraSolveNode*>(this)->copyTrackerSolveState(*t, *match);
            if (port >= 0 && getLensModel(unsigned(port)))
                match->copyClipData(*t);
        }
    }
    std::vector<UserTrack*>& out = scene->getTrackers();
    for (size_t i = out.size(); i-- > 0;)
        if (!out[i]->active_)
            scene->removeTracker(out[i]->getId());
    return scene;
}

Extents CameraSolveNode::getROI(int port) const
{
    if (port >= 0) {
        if (const Camera* camera = getCamera(unsigned(port))) {
            const IntRectangle& e = camera->extents_;
            return Extents(e.xmin, e.xmax, e.ymin, e.ymax);
        }
    }
    return TrackingTreeNode::getROI(port);
}

Extents CameraSolveNode::getInputROI(int idx) const
{
    return TrackingTreeNode::getROI(idx);
}

bool CameraSolveNode::providesNodeRasterClip(int port) const
{
    return port >= 0 && getLensModel(unsigned(port)) != nullptr;
}

// ---- cameras

Camera* CameraSolveNode::createDefaultCamera(unsigned idx) const
{
    Camera* camera = nullptr;
    const SceneObject* scene = getInputSceneObject(int(idx));
    if (scene && scene->getCamera(0)) {
        camera = scene->getCamera(0)->clone();
    } else {
        const RasterClip* clip = getNodeRasterClip(int(idx));
        if (!clip)
            return nullptr;
        int first = -1, last = -1;
        if (!getInputFrameRange(int(idx), first, last))
            first = last = 0;
        const Extents e = clip->getTrackImageExtents();
        camera = new Camera();
        camera->initFromFootage(IntRectangle(e.x0, e.x1, e.y0, e.y1), 24.0, 1.0, first, last);
        camera->linkedId_ = clip->trackClipId();
        const double f = first;
        camera->setScale(f, 1.0, SOLVER_KEY, false);
        camera->setTranslation(f, Vector3(6.0, 2.0, 8.0), SOLVER_KEY, false);
        camera->lookAt(f, Vector3(0.0, 1.5, 0.0), 0.0, SOLVER_KEY, false);
        camera->setFocalType(Camera::CONSTANT);
        camera->setFocalStatus(Camera::UNKNOWN);
        camera->setHorizontalFOV(f, 45.0f, Camera::DEGREES, SOLVER_KEY);
        if (idx > 0 && first == last)
            camera->helper_ = true;
    }
    camera->name_ = cameraName(idx);
    return camera;
}

void CameraSolveNode::resizeCameras()
{
    KV_ASSERT(cameras_.size() == lensModels_.size());
    lensModels_.resize(cameras_.size(), nullptr);
    const size_t n = size_t(std::max(numAvailableInputLabels(), 0));
    if (cameras_.size() < n) {
        for (size_t i = cameras_.size(); i < n; ++i) {
            cameras_.push_back(createDefaultCamera(unsigned(i)));
            lensModels_.push_back(nullptr);
        }
    } else if (cameras_.size() > n) {
        for (size_t i = n; i < cameras_.size(); ++i) {
            delete cameras_[i];
            delete lensModels_[i];
        }
        cameras_.resize(n);
        lensModels_.resize(n);
    } else {
        for (size_t i = 0; i < n; ++i)
            if (!cameras_[i])
                cameras_[i] = createDefaultCamera(unsigned(i));
    }
    for (size_t i = 0; i < n; ++i) {
        if (cameras_[i]) {
            const RasterClip* clip = getNodeRasterClip(int(i));
            if (clip) {
                cameras_[i]->linkedId_ = clip->trackClipId();
            } else {
                delete cameras_[i];
                cameras_[i] = nullptr;
            }
        }
        if (!cameras_[i]) {
            delete lensModels_[i];
            lensModels_[i] = nullptr;
        }
    }
    writeFiles();
}

Camera* CameraSolveNode::getCamera(unsigned idx) const
{
    KV_ASSERT(lensModels_.size() == cameras_.size());
    return idx < cameras_.size() ? cameras_[idx] : nullptr;
}

LensModel* CameraSolveNode::getLensModel(unsigned idx) const
{
    KV_ASSERT(lensModels_.size() == cameras_.size());
    return idx < lensModels_.size() ? lensModels_[idx] : nullptr;
}

void CameraSolveNode::setCamera(unsigned idx, Camera* camera)
{
    KV_ASSERT(idx < cameras_.size());
    if (idx >= cameras_.size())
        return;
    if (cameras_[idx] != camera)
        delete cameras_[idx];
    cameras_[idx] = camera;
}

void CameraSolveNode::setLensModel(unsigned idx, LensModel* lensModel)
{
    KV_ASSERT(idx < lensModels_.size());
    if (idx >= lensModels_.size())
        return;
    if (lensModels_[idx] != lensModel)
        delete lensModels_[idx];
    lensModels_[idx] = lensModel;
}

bool CameraSolveNode::hasLensModel() const
{
    return std::any_of(lensModels_.begin(), lensModels_.end(), [](const LensModel* l) { return l != nullptr; });
}

void CameraSolveNode::deleteCameras()
{
    for (Camera* c : cameras_)
        delete c;
    for (LensModel* l : lensModels_)
        delete l;
    cameras_.clear();
    lensModels_.clear();
}

void CameraSolveNode::setHintCamera(Camera* camera)
{
    if (hintCamera_ != camera)
        delete hintCamera_;
    hintCamera_ = camera;
}

// ---- trackers, constraints, skip frames

void CameraSolveNode::deleteTrackers()
{
    refineTrackers_.clear();
    for (UserTrack* t : trackers_)
        delete t;
    trackers_.clear();
}

int CameraSolveNode::getNumSolvedTrackers(bool selectedOnly) const
{
    int count = 0;
    for (const UserTrack* ut : trackers_) {
        KV_ASSERT(ut);
        if (ut && ut->solved_ && (!selectedOnly || ut->selected_))
            ++count;
    }
    return count;
}

int CameraSolveNode::getNumSelectedTrackers(bool solvedOnly) const
{
    int count = 0;
    for (const UserTrack* ut : trackers_) {
        KV_ASSERT(ut);
        if (ut && ut->selected_ && (!solvedOnly || ut->solved_))
            ++count;
    }
    return count;
}

UserTrack* CameraSolveNode::findTracker(const UniqueId& id) const
{
    for (UserTrack* t : trackers_)
        if (t && t->getId() == id)
            return t;
    return nullptr;
}

int CameraSolveNode::indexOfId(const UniqueId& id, const std::vector<UserTrack*>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->getId() == id)
            return int(i);
    return -1;
}

TrackerConstraint* CameraSolveNode::findConstraint(const UniqueId& id) const
{
    for (TrackerConstraint* c : constraints_)
        if (c->getId() == id)
            return c;
    return nullptr;
}

void CameraSolveNode::addConstraint(TrackerConstraint* constraint)
{
    if (!constraint)
        return;
    char name[32] = "";
    for (int number = 1; number <= 9998; ++number) {
        std::snprintf(name, sizeof(name), "Constraint%04d", number);
        const bool taken = std::any_of(constraints_.begin(), constraints_.end(),
                                       [&](const TrackerConstraint* c) { return c->name_ == name; });
        if (!taken)
            break;
    }
    constraint->name_ = name;
    constraints_.push_back(constraint);
}

void CameraSolveNode::deleteConstraint(const UniqueId& id)
{
    for (auto it = constraints_.begin(); it != constraints_.end(); ++it) {
        if ((*it)->getId() == id) {
            activeConstraints_.erase(std::remove(activeConstraints_.begin(), activeConstraints_.end(), *it),
                                     activeConstraints_.end());
            delete *it;
            constraints_.erase(it);
            return;
        }
    }
}

void CameraSolveNode::deleteConstraints()
{
    activeConstraints_.clear();
    for (TrackerConstraint* c : constraints_)
        delete c;
    constraints_.clear();
}

bool CameraSolveNode::isSkipFrame(int input, int frame) const
{
    return std::find(skipFrames_.begin(), skipFrames_.end(), SkipFrame{input, frame}) != skipFrames_.end();
}

void CameraSolveNode::addSkipFrame(int input, int frame)
{
    if (!isSkipFrame(input, frame))
        skipFrames_.push_back(SkipFrame{input, frame});
}

void CameraSolveNode::removeSkipFrame(int input, int frame)
{
    for (size_t i = skipFrames_.size(); i-- > 0;) {
        if (skipFrames_[i] == SkipFrame{input, frame}) {
            skipFrames_.erase(skipFrames_.begin() + long(i));
            return;
        }
    }
}

// ---- stereo settings

double CameraSolveNode::convertDistanceUnits(double x, int from, int to)
{
    if (from == to)
        return x;
    switch (from) {
    case 0:
        x *= 0.1;
        break;
    case 2:
        x *= 2.54;
        break;
    case 3:
        x *= 100.0;
        break;
    default:
        break;
    }
    switch (to) {
    case 0:
        return x * 10.0;
    case 2:
        return x * 0.393700787;
    case 3:
        return x * 0.01;
    default:
        return x;
    }
}

double CameraSolveNode::getInterocular(double frame, int units) const
{
    return convertDistanceUnits(getParamValue(interocular_, frame), 3, units);
}

double CameraSolveNode::getConvergence(double frame, int units) const
{
    return convertDistanceUnits(getParamValue(convergence_, frame), 3, units);
}

void CameraSolveNode::setInterocular(double frame, double value, int units)
{
    std::lock_guard<std::mutex> lock(stereoLock_);
    if (!interocularVariable_)
        interocular_.removeAllKeys();
    interocular_.setKey(frame, FloatParam(convertDistanceUnits(value, units, 3)), SOLVER_KEY, 0);
}

void CameraSolveNode::setConvergence(double frame, double value, int units)
{
    std::lock_guard<std::mutex> lock(stereoLock_);
    if (!convergenceVariable_)
        convergence_.removeAllKeys();
    convergence_.setKey(frame, FloatParam(convertDistanceUnits(value, units, 3)), SOLVER_KEY, 0);
}

double CameraSolveNode::getVerticalOffset(int units) const
{
    return convertDistanceUnits(verticalOffset_, 3, units);
}

double CameraSolveNode::setVerticalOffset(double value, int units)
{
    return verticalOffset_ = convertDistanceUnits(value, units, 3);
}

double CameraSolveNode::getDepthOffset(int units) const
{
    return convertDistanceUnits(depthOffset_, 3, units);
}

double CameraSolveNode::setDepthOffset(double value, int units)
{
    return depthOffset_ = convertDistanceUnits(value, units, 3);
}

double CameraSolveNode::getMinInterocular(int units) const
{
    return convertDistanceUnits(minInterocular_, 3, units);
}

double CameraSolveNode::setMinInterocular(double value, int units)
{
    return minInterocular_ = convertDistanceUnits(value, units, 3);
}

double CameraSolveNode::getMaxInterocular(int units) const
{
    return convertDistanceUnits(maxInterocular_, 3, units);
}

double CameraSolveNode::setMaxInterocular(double value, int units)
{
    return maxInterocular_ = convertDistanceUnits(value, units, 3);
}

double CameraSolveNode::getMinConvergence(int units) const
{
    return convertDistanceUnits(minConvergence_, 3, units);
}

double CameraSolveNode::setMinConvergence(double value, int units)
{
    return minConvergence_ = convertDistanceUnits(value, units, 3);
}

double CameraSolveNode::getMaxConvergence(int units) const
{
    return convertDistanceUnits(maxConvergence_, 3, units);
}

double CameraSolveNode::setMaxConvergence(double value, int units)
{
    return maxConvergence_ = convertDistanceUnits(value, units, 3);
}

std::string CameraSolveNode::getInterocularUnitsName() const
{
    switch (interocularUnits_) {
    case 0:
        return "Millimeters";
    case 1:
        return "Centimeters";
    case 2:
        return "Inches";
    default:
        return "Meters";
    }
}

void CameraSolveNode::setStereoSolve(int mode)
{
    stereoSolve_ = mode;
    if (mode != 0) {
        return;
    }
    for (size_t i = 1; i < cameras_.size(); ++i) {
        if (cameras_[i] && cameras_[i]->stereo_) {
            cameras_[i]->stereo_ = false;
            cameras_[i]->name_ = cameraName(unsigned(i));
        }
    }
}

bool CameraSolveNode::isStereo() const
{
    return isStereoNode() && cameras_.size() == 2 && cameras_[0] && cameras_[1];
}

void CameraSolveNode::rebuildStereoCamera()
{
    if (stereoSolve_ == 0)
        return;
    if (const Camera* primary = getCamera(0)) {
        Camera* stereoCam = buildStereoCamera(*primary);
        KV_ASSERT(stereoCam);
        if (stereoCam && cameras_.size() > 1)
            setCamera(1, stereoCam);
        else
            delete stereoCam;
    }
    if (const LensModel* lens = getLensModel(0))
        if (lensModels_.size() > 1)
            setLensModel(1, lens->clone());
}

void CameraSolveNode::resetStereoSettings()
{
    interocularUnits_ = 1;
    convergenceUnits_ = 3;
    interocularState_ = 1;
    verticalOffsetState_ = 0;
    depthOffsetState_ = 0;
    rollOffsetState_ = 0;
    pitchOffsetState_ = 0;
    convergenceState_ = 3;
    verticalOffset_ = depthOffset_ = rollOffset_ = pitchOffset_ = 0.0;
    minInterocular_ = 0.02;
    maxInterocular_ = 0.1;
    minConvergence_ = 3.0;
    maxConvergence_ = 15.0;
    interocularVariable_ = false;
    convergenceVariable_ = false;
    setInterocular(0.0, 6.5, 1);
    setConvergence(0.0, 10.0, 3);
    stereoSolve_ = 0;
}

int CameraSolveNode::getFrameStepFrames() const
{
    switch (frameStep_) {
    case 1:
        return 2;
    case 2:
        return 5;
    case 3:
        return 10;
    default:
        return 1;
    }
}
