// Peer of the whole camera solve (CameraSolveBench): a small Ceres bundle
// adjuster on the shared synthetic shot of bench/SyntheticSolveScene.h,
// started from the shot's common start (independent errors on every pose
// but frame 0 and on every point, the focal length 3 % long).
//
// The residuals are ours: the reprojection of each observation through one
// unknown focal length shared by all frames, square pixels, the principal
// point fixed at the picture centre, plain least squares. The gauge is held
// as colmap's bundle_adjuster holds it (bench/colmap_bundle_reference.py
// orders its model to match), so both peers solve the same problem: frame 0
// is the fixed reference, and the first component of the last frame's
// world-to-camera translation fixes the scale (the arc's 10-unit baseline
// lies mostly along that axis, so the start's error there moves the scale
// by well under 1 %). A pose is one block of six, angle-axis rotation then
// translation, world to camera, as in Ceres' bundle adjustment examples.
// Levenberg-Marquardt with the Schur complement on all processors, stopping
// as our minimiser stops, at most 100 iterations. KV_CERES_REPORT=1 in the
// environment prints Ceres' full report of every solve.
//
// Counters:
//   rms_px           RMS reprojection distance over every observation
//                    (SyntheticSolveScene::rmsError), the figure the whole
//                    solve reports for its solved frames and trackers
//   start_rms_px     the same at the start; bench/colmap_bundle_reference.py
//                    prints it too (both read the shot bit for bit alike)
//   focal_error_pct  solved focal length against the truth, percent
//   iterations       Levenberg-Marquardt iterations, counted as Ceres and
//                    colmap count them
//   observations     residual blocks (two residuals each)
// The wall time builds the problem and solves it. On the development machine
// (Ceres 2.1 with SuiteSparse and OpenBLAS, 16 threads on 16 cores shared
// with other builds at a load average near 4, RelWithDebInfo; medians of
// three runs):
//                                      wall     rms_px    iterations  focal error
//   200 frames, 2,000, sparse Schur    1.03 s   0.693238  5           +0.042 %
//   200 frames, 2,000, iterative Schur 2.00 s   0.693238  8           +0.042 %
//   60 frames, 300, sparse Schur       0.089 s  0.679682  4           -0.013 %
// (1.73 s, 2.21 s and 0.097 s at a load average near 20). colmap's
// bundle_adjuster on the same problem reaches the same RMS in 1.95 s
// (0.22 s for 60 frames) with our stopping rules and 5.5 s (0.79 s) with
// its defaults, reading and writing its text model included: this adjuster
// takes 0.53 times colmap's time at equal stopping rules (0.40 on the
// small shot) and 0.19 times its default run. The whole solve takes 75.0 s
// to 0.7048 px (37.4 s to 0.6802 px), 73 (420) times this adjuster, but it
// starts from the tracks alone: it finds the initial frames and motion,
// grows the solve frame by frame and refines robustly, where the peers
// polish a start already within 25 px RMS.
#include "SyntheticSolveScene.h"

#include <benchmark/benchmark.h>
#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

namespace {

// SuiteSparse factors through the system BLAS, which on Debian is usually
// OpenBLAS with a thread pool of its own; under Ceres' threads the two pools
// fight over the processors (OpenBLAS' usage notes say to run it on one
// thread inside a threaded program). Looked up at run time because the BLAS
// is whichever one the system's alternatives point at.
void singleThreadedBlas()
{
    using SetThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads")))
        set(1);
}

// Pixel error of one observation: world-to-camera angle-axis rotation and
// translation, the shared focal length, the world point.
struct ReprojectionError
{
    ReprojectionError(double x, double y, double cx, double cy) : x_(x), y_(y), cx_(cx), cy_(cy) {}

    template <typename T>
    bool operator()(const T* pose, const T* focal, const T* point, T* residual) const
    {
        const T* translation = pose + 3;
        T p[3];
        ceres::AngleAxisRotatePoint(pose, point, p);
        p[0] += translation[0];
        p[1] += translation[1];
        p[2] += translation[2];
        residual[0] = focal[0] * p[0] / p[2] + cx_ - x_;
        residual[1] = focal[0] * p[1] / p[2] + cy_ - y_;
        return true;
    }

    double x_, y_, cx_, cy_;
};

// The shot's poses are camera-to-world rotations R (row-major) and centres
// C; Ceres wants the world-to-camera rotation R^T, whose column-major
// storage is R's row-major storage, and the translation -R^T C.
struct Unknowns
{
    // Angle-axis rotation, then translation.
    std::vector<std::array<double, 6>> cameras;
    std::vector<SyntheticSolveScene::Point> points;
    double focal = 0.0;

