// Triangulation of scene points seen by five cameras: the linear estimate
// alone, and with the Levenberg-Marquardt refinement the solvers ask for.
// Positions carry half a pixel of noise; the figure is points per second.

#include "geometry/Camera.h"
#include "geometry/RandomGenerator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

struct Observations
{
    std::vector<Matrix3x4> P;
    std::vector<std::vector<Point2>> points; // per scene point, one per view
};

Observations makeObservations(int views, int count)
{
    Observations o;
    for (int i = 0; i < views; ++i) {
        Camera c;
        c.extents_ = IntRectangle(1920, 1080);
        c.setFocalLength(0.0, 1600.0f, Camera::FOCAL_PIXELS, 2);
        const double a = 0.25 * i;
        c.setTranslation(0.0, Vector3(30.0 * std::sin(a), 0.5 * i, -30.0 * std::cos(a)), 2, true);
        c.lookAt(0.0, Vector3(0, 0, 0), 0.0, 2, false);
        o.P.push_back(c.getProjectionMatrix(0.0));
    }
    RandomGenerator random(7);
    for (int k = 0; k < count; ++k) {
        const double x = 10.0 * random.uniform() - 5.0;
        const double y = 10.0 * random.uniform() - 5.0;
        const double z = 10.0 * random.uniform() - 5.0;
        std::vector<Point2> seen;
        for (const Matrix3x4& m : o.P) {
            const double w = m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3);
            const double u = (m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3)) / w;
            const double v = (m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3)) / w;
            seen.emplace_back(u + random.uniform() - 0.5, v + random.uniform() - 0.5);
        }
        o.points.push_back(seen);
    }
    return o;
}

void BM_Triangulate5Views(benchmark::State& state)
{
    const bool refine = state.range(0) != 0;
    const Observations o = makeObservations(5, 1000);
    size_t next = 0;
    double sum = 0.0;
    for (auto _ : state) {
        const Vector3 X = Camera::triangulate(o.P, o.points[next], refine);
        sum += X.x;
        next = (next + 1) % o.points.size();
    }
    benchmark::DoNotOptimize(sum);
    state.counters["points/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(refine ? "linear + LM refinement" : "linear only");
}

} // namespace

BENCHMARK(BM_Triangulate5Views)->Arg(0)->Arg(1);
