// Corner detection on each level of the tracking pyramid of a 1920 x 1080
// frame (500 corners wanted, 10 pixels apart, 8-pixel border, an empty
// exclusion mask as a run with no tracks yet passes), on one thread and on
// all cores. Each level is also given to OpenCV's goodFeaturesToTrack with
// the same settings (bench/opencv_corner_reference.py, needs python3-opencv)
// and "cv2_ratio" is our time over OpenCV's at the same thread count (below
// 1 is faster); "corners" and "cv2_corners" are what each found. OpenCV
// reads 8-bit grey and computes its own derivatives; ours starts from the
// pyramid's float gradients and also spreads the corners over 8 columns of
// blocks.
//
// The neighbour tree: the consistency check's use, a tree over N matched
// points built and then queried at every point (k = 8, a = 0.5, tolerance
// 0, the point itself left out). "brute_ratio" is its time over weighting
// every point for every query (below 1 is faster).

#include "nodes/tracking/engine/ARNode.h"
#include "nodes/tracking/engine/AutoCornerMap.h"
#include "nodes/tracking/engine/TrackingPyramid.h"
#include "raster/PixelStructures.h"
#include "raster/RasterType.h"
#include "testsupport/ReferencePython.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kWanted = 500;
constexpr float kSeparation = 10.0f;
constexpr int kBorder = 8;

// Rectangles and discs of random grey over a ramp, with noise: corners of
// every size, edges and flat areas.
const TrackingPyramid& pyramid()
{
    static const TrackingPyramid* built = [] {
        RasterType<PixelRGBA8> frame("frame", kWidth, kHeight, true);
        std::mt19937 random(5);
        std::vector<uint8_t> value(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                value[size_t(y) * kWidth + size_t(x)] = uint8_t(40 + (x + y) / 32);
        for (int shape = 0; shape < 3000; ++shape) {
            const int cx = int(random() % kWidth), cy = int(random() % kHeight);
            const int rx = 3 + int(random() % 40), ry = 3 + int(random() % 40);
            const uint8_t level = uint8_t(random() % 256);
            const bool disc = random() % 3 == 0;
            for (int y = std::max(0, cy - ry); y <= std::min(kHeight - 1, cy + ry); ++y)
                for (int x = std::max(0, cx - rx); x <= std::min(kWidth - 1, cx + rx); ++x)
                    if (!disc || double(x - cx) * (x - cx) / (rx * rx) + double(y - cy) * (y - cy) / (ry * ry) <= 1)
                        value[size_t(y) * kWidth + size_t(x)] = level;
        }
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int v = std::clamp(int(value[size_t(y) * kWidth + size_t(x)]) + int(random() % 11) - 5, 0, 255);
                *frame.pixel(x, y) = PixelRGBA8{uint8_t(v), uint8_t(v), uint8_t(v), 255};
            }
        Extents copy(kWidth, kHeight);
        return new TrackingPyramid(frame, 7, copy, Extents(kWidth, kHeight), true, true, 0, 0.65);
    }();
    return *built;
}

struct Peer
{
    double seconds = 0.0;
    int corners = 0;
};

// OpenCV's figures by (level, threads); empty when it cannot run.
const std::map<std::pair<int, int>, Peer>& openCV()
{
    static const std::map<std::pair<int, int>, Peer> figures = [] {
        std::map<std::pair<int, int>, Peer> result;
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-corner-bench-XXXXXX";
        if (!mkdtemp(dir.data()))
            return result;
        const TrackingPyramid& p = pyramid();
        {
            std::ofstream manifest(dir + "/levels.txt");
            for (int level = 0; level < p.levels(); ++level) {
                const int w = p.width(level), h = p.height(level);
                std::vector<uint8_t> grey(size_t(w) * size_t(h));
                const auto* image = static_cast<const RasterType<PixelRGBA8>*>(p.image(level));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        grey[size_t(y) * size_t(w) + size_t(x)] = image->pixel(x, y)->a;
                const std::string path = dir + "/level" + std::to_string(level) + ".raw";
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(grey.data()), std::streamsize(grey.size()));
                manifest << level << ' ' << path << ' ' << w << ' ' << h << '\n';
            }
        }
        const std::string script = std::string(KV_SOURCE_DIR) + "/bench/opencv_corner_reference.py";
        const ReferencePython::Result run =
            ReferencePython::run(ReferencePython::find("numpy, cv2"),
                                 {QString::fromStdString(script), QString::fromStdString(dir + "/levels.txt"),
                                  QString::number(kWanted), QString::number(double(kSeparation))},
                                 300000);
        if (run.succeeded())
            for (const QString& line : QString::fromStdString(run.out).split('\n')) {
                const QStringList parts = line.split(' ');
                if (parts.size() == 4)
                    result[{parts[0].toInt(), parts[1].toInt()}] = Peer{parts[2].toDouble(), parts[3].toInt()};
            }
        std::filesystem::remove_all(dir);
        return result;
    }();
    return figures;
}

