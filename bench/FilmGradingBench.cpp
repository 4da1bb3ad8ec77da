// Building the 16 x 16 x 16 tables of the graders: the film grading LUT with
// every stage and every channel on (printer lights, histogram maps with a
// luminance map, generic controls and curves), and the ASC CDL in both of its
// forms. A build is 4096 lookups; the figure is the time of one build.

#include "colour/ASCCDLLUT.h"
#include "colour/FilmGradingLUT.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

BezierCurve1D curveThrough(std::initializer_list<std::pair<double, double>> keys)
{
    std::vector<Point2> positions;
    for (const auto& [x, y] : keys)
        positions.emplace_back(x, y);
    return BezierCurve1D(positions);
}

FilmGradingLUT everyStageOn()
{
    FilmGradingLUT lut;
    lut.setPrinterRed(27.0f);
    lut.setPrinterBlue(23.0f);
    lut.setHistInputRange(FilmGradingLUT::HIST_RED, 0.02f, 0.97f);
    lut.setHistOutputRange(FilmGradingLUT::HIST_LUMINANCE, 0.03f, 0.95f);
    for (unsigned c = 0; c < FilmGradingLUT::NUM_CHANNELS_; ++c) {
        lut.setContrast(c, 0.15f);
        lut.setBrightness(c, 1, 0.01f);
        lut.setSaturation(c, 0.9f);
        lut.setRedCurve(c, curveThrough({{0, 0}, {0.3, 0.33}, {0.7, 0.72}, {1, 1}}));
        lut.setLumCurve(c, curveThrough({{0, 0.01}, {0.5, 0.52}, {1, 0.99}}));
    }
    return lut;
}

void BM_FilmGradingTable8EveryStage(benchmark::State& state)
{
    FilmGradingLUT lut = everyStageOn();
    float contrast = 0.15f;
    for (auto _ : state) {
        contrast = contrast == 0.15f ? 0.16f : 0.15f;
        lut.setContrast(FilmGradingLUT::MASTER, contrast);
        benchmark::DoNotOptimize(lut.table8());
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_FilmGradingTable8EveryStage)->Unit(benchmark::kMicrosecond);

void BM_ASCCDLTableFloat(benchmark::State& state)
{
    ASCCDLLUT lut;
    for (int c = 0; c < 3; ++c) {
        lut.setSlope(c, 1.1f);
        lut.setOffset(c, 0.02f);
        lut.setPower(c, 0.9f);
    }
    lut.setSaturation(0.8f);
    lut.setASC(state.range(0) != 0);
    float slope = 1.1f;
    for (auto _ : state) {
        slope = slope == 1.1f ? 1.2f : 1.1f;
        lut.setSlope(0, slope);
        benchmark::DoNotOptimize(lut.tableFloat());
    }
    state.SetItemsProcessed(state.iterations() * 4096);
    state.SetLabel(state.range(0) ? "plain CDL" : "lift/gamma/gain");
}
BENCHMARK(BM_ASCCDLTableFloat)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
