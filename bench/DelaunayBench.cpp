// Delaunay triangulation of scattered points, as the model editor runs it on
// the projections of picked mesh vertices (no constraints, no removal):
// 1,000 and 10,000 points uniform over a 1920 x 1080 picture. The counter
// reports the number of triangles, which for points in general position is
// fixed by the hull (2n - 2 - h), so a faster but wrong sweep shows up.
//
// The points come from a SplitMix64 sequence that
// bench/scipy_delaunay_reference.py repeats bit for bit, so SciPy's
// spatial.Delaunay (Qhull) can be timed on exactly this input. On the
// development machine (SciPy 1.10, a shared 16-core host under load):
//                          1,000 points        10,000 points
//   this sweep             4.9 ms, 1,973       116 ms, 19,952 triangles
//   scipy.spatial.Delaunay 9.8 ms, 1,979       123 ms, 19,974 triangles
// The sweep's super triangle is finite, so it loses a few slivers along the
// hull that Qhull keeps; every triangle it gives is one of Qhull's.
#include "SplitMix.h"

#include <benchmark/benchmark.h>

#include "geometry/Delaunay.h"

#include <cstdint>
#include <vector>

namespace {

std::vector<Point2> makePoints(int n)
{
    SplitMix random(20261218);
    std::vector<Point2> points;
    points.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const double x = random.uniform() * 1920.0;
        const double y = random.uniform() * 1080.0;
        points.emplace_back(x, y);
    }
    return points;
}

void BM_DelaunayScattered(benchmark::State& state)
{
    const std::vector<Point2> points = makePoints(int(state.range(0)));
    std::vector<Delaunay::Triangle> triangles;
    for (auto _ : state) {
        Delaunay::triangulatePoints(points, triangles, false);
        benchmark::DoNotOptimize(triangles.data());
    }
    state.counters["triangles"] = double(triangles.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DelaunayScattered)->ArgName("points")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
