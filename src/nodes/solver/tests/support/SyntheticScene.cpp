#include "support/SyntheticScene.h"

#include "support/SyntheticStereoNode.h"

#include "geometry/EulerAngles.h"
#include "geometry/LinearAlgebra.h"
#include "geometry/MatrixUtils.h"
#include "geometry/RandomGenerator.h"
#include "geometry/types/Matrix3.h"
#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double PI = 3.14159265358979323846;

Quaternion turned(const Quaternion& q, double pitch, double yaw)
{
    return quatMul(quaternionFromEulerDegrees(Vector3(pitch, yaw, 0.0), 0), q);
}

Vector3 zAxis(const Quaternion& q)
{
    const Matrix3 r = mat3FromQuaternion(q);
    return Vector3(r(0, 2), r(1, 2), r(2, 2));
}

} // namespace

Quaternion SyntheticScene::lookRotation(const Vector3& from, const Vector3& to)
{
    const Vector3 z = vec3Normalised(to - from);
    const Vector3 x = vec3Normalised(vec3Cross(Vector3(0.0, -1.0, 0.0), z));
    const Vector3 y = vec3Cross(z, x);
    Matrix3 r;
    for (int i = 0; i < 3; ++i) {
        r(i, 0) = x[i];
        r(i, 1) = y[i];
        r(i, 2) = z[i];
    }
    return quatFromMatrix3(r);
}

SyntheticScene::SyntheticScene() : SyntheticScene(Options()) {}

SyntheticScene::SyntheticScene(const Options& options) : options_(options)
{
    options_.frames = std::max(options_.frames, 1);
    options_.points = std::max(options_.points, 0);
    std::unique_ptr<Raster> description(
        createRaster("format", Pix::RGBA8_, 0, options_.width - 1, 0, options_.height - 1, false));
    clip_.setRasterTemplate(*description);
    clip_.setFrameRange(firstFrame(), lastFrame());
    secondClip_.setRasterTemplate(*description);
    secondClip_.setFrameRange(firstFrame(), lastFrame());

    buildPath();

    trueCamera_ = std::make_unique<Camera>();
    trueCamera_->initFromFootage(IntRectangle(0, options_.width - 1, 0, options_.height - 1), 24.0, 1.0,
                                 firstFrame(), lastFrame());
    trueCamera_->linkedId_ = clip_.getId();
    trueCamera_->setFocalLength(firstFrame(), float(options_.focalPixels), Camera::FOCAL_PIXELS, 4);
    for (int f = firstFrame(); f <= lastFrame(); ++f) {
        trueCamera_->setTranslation(f, truePosition(f), 4, false);
        trueCamera_->setRotationQuaternion(f, trueRotation(f), 4, false);
    }
    trueSecondCamera_.reset(trueCamera_->clone());
    trueSecondCamera_->createNewId();
    trueSecondCamera_->linkedId_ = secondClip_.getId();
    trueSecondCamera_->stereo_ = true;
    for (int f = firstFrame(); f <= lastFrame(); ++f)
        trueSecondCamera_->setStereoPose(f, truePosition(f), trueRotation(f), rigOffsets(), rigAngles());

    if (options_.stereo) {
        node_ = std::make_unique<SyntheticStereoNode>("Synthetic stereo solve");
        node_->setInterocular(0.0, options_.interocular, 3);
        node_->setInterocularState(0);
        if (options_.convergence >= 0.0) {
            node_->setConvergence(0.0, options_.convergence, 3);
            node_->setConvergenceState(1);
        } else {
            node_->setConvergenceState(0);
        }
    } else {
        node_ = std::make_unique<CameraSolveNode>("Synthetic solve");
    }
    const int inputs = options_.stereo ? 2 : 1;
    for (int input = 0; input < inputs; ++input) {
        node_->setNodeRasterClip(input, input == 0 ? &clip_ : &secondClip_);
        node_->setInputFrameRange(input, firstFrame(), lastFrame());
    }
    node_->resizeCameras();
    for (int input = 0; input < inputs; ++input) {
        auto* camera = new Camera();
        camera->initFromFootage(IntRectangle(0, options_.width - 1, 0, options_.height - 1), 24.0, 1.0,
                                firstFrame(), lastFrame());
        camera->linkedId_ = (input == 0 ? clip_ : secondClip_).getId();
        camera->name_ = input == 0 ? "Camera01" : "Camera02";
        camera->stereo_ = input == 1;
        camera->setFocalType(Camera::CONSTANT);
        camera->setFocalLength(firstFrame(), float(options_.focalPixels), Camera::FOCAL_PIXELS, 4);
        camera->setFocalStatus(options_.focalStatus);
        node_->setCamera(unsigned(input), camera);
    }

    buildTrackers();
}

SyntheticScene::~SyntheticScene() = default;

