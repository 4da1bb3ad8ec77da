// The frame solve as the solve driver runs it for every frame it adds: one
// camera (1920 x 1080, focal length known) resected from 300 solved
// trackers with 0.5-pixel noise on their measurements, starting from the
// previous frame's pose, plain and then robust (the driver's two calls).
// "error_px" is the mean reprojection distance of the result.
//
// The same points and measurements go to OpenCV's cv2.solvePnP with its
// iterative (Levenberg-Marquardt) method, one thread
// (bench/opencv_pnp_reference.py), from its own linear start ("cv2_ms")
// and from the same previous pose as an extrinsic guess ("cv2_guess_ms");
// "cv2_ratio" is our time for one plain solve over the guessed call (below 1
// is faster). On the development machine (OpenCV 4.6, one thread, a shared
// 16-core host under load), two runs:
//                                        time            mean error
//   solveFrame, plain                    0.93-0.95 ms    0.604966 px
//   solveFrame, plain then robust        1.94-1.98 ms
//   cv2.solvePnP, iterative, own start   0.70-0.90 ms    0.604966 px
//   cv2.solvePnP, iterative, same guess  0.87-1.05 ms    0.604966 px
// so a plain frame solve takes 0.9 to 1.1 times OpenCV's call from the same
// start (1.1 to 1.3 times its call from its own linear start) and ends at
// the same least-squares pose. lmdif builds its Jacobian by forward
// differences, seven objective calls of 300 projections per iteration,
// where OpenCV differentiates analytically.
#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "geometry/RigidTransform.h"
#include "nodes/camera/CameraRotation.h"
#include "nodes/solver/CameraSolveNode.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "testsupport/ReferencePython.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kFocal = 1500.0;
constexpr int kFrame = 10;

struct Pose
{
    Vector3 position;
    Quaternion rotation;
};

const Pose kPrevious{Vector3(0.6, 1.4, 9.0), lookAtQuaternion(Vector3(0.6, 1.4, 9.0), Vector3(0.0, 0.2, 0.0), 1.0)};
const Pose kTruth{Vector3(0.9, 1.5, 8.8), lookAtQuaternion(Vector3(0.9, 1.5, 8.8), Vector3(0.1, 0.25, 0.0), 2.5)};

struct Frame
{
    explicit Frame(int points)
    {
        camera.extents_ = IntRectangle(0, 1919, 0, 1079);
        camera.linkedId_ = UniqueId::createRandom();
        camera.setRange(0.0, 100.0);
        camera.setFocalType(Camera::CONSTANT);
        camera.setFocalStatus(Camera::KNOWN);
        camera.setFocalLength(0.0, float(kFocal), Camera::FOCAL_PIXELS, 4);
        Matrix3x4 p;
        cameraProjectionMatrix(p, kTruth.position, kTruth.rotation, focalToVariable(kFocal), 1.0,
                               camera.getImageCentre());
        std::mt19937 random(2026);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::normal_distribution<double> noise(0.0, 0.5);
        for (int i = 0; i < points; ++i) {
            auto ut = std::make_unique<UserTrack>();
            ut->solved_ = true;
            ut->active_ = true;
            ut->solvedPos_ = Vector3(3.0 * u(random), 2.0 * u(random), 2.0 * u(random));
            const Vector3 h = mat34MulPoint(ut->solvedPos_, p);
            UserTrackData data;
            data.clipId_ = camera.linkedId_;
            data.inPoint_ = 0;
            data.outPoint_ = 100;
            data.setKey(kFrame, UserTrackData::KEYED, Point2(h.x / h.z + noise(random), h.y / h.z + noise(random)),
                        1.0f, Vector3());
            ut->addTrackData(data);
            list.push_back(ut.get());
            trackers.push_back(std::move(ut));
        }
    }

