// The whole camera solve (CameraSolveNode::solve) of the shared synthetic
// shot of bench/SyntheticSolveScene.h: 200 frames of a 1920 x 1080 camera,
// 2,000 points tracked over limited spans with 0.5-pixel noise, the focal
// length unknown. The solve starts from the tracks alone (the peers' common
// start is not used: finding the initial frames and motion is part of the
// work). Counters:
//   rms_px           RMS reprojection distance over the observations of the
//                    solved trackers at the solved frames (the peers' figure)
//   solved_frames    frames with a solved pose
//   solved_points    trackers with a solved 3-D position
//   focal_error_pct  solved focal length against the truth, percent
// The wall time is that of one whole solve on all processors. On the
// development machine (16 cores shared with other builds, RelWithDebInfo;
// the peers measured alongside at the same load):
//                        wall     rms_px   frames  points  focal error
//   200 frames, 2,000    75.0 s   0.7048   200     2,000   -0.14 %
//   60 frames, 300       37.4 s   0.6802   60      300     +0.01 %
// at a load average near 4 (95 s and 38 s near 30; an earlier measurement
// took 361 s and 123 s at 25 to 49). 0.5-pixel noise per coordinate puts the
// least-squares RMS near 0.7.
//
// The peers bundle-adjust the shot's common start with the same residuals
// (one focal length, plain least squares; both hold frame 0 and the scale
// alike):
//                        Ceres (CeresBundleBench)   colmap bundle_adjuster
//                                                   our stopping  defaults
//   200 frames, 2,000    1.03 s   0.6932 px         1.95 s        5.5 s
//   60 frames, 300       0.089 s  0.6797 px         0.22 s        0.79 s
// (colmap reaches Ceres' RMS in every run). So the whole solve takes 73
// times Ceres' 1.03 s, 38 times colmap's 1.95 s and 14 times colmap's
// default 5.5 s; on the small shot 420, 170 and 47 times. Its RMS is 1.7 %
// and 0.1 % above theirs. The comparison flatters the peers: they start
// within 25 px RMS of the answer and only polish it, where the solve finds
// the initial frames and motion from the tracks, grows frame by frame and
// refines robustly (robust weights lift the plain RMS a little).
#include "SyntheticSolveScene.h"

#include "clips/RasterClip.h"
#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/solver/CameraSolveNode.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The node of the shot: one input on the clip, a camera with the picture's
// window and an unknown constant focal length, one tracker per point.
struct BenchShot
{
    explicit BenchShot(const SyntheticSolveScene& scene)
    {
        std::unique_ptr<Raster> format(
            createRaster("format", Pix::RGBA8_, 0, scene.width - 1, 0, scene.height - 1, false));
        clip.setRasterTemplate(*format);
        const int last = int(scene.poses.size()) - 1;
        clip.setFrameRange(0, last);
        node = std::make_unique<CameraSolveNode>("Bench solve");
        node->setNodeRasterClip(0, &clip);
        node->setInputFrameRange(0, 0, last);
        node->resizeCameras();
        auto* camera = new Camera();
        camera->initFromFootage(IntRectangle(0, scene.width - 1, 0, scene.height - 1), 24.0, 1.0, 0, last);
        camera->linkedId_ = clip.getId();
        camera->setFocalType(Camera::CONSTANT);
        camera->setFocalStatus(Camera::UNKNOWN);
        node->setCamera(0, camera);

        std::vector<UserTrackData> data(scene.points.size());
        for (const SyntheticSolveScene::Observation& o : scene.observations) {
            UserTrackData& d = data[size_t(o.point)];
            if (d.inPoint_ < 0) {
                d.clipId_ = clip.getId();
                d.inPoint_ = o.frame;
            }
            d.outPoint_ = o.frame;
            d.setKey(o.frame, UserTrackData::TRACKED, Point2(o.x, o.y), 1.0f, Vector3());
        }
        for (size_t i = 0; i < data.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "Tracker%04d", int(i));
            auto* tracker = new UserTrack(name, false);
            if (data[i].inPoint_ >= 0)
                tracker->addTrackData(data[i]);
            node->getTrackers().push_back(tracker);
        }
    }

    RasterClip clip;
    std::unique_ptr<CameraSolveNode> node;
};

// RMS reprojection distance over the observations of solved trackers at
// solved frames; also counts what was solved.
double solvedRms(const SyntheticSolveScene& scene, const CameraSolveNode& node, int& frames, int& points)
{
    const Camera& camera = *node.getCamera(0);
    const std::vector<UserTrack*>& trackers = node.getTrackers();
    std::vector<Matrix3x4> projections(scene.poses.size());
    std::vector<bool> solvedFrame(scene.poses.size(), false);
    frames = 0;
    for (size_t f = 0; f < scene.poses.size(); ++f) {
        if (!camera.isKeyFrame(double(f), Camera::TRANSLATION | Camera::ROTATION))
            continue;
        solvedFrame[f] = true;
        ++frames;
        cameraProjectionMatrix(projections[f], camera.getTranslation(double(f)),
                               camera.getRotationQuaternion(double(f)),
                               focalToVariable(camera.getFocalLength(double(f), Camera::FOCAL_PIXELS)),
                               camera.pixelAspect_, camera.getImageCentre());
    }
    points = 0;
    for (const UserTrack* t : trackers)
        points += t->solved_ ? 1 : 0;
    double sum = 0.0;
    long count = 0;
    for (const SyntheticSolveScene::Observation& o : scene.observations) {
        const UserTrack* t = trackers[size_t(o.point)];
        if (!t->solved_ || !solvedFrame[size_t(o.frame)])
            continue;
        const Matrix3x4& p = projections[size_t(o.frame)];
        const Vector3& x = t->solvedPos_;
        const double w = 1.0 / (p(2, 0) * x.x + p(2, 1) * x.y + p(2, 2) * x.z + p(2, 3));
        const double dx = (p(0, 0) * x.x + p(0, 1) * x.y + p(0, 2) * x.z + p(0, 3)) * w - o.x;
        const double dy = (p(1, 0) * x.x + p(1, 1) * x.y + p(1, 2) * x.z + p(1, 3)) * w - o.y;
        sum += dx * dx + dy * dy;
        ++count;
    }
    return count ? std::sqrt(sum / double(count)) : -1.0;
}

void BM_CameraSolve(benchmark::State& state)
{
    SyntheticSolveScene::Options options;
    options.frames = int(state.range(0));
    options.points = int(state.range(1));
    const SyntheticSolveScene scene = SyntheticSolveScene::make(options);
    double rms = -1.0, focalError = 0.0;
    int frames = 0, points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchShot shot(scene);
        state.ResumeTiming();
        shot.node->solveAll(&shot.clip, false, false, nullptr);
        state.PauseTiming();
        rms = solvedRms(scene, *shot.node, frames, points);
        focalError =
            100.0 * (shot.node->getCamera(0)->getFocalLength(0.0, Camera::FOCAL_PIXELS) - scene.focal) / scene.focal;
        state.ResumeTiming();
    }
    state.counters["rms_px"] = rms;
    state.counters["solved_frames"] = frames;
    state.counters["solved_points"] = points;
    state.counters["focal_error_pct"] = focalError;
}

} // namespace

BENCHMARK(BM_CameraSolve)
    ->Args({200, 2000})
    ->Args({60, 300})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