void SyntheticScene::buildPath()
{
    const int n = options_.frames;
    const Vector3 target(0.0, 0.0, 0.0);
    for (int i = 0; i < n; ++i) {
        const double t = n > 1 ? double(i) / double(n - 1) : 0.0;
        Vector3 p;
        Quaternion q;
        switch (options_.path) {
        case ROTATION_ONLY:
            p = Vector3(0.0, 1.0, 18.0);
            q = turned(lookRotation(p, target), 3.0 * std::sin(PI * t), -8.0 + 16.0 * t);
            break;
        case OFF_CENTRE: {
            const Vector3 pivot(0.0, 1.0, 18.0);
            q = turned(lookRotation(pivot, target), 2.0 * std::sin(PI * t), -12.0 + 24.0 * t);
            p = pivot + zAxis(q) * 0.5;
            break;
        }
        case LINEAR:
            p = Vector3(-4.0 + 8.0 * t, 1.0, 18.0);
            q = turned(lookRotation(Vector3(0.0, 1.0, 18.0), target), 0.0, -3.0 + 6.0 * t);
            break;
        case PLANAR: {
            const double a = (-25.0 + 50.0 * t) * PI / 180.0;
            p = Vector3(18.0 * std::sin(a), 1.0, 18.0 * std::cos(a) + 2.0 * std::sin(2.0 * a));
            q = lookRotation(p, target);
            break;
        }
        case SMOOTH:
        default: {
            const double a = (-20.0 + 40.0 * t) * PI / 180.0;
            p = Vector3(18.0 * std::sin(a), 1.0 + 1.5 * t, 18.0 * std::cos(a));
            q = lookRotation(p, target + Vector3(0.5 * std::sin(2.0 * PI * t), 0.0, 0.0));
            break;
        }
        }
        positions_.push_back(p);
        rotations_.push_back(q);
    }
}

void SyntheticScene::buildTrackers()
{
    RandomGenerator random(options_.seed);
    for (int i = 0; i < options_.points; ++i)
        points_.emplace_back(-6.0 + 12.0 * random.uniform(), -3.0 + 6.0 * random.uniform(),
                             -4.0 + 8.0 * random.uniform());

    const int first = firstFrame(), last = lastFrame();
    outliers_.assign(size_t(options_.points), std::vector<bool>(size_t(options_.frames), false));
    secondOutliers_ = outliers_;
    for (int i = 0; i < options_.points; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "Tracker%04d", i);
        auto* tracker = new UserTrack(name, false);
        node_->getTrackers().push_back(tracker);

        int from = first, to = last;
        if (options_.lifetime > 0) {
            const int span = options_.lifetime + int(random.index(uint32_t(options_.lifetime + 1)));
            from = first + int(random.index(uint32_t(std::max(1, options_.frames - span + 1))));
            to = std::min(last, from + span - 1);
        }
        addTrackData(*tracker, i, from, to, false, random);
        if (options_.stereo)
            addTrackData(*tracker, i, from, to, true, random);
    }
}

void SyntheticScene::addTrackData(UserTrack& tracker, int i, int from, int to, bool second, RandomGenerator& random)
{
    const Camera& camera = second ? *trueSecondCamera_ : *trueCamera_;
    // The longest run of frames inside the span where the point is in the
    // picture and in front of the camera.
    int bestStart = -1, bestLength = 0, runStart = -1;
    for (int f = from; f <= to + 1; ++f) {
        bool seen = false;
        if (f <= to) {
            const Matrix3x4 p = camera.getProjectionMatrix(f);
            const Vector3& x = points_[size_t(i)];
            const double depth = p(2, 0) * x.x + p(2, 1) * x.y + p(2, 2) * x.z + p(2, 3);
            const Point2 image = project(x, f, second);
            seen = depth > 0.1 && image.x >= 0.0 && image.y >= 0.0 && image.x <= options_.width - 1 &&
                   image.y <= options_.height - 1;
        }
        if (seen && runStart < 0)
            runStart = f;
        if (!seen && runStart >= 0) {
            if (f - runStart > bestLength) {
                bestLength = f - runStart;
                bestStart = runStart;
            }
            runStart = -1;
        }
    }
    if (bestLength < 2)
        return;
    std::vector<std::vector<bool>>& outliers = second ? secondOutliers_ : outliers_;
    UserTrackData data;
    data.clipId_ = (second ? secondClip_ : clip_).getId();
    data.inPoint_ = bestStart;
    data.outPoint_ = bestStart + bestLength - 1;
    for (int f = data.inPoint_; f <= data.outPoint_; ++f) {
        Point2 image = project(points_[size_t(i)], f, second);
        if (options_.outliers > 0.0 && random.uniform() < options_.outliers) {
            image = Point2(random.uniform() * (options_.width - 1), random.uniform() * (options_.height - 1));
            outliers[size_t(i)][size_t(f - firstFrame())] = true;
        } else if (options_.noise > 0.0) {
            image.x += options_.noise * random.gaussian();
            image.y += options_.noise * random.gaussian();
        }
        data.setKey(f, UserTrackData::TRACKED, image, 1.0f, Vector3());
    }
    tracker.addTrackData(data);
}

Vector3 SyntheticScene::truePosition(int frame) const
{
    const int i = std::clamp(frame - firstFrame(), 0, options_.frames - 1);
    return positions_[size_t(i)];
}

