// Building the tracking pyramid of a whole 1920 x 1080 frame (levels down to
// about 30 pixels, level-0 blur, gradients on every level), on one thread
// and on all cores. Each run also times OpenCV's buildOpticalFlowPyramid on
// the same frame (bench/opencv_pyramid_reference.py, needs python3-opencv)
// and reports "cv2_ratio": our build time over OpenCV's at the same thread
// count (below 1 is faster). OpenCV halves each level and works on one grey
// channel; ours keeps RGBA at a 0.65 step, so it carries about 5x the bytes.

#include "nodes/tracking/engine/TrackingPyramid.h"
#include "raster/PixelStructures.h"
#include "raster/RasterType.h"
#include "testsupport/ReferencePython.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

const RasterType<PixelRGBA8>& frame()
{
    static const auto* raster = [] {
        auto* r = new RasterType<PixelRGBA8>("frame", kWidth, kHeight, true);
        std::mt19937 random(3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t v = random();
                const uint8_t base = ((x / 24 + y / 16) & 1) ? 180 : 60;
                *r->pixel(x, y) = PixelRGBA8{uint8_t(base + (v & 31)), uint8_t(base + ((v >> 5) & 31)),
                                             uint8_t(base + ((v >> 10) & 31)), 255};
            }
        return r;
    }();
    return *raster;
}

// OpenCV's seconds per build by thread count; empty when it cannot run.
const std::map<int, double>& openCVSeconds()
{
    static const std::map<int, double> seconds = [] {
        std::map<int, double> result;
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-pyramid-bench-XXXXXX";
        const int fd = mkstemp(path.data());
        if (fd < 0)
            return result;
        close(fd);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(frame().data()), std::streamsize(kWidth) * kHeight * 4);
        const std::string script = std::string(KV_SOURCE_DIR) + "/bench/opencv_pyramid_reference.py";
        const ReferencePython::Result run = ReferencePython::run(
            ReferencePython::find("numpy, cv2"),
            {QString::fromStdString(script), QString::fromStdString(path), QString::number(kWidth),
             QString::number(kHeight)},
            120000);
        if (run.succeeded())
            for (const QString& line : QString::fromStdString(run.out).split('\n')) {
                const QStringList parts = line.split(' ');
                if (parts.size() == 2)
                    result[parts[0].toInt()] = parts[1].toDouble();
            }
        std::remove(path.c_str());
        return result;
    }();
    return seconds;
}

void buildPyramid(benchmark::State& state)
{
    const bool allCores = state.range(0) != 0;
    const int threads = allCores ? int(std::thread::hardware_concurrency()) : 1;
    setenv("MULTI_THREADER_NUM_THREADS", std::to_string(threads).c_str(), 1);
    const Raster& source = frame();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Extents copy(kWidth, kHeight);
        TrackingPyramid pyramid(source, 7, copy, Extents(kWidth, kHeight), true, true, 0, 0.65);
        benchmark::DoNotOptimize(pyramid.image(0));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    unsetenv("MULTI_THREADER_NUM_THREADS");
    state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    const auto& cv = openCVSeconds();
    // OpenCV's pool counts its threads the same way.
    const auto it = cv.find(allCores ? (cv.size() > 1 ? cv.rbegin()->first : -1) : 1);
    if (it != cv.end() && state.iterations() > 0) {
        // Real time per build, as OpenCV's figure is.
        state.counters["cv2_ms"] = it->second * 1e3;
        state.counters["cv2_ratio"] = seconds / double(state.iterations()) / it->second;
    }
}

} // namespace

BENCHMARK(buildPyramid)->Arg(0)->Arg(1)->ArgName("allCores")->Unit(benchmark::kMillisecond)->UseRealTime();
