#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/TransformKeyFrames.h"

#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "geometry/MinimiseLM.h"
#include "geometry/Ray3.h"
#include "geometry/types/Matrix3.h"
#include "nodes/solver/SolveMessageHandler.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "tree/LogInfo.h"
#include "utils/ApplicationLog.h"
#include "utils/ApplicationRunMode.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

Vector3 zAxis(const Quaternion& q)
{
    const Matrix3 r = mat3FromQuaternion(q);
    return vec3Normalised(Vector3(r(0, 2), r(1, 2), r(2, 2)));
}

} // namespace

bool CameraSolveNode::solveLM(bool robust, CameraSolveObjective objective, CameraSolveData* data, int m, int n,
                              double* x, double epsfcn)
{
    data->robust_ = robust;
    return minimiseLM(objective, data, m, n, x, epsfcn);
}

int CameraSolveNode::fetchMotionVariables(int translationConstraint, bool rotate, int translationLock,
                                          int rotationLock, int& translationMask, int& rotationMask)
{
    translationMask = 0;
    rotationMask = 0;
    int N = 0;
    if (translationConstraint >= 2 && translationConstraint <= 5) {
        translationMask = 7;
        N = 3;
    }
    if (rotate) {
        rotationMask = 7;
        N += 3;
    }
    for (int bit = 1; bit <= 4; bit <<= 1) {
        if ((translationMask & bit) && (translationLock & bit)) {
            translationMask &= ~bit;
            --N;
        }
        if ((rotationMask & bit) && (rotationLock & bit)) {
            rotationMask &= ~bit;
            --N;
        }
    }
    KV_ASSERT(N >= 0);
    return N;
}

double CameraSolveNode::calcOffRadius(const std::vector<Vector3>& positions, const std::vector<Quaternion>& rotations)
{
    KV_ASSERT(positions.size() == rotations.size());
    const size_t count = std::min(positions.size(), rotations.size());
    if (count == 0)
        return 0.0;
    const Vector3 axis0 = zAxis(rotations[0]);
    const Ray3 ray0(positions[0], axis0);
    int frontCount = 0, backCount = 0;
    double frontSum = 0.0, backSum = 0.0;
    for (size_t i = 1; i < count; ++i) {
        const Ray3 ray(positions[i], zAxis(rotations[i]));
        Vector3 closest;
        if (ray0.closestApproach(ray, closest) != 2)
            continue;
        const Vector3 a = closest - positions[0];
        const double d = vec3Length(a);
        if (d > 0.0 && vec3Dot(axis0, a * (1.0 / d)) > 0.0) {
            ++frontCount;
            frontSum += d;
        } else {
            ++backCount;
            backSum += d;
        }
    }
    if (frontCount == 0 && backCount == 0)
        return 0.0;
    return frontCount >= backCount ? frontSum / frontCount : backSum / backCount;
}

double CameraSolveNode::getOffRadius(const Camera& camera, int frame)
{
    std::vector<Vector3> positions{camera.getTranslation(frame)};
    std::vector<Quaternion> rotations{camera.getRotationQuaternion(frame)};
    for (int k : transformKeyFrames(camera)) {
        if (k == frame)
            continue;
        positions.push_back(camera.getTranslation(k));
        rotations.push_back(camera.getRotationQuaternion(k));
    }
    return calcOffRadius(positions, rotations);
}

Camera* CameraSolveNode::buildStereoCamera(const Camera& primary) const
{
    if (!isStereo() || stereoSolve_ == 0)
        return nullptr;
    const Camera* cam1 = getCamera(1);
    KV_ASSERT(cam1);
    if (!cam1)
        return nullptr;
    Camera* stereo = primary.clone();
    stereo->stereo_ = true;
    stereo->createNewId();
    stereo->linkedId_ = cam1->linkedId_;
    const Vector3 offsets0(0.0, verticalOffset_, depthOffset_);
    for (int k : transformKeyFrames(*stereo)) {
        if (isSkipFrame(0, k) || isSkipFrame(1, k))
            continue;
        const Vector3 offsets(getInterocular(k, 3), offsets0.y, offsets0.z);
        const Vector3 angles(pitchOffset_, getConvergence(k, 3), rollOffset_);
        stereo->setStereoPose(k, primary.getTranslation(k), primary.getRotationQuaternion(k), offsets, angles);
    }
    stereo->unwrapRotation();
    return stereo;
}

void CameraSolveNode::updateStereoCamera(int frame)
{
    if (!isStereo() || stereoSolve_ == 0)
        return;
    const Camera* primary = getCamera(0);
    Camera* second = getCamera(1);
    if (!primary || !second || !second->stereo_)
        return;
    const Vector3 offsets(getInterocular(frame, 3), verticalOffset_, depthOffset_);
    const Vector3 angles(pitchOffset_, getConvergence(frame, 3), rollOffset_);
    second->setStereoPose(frame, primary->getTranslation(frame), primary->getRotationQuaternion(frame), offsets,
                          angles);
    second->unwrapRotation();
}

void CameraSolveNode::report(const std::string& text, bool popup) const
{
    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    ApplicationLog::log(getName() + ": " + line);
    switch (applicationRunMode()) {
    case RUN_COMMAND_LINE:
        logInfo(text);
        break;
    case RUN_INTERACTIVE: {
        SolveMessageHandler* handler = SolveMessageHandler::installed();
        if (popup && applicationHasGui() && handler) {
            handler->warning(getName(), text);
        } else {
            std::printf("%s: %s\n", getName().c_str(), text.c_str());
            std::fflush(stdout);
        }
        break;
    }
    default:
        break;
    }
}

int CameraSolveNode::getInitialTrackerCount(const Camera& camera, int first, int last) const
{
    if (last < first)
        return 6;
    const size_t frames = size_t(last - first) + 1;
    std::vector<uint8_t> flags(frames);
    long long total = 0;
    for (const UserTrack* t : refineTrackers_) {
        const UserTrackData* data = t ? t->getTrackData(camera.linkedId_) : nullptr;
        if (!data)
            continue;
        std::fill(flags.begin(), flags.end(), uint8_t(0));
        data->fillMeasurementArray(first, last, flags.data());
        for (uint8_t f : flags)
            total += f ? 1 : 0;
    }
    const long long mean = total / (long long)frames;
    const long long c = mean / 2;
    if (c <= 5)
        return 6;
    if (c > 20)
        return 20;
    return int(c);
}

bool CameraSolveNode::getTrackerDistanceRange(double& centre, double& half) const
{
    const double minimum = minTrackerDistance_;
    const double maximum = maxTrackerDistance_;
    if (minimum > 0.0 && minimum <= maximum) {
        centre = (maximum + minimum) / 2.0;
        half = (maximum - minimum) / 2.0;
        return true;
    }
    if (maximum > 0.0) {
        centre = half = maximum / 2.0;
        return true;
    }
    centre = half = -1.0;
    return false;
}

void CameraSolveNode::runInBackground(BackgroundProgressReceiver* receiver)
{
    TrackingTreeNode::runInBackground(receiver);
    if (RasterClip* clip = getNodeRasterClip(0))
        runBackgroundSolve(clip);
}

void CameraSolveNode::cancelInBackground()
{
    TrackingTreeNode::cancelInBackground();
    abortRequested_.store(true, std::memory_order_release);
}
