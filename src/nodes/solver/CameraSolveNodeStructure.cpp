// Structure solve: a tracker's 3-D point from the solved cameras that see
// it. Unsurveyed points slide along the viewing ray of one reference
// observation (an inverse distance and, optionally, an image offset of at
// most two pixels); surveyed points move only inside their survey box.
// Cameras are never changed here.

#include "nodes/solver/CameraSolveNode.h"

#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/solver/CameraSolveStructureData.h"
#include "nodes/solver/CameraSolveStructureSurveyData.h"
#include "nodes/solver/TransformKeyFrames.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Image offsets of the reference point stay within this many pixels.
constexpr double kOffsetLimit = 2.0;
constexpr double kEpsfcn = 1e-6;

// The observations of one tracker, in camera-list order and, within a
// camera, in key order.
struct Observations
{
    std::vector<const Camera*> camera;
    std::vector<int> frame;
    std::vector<double> uv;
    std::vector<double> P;
    std::vector<double> weight;

    int size() const { return int(frame.size()); }

    void reserve(int n)
    {
        camera.reserve(n);
        frame.reserve(n);
        uv.reserve(2 * size_t(n));
        P.reserve(12 * size_t(n));
        weight.reserve(n);
    }

    void add(const Camera* c, int f, const Point2& measured, const Matrix3x4& projection)
    {
        camera.push_back(c);
        frame.push_back(f);
        uv.push_back(measured.x);
        uv.push_back(measured.y);
        P.insert(P.end(), projection.m, projection.m + 12);
        weight.push_back(1.0);
    }

    Matrix3x4 projection(int i) const
    {
        Matrix3x4 m;
        for (int k = 0; k < 12; ++k)
            m[k] = P[12 * size_t(i) + k];
        return m;
    }
};

// The clip whose tracker data a camera sees.
const UniqueId& cameraClipId(const Camera& camera)
{
    return camera.linkedId_;
}

const UserTrackData* trackerDataFor(const UserTrack& tracker, const Camera* camera)
{
    return camera ? tracker.getTrackData(cameraClipId(*camera)) : nullptr;
}

// Key frames of every camera whose clip the tracker has data for.
int keyFrameSum(const std::vector<Camera*>& cameras, const UserTrack& tracker)
{
    int sum = 0;
    for (const Camera* camera : cameras)
        if (trackerDataFor(tracker, camera))
            sum += transformKeyCount(*camera);
    return sum;
}

// One observation per whole key frame where the tracker's data is valid:
// keys that round onto the same frame give one observation.
void collectObservations(const std::vector<Camera*>& cameras, const UserTrack& tracker, int reserve,
                         Observations& obs)
{
    obs.reserve(reserve);
    for (const Camera* camera : cameras) {
        const UserTrackData* data = trackerDataFor(tracker, camera);
        if (!data)
            continue;
        for (int frame : transformKeyFrames(*camera))
            if (data->isValidFrame(frame))
                obs.add(camera, frame, data->getPosition(frame), camera->getProjectionMatrix(frame));
    }
}

// The observation of the first camera at the reference frame; without one,
// the middle of the first camera's observations, or the first observation
// when that camera has none. atReference tells which case held.
int pickReference(const Observations& obs, const Camera* firstCamera, int referenceFrame, bool& atReference)
{
    atReference = false;
    int first = -1;
    int last = -1;
    for (int i = 0; i < obs.size(); ++i) {
        if (!firstCamera || obs.camera[i] != firstCamera)
            continue;
        if (obs.frame[i] == referenceFrame) {
            atReference = true;
            return i;
        }
        if (first < 0)
            first = i;
        last = i;
    }
    if (first < 0)
        return 0;
    const int middle = (first + last) / 2;
    return obs.camera[middle] == firstCamera ? middle : 0;
}

void setReference(CameraSolveStructureData& data, const Observations& obs, int reference)
{
    data.ref_index_ = reference;
    data.ref_centre_ = obs.camera[reference]->getTranslation(obs.frame[reference]);
    data.ref_Pinv_ = mat34Inverse(obs.projection(reference));
}

