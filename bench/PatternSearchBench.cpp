// Tracking points from one 1920 x 1080 frame to the next as a track's step
// does it with the default settings of a clip that size: pattern window
// +-48, search window +-96, default tracking parameters (all channels,
// level-0 blur, five sub-pixel passes), both pyramids built around the
// point. 128 points on a grid; the second frame is the first moved by
// (3.37, -2.61) pixels, and each frame has its own noise. On all cores the
// points are shared out interleaved, as a tracking run shares its trackers,
// and each search runs its candidate rows on the multi-threader too.
//
// Counters: "points_per_s" and "epe_px", the mean end-point error against
// the known shift. Each run also times OpenCV's calcOpticalFlowPyrLK on the
// same frames and points (bench/opencv_lk_reference.py, needs
// python3-opencv) at the same thread count and reports its figures with
// "cv2_time_ratio" (our time per point over OpenCV's, below 1 is faster)
// and "cv2_epe_ratio" (our error over OpenCV's). Lucas-Kanade follows one
// grey 21 x 21 window by gradients; this search correlates a 97 x 97
// colour window over a +-96 pixel range and scores the match, so it does
// far more work per point.
//
// On the development machine (OpenCV 4.6, a shared 16-core host under a
// load of about 24):
//                          points/s   end-point error
//   this search, 1 thread      38       0.017 px
//   this search, all cores     92       0.017 px
//   cv2 LK, 1 thread       10,000       0.034 px
//   cv2 LK, all cores      17,700       0.034 px
// so a step takes about 260 times Lucas-Kanade's time per point on one
// thread (190 on all cores), about a quarter of it in the correlation sums,
// a quarter in sampling the candidates and a fifth in the two pyramids the
// step builds, and ends at half its error.

#include "nodes/tracking/engine/TrackingParams.h"
#include "nodes/tracking/engine/TrackingPoint.h"
#include "nodes/tracking/engine/TrackingPyramid.h"
#include "raster/PixelStructures.h"
#include "raster/RasterType.h"
#include "testsupport/ReferencePython.h"
#include "utils/MultiThreader.h"
#include "utils/MultiThreaderParam.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kShiftX = 3.37;
constexpr double kShiftY = -2.61;
constexpr float kPattern = 48.0f;
constexpr float kSearch = 96.0f;

// A colour texture defined everywhere, so the second frame is the same
// picture moved by a fraction of a pixel: random-direction waves of 5 to 60
// pixels, which do not repeat within a search window.
struct Texture
{
    struct Wave
    {
        double fx, fy, phase, amplitude;
    };
    std::vector<Wave> waves[3];

    Texture()
    {
        std::mt19937 random(17);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (auto& channel : waves)
            for (int i = 0; i < 9; ++i) {
                const double wavelength = 5.0 + 55.0 * unit(random);
                const double angle = 6.283185307 * unit(random);
                channel.push_back({std::cos(angle) * 6.283185307 / wavelength,
                                   std::sin(angle) * 6.283185307 / wavelength, 6.283185307 * unit(random),
                                   12.0 + 10.0 * unit(random)});
            }
    }

    std::unique_ptr<RasterType<PixelRGBA8>> frame(double dx, double dy, unsigned seed) const
    {
        auto raster = std::make_unique<RasterType<PixelRGBA8>>("frame", kWidth, kHeight, true);
        std::mt19937 random(seed);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t v[3];
                for (int c = 0; c < 3; ++c) {
                    double s = 128.0 + double(int(random() % 7) - 3);
                    for (const Wave& w : waves[c])
                        s += w.amplitude * std::sin(w.fx * (x - dx) + w.fy * (y - dy) + w.phase);
                    v[c] = uint8_t(std::clamp(s, 0.0, 255.0));
                }
                *raster->pixel(x, y) = PixelRGBA8{v[0], v[1], v[2], 255};
            }
        return raster;
    }
};

struct Frames
{
    std::unique_ptr<RasterType<PixelRGBA8>> first, second;
    std::vector<double> points; // x, y pairs
};

const Frames& frames()
{
    static const Frames* f = [] {
        auto* out = new Frames;
        const Texture texture;
        out->first = texture.frame(0.0, 0.0, 1);
        out->second = texture.frame(kShiftX, kShiftY, 2);
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 16; ++i) {
                out->points.push_back(200.0 + i * 101.3 + 0.37);
                out->points.push_back(200.0 + j * 97.1 + 0.61);
            }
        return out;
    }();
    return *f;
}

// OpenCV's seconds per point and mean error by thread count; empty when it
// cannot run.
struct PeerFigure
{
    double secondsPerPoint = 0.0, epe = 0.0;
};

