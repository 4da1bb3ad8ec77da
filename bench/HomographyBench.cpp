// Robust homography estimation as the automatic tracker runs it between two
// frames: 1,000 correspondences of a perspective view of a plane, 0.5-pixel
// noise on the good pairs and 20 % gross outliers, threshold 2 pixels. The
// counters report the inlier fraction found and the worst transfer error of
// the good pairs, so a faster but wrong estimator shows up at once.
#include <benchmark/benchmark.h>

#include "geometry/Homography.h"
#include "geometry/MatrixUtils.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Pairs
{
    std::vector<Vector3> from;
    std::vector<Vector3> to;
    std::vector<bool> outlier;
    Matrix3 truth;
};

Pairs makePairs(int n, double outlierShare)
{
    Pairs pairs;
    const double h[9] = {0.92, -0.18, 40.0, 0.12, 1.08, -25.0, 1.1e-4, -0.7e-4, 1.0};
    for (int i = 0; i < 9; ++i)
        pairs.truth[i] = h[i];
    std::mt19937 engine(20240611);
    std::uniform_real_distribution<double> position(0.0, 2048.0);
    std::normal_distribution<double> noise(0.0, 0.5);
    std::uniform_real_distribution<double> wild(-400.0, 400.0);
    std::bernoulli_distribution isOutlier(outlierShare);
    for (int i = 0; i < n; ++i) {
        const Point2 p(position(engine), position(engine) * 0.76);
        Point2 q = mat3ProjectPoint(p, pairs.truth);
        const bool out = isOutlier(engine);
        if (out) {
            q.x += wild(engine) + (wild(engine) < 0 ? -30.0 : 30.0);
            q.y += wild(engine);
        } else {
            q.x += noise(engine);
            q.y += noise(engine);
        }
        pairs.from.emplace_back(p.x, p.y, 1.0);
        pairs.to.emplace_back(q.x, q.y, 1.0);
        pairs.outlier.push_back(out);
    }
    return pairs;
}

void BM_HomographyRansac(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const Pairs pairs = makePairs(n, 0.2);
    Matrix3 out;
    double score = 0.0;
    double fraction = 0.0;
    for (auto _ : state) {
        Homography::solveRobust(out, n, pairs.from.data(), pairs.to.data(), 2.0, &score, &fraction);
        benchmark::DoNotOptimize(out);
    }
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        if (pairs.outlier[i])
            continue;
        const Point2 p = mat3ProjectPoint(Point2(pairs.from[i].x, pairs.from[i].y), out);
        worst = std::max(worst, std::hypot(p.x - pairs.to[i].x, p.y - pairs.to[i].y));
    }
    state.counters["inlierFraction"] = fraction;
    state.counters["worstGoodErrorPx"] = worst;
    state.counters["gric"] = score;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HomographyRansac)->Arg(1000)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