void setObservations(CameraSolveStructureData& data, const Observations& obs)
{
    data.num_obs_ = obs.size();
    data.obs_uv_ = obs.uv.data();
    data.obs_P_ = obs.P.data();
    data.obs_weight_ = obs.weight.data();
}

// The point of the ray the variables pick; idx receives how many were read.
Vector3 structurePoint(const CameraSolveStructureData& data, const double* x, int& idx)
{
    idx = 0;
    double dx = 0.0;
    double dy = 0.0;
    if (data.solve_offsets_) {
        dx = boundedFromVariable(x[idx++], -kOffsetLimit, kOffsetLimit);
        dy = boundedFromVariable(x[idx++], -kOffsetLimit, kOffsetLimit);
    }
    const double u = data.solve_depth_ ? x[idx++] : data.inv_depth_;
    const double d = depthFromVariable(u, data.dist_centre_, data.dist_half_);
    const double* uv = data.obs_uv_ + 2 * data.ref_index_;
    return offsetRayPoint(data.ref_Pinv_, data.ref_centre_, Point2(uv[0], uv[1]), Point2(dx, dy), d);
}

Vector3 surveyPoint(const CameraSolveStructureSurveyData& data, const double* x)
{
    const double s = data.survey_unc_;
    return data.survey_pos_ + Vector3(boundedFromVariable(x[0], -s, s), boundedFromVariable(x[1], -s, s),
                                      boundedFromVariable(x[2], -s, s));
}

// Writes the weighted image residuals of X over the observations.
void observationResiduals(const Vector3& X, int numObs, const double* uv, const double* P, const double* weight,
                          bool robust, double* residuals, int& fidx)
{
    for (int i = 0; i < numObs; ++i) {
        const double* a = P + 12 * i;
        const double w = a[8] * X.x + a[9] * X.y + a[10] * X.z + a[11];
        const double px = (a[0] * X.x + a[1] * X.y + a[2] * X.z + a[3]) / w;
        const double py = (a[4] * X.x + a[5] * X.y + a[6] * X.z + a[7]) / w;
        double r[2];
        imageResidual(px, py, uv[2 * i], uv[2 * i + 1], r, robust);
        residuals[fidx++] = r[0] * weight[i];
        residuals[fidx++] = r[1] * weight[i];
    }
}

Point2 project(const Vector3& X, const double* a)
{
    const double w = a[8] * X.x + a[9] * X.y + a[10] * X.z + a[11];
    return {(a[0] * X.x + a[1] * X.y + a[2] * X.z + a[3]) / w, (a[4] * X.x + a[5] * X.y + a[6] * X.z + a[7]) / w};
}

// Mean distance in pixels between measured and projected positions.
double meanError(const Observations& obs, const Vector3& X)
{
    if (obs.size() == 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < obs.size(); ++i) {
        const Point2 p = project(X, obs.P.data() + 12 * size_t(i));
        sum += std::hypot(obs.uv[2 * size_t(i)] - p.x, obs.uv[2 * size_t(i) + 1] - p.y);
    }
    return sum / obs.size();
}

} // namespace

int CameraSolveNode::structureObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int*)
{
    const auto& d = *static_cast<const CameraSolveStructureData*>(data);
    int idx = 0;
    const Vector3 X = structurePoint(d, x, idx);
    KV_ASSERT(idx == *n);
    int fidx = 0;
    observationResiduals(X, d.num_obs_, d.obs_uv_, d.obs_P_, d.obs_weight_, d.robust_ && !d.hard_, residuals, fidx);
    KV_ASSERT(fidx == *m);
    return 1;
}

int CameraSolveNode::structureSurveyObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals,
                                                int*)
{
    const auto& d = *static_cast<const CameraSolveStructureSurveyData*>(data);
    KV_ASSERT(*n == 3);
    const Vector3 X = surveyPoint(d, x);
    int fidx = 0;
    observationResiduals(X, d.num_obs_, d.obs_uv_, d.obs_P_, d.obs_weight_, d.robust_ && !d.hard_, residuals, fidx);
    KV_ASSERT(fidx == *m);
    return 1;
}

