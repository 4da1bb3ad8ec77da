// 3D LUT tables: how long a colour corrector with every stage on takes to
// sample its 8-bit, 16-bit and float tables, and how fast a 16-bit table is
// applied to a 4096x2160 RGB16 frame by trilinear interpolation on the
// processor, split into rows on a MultiThreader over all cores (or one).
//
//   build/bench/ColourLUTBench [--benchmark_filter=...]
//
// The "MPix/s" counter of the Apply benchmarks is megapixels per second.

#include "colour/ColourCorrector.h"
#include "raster/PixelTypes.h"
#include "raster/RasterType.h"
#include "utils/MultiThreader.h"
#include "utils/MultiThreaderParam.h"
#include "utils/SystemHardware.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

BezierCurve1D curve(const std::vector<std::pair<double, double>>& xy)
{
    std::vector<BezierCurve::Point> points;
    for (const auto& [x, y] : xy) {
        BezierCurve::Point p;
        p.anchor_ = Point2(x, y);
        points.push_back(p);
    }
    return BezierCurve1D(points);
}

// Every stage active on every channel, so no step of lookup() is skipped.
void gradeEverything(ColourCorrector& cc)
{
    cc.setSwapSumMode(1);
    cc.setSwapComponents(ColourCorrector::SOURCE_RED, ColourCorrector::SOURCE_GREEN | ColourCorrector::SOURCE_ONE,
                         ColourCorrector::SOURCE_BLUE);
    cc.setHistInputRange(ColourCorrector::HIST_LUMINANCE, 0.02f, 0.97f);
    cc.setHistOutputRange(ColourCorrector::HIST_RED, 0.01f, 0.99f);
    for (unsigned c = 0; c < ColourCorrector::NUM_CHANNELS_; ++c) {
        const float m[9] = {1.05f, 0.02f, -0.01f, 0.01f, 0.97f, 0.02f, 0.0f, 0.03f, 1.02f};
        cc.setMatrix(c, m);
        cc.setRotateHue(c, 4.0f + float(c));
        cc.setTintHue(c, 30.0f * float(c));
        cc.setTintLevel(c, 0.2f);
        cc.setTemperature(c, 0.05f);
        cc.setMagentaGreen(c, -0.03f);
        cc.setSaturation(c, 1.1f);
        cc.setContrast(c, 0.1f);
        cc.setBrightness(c, 0.01f);
        cc.setGamma(c, 1.05f);
        cc.setLumCurve(c, curve({{0.0, 0.02}, {0.5, 0.52}, {1.0, 0.98}}));
        cc.setRedCurve(c, curve({{0.0, 0.0}, {0.4, 0.45}, {1.0, 1.0}}));
        cc.setGreenCurve(c, curve({{0.0, 0.01}, {1.0, 0.99}}));
        cc.setBlueCurve(c, curve({{0.0, 0.0}, {0.6, 0.55}, {1.0, 1.0}}));
    }
}

// Args: 0 table8, 1 table16, 2 tableFloat.
void buildTable(benchmark::State& state)
{
    ColourCorrector cc;
    gradeEverything(cc);
    if (!cc.hasEffect())
        state.SkipWithError("the corrector has no effect");
    const int which = int(state.range(0));
    float hue = 0.0f;
    for (auto _ : state) {
        // A tint-hue change only marks the tables stale.
        hue = hue == 0.0f ? 1.0f : 0.0f;
        cc.setTintHue(ColourCorrector::MASTER, hue);
        if (which == 0)
            benchmark::DoNotOptimize(cc.table8());
        else if (which == 1)
            benchmark::DoNotOptimize(cc.table16());
        else
            benchmark::DoNotOptimize(cc.tableFloat());
    }
    state.counters["lookups/s"] =
        benchmark::Counter(double(ColourLUT3D::ENTRIES), benchmark::Counter::kIsIterationInvariantRate);
}