const std::map<int, PeerFigure>& openCVFigures()
{
    static const std::map<int, PeerFigure> figures = [] {
        std::map<int, PeerFigure> result;
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-search-bench-XXXXXX";
        if (!mkdtemp(dir.data()))
            return result;
        const Frames& f = frames();
        const std::streamsize bytes = std::streamsize(kWidth) * kHeight * 4;
        std::ofstream(dir + "/first.rgba", std::ios::binary).write(reinterpret_cast<const char*>(f.first->data()), bytes);
        std::ofstream(dir + "/second.rgba", std::ios::binary)
            .write(reinterpret_cast<const char*>(f.second->data()), bytes);
        std::ofstream(dir + "/points.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(f.points.data()), std::streamsize(f.points.size() * sizeof(double)));
        const std::string script = std::string(KV_SOURCE_DIR) + "/bench/opencv_lk_reference.py";
        const ReferencePython::Result run = ReferencePython::run(
            ReferencePython::find("numpy, cv2"),
            {QString::fromStdString(script), QString::fromStdString(dir + "/first.rgba"),
             QString::fromStdString(dir + "/second.rgba"), QString::number(kWidth), QString::number(kHeight),
             QString::fromStdString(dir + "/points.bin"), QString::number(kShiftX, 'g', 17),
             QString::number(kShiftY, 'g', 17)},
            120000);
        if (run.succeeded())
            for (const QString& line : QString::fromStdString(run.out).split('\n')) {
                const QStringList parts = line.split(' ');
                if (parts.size() == 3)
                    result[parts[0].toInt()] = {parts[1].toDouble(), parts[2].toDouble()};
            }
        for (const char* name : {"/first.rgba", "/second.rgba", "/points.bin"})
            std::remove((dir + name).c_str());
        rmdir(dir.c_str());
        return result;
    }();
    return figures;
}

// One step of one point, as a track takes it; writes the tracked position.
void trackPoint(const Raster& from, const Raster& to, double x, double y, double& outX, double& outY)
{
    const TrackingParams params;
    const Extents searchExtents(int32_t(-kSearch), int32_t(kSearch), int32_t(-kSearch), int32_t(kSearch));
    const int32_t reach = int32_t(std::ceil(kSearch + kPattern + 1.0f));
    const Extents size(-reach, reach, -reach, reach);
    Extents copy = size;
    copy.translate(int32_t(std::floor(x + 0.5)), int32_t(std::floor(y + 0.5)));
    Extents copyTo = copy;
    TrackingPyramid fromPyramid(from, params.channels, copy, size, params.blur, false, -1, 0.65);
    TrackingPyramid toPyramid(to, params.channels, copyTo, size, params.blur, false, -1, 0.65);
    fromPyramid.setSearchExtents(searchExtents);
    toPyramid.setSearchExtents(searchExtents);
    TrackingPoint point(fromPyramid, float(x), float(y), FloatRectangle(-kPattern, kPattern, -kPattern, kPattern), -1);
    std::vector<Raster*> references, gradients;
    point.grabReferenceWindows(fromPyramid, references);
    TrackingPoint::trackSearch(point, fromPyramid, toPyramid, references, gradients, params, Point2(x, y), -1, 5, true,
                               false, true);
    outX = fromPyramid.originX() + double(point.x_);
    outY = fromPyramid.originY() + double(point.y_);
    for (Raster* r : references)
        delete r;
}

struct PointJob : MultiThreaderParam
{
    const Frames* frames = nullptr;
    std::vector<double>* tracked = nullptr;
    MultiThreaderParam* clone() const override { return new PointJob(*this); }
};

void trackOne(int index, MultiThreaderParam* param)
{
    auto& job = *static_cast<PointJob*>(param);
    const std::vector<double>& p = job.frames->points;
    trackPoint(*job.frames->first, *job.frames->second, p[2 * size_t(index)], p[2 * size_t(index) + 1],
               (*job.tracked)[2 * size_t(index)], (*job.tracked)[2 * size_t(index) + 1]);
}

void searchPoints(benchmark::State& state)
{
    const bool allCores = state.range(0) != 0;
    const int threads = allCores ? int(std::thread::hardware_concurrency()) : 1;
    setenv("MULTI_THREADER_NUM_THREADS", std::to_string(threads).c_str(), 1);
    const Frames& f = frames();
    const int count = int(f.points.size() / 2);
    std::vector<double> tracked(f.points.size(), 0.0);
    PointJob job;
    job.frames = &f;
    job.tracked = &tracked;
    MultiThreader threader(1);
    threader.setCallback(trackOne);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        threader.run(0, count - 1, &job);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    unsetenv("MULTI_THREADER_NUM_THREADS");

    double epe = 0.0;
    for (int i = 0; i < count; ++i)
        epe += std::hypot(tracked[2 * size_t(i)] - f.points[2 * size_t(i)] - kShiftX,
                          tracked[2 * size_t(i) + 1] - f.points[2 * size_t(i) + 1] - kShiftY);
    epe /= count;
    const double points = double(state.iterations()) * count;
    state.counters["points_per_s"] = benchmark::Counter(points, benchmark::Counter::kIsRate);
    state.counters["epe_px"] = epe;
    const auto& cv = openCVFigures();
    const auto it = cv.find(allCores ? (cv.size() > 1 ? cv.rbegin()->first : -1) : 1);
    if (it != cv.end() && state.iterations() > 0 && it->second.secondsPerPoint > 0.0) {
        state.counters["cv2_points_per_s"] = 1.0 / it->second.secondsPerPoint;
        state.counters["cv2_epe_px"] = it->second.epe;
        state.counters["cv2_time_ratio"] = seconds / points / it->second.secondsPerPoint;
        if (it->second.epe > 0.0)
            state.counters["cv2_epe_ratio"] = epe / it->second.epe;
    }
}

} // namespace

BENCHMARK(searchPoints)->Arg(0)->Arg(1)->ArgName("allCores")->Unit(benchmark::kMillisecond)->UseRealTime();
