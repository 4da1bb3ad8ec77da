#include "nodes/solver/RefineLeastSolves.h"

#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "nodes/camera/CameraRotation.h"
#include "nodes/solver/CameraSolveData.h"
#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/CameraSolvePose.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>

namespace {

struct LeastFrameData : public CameraSolveData
{
    std::vector<Vector3> points;
    std::vector<Point2> measured;
    std::vector<double> weights;
    std::vector<bool> hard;
    int translationConstraint = 3;
    int translationMask = 0;
    int rotationMask = 0;
    Vector3 basePosition;
    Quaternion baseRotation;
    Vector3 referencePosition;
    Quaternion referenceRotation;
    double offRadius = 0.0;
    double focalVariable = 0.0;
    double aspect = 1.0;
    Point2 principal;
};

void decodePose(const LeastFrameData& d, const double* x, int& idx, Vector3& position, Quaternion& rotation)
{
    double t[3] = {0.0, 0.0, 0.0};
    for (int axis = 0; axis < 3; ++axis)
        if (d.translationMask & (1 << axis))
            t[axis] = x[idx++];
    Vector3 angles;
    for (int axis = 0; axis < 3; ++axis)
        if (d.rotationMask & (1 << axis))
            angles[axis] = x[idx++];
    rotation = combineRotations(angles, d.baseRotation, (d.rotationMask & 4) != 0);
    switch (d.translationConstraint) {
    case 1:
        position = offCentrePosition(d.referencePosition, d.referenceRotation, rotation, d.offRadius);
        break;
    case 2:
        smallMotionPosition(position, d.referencePosition, d.referenceRotation, t, 0.2);
        break;
    default:
        position = projectPointWithPose(Vector3(t[0], t[1], t[2]), d.basePosition, d.baseRotation);
        break;
    }
}

int leastFrameObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag)
{
    (void)flag;
    const auto* d = static_cast<const LeastFrameData*>(data);
    int idx = 0;
    int fidx = 0;
    Vector3 position;
    Quaternion rotation;
    decodePose(*d, x, idx, position, rotation);
    Matrix3x4 P;
    cameraProjectionMatrix(P, position, rotation, d->focalVariable, d->aspect, d->principal);
    for (size_t i = 0; i < d->points.size(); ++i) {
        const Vector3 h = mat34MulPoint(d->points[i], P);
        const double w = 1.0 / h.z;
        imageResidual(Point2(h.x * w, h.y * w), d->measured[i], residuals + fidx, d->robust_ && !d->hard[i]);
        residuals[fidx] *= d->weights[i];
        residuals[fidx + 1] *= d->weights[i];
        for (int k = 0; k < 2; ++k)
            if (!std::isfinite(residuals[fidx + k]))
                residuals[fidx + k] = 1e6;
        fidx += 2;
    }
    KV_ASSERT(idx == *n);
    KV_ASSERT(fidx == *m);
    return 1;
}

struct LeastPointData : public CameraSolveData
{
    std::vector<Matrix3x4> projections;
    std::vector<Point2> measured;
    double weight = 1.0;
    bool hard = true;
};

int leastPointObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag)
{
    (void)flag;
    const auto* d = static_cast<const LeastPointData*>(data);
    const Vector3 X(x[0], x[1], x[2]);
    int fidx = 0;
    for (size_t i = 0; i < d->projections.size(); ++i) {
        const Vector3 h = mat34MulPoint(X, d->projections[i]);
        const double w = 1.0 / h.z;
        imageResidual(Point2(h.x * w, h.y * w), d->measured[i], residuals + fidx, d->robust_ && !d->hard);
        for (int k = 0; k < 2; ++k) {
            residuals[fidx + k] *= d->weight;
            if (!std::isfinite(residuals[fidx + k]))
                residuals[fidx + k] = 1e6;
        }
        fidx += 2;
    }
    KV_ASSERT(3 == *n);
    KV_ASSERT(fidx == *m);
    return 1;
}

} // namespace

