// Speed of transition frames on 2K RGBA8 frames (2048 x 1556), one core:
// the byte fade, the same fade through the per-pixel float path
// (KVPLAYBACK_TRANSITIONS_UNOPTIMIZED), the clockwise sweep and a wipe, for
// comparison.
//
//   build/bench/TransitionRenderBench [--benchmark_filter=...]
//
// Peers: /usr/bin/python3 bench/opencv_transition_reference.py, OpenCV 4.6
// on one thread, same frames. Measured side by side on the shared 16-core
// build machine (medians, ms per frame, ours / OpenCV's):
//   byte fade  4.16 against cv2.addWeighted 3.8:                 ratio 1.1
//   clockwise  3.60 against cv2.phase alone (angle only) 3.5:    ratio 1.03
//              and against phase + compare + masked copy 10.5:   ratio 0.34
// The per-pixel float fade (about 60 to 95 ms) has no peer: it is the
// fallback for mixed pixel types and the unoptimised switch.
// A ratio below 1 means we are faster.

#include "clips/TransitionRenderer.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

constexpr int WIDTH = 2048;
constexpr int HEIGHT = 1556;

// Bytes (i * 7 + seed * 31) mod 251, as the OpenCV script makes them.
std::unique_ptr<Raster> frame(int seed)
{
    std::unique_ptr<Raster> r(createRaster("bench", Pix::RGBA8_, 0, WIDTH - 1, 0, HEIGHT - 1, true));
    uint8_t* p = r->data();
    const uint64_t bytes = r->dataSize(false);
    for (uint64_t i = 0; i < bytes; ++i)
        p[i] = uint8_t((i * 7 + uint64_t(seed) * 31) % 251);
    return r;
}

void run(benchmark::State& state, const std::string& type, bool optimised)
{
    const auto from = frame(1);
    const auto to = frame(2);
    const auto out = frame(3);
    TransitionRenderer::Settings settings;
    settings.type = type;
    settings.optimised = optimised;
    int n = 0;
    for (auto _ : state) {
        // Frames across the whole transition, so the sweep limit moves.
        const int result = TransitionRenderer::render(*from, *to, n++ % 50, 0, 49, settings, *out);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(out->data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * WIDTH * HEIGHT);
}

void BM_ByteFade(benchmark::State& state) { run(state, "fade", true); }
void BM_FloatFade(benchmark::State& state) { run(state, "fade", false); }
void BM_Clockwise(benchmark::State& state) { run(state, "clockwise", true); }
void BM_LeftToRightWipe(benchmark::State& state) { run(state, "LR wipe", true); }

} // namespace

BENCHMARK(BM_ByteFade)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloatFade)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Clockwise)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LeftToRightWipe)->Unit(benchmark::kMillisecond)->UseRealTime();