    double solve(CameraSolveNode& node, bool robust)
    {
        Pose base = kPrevious;
        Pose reference = kPrevious;
        return node.solveFrame(robust, nullptr, &camera, kFrame, &base.position, &base.rotation, &reference.position,
                               &reference.rotation, true, kFocal, 0.0, list, 3, true, 0, 0, false, false, 0, 20, 0.0,
                               0.0, 0.0, nullptr);
    }

    Camera camera;
    std::vector<std::unique_ptr<UserTrack>> trackers;
    std::vector<UserTrack*> list;
};

struct Peer
{
    double plainSeconds = -1.0;
    double plainError = -1.0;
    double guessSeconds = -1.0;
    double guessError = -1.0;
};

// OpenCV on the same input, once per process.
const Peer& openCV(const Frame& frame)
{
    static const Peer peer = [&] {
        Peer result;
        std::ostringstream in;
        in.precision(17);
        const Point2 c = frame.camera.getImageCentre();
        in << kFocal << ' ' << kFocal << ' ' << c.x << ' ' << c.y << '\n';
        for (const UserTrack* ut : frame.list) {
            const Point2 p = ut->getTrackData(frame.camera.linkedId_)->getPosition(kFrame);
            in << ut->solvedPos_.x << ' ' << ut->solvedPos_.y << ' ' << ut->solvedPos_.z << ' ' << p.x << ' ' << p.y
               << '\n';
        }
        // The previous pose as OpenCV's world-to-camera rotation vector and
        // translation.
        const Matrix3 r = mat3Transpose(mat3FromQuaternion(kPrevious.rotation));
        const Quaternion q = quatFromMatrix3(r);
        Vector3 axis;
        double angle = 0.0;
        quatToAxisAngleDegrees(q, axis, angle);
        const Vector3 rv = vec3Scale(vec3Normalised(axis), angle * kDegreesToRadians);
        const Vector3 t = vec3Scale(mat3MulVec3(kPrevious.position, r), -1.0);
        in << "guess " << rv.x << ' ' << rv.y << ' ' << rv.z << ' ' << t.x << ' ' << t.y << ' ' << t.z << '\n';
        const std::string script = std::string(KV_SOURCE_DIR) + "/bench/opencv_pnp_reference.py";
        const ReferencePython::Result run =
            ReferencePython::run(ReferencePython::find("numpy, cv2"), {QString::fromStdString(script)}, 120000,
                                 QByteArray::fromStdString(in.str()));
        if (!run.succeeded())
            return result;
        std::istringstream out(run.out);
        std::string word;
        double seconds = 0.0, error = 0.0;
        while (out >> word >> seconds >> error) {
            if (word == "plain") {
                result.plainSeconds = seconds;
                result.plainError = error;
            } else if (word == "guess") {
                result.guessSeconds = seconds;
                result.guessError = error;
            }
        }
        return result;
    }();
    return peer;
}

void BM_SolveFrame(benchmark::State& state)
{
    const bool robustToo = state.range(1) != 0;
    Frame frame(int(state.range(0)));
    CameraSolveNode node("Bench");
    double error = -1.0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        error = frame.solve(node, false);
        if (robustToo)
            error = frame.solve(node, true);
        benchmark::DoNotOptimize(error);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The plain result, for the error against OpenCV's.
    error = frame.solve(node, false);
    state.counters["error_px"] = error;
    const Peer& peer = openCV(frame);
    if (peer.plainSeconds > 0.0 && state.iterations() > 0) {
        state.counters["cv2_ms"] = peer.plainSeconds * 1e3;
        state.counters["cv2_guess_ms"] = peer.guessSeconds * 1e3;
        state.counters["cv2_error_px"] = peer.guessError;
        if (!robustToo)
            state.counters["cv2_ratio"] = seconds / double(state.iterations()) / peer.guessSeconds;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SolveFrame)
    ->ArgNames({"points", "robust_too"})
    ->Args({300, 0})
    ->Args({300, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