    explicit Unknowns(const SyntheticSolveScene& scene)
        : cameras(scene.startPoses.size()), points(scene.startPoints), focal(scene.startFocal)
    {
        for (size_t i = 0; i < scene.startPoses.size(); ++i) {
            const SyntheticSolveScene::Pose& pose = scene.startPoses[i];
            ceres::RotationMatrixToAngleAxis(ceres::ColumnMajorAdapter3x3(pose.rotation.data()), cameras[i].data());
            const SyntheticSolveScene::Point t = SyntheticSolveScene::toCamera(pose, {0.0, 0.0, 0.0});
            std::copy(t.begin(), t.end(), cameras[i].begin() + 3);
        }
    }

    std::vector<SyntheticSolveScene::Pose> poses() const
    {
        std::vector<SyntheticSolveScene::Pose> out(cameras.size());
        for (size_t i = 0; i < cameras.size(); ++i) {
            std::array<double, 9>& r = out[i].rotation;
            ceres::AngleAxisToRotationMatrix(cameras[i].data(), ceres::ColumnMajorAdapter3x3(r.data()));
            const double* t = cameras[i].data() + 3;
            // C = -R t with R camera to world.
            for (int k = 0; k < 3; ++k)
                out[i].centre[size_t(k)] =
                    -(r[size_t(k * 3)] * t[0] + r[size_t(k * 3 + 1)] * t[1] + r[size_t(k * 3 + 2)] * t[2]);
        }
        return out;
    }
};

ceres::Solver::Summary adjust(const SyntheticSolveScene& scene, Unknowns& u, ceres::LinearSolverType solver)
{
    ceres::Problem problem;
    for (const SyntheticSolveScene::Observation& o : scene.observations) {
        auto* cost = new ceres::AutoDiffCostFunction<ReprojectionError, 2, 6, 1, 3>(
            new ReprojectionError(o.x, o.y, scene.cx, scene.cy));
        problem.AddResidualBlock(cost, nullptr, u.cameras[size_t(o.frame)].data(), &u.focal,
                                 u.points[size_t(o.point)].data());
    }
    problem.SetParameterBlockConstant(u.cameras[0].data());
    if (u.cameras.size() > 1)
        problem.SetManifold(u.cameras.back().data(), new ceres::SubsetManifold(6, {3}));

    ceres::Solver::Options options;
    options.minimizer_type = ceres::TRUST_REGION;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.linear_solver_type = solver;
    if (solver == ceres::ITERATIVE_SCHUR)
        options.preconditioner_type = ceres::SCHUR_JACOBI;
    options.num_threads = int(std::max(1u, std::thread::hardware_concurrency()));
    // Our minimiser's stopping rules (MINPACK's ftol and xtol 1e-6, no
    // gradient test), which Ceres' tolerances express closely enough.
    options.function_tolerance = 1e-6;
    options.parameter_tolerance = 1e-6;
    options.gradient_tolerance = 0.0;
    options.max_num_iterations = 100;
    options.logging_type = ceres::SILENT;
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    if (std::getenv("KV_CERES_REPORT"))
        std::cerr << summary.FullReport() << "\n";
    return summary;
}

void BM_CeresBundle(benchmark::State& state)
{
    SyntheticSolveScene::Options options;
    options.frames = int(state.range(0));
    options.points = int(state.range(1));
    const ceres::LinearSolverType solver = state.range(2) ? ceres::ITERATIVE_SCHUR : ceres::SPARSE_SCHUR;
    const SyntheticSolveScene scene = SyntheticSolveScene::make(options);
    singleThreadedBlas();
    double rms = -1.0, focal = 0.0;
    int iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Unknowns u(scene);
        state.ResumeTiming();
        const ceres::Solver::Summary summary = adjust(scene, u, solver);
        state.PauseTiming();
        if (!summary.IsSolutionUsable())
            state.SkipWithError(summary.message.c_str());
        rms = scene.rmsError(u.poses(), u.points, u.focal);
        focal = u.focal;
        iterations = summary.num_successful_steps + summary.num_unsuccessful_steps;
        state.ResumeTiming();
    }
    state.counters["rms_px"] = rms;
    state.counters["start_rms_px"] = scene.rmsError(scene.startPoses, scene.startPoints, scene.startFocal);
    state.counters["focal_error_pct"] = 100.0 * (focal - scene.focal) / scene.focal;
    state.counters["iterations"] = iterations;
    state.counters["observations"] = double(scene.observations.size());
}

} // namespace

BENCHMARK(BM_CeresBundle)
    ->ArgNames({"frames", "points", "iterative"})
    ->Args({200, 2000, 0})
    ->Args({200, 2000, 1})
    ->Args({60, 300, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