double CameraSolveNode::solveStructure(bool robust, const std::vector<Camera*>& cameras, UserTrack* tracker,
                                       double initialDistance, bool solveOffsets, int minObservations) const
{
    KV_ASSERT(tracker);
    if (!tracker)
        return -1.0;
    const int keySum = keyFrameSum(cameras, *tracker);
    if (keySum < 2)
        return -1.0;

    Observations obs;
    collectObservations(cameras, *tracker, keySum, obs);
    int contributing = 0;
    bool movingCameraTwice = false;
    for (const Camera* camera : cameras) {
        if (!camera)
            continue;
        int count = 0;
        for (const Camera* c : obs.camera)
            count += c == camera ? 1 : 0;
        contributing += count > 0 ? 1 : 0;
        const int tc = camera->translationConstraint_;
        if (count >= 2 && (tc == 3 || tc == 4 || tc == 5))
            movingCameraTwice = true;
    }
    if (obs.size() < std::max(minObservations, 2))
        return -1.0;

    CameraSolveStructureData data;
    setObservations(data, obs);
    bool atReference = false;
    const int reference = pickReference(obs, cameras.empty() ? nullptr : cameras[0], initialFrameA_, atReference);
    setReference(data, obs, reference);

    const bool depthSolvable = contributing >= 2 || movingCameraTwice;
    const int numVariables = (solveOffsets ? 2 : 0) + (depthSolvable ? 1 : 0);
    const double* uv = obs.uv.data() + 2 * size_t(reference);
    if (numVariables == 0) {
        if (cameras.size() > 1)
            return -1.0;
        tracker->solvedPos_ =
            offsetRayPoint(data.ref_Pinv_, data.ref_centre_, Point2(uv[0], uv[1]), Point2(), initialDistance);
        tracker->solved_ = true;
        return meanError(obs, tracker->solvedPos_);
    }

    data.solve_offsets_ = solveOffsets;
    data.solve_depth_ = depthSolvable;
    data.hard_ = tracker->hard_;
    data.inv_depth_ = inverseDepth(initialDistance);
    structureWindow(*tracker, atReference, data.dist_centre_, data.dist_half_);

    double x[3];
    int idx = 0;
    if (solveOffsets) {
        x[idx++] = boundedToVariable(0.0, -kOffsetLimit, kOffsetLimit);
        x[idx++] = boundedToVariable(0.0, -kOffsetLimit, kOffsetLimit);
    }
    if (depthSolvable)
        x[idx++] = data.inv_depth_;
    if (!solveLM(robust, &CameraSolveNode::structureObjectiveLM, &data, 2 * obs.size(), numVariables, x, kEpsfcn))
        return -1.0;

    int used = 0;
    tracker->solvedPos_ = structurePoint(data, x, used);
    KV_ASSERT(used == numVariables);
    tracker->solved_ = true;
    return meanError(obs, tracker->solvedPos_);
}

bool CameraSolveNode::solveStructureFromCamera(const Camera* camera, const UserTrack* tracker,
                                               const UserTrackData* trackData, int count, const int* frames,
                                               const Camera* const* frameCameras, double initialDistance,
                                               bool solveOffsets, bool hard, Vector3& point) const
{
    point = Vector3();
    if (!camera || !trackData || count < 2)
        return false;

    Observations obs;
    obs.reserve(count);
    int reference = -1;
    for (int i = 0; i < count; ++i) {
        if (frameCameras[i] != camera || !trackData->isValidFrame(frames[i]))
            continue;
        if (reference < 0 && frames[i] == initialFrameA_)
            reference = obs.size();
        obs.add(camera, frames[i], trackData->getPosition(frames[i]), camera->getProjectionMatrix(frames[i]));
    }
    if (obs.size() < 2)
        return false;
    const bool atReference = reference >= 0;
    if (!atReference)
        reference = 0;

    CameraSolveStructureData data;
    setObservations(data, obs);
    setReference(data, obs, reference);
    data.solve_offsets_ = solveOffsets;
    data.solve_depth_ = true;
    data.hard_ = hard;
    data.inv_depth_ = inverseDepth(initialDistance);
    if (tracker)
        structureWindow(*tracker, atReference, data.dist_centre_, data.dist_half_);
    else
        getTrackerDistanceRange(data.dist_centre_, data.dist_half_);

    double x[3];
    int n = 0;
    if (solveOffsets) {
        x[n++] = boundedToVariable(0.0, -kOffsetLimit, kOffsetLimit);
        x[n++] = boundedToVariable(0.0, -kOffsetLimit, kOffsetLimit);
    }
    x[n++] = data.inv_depth_;
    if (!solveLM(false, &CameraSolveNode::structureObjectiveLM, &data, 2 * obs.size(), n, x, kEpsfcn))
        return false;
    int used = 0;
    point = structurePoint(data, x, used);
    KV_ASSERT(used == n);
    return true;
}

