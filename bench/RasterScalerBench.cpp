// Speed of every raster scaler on RGBA8 pictures, shrinking to half size
// and enlarging by one and a half, single-threaded and on all cores.
//
//   build/bench/RasterScalerBench [--size=WxH ...] [benchmark options]
//
// Without --size the sizes are 1920x1080 and 4096x2160. The counter MP/s is
// megapixels of destination per second. bench/opencv_resize_reference.py
// prints OpenCV's resize figures for the same sizes.

#include "raster/RasterScaler.h"
#include "raster/RasterType.h"
#include "utils/SystemHardware.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::unique_ptr<Raster> picture(int w, int h)
{
    std::unique_ptr<Raster> r(createRaster("bench", Pix::RGBA8_, 0, w - 1, 0, h - 1, true));
    std::mt19937 gen(1);
    uint8_t* p = r->data();
    for (uint64_t i = 0; i < r->dataSize(false); ++i)
        p[i] = uint8_t((i / 4 % 1024 < 512 ? 40 : 200) + gen() % 16);
    return r;
}

void setThreads(bool allCores)
{
    const int cores = int(std::thread::hardware_concurrency());
    SystemHardware::instance().setNumThreads(allCores ? cores : 1);
    setenv("MULTI_THREADER_NUM_THREADS", allCores ? std::to_string(cores).c_str() : "1", 1);
}

void runScaler(benchmark::State& state, int code, int sw, int sh, int dw, int dh, bool allCores)
{
    setThreads(allCores);
    std::unique_ptr<Raster> src = picture(sw, sh);
    std::unique_ptr<Raster> dst(createRaster("out", Pix::RGBA8_, 0, dw - 1, 0, dh - 1, true));
    std::unique_ptr<RasterScaler> scaler(RasterScaler::create(code));
    // The edge-preserving scaler prints one line per doubling: silenced
    // while it runs.
    std::fflush(stdout);
    const int savedStdout = dup(1);
    const int devNull = open("/dev/null", O_WRONLY);
    if (code == 9 && devNull >= 0)
        dup2(devNull, 1);
    for (auto _ : state)
    {
        scaler->scale(*src, IntRectangle(0, sw - 1, 0, sh - 1), *dst, IntRectangle(0, dw - 1, 0, dh - 1));
        benchmark::DoNotOptimize(dst->data());
    }
    std::fflush(stdout);
    if (savedStdout >= 0)
    {
        dup2(savedStdout, 1);
        close(savedStdout);
    }
    if (devNull >= 0)
        close(devNull);
    state.counters["MP/s"] =
        benchmark::Counter(double(dw) * dh * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

std::vector<std::pair<int, int>> sizesFrom(int& argc, char** argv)
{
    std::vector<std::pair<int, int>> sizes;
    int out = 1;
    for (int i = 1; i < argc; ++i)
    {
        int w = 0, h = 0;
        if (std::sscanf(argv[i], "--size=%dx%d", &w, &h) == 2 && w > 0 && h > 0)
            sizes.emplace_back(w, h);
        else
            argv[out++] = argv[i];
    }
    argc = out;
    if (sizes.empty())
        sizes = {{1920, 1080}, {4096, 2160}};
    return sizes;
}

} // namespace

int main(int argc, char** argv)
{
    const auto sizes = sizesFrom(argc, argv);
    for (const auto& [w, h] : sizes)
        for (int code = 0; code <= 9; ++code)
            for (bool allCores : {false, true})
            {
                std::unique_ptr<RasterScaler> s(RasterScaler::create(code));
                const std::string base = s->getName() + "/" + std::to_string(w) + "x" + std::to_string(h);
                const char* threads = allCores ? "/all_cores" : "/1_thread";
                // The edge-preserving scaler only enlarges by doubling.
                if (code != 9)
                    benchmark::RegisterBenchmark((base + "/half" + threads).c_str(), runScaler, code, w, h, w / 2,
                                                 h / 2, allCores)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
                benchmark::RegisterBenchmark((base + "/x1.5" + threads).c_str(), runScaler, code, w, h, w * 3 / 2,
                                             h * 3 / 2, allCores)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
