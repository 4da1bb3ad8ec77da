// Lookups on animation key curves: the smooth and held lookups of a key
// curve, the function evaluation of a 1-D curve, and an animated 3-D point
// evaluated at a frame, as every camera, transform and lens does per frame.

#include "geometry/BezierAnimParamType.h"
#include "geometry/BezierParam.h"
#include "geometry/Point3Param.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

BezierParam smoothCurve(int keys)
{
    std::vector<Point2> positions;
    for (int i = 0; i < keys; ++i)
        positions.emplace_back(i * 2.0, std::sin(i * 0.1) * 50.0);
    return BezierParam(positions);
}

// Looks the curve up at times that walk over its whole key range.
void lookUpAcross(benchmark::State& state, const BezierParam& curve)
{
    const double span = 2.0 * double(state.range(0) - 1);
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.valueAt(t));
        t += 0.37;
        if (t > span)
            t -= span;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_KeyCurveSmoothLookup(benchmark::State& state)
{
    lookUpAcross(state, smoothCurve(int(state.range(0))));
}
BENCHMARK(BM_KeyCurveSmoothLookup)->Arg(10)->Arg(1000);

void BM_KeyCurveHeldLookup(benchmark::State& state)
{
    BezierParam curve = smoothCurve(int(state.range(0)));
    curve.setInterpMode(1);
    lookUpAcross(state, curve);
}
BENCHMARK(BM_KeyCurveHeldLookup)->Arg(10)->Arg(1000);

void BM_Curve1DEvaluate(benchmark::State& state)
{
    const BezierParam keys = smoothCurve(int(state.range(0)));
    const BezierCurve1D curve(keys.points());
    const float span = 2.0f * float(state.range(0) - 1);
    float x = 0.0f, value = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.evaluate(x, value));
        x += 0.37f;
        if (x > span)
            x -= span;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Curve1DEvaluate)->Arg(10)->Arg(1000);

void BM_AnimatedPointEvaluate(benchmark::State& state)
{
    BezierAnimParamType<Point3Param> anim;
    for (int frame = 0; frame < 500; ++frame)
        anim.setValue(frame, Point3Param(std::sin(frame * 0.05), frame * 0.1, std::cos(frame * 0.05)));
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(anim.evaluate(t));
        t += 0.5;
        if (t > 499.0)
            t = 0.0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnimatedPointEvaluate);

} // namespace