bool CameraSolveNode::refineStructure(bool robust, UserTrack* tracker, const std::vector<Camera*>& cameras,
                                      double hintDistance, double hintHalfWidth, int referenceFrame,
                                      double windowCentre, double windowHalf, bool depthAllowed, bool refineOffsets,
                                      bool holdDepth)
{
    const bool solveDepth = depthAllowed && !holdDepth;
    if (!refineOffsets && !solveDepth)
        return true;
    KV_ASSERT(tracker);
    if (!tracker)
        return false;
    KV_ASSERT(tracker->solved_);
    if (!tracker->solved_)
        return false;
    if (tracker->survey_ && !(tracker->surveyUncertainty_ > 0.0))
        return true;

    const int keySum = keyFrameSum(cameras, *tracker);
    if (keySum < 2)
        return true;
    Observations obs;
    collectObservations(cameras, *tracker, keySum, obs);
    if (obs.size() < 2)
        return false;
    const Vector3 solved = tracker->getPosition(-1);

    if (tracker->survey_) {
        const double s = tracker->surveyUncertainty_;
        CameraSolveStructureSurveyData data;
        data.num_obs_ = obs.size();
        data.obs_uv_ = obs.uv.data();
        data.obs_P_ = obs.P.data();
        data.obs_weight_ = obs.weight.data();
        data.hard_ = tracker->hard_;
        data.survey_pos_ = tracker->surveyPos_;
        data.survey_unc_ = s;
        const Vector3 offset = solved - tracker->surveyPos_;
        double x[3] = {boundedToVariable(offset.x, -s, s), boundedToVariable(offset.y, -s, s),
                       boundedToVariable(offset.z, -s, s)};
        if (!solveLM(robust, &CameraSolveNode::structureSurveyObjectiveLM, &data, 2 * obs.size(), 3, x, kEpsfcn))
            return false;
        tracker->solvedPos_ = surveyPoint(data, x);
        return true;
    }

    CameraSolveStructureData data;
    setObservations(data, obs);
    bool atReference = false;
    const int reference = pickReference(obs, cameras.empty() ? nullptr : cameras[0], referenceFrame, atReference);
    setReference(data, obs, reference);
    data.solve_offsets_ = refineOffsets;
    data.solve_depth_ = solveDepth;
    data.hard_ = tracker->hard_;
    data.inv_depth_ = inverseDepth(vec3Length(solved - data.ref_centre_));
    if (atReference && hintDistance > 0.0) {
        data.dist_centre_ = hintDistance;
        data.dist_half_ = hintHalfWidth;
    } else {
        data.dist_centre_ = windowCentre;
        data.dist_half_ = windowHalf;
    }

    double x[3];
    int n = 0;
    if (refineOffsets) {
        const Point2 p = project(solved, obs.P.data() + 12 * size_t(reference));
        const double* uv = obs.uv.data() + 2 * size_t(reference);
        x[n++] = boundedToVariable(p.x - uv[0], -kOffsetLimit, kOffsetLimit);
        x[n++] = boundedToVariable(p.y - uv[1], -kOffsetLimit, kOffsetLimit);
    }
    if (solveDepth)
        x[n++] = data.inv_depth_;
    if (!solveLM(robust, &CameraSolveNode::structureObjectiveLM, &data, 2 * obs.size(), n, x, kEpsfcn))
        return false;
    int used = 0;
    tracker->solvedPos_ = structurePoint(data, x, used);
    KV_ASSERT(used == n);
    return true;
}

void CameraSolveNode::structureWindow(const UserTrack& tracker, bool atReference, double& centre,
                                      double& half) const
{
    if (atReference && getTrackerDistance(tracker, centre, half))
        return;
    getTrackerDistanceRange(centre, half);
}