// Trilinear look-up of one 16-bit colour in the table, as the sampling
// contract of the 3D tables gives it for the processor.
struct ApplyJob : MultiThreaderParam
{
    const uint16_t* table = nullptr;
    Raster* raster = nullptr;
    int width = 0;
    MultiThreaderParam* clone() const override { return new ApplyJob(*this); }
};

inline void cell(uint16_t v, int& lower, int& upper, float& fraction)
{
    const float position = float(v) * (15.0f / 65535.0f);
    lower = std::clamp(int(position), 0, 15);
    upper = std::min(lower + 1, 15);
    fraction = position - float(lower);
}

void applyRow(int y, MultiThreaderParam* param)
{
    auto* job = static_cast<ApplyJob*>(param);
    const uint16_t* t = job->table;
    auto* row = reinterpret_cast<uint16_t*>(job->raster->rowAddress(y));
    for (int x = 0; x < job->width; ++x, row += 3) {
        int r0, r1, g0, g1, b0, b1;
        float fr, fg, fb;
        cell(row[0], r0, r1, fr);
        cell(row[1], g0, g1, fg);
        cell(row[2], b0, b1, fb);
        auto entry = [t](int r, int g, int b) { return t + size_t((b * 16 + g) * 16 + r) * 4; };
        const uint16_t* c000 = entry(r0, g0, b0);
        const uint16_t* c100 = entry(r1, g0, b0);
        const uint16_t* c010 = entry(r0, g1, b0);
        const uint16_t* c110 = entry(r1, g1, b0);
        const uint16_t* c001 = entry(r0, g0, b1);
        const uint16_t* c101 = entry(r1, g0, b1);
        const uint16_t* c011 = entry(r0, g1, b1);
        const uint16_t* c111 = entry(r1, g1, b1);
        for (int k = 0; k < 3; ++k) {
            const float a = float(c000[k]) + (float(c100[k]) - float(c000[k])) * fr;
            const float b = float(c010[k]) + (float(c110[k]) - float(c010[k])) * fr;
            const float c = float(c001[k]) + (float(c101[k]) - float(c001[k])) * fr;
            const float d = float(c011[k]) + (float(c111[k]) - float(c011[k])) * fr;
            const float e = a + (b - a) * fg;
            const float f = c + (d - c) * fg;
            row[k] = uint16_t(e + (f - e) * fb + 0.5f);
        }
    }
}

// Args: threads (0: all processors).
void applyTable16(benchmark::State& state)
{
    constexpr int width = 4096, height = 2160;
    std::unique_ptr<Raster> raster(createRaster("frame", Pix::RGB16_, 0, width - 1, 0, height - 1, true));
    std::mt19937 random(1);
    std::uniform_int_distribution<int> value(0, 65535);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(raster->rowAddress(y));
        for (int i = 0; i < width * 3; ++i)
            row[i] = uint16_t(value(random));
    }
    ColourCorrector cc;
    gradeEverything(cc);
    // Tables are built before the workers start and only read by them.
    ApplyJob job;
    job.table = cc.table16();
    job.raster = raster.get();
    job.width = width;

    const int threads =
        state.range(0) > 0 ? int(state.range(0)) : SystemHardware::instance().getNumActiveProcessors();
    MultiThreader threader(0, 0);
    threader.setNumThreads(threads);
    threader.setCallback(applyRow);
    threader.run(0, height - 1, &job); // the pool grows outside the timing
    for (auto _ : state)
        threader.run(0, height - 1, &job);
    state.counters["MPix/s"] =
        benchmark::Counter(double(width) * height * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = threads;
}

} // namespace

BENCHMARK(buildTable)->Name("CorrectorTableBuild")->ArgName("table8_16_float")->Arg(0)->Arg(1)->Arg(2)->Unit(
    benchmark::kMicrosecond);
BENCHMARK(applyTable16)->Name("ApplyTable16_4096x2160")->ArgName("threads")->Arg(1)->Arg(0)->UseRealTime()->Unit(
    benchmark::kMillisecond);