void cornersPerLevel(benchmark::State& state)
{
    const int level = int(state.range(0));
    const bool allCores = state.range(1) != 0;
    const TrackingPyramid& p = pyramid();
    if (level >= p.levels()) {
        state.SkipWithError("the pyramid has fewer levels");
        return;
    }
    const int threads = allCores ? int(std::thread::hardware_concurrency()) : 1;
    setenv("MULTI_THREADER_NUM_THREADS", std::to_string(threads).c_str(), 1);
    const Raster& gradient = *p.gradient(level);
    RasterType<PixelA8> mask("mask", p.width(level), p.height(level), true);
    mask.clear();
    const IntRectangle region(0, p.width(level) - 1, 0, p.height(level) - 1);
    size_t found = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        AutoCornerMap map(kWanted, region, true);
        findAutoCorners(gradient, &mask, 0, map, 0.1f, kSeparation, kBorder, false);
        found = map.selectedCorners().size();
        benchmark::DoNotOptimize(found);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    unsetenv("MULTI_THREADER_NUM_THREADS");
    state.counters["corners"] = double(found);
    state.counters["width"] = p.width(level);
    const auto& cv = openCV();
    // OpenCV's pool counts its threads the same way.
    int cvThreads = 1;
    if (allCores)
        for (const auto& [key, peer] : cv)
            if (key.first == level)
                cvThreads = std::max(cvThreads, key.second);
    const auto it = cv.find({level, cvThreads});
    if (it != cv.end() && state.iterations() > 0 && (!allCores || cvThreads > 1)) {
        state.counters["cv2_ms"] = it->second.seconds * 1e3;
        state.counters["cv2_corners"] = it->second.corners;
        state.counters["cv2_ratio"] = seconds / double(state.iterations()) / it->second.seconds;
    }
}

std::vector<ARPoint> matchedPoints(int n)
{
    std::mt19937 random{uint32_t(n)};
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<ARPoint> points;
    for (int i = 0; i < n; ++i) {
        const float x = unit(random), y = unit(random);
        points.push_back(ARPoint{x, y, x + 0.01f + 0.002f * y, y - 0.003f * x, 1.0f});
    }
    return points;
}

ARMoments buildAndQueryTree(const std::vector<ARPoint>& points)
{
    ARNode root;
    for (const ARPoint& p : points)
        root.addPoint(&p);
    root.setCell(-0.01, -0.01, 1.01, 1.01);
    root.build();
    ARMoments total;
    for (const ARPoint& p : points)
        total += root.weightedMoments(p.x, p.y, 0.0, 8, 0.5, true);
    return total;
}

// Every point weighted for every query, with the same kernel.
ARMoments bruteForce(const std::vector<ARPoint>& points)
{
    ARMoments total;
    std::vector<double> distances(points.size());
    for (const ARPoint& q : points) {
        for (size_t i = 0; i < points.size(); ++i)
            distances[i] = std::hypot(double(points[i].x) - q.x, double(points[i].y) - q.y);
        std::nth_element(distances.begin(), distances.begin() + 7, distances.end());
        const double d = distances[7];
        const double c = 1.0 / (d * 0.5 * d);
        for (const ARPoint& p : points) {
            const double dx = double(p.x) - q.x, dy = double(p.y) - q.y;
            const double v = (dx * dx + dy * dy) * c;
            const double w = v < 1e-6 ? 0.0 : ARNode::kernelWeight(v);
            if (w != 0.0)
                total += ARMoments::of(p) * w * w;
        }
    }
    return total;
}

void neighbourTree(benchmark::State& state)
{
    const std::vector<ARPoint> points = matchedPoints(int(state.range(0)));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildAndQueryTree(points));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["queries"] =
        benchmark::Counter(double(state.iterations()) * double(points.size()), benchmark::Counter::kIsRate);
    if (state.iterations() == 0)
        return;
    int rounds = 0;
    const auto bruteStart = std::chrono::steady_clock::now();
    double bruteSeconds = 0.0;
    do {
        benchmark::DoNotOptimize(bruteForce(points));
        ++rounds;
        bruteSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - bruteStart).count();
    } while (bruteSeconds < 0.2);
    state.counters["brute_ms"] = bruteSeconds / rounds * 1e3;
    state.counters["brute_ratio"] = seconds / double(state.iterations()) / (bruteSeconds / rounds);
}

} // namespace

BENCHMARK(cornersPerLevel)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->ArgNames({"level", "allCores"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(neighbourTree)->Arg(100)->Arg(1000)->Arg(10000)->ArgName("points")->Unit(benchmark::kMillisecond);
