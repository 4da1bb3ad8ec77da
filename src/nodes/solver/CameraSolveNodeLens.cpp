// Re-estimating the low-order lens distortion of a solved camera: the poses,
// focal lengths and tracker positions stay fixed, and the distortion
// coefficients are fitted so that the undistorted measurements of the solved
// trackers meet the projections of their 3-D positions.

#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/solver/LensRefineData.h"

#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/KvAssert.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// The coefficients of x keyed into lens at the key focal lengths: x[0 .. K-1]
// the low-order terms, then for the high-order model x[K .. 2K-1].
int keyCoefficients(LensModel& lens, const double* x, int keys, const double* keyFocals)
{
    int idx = 0;
    lens.removeAllKeys();
    for (int j = 0; j < keys; ++j)
        lens.setLowOrder(keyFocals[j],
                         float(boundedFromVariable(x[idx++], lens.minLow_, lens.maxLow_)));
    if (lens.model_ == LensModel::MODEL_HIGH_ORDER_)
        for (int j = 0; j < keys; ++j)
            lens.setHighOrder(keyFocals[j],
                              float(boundedFromVariable(x[idx++], lens.minHigh_, lens.maxHigh_)));
    lens.smoothCurves();
    return idx;
}

} // namespace

int CameraSolveNode::lensObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int*)
{
    LensRefineData& d = *static_cast<LensRefineData*>(data);
    const Camera& camera = *d.camera_;
    LensModel& lens = *d.lens_;

    const int idx = keyCoefficients(lens, x, d.num_keys_, d.key_focals_);
    KV_ASSERT(idx == *n);

    const IntRectangle& window = camera.extents_;
    int fidx = 0;
    for (const LensObservation& o : *d.observations_) {
        const Matrix3x4 P = camera.getProjectionMatrix(o.frame);
        const Vector3 X = o.tracker->getPosition(o.frame);
        const double w = 1.0 / (P(2, 0) * X.x + P(2, 1) * X.y + P(2, 2) * X.z + P(2, 3));
        const double px = (P(0, 0) * X.x + P(0, 1) * X.y + P(0, 2) * X.z + P(0, 3)) * w;
        const double py = (P(1, 0) * X.x + P(1, 1) * X.y + P(1, 2) * X.z + P(1, 3)) * w;
        const double focal = camera.getFocalLength(o.frame, Camera::FOCAL_MM);
        const Point2 measured = lens.inverseTransformPoint(o.frame, focal, window, window, Point2(o.x, o.y));
        double r[2];
        imageResidual(px, py, measured.x, measured.y, r, d.robust_ && !o.tracker->hard_);
        residuals[fidx++] = r[0] * o.tracker->weight_;
        residuals[fidx++] = r[1] * o.tracker->weight_;
    }
    KV_ASSERT(fidx == *m);
    return 1;
}

bool CameraSolveNode::refineLens(bool robust, Camera* camera, LensModel* lens, const std::vector<UserTrack*>& trackers)
{
    if (!camera || !lens || !lens->estimate_)
        return true;

    const int first = int(std::floor(camera->getInPoint() + 0.5));
    const int last = int(std::floor(camera->getOutPoint() + 0.5));
    if (last < first)
        return false;

    std::vector<const UserTrack*> used;
    std::vector<const UserTrackData*> usedData;
    for (const UserTrack* t : trackers) {
        if (!t || !t->solved_ || !t->active_)
            continue;
        if (const UserTrackData* data = t->getTrackData(camera->linkedId_)) {
            used.push_back(t);
            usedData.push_back(data);
        }
    }

    const bool variable = camera->getFocalType() == Camera::VARIABLE;
    double fmin = 0.0, fmax = 0.0;
    camera->getFocalLengthRange(fmin, fmax, Camera::FOCAL_MM);
    const int keys = variable ? 3 : 1;
    double keyFocals[3] = {fmin, fmin, fmin};
    if (variable)
        for (int j = 0; j < 3; ++j)
            keyFocals[j] = fmin + (fmax - fmin) * double(j) / 2.0;

    std::vector<LensObservation> observations;
    for (int frame = first; frame <= last; ++frame)
        for (size_t k = 0; k < used.size(); ++k)
            if (usedData[k]->isValidFrame(frame)) {
                const Point2 p = usedData[k]->getPosition(frame);
                observations.push_back(LensObservation{used[k], frame, p.x, p.y});
            }

    const bool highOrder = lens->model_ == LensModel::MODEL_HIGH_ORDER_;
    const int n = highOrder ? 2 * keys : keys;
    const int m = int(2 * observations.size());
    if (m < n)
        return false;

    // The fit works on a clone; the node's lens takes the result only when
    // the fit succeeds, so a failed fit leaves it exactly as it was.
    std::unique_ptr<LensModel> trial(lens->clone());
    trial->setConstant(!variable);

    std::vector<double> x;
    x.reserve(size_t(n));
    for (int j = 0; j < keys; ++j)
        x.push_back(boundedToVariable(trial->getLowOrder(keyFocals[j]), trial->minLow_, trial->maxLow_));
    if (highOrder)
        for (int j = 0; j < keys; ++j)
            x.push_back(boundedToVariable(trial->getHighOrder(keyFocals[j]), trial->minHigh_, trial->maxHigh_));

    LensRefineData data;
    data.observations_ = &observations;
    data.camera_ = camera;
    data.lens_ = trial.get();
    data.num_keys_ = keys;
    data.key_focals_ = keyFocals;

    if (!solveLM(robust, lensObjectiveLM, &data, m, n, x.data(), 1e-6))
        return false;
    for (double v : x)
        if (!std::isfinite(v))
            return false;

    lens->setConstant(!variable);
    keyCoefficients(*lens, x.data(), keys, keyFocals);
    lens->updateRanges();
    return true;
}
