// User-track steps on a 1920 x 1080 frame pair: a grid of tracks, each keyed
// on the first frame and tracked onto the second with the default tracking
// settings (the clip's default windows, +-48 pattern and +-96 search), one
// track per worker on all cores as the automatic tracker runs them. The
// second frame is the first moved by a known sub-pixel shift and a small
// turn, with noise (src/nodes/tracking/engine/tests/data/track_frames.py).
//
// Counters: "tracks_per_s"; "error_px", the mean end-point error against the
// known motion; and OpenCV's cv2.calcOpticalFlowPyrLK (21 x 21 window, 3
// levels, all cores) on the same frames and points: "cv2_tracks_per_s",
// "time_ratio" (our time per track over OpenCV's; below 1 is faster) and
// "error_ratio" (our mean error over OpenCV's; below 1 is more accurate).
// OpenCV tracks one grey channel from whole-frame pyramids shared by all
// points; ours matches RGB patterns from a pyramid of each track's region.

#include "nodes/tracking/engine/TrackClip.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/PixelStructures.h"
#include "raster/RasterType.h"
#include "testsupport/ReferencePython.h"
#include "utils/MultiThreader.h"
#include "utils/MultiThreaderParam.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kShiftX = 6.37;
constexpr double kShiftY = -4.21;
constexpr double kDegrees = 0.4;

class BenchClip : public TrackClip
{
public:
    UniqueId trackClipId() const override { return id_; }
    void getTrackFrameRange(int& first, int& last) const override
    {
        first = 0;
        last = 1;
    }
    Extents getTrackImageExtents() const override { return Extents(kWidth, kHeight); }

private:
    UniqueId id_ = UniqueId::createRandom();
};

struct Pair
{
    std::unique_ptr<RasterType<PixelRGBA8>> frames[2];
    std::vector<Point2> points;
    std::vector<Point2> truth;
    std::vector<Point2> lk;
    double lkSeconds = 0.0;
    bool ok = false;
};

std::vector<double> readDoubles(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<double> values(bytes.size() / sizeof(double));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

const Pair& pair()
{
    static const Pair* made = [] {
        auto* p = new Pair;
        // A grid that keeps every search region inside the frame.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                p->points.emplace_back(200.3 + 98.7 * x, 180.6 + 102.1 * y);
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-usertrack-bench-XXXXXX";
        if (!mkdtemp(dir.data()))
            return p;
        {
            std::ofstream file(dir + "/points.f64", std::ios::binary);
            for (const Point2& q : p->points)
                file.write(reinterpret_cast<const char*>(&q), sizeof(double) * 2);
        }
        const QString script =
            QString::fromStdString(std::string(KV_SOURCE_DIR) + "/src/nodes/tracking/engine/tests/data/track_frames.py");
        p->ok = ReferencePython::run(ReferencePython::find("numpy, cv2"),
                                     {script, QString::fromStdString(dir), QString::number(kWidth),
                                      QString::number(kHeight), "2", QString::number(kShiftX, 'g', 17),
                                      QString::number(kShiftY, 'g', 17), QString::number(kDegrees, 'g', 17), "1", "2",
                                      "5", QString::fromStdString(dir + "/points.f64"), "--lk", "21", "3",
                                      "--lk-time", "1"},
                                     300000)
                    .succeeded();
        const size_t n = p->points.size();
        const std::vector<double> truth = readDoubles(dir + "/truth.f64");
        const std::vector<double> lk = readDoubles(dir + "/lk.f64");
        p->ok = p->ok && truth.size() == 4 * n && lk.size() == 6 * n;
        for (int k = 0; k < 2 && p->ok; ++k) {
            p->frames[k] = std::make_unique<RasterType<PixelRGBA8>>("frame", kWidth, kHeight, true);
            std::ifstream file(dir + "/frame_" + std::to_string(k) + ".rgba", std::ios::binary);
            file.read(reinterpret_cast<char*>(p->frames[k]->data()), std::streamsize(kWidth) * kHeight * 4);
            p->ok = bool(file);
        }
        if (p->ok) {
            for (size_t i = 0; i < n; ++i) {
                p->truth.emplace_back(truth[2 * n + 2 * i], truth[2 * n + 2 * i + 1]);
                p->lk.emplace_back(lk[3 * n + 3 * i], lk[3 * n + 3 * i + 1]);
            }
            std::ifstream(dir + "/lk_seconds.txt") >> p->lkSeconds;
        }
        std::filesystem::remove_all(dir);
        return p;
    }();
    return *made;
}

struct TrackJob : MultiThreaderParam
{
    std::vector<std::unique_ptr<UserTrack>>* tracks = nullptr;
    const BenchClip* clip = nullptr;
    MultiThreaderParam* clone() const override { return new TrackJob(*this); }
};

void trackOne(int index, MultiThreaderParam* param)
{
    auto* job = static_cast<TrackJob*>(param);
    const Pair& p = pair();
    (*job->tracks)[size_t(index)]->track(job->clip, p.frames[0].get(), p.frames[1].get(), 0, 1, true, false, false);
}

void trackStep(benchmark::State& state)
{
    const Pair& p = pair();
    if (!p.ok) {
        state.SkipWithError("the frames could not be made (python3 with numpy and OpenCV)");
        return;
    }
    const BenchClip clip;
    std::vector<std::unique_ptr<UserTrack>> tracks;
    for (const Point2& q : p.points) {
        tracks.push_back(std::make_unique<UserTrack>("bench", true));
        tracks.back()->createTrackData(clip, 1.0f, 1.0f)->setKey(0, UserTrackData::KEYED, q, 1.0f, Vector3());
    }
    TrackJob job;
    job.tracks = &tracks;
    job.clip = &clip;
    MultiThreader threader(1);
    threader.setCallback(trackOne);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        threader.run(0, int(tracks.size()) - 1, &job);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double n = double(tracks.size());
    double error = 0.0, cvError = 0.0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Point2 got = tracks[i]->getTrackData(clip.trackClipId())->getPosition(1);
        error += std::hypot(got.x - p.truth[i].x, got.y - p.truth[i].y);
        cvError += std::hypot(p.lk[i].x - p.truth[i].x, p.lk[i].y - p.truth[i].y);
    }
    const double perTrack = seconds / (double(state.iterations()) * n);
    state.counters["tracks_per_s"] = 1.0 / perTrack;
    state.counters["error_px"] = error / n;
    if (p.lkSeconds > 0.0) {
        state.counters["cv2_tracks_per_s"] = n / p.lkSeconds;
        state.counters["time_ratio"] = perTrack / (p.lkSeconds / n);
        state.counters["cv2_error_px"] = cvError / n;
        state.counters["error_ratio"] = cvError > 0.0 ? error / cvError : 0.0;
    }
}

} // namespace

BENCHMARK(trackStep)->Unit(benchmark::kMillisecond)->UseRealTime();
