// The viewer's region tracker on 2048 x 1152 frames: one frame's work is
// building its pyramid and searching a 400 x 300 box from the previous
// frame, as the tracker does at every displayed frame. Each run also times
// OpenCV's phaseCorrelate of the same two frames (whole frames, grey,
// single precision, one thread; bench/opencv_region_reference.py, needs
// python3-opencv) and reports "cv2_ratio": our time per frame over
// OpenCV's (below 1 is faster). phaseCorrelate finds one global shift
// through two FFTs; the tracker matches the box only, on every level.

#include "nodes/tracking/RegionPyramid.h"
#include "nodes/tracking/RegionTracker.h"
#include "testsupport/ReferencePython.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 2048;
constexpr int kHeight = 1152;
constexpr int kShiftX = 23;
constexpr int kShiftY = -11;

// A scene like footage: smooth random fields over grids of 96, 24 and 6
// pixels (bilinear between the grid points), so that every level has
// structure that survives the halving; the second frame shows it moved by
// (kShiftX, kShiftY).
const std::vector<uint8_t>& frames()
{
    static const std::vector<uint8_t> bytes = [] {
        const int margin = 64;
        const int w = kWidth + 2 * margin;
        const int h = kHeight + 2 * margin;
        std::vector<float> scene(size_t(w) * h * 3, 0.0f);
        std::mt19937 random(5);
        for (const auto& [step, weight] : {std::pair{96, 0.5f}, std::pair{24, 0.3f}, std::pair{6, 0.2f}}) {
            const int columns = w / step + 2;
            std::vector<float> grid(size_t(columns) * (h / step + 2) * 3);
            for (float& v : grid)
                v = float(random() % 1000) / 1000.0f;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int gx = x / step, gy = y / step;
                    const float tx = float(x % step) / float(step), ty = float(y % step) / float(step);
                    for (int c = 0; c < 3; ++c) {
                        auto at = [&](int i, int j) { return grid[(size_t(j) * columns + i) * 3 + c]; };
                        scene[(size_t(y) * w + x) * 3 + c] +=
                            weight * ((at(gx, gy) * (1 - tx) + at(gx + 1, gy) * tx) * (1 - ty) +
                                      (at(gx, gy + 1) * (1 - tx) + at(gx + 1, gy + 1) * tx) * ty);
                    }
                }
        }
        std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4 * 2);
        for (int f = 0; f < 2; ++f)
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const int sx = x - f * kShiftX + margin;
                    const int sy = y - f * kShiftY + margin;
                    uint8_t* p = out.data() + ((size_t(f) * kHeight + y) * kWidth + x) * 4;
                    for (int c = 0; c < 3; ++c)
                        p[c] = uint8_t(scene[(size_t(sy) * w + sx) * 3 + c] * 255.0f);
                    p[3] = 255;
                }
        return out;
    }();
    return bytes;
}

// OpenCV's seconds per frame; negative when it cannot run.
double openCVSeconds()
{
    static const double seconds = [] {
        double result = -1.0;
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-region-bench-XXXXXX";
        const int fd = mkstemp(path.data());
        if (fd < 0)
            return result;
        close(fd);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(frames().data()), std::streamsize(frames().size()));
        const std::string script = std::string(KV_SOURCE_DIR) + "/bench/opencv_region_reference.py";
        const ReferencePython::Result run = ReferencePython::run(
            ReferencePython::find("numpy, cv2"),
            {QString::fromStdString(script), QString::fromStdString(path), QString::number(kWidth),
             QString::number(kHeight)},
            120000);
        if (run.succeeded()) {
            const QStringList parts = QString::fromStdString(run.out).trimmed().split(' ');
            if (!parts.isEmpty())
                result = parts[0].toDouble();
        }
        std::remove(path.c_str());
        return result;
    }();
    return seconds;
}

void trackFrame(benchmark::State& state)
{
    const uint8_t* first = frames().data();
    const uint8_t* second = first + size_t(kWidth) * kHeight * 4;
    const int32_t levelParam = RegionTracker::levelParamFor(kWidth);
    const int32_t tileSize = RegionTracker::tileSizeFor(kWidth);
    const RegionPyramid previous(1, first, kWidth, kHeight, levelParam);
    int32_t dx = 0, dy = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const RegionPyramid next(2, second, kWidth, kHeight, levelParam);
        previous.search(next, 800, 400, 1200, 700, tileSize, dx, dy);
        benchmark::DoNotOptimize(dx);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The shift found, to be read against (kShiftX, kShiftY).
    state.counters["dx"] = dx;
    state.counters["dy"] = dy;
    const double cv = openCVSeconds();
    if (cv > 0 && state.iterations() > 0) {
        state.counters["cv2_ms"] = cv * 1e3;
        state.counters["cv2_ratio"] = seconds / double(state.iterations()) / cv;
    }
}

} // namespace

BENCHMARK(trackFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
