#pragma once

// Small scenes for the structure and constraint tests: solved cameras of a
// known focal length keyed at whole frames, and trackers whose per-clip
// data are the projections of known 3-D points, optionally with noise.

#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "geometry/types/IntRectangle.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/UniqueId.h"

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace observed_scene {

constexpr double kFocal = 1500.0;

// The clip whose tracker data a camera sees.
inline void setCameraClip(Camera& camera, const UniqueId& clip)
{
    camera.linkedId_ = clip;
}

inline UniqueId cameraClip(const Camera& camera)
{
    return camera.linkedId_;
}

// A 1920x1080 camera of its own clip, keyed at each frame at position(f)
// and looking at target.
inline std::unique_ptr<Camera> makeCamera(const std::vector<int>& frames,
                                          const std::function<Vector3(int)>& position, const Vector3& target,
                                          int translationConstraint = 3)
{
    auto camera = std::make_unique<Camera>();
    camera->extents_ = IntRectangle(0, 1919, 0, 1079);
    setCameraClip(*camera, UniqueId::createRandom());
    camera->translationConstraint_ = translationConstraint;
    camera->setFocalLength(frames.front(), float(kFocal), Camera::FOCAL_PIXELS, 4);
    for (int f : frames) {
        camera->setTranslation(f, position(f), 4, true);
        camera->lookAt(f, target, 0.0, 4, true);
    }
    return camera;
}

// Frames first, first + 1, ..., last.
inline std::vector<int> frameRange(int first, int last)
{
    std::vector<int> frames;
    for (int f = first; f <= last; ++f)
        frames.push_back(f);
    return frames;
}

inline Point2 project(const Camera& camera, int frame, const Vector3& X)
{
    const Matrix3x4 P = camera.getProjectionMatrix(frame);
    const Vector3 h = mat34MulPoint(X, P);
    return {h.x / h.z, h.y / h.z};
}

// Gaussian image noise of a fixed seed.
class Noise
{
public:
    explicit Noise(double sigma, unsigned seed = 1234) : sigma_(sigma), engine_(seed) {}
    Point2 operator()()
    {
        if (sigma_ <= 0.0)
            return {};
        std::normal_distribution<double> d(0.0, sigma_);
        const double x = d(engine_);
        return {x, d(engine_)};
    }

private:
    double sigma_;
    std::mt19937 engine_;
};

// Adds a data block for the camera's clip holding the projections of X at
// the frames (plus noise).
inline void observe(UserTrack& tracker, const Camera& camera, const std::vector<int>& frames, const Vector3& X,
                    Noise& noise)
{
    UserTrackData data;
    data.clipId_ = cameraClip(camera);
    data.inPoint_ = frames.front();
    data.outPoint_ = frames.back();
    for (int f : frames)
        data.setKey(f, UserTrackData::TRACKED, project(camera, f, X) + noise(), 1.0f, Vector3());
    tracker.addTrackData(data);
}

// A tracker of X seen by every camera at every one of its key frames.
inline std::unique_ptr<UserTrack> makeTracker(const Vector3& X, const std::vector<const Camera*>& cameras,
                                              const std::vector<std::vector<int>>& frames, Noise& noise)
{
    auto tracker = std::make_unique<UserTrack>();
    for (size_t i = 0; i < cameras.size(); ++i)
        observe(*tracker, *cameras[i], frames[i], X, noise);
    return tracker;
}

} // namespace observed_scene
