// minimiseLM on a synthetic bundle-adjustment problem: cameras (rotation
// vector and position, fixed focal length) around a cloud of points, every
// point seen by every camera with half a pixel of noise, solved from a
// perturbed start. Reports the wall time to converge and the final RMS
// reprojection error in pixels.
//
// The driver works on one dense m x n forward-difference Jacobian. The
// 200-camera, 2,000-point problem (800,000 residuals, 7,200 parameters)
// would need a 46 GB Jacobian and about 4e13 flops per QR step, so it is not
// feasible with the driver alone; the sizes run here are 10 x 100 and
// 20 x 200, and the labels say so.

#include "geometry/MatrixUtils.h"
#include "geometry/MinimiseLM.h"
#include "geometry/RandomGenerator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kFocal = 1000.0;

struct Problem
{
    int cameras = 0;
    int points = 0;
    std::vector<double> observed; // 2 per (camera, point)
};

// Camera c: parameters 6c..6c+5 (rotation vector, centre); point p:
// 6 cameras + 3p.
int reprojection(void* data, int* /*m*/, int* /*n*/, const double* x, double* r, int* /*flag*/)
{
    const Problem& prob = *static_cast<const Problem*>(data);
    const double* pts = x + 6 * prob.cameras;
    for (int c = 0; c < prob.cameras; ++c) {
        Vector3 rv{x[6 * c], x[6 * c + 1], x[6 * c + 2]};
        const Matrix3 rot = mat3FromQuaternion(quatFromRotationVector(rv, false));
        const Vector3 centre{x[6 * c + 3], x[6 * c + 4], x[6 * c + 5]};
        for (int p = 0; p < prob.points; ++p) {
            const Vector3 q = mat3MulVec3(vec3Sub({pts[3 * p], pts[3 * p + 1], pts[3 * p + 2]}, centre), rot);
            const size_t k = 2 * (size_t(c) * size_t(prob.points) + size_t(p));
            const double z = std::fabs(q.z) > 1e-9 ? q.z : 1e-9;
            r[k] = kFocal * q.x / z - prob.observed[k];
            r[k + 1] = kFocal * q.y / z - prob.observed[k + 1];
        }
    }
    return 1;
}

void BM_MinimiseLMBundle(benchmark::State& state)
{
    const int cameras = int(state.range(0));
    const int points = int(state.range(1));
    Problem prob;
    prob.cameras = cameras;
    prob.points = points;
    RandomGenerator rng(1234);
    const int n = 6 * cameras + 3 * points;
    const int m = 2 * cameras * points;
    std::vector<double> truth(static_cast<size_t>(n));
    // Cameras on an arc 10 units from the cloud, looking roughly at it.
    for (int c = 0; c < cameras; ++c) {
        const double a = -0.4 + 0.8 * c / std::max(1, cameras - 1);
        truth[size_t(6 * c + 1)] = -a; // turn about Y towards the centre
        truth[size_t(6 * c + 3)] = 10.0 * std::sin(a);
        truth[size_t(6 * c + 5)] = -10.0 * std::cos(a);
    }
    for (int p = 0; p < points; ++p)
        for (int i = 0; i < 3; ++i)
            truth[size_t(6 * cameras + 3 * p + i)] = 4.0 * rng.uniform() - 2.0;
    prob.observed.assign(size_t(m), 0.0);
    reprojection(&prob, nullptr, nullptr, truth.data(), prob.observed.data(), nullptr);
    for (double& o : prob.observed)
        o = -o + 0.5 * rng.gaussian(); // residuals at truth were -observation

    double rms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<double> x = truth;
        for (int i = 0; i < n; ++i)
            x[size_t(i)] += (i < 6 * cameras ? 0.01 : 0.05) * rng.gaussian();
        state.ResumeTiming();
        benchmark::DoNotOptimize(minimiseLM(reprojection, &prob, m, n, x.data(), 1e-8));
        state.PauseTiming();
        std::vector<double> r(static_cast<size_t>(m));
        reprojection(&prob, nullptr, nullptr, x.data(), r.data(), nullptr);
        double sum = 0.0;
        for (double v : r)
            sum += v * v;
        rms = std::sqrt(sum / m);
        state.ResumeTiming();
    }
    state.counters["final_rms_px"] = rms;
    state.counters["residuals"] = m;
    state.counters["parameters"] = n;
    state.SetLabel(std::to_string(cameras) + " cameras x " + std::to_string(points) +
                   " points (not the 200 x 2000 goal: dense Jacobian infeasible)");
}

} // namespace

BENCHMARK(BM_MinimiseLMBundle)->Args({10, 100})->Args({20, 200})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