double leastSolveFrame(bool robust, const Camera* hintCamera, Camera* camera, int frame, Vector3* basePosition,
                       Quaternion* baseRotation, Vector3* referencePosition, Quaternion* referenceRotation,
                       bool staged, double focal, double focalHalfWidth, const std::vector<UserTrack*>& trackers,
                       int translationConstraint, bool rotate, int translationLocks, int rotationLocks,
                       bool focalLocked, bool constInitialFocal, int initialFrameA, int initialFrameB,
                       double translationSmoothing, double rotationSmoothing, double focalSmoothing)
{
    (void)hintCamera;
    (void)staged;
    (void)focalHalfWidth;
    (void)focalLocked;
    (void)constInitialFocal;
    (void)initialFrameB;
    (void)translationSmoothing;
    (void)rotationSmoothing;
    (void)focalSmoothing;
    LeastFrameData d;
    for (const UserTrack* t : trackers) {
        if (!t || !t->active_ || !t->solved_)
            continue;
        const UserTrackData* data = t->getTrackData(camera->linkedId_);
        if (!data || !data->isValidFrame(frame))
            continue;
        d.points.push_back(t->getPosition(frame));
        d.measured.push_back(data->getPosition(frame));
        d.weights.push_back(std::max(t->weight_, 0.0));
        d.hard.push_back(t->hard_);
    }
    const int m = int(2 * d.points.size());
    const int n = CameraSolveNode::fetchMotionVariables(translationConstraint, rotate, translationLocks,
                                                        rotationLocks, d.translationMask, d.rotationMask);
    if (n == 0) {
        camera->setTranslation(frame, *basePosition, 4, false);
        camera->setRotationQuaternion(frame, *baseRotation, 4, false);
        return 0.0;
    }
    if (m < n)
        return -1.0;
    d.translationConstraint = translationConstraint;
    d.basePosition = *basePosition;
    d.baseRotation = *baseRotation;
    d.referencePosition = *referencePosition;
    d.referenceRotation = *referenceRotation;
    if (translationConstraint == 1)
        d.offRadius = CameraSolveNode::getOffRadius(*camera, initialFrameA);
    d.focalVariable = focalToVariable(focal);
    d.aspect = camera->pixelAspect_;
    d.principal = camera->getImageCentre();

    std::vector<double> x(size_t(n), 0.0);
    if (!CameraSolveNode::solveLM(robust, &leastFrameObjectiveLM, &d, m, n, x.data(), 1e-6))
        return -1.0;
    std::vector<double> r(size_t(m), 0.0);
    int mm = m;
    int nn = n;
    int flag = 1;
    leastFrameObjectiveLM(&d, &mm, &nn, x.data(), r.data(), &flag);
    double sum = 0.0;
    for (int i = 0; i < m; i += 2)
        sum += std::sqrt(r[size_t(i)] * r[size_t(i)] + r[size_t(i + 1)] * r[size_t(i + 1)]);
    int idx = 0;
    Vector3 position;
    Quaternion rotation;
    decodePose(d, x.data(), idx, position, rotation);
    camera->setTranslation(frame, position, 4, false);
    camera->setRotationQuaternion(frame, rotation, 4, false);
    return sum / double(m / 2);
}

bool leastRefineStructure(bool robust, UserTrack* tracker, const std::vector<Camera*>& cameras,
                          double hintDistance, double hintHalfWidth, int referenceFrame, double windowCentre,
                          double windowHalf, bool depthAllowed, bool refineOffsets, bool holdDepth)
{
    (void)hintDistance;
    (void)hintHalfWidth;
    (void)referenceFrame;
    (void)windowCentre;
    (void)windowHalf;
    (void)refineOffsets;
    if (!tracker || !depthAllowed || holdDepth)
        return true;
    LeastPointData d;
    d.weight = std::max(tracker->weight_, 0.0);
    d.hard = tracker->hard_;
    for (const Camera* c : cameras) {
        if (!c)
            continue;
        const UserTrackData* data = tracker->getTrackData(c->linkedId_);
        if (!data)
            continue;
        for (int f : cameraKeyFrames(*c)) {
            if (!data->isValidFrame(f))
                continue;
            d.projections.push_back(c->getProjectionMatrix(f));
            d.measured.push_back(data->getPosition(f));
        }
    }
    if (d.projections.size() < 2)
        return false;
    double x[3] = {tracker->solvedPos_.x, tracker->solvedPos_.y, tracker->solvedPos_.z};
    if (!CameraSolveNode::solveLM(robust, &leastPointObjectiveLM, &d, int(2 * d.projections.size()), 3, x, 1e-6))
        return false;
    if (!std::isfinite(x[0]) || !std::isfinite(x[1]) || !std::isfinite(x[2]))
        return false;
    tracker->solvedPos_ = Vector3(x[0], x[1], x[2]);
    return true;
}

bool leastRefineConstraint(bool robust, TrackerConstraint* constraint, const std::vector<Camera*>& cameras,
                           const std::vector<UserTrack*>& trackers, bool refineOffsets)
{
    (void)robust;
    (void)constraint;
    (void)cameras;
    (void)trackers;
    (void)refineOffsets;
    return false;
}

void leastFetchActiveConstraints(const std::vector<UserTrack*>& trackers, std::vector<TrackerConstraint*>& out)
{
    out.clear();
    for (UserTrack* t : trackers)
        if (t)
            t->constraintIndex_ = -1;
}