Quaternion SyntheticScene::trueRotation(int frame) const
{
    const int i = std::clamp(frame - firstFrame(), 0, options_.frames - 1);
    return rotations_[size_t(i)];
}

Vector3 SyntheticScene::rigOffsets() const
{
    return Vector3(options_.interocular, 0.0, 0.0);
}

Vector3 SyntheticScene::rigAngles() const
{
    return Vector3(0.0, options_.convergence, 0.0);
}

Point2 SyntheticScene::project(const Vector3& point, int frame, bool second) const
{
    Matrix3x4 p;
    if (second)
        stereoProjectionMatrix(p, truePosition(frame), trueRotation(frame), focalToVariable(options_.focalPixels),
                               rigOffsets(), rigAngles(), 1.0, trueCamera_->getImageCentre());
    else
        cameraProjectionMatrix(p, truePosition(frame), trueRotation(frame), focalToVariable(options_.focalPixels),
                               1.0, trueCamera_->getImageCentre());
    const double w = 1.0 / (p(2, 0) * point.x + p(2, 1) * point.y + p(2, 2) * point.z + p(2, 3));
    return {(p(0, 0) * point.x + p(0, 1) * point.y + p(0, 2) * point.z + p(0, 3)) * w,
            (p(1, 0) * point.x + p(1, 1) * point.y + p(1, 2) * point.z + p(1, 3)) * w};
}

bool SyntheticScene::isOutlier(int tracker, int frame, bool second) const
{
    const std::vector<std::vector<bool>>& outliers = second ? secondOutliers_ : outliers_;
    if (tracker < 0 || tracker >= int(outliers.size()) || frame < firstFrame() || frame > lastFrame())
        return false;
    return outliers[size_t(tracker)][size_t(frame - firstFrame())];
}

void SyntheticScene::keyTrueMotion(int first, int last, int keyFlags)
{
    Camera* camera = node_ ? node_->getCamera(0) : nullptr;
    if (!camera)
        return;
    for (int f = std::max(first, firstFrame()); f <= std::min(last, lastFrame()); ++f) {
        camera->setTranslation(f, truePosition(f), keyFlags, false);
        camera->setRotationQuaternion(f, trueRotation(f), keyFlags, false);
    }
}

void SyntheticScene::solveTrackersAtTruth()
{
    if (!node_)
        return;
    const std::vector<UserTrack*>& trackers = node_->getTrackers();
    for (size_t i = 0; i < trackers.size() && i < points_.size(); ++i) {
        if (!trackers[i]->getTrackData(clip_.getId()))
            continue;
        trackers[i]->solved_ = true;
        trackers[i]->solvedPos_ = points_[i];
    }
}

void SyntheticScene::solvedPointPairs(std::vector<Vector3>& solved, std::vector<Vector3>& truth) const
{
    solved.clear();
    truth.clear();
    if (!node_)
        return;
    const std::vector<UserTrack*>& trackers = node_->getTrackers();
    for (size_t i = 0; i < trackers.size() && i < points_.size(); ++i) {
        if (!trackers[i]->solved_)
            continue;
        solved.push_back(trackers[i]->solvedPos_);
        truth.push_back(points_[i]);
    }
}

double SyntheticScene::alignedRmsError(const std::vector<Vector3>& solved, const std::vector<Vector3>& truth)
{
    double scale = 1.0;
    Quaternion rotation;
    Vector3 translation;
    return alignedRmsError(solved, truth, scale, rotation, translation);
}

double SyntheticScene::alignedRmsError(const std::vector<Vector3>& solved, const std::vector<Vector3>& truth,
                                       double& scale, Quaternion& rotation, Vector3& translation)
{
    const size_t n = solved.size();
    if (n < 3 || truth.size() != n)
        return -1.0;
    Vector3 mx, my;
    for (size_t i = 0; i < n; ++i) {
        mx += solved[i];
        my += truth[i];
    }
    mx *= 1.0 / double(n);
    my *= 1.0 / double(n);
    // Covariance of truth against solved, column-major for LAPACK.
    double sigma[9] = {};
    double varX = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Vector3 x = solved[i] - mx, y = truth[i] - my;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                sigma[r + 3 * c] += y[r] * x[c] / double(n);
        varX += vec3Dot(x, x) / double(n);
    }
    double u[9], d[3], vt[9];
    if (varX <= 0.0 || !svdFull(sigma, 3, 3, u, d, vt))
        return -1.0;
    Matrix3 U, V;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            U(r, c) = u[r + 3 * c];
            V(r, c) = vt[c + 3 * r];
        }
    const double s3 = mat3Determinant(U) * mat3Determinant(V) < 0.0 ? -1.0 : 1.0;
    Matrix3 S = mat3Identity();
    S(2, 2) = s3;
    const Matrix3 R = mat3Mul(mat3Mul(U, S), mat3Transpose(V));
    scale = (d[0] + d[1] + s3 * d[2]) / varX;
    translation = my - mat3MulVec3(mx, R) * scale;
    rotation = quatFromMatrix3(R);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Vector3 e = mat3MulVec3(solved[i], R) * scale + translation - truth[i];
        sum += vec3Dot(e, e);
    }
    return std::sqrt(sum / double(n));
}
