// The automatic tracking run of an auto-track node at its defaults (fitted
// to the clip as the editor fits them: window 21, search 54; back-tracking
// and the free-camera consistency check on) over ten 1920 x 1080 frames of a
// blurred random texture moving by (3, 2) pixels per frame, read from TIFF
// files. "frames" is the clip's frames tracked per second (both passes in
// one run), "step_ms" the run's time per frame step.
//
// The run builds the next frame's pyramid on a thread of its own while it
// tracks the current step, so a step should cost about the larger of the
// two, not their sum. "build_ms" times the thread's work for one frame
// (read and pyramid), "track_ms" the tracking of one step's tracks on the
// multi-threader, and "overlap_ratio" is step_ms over the larger of them:
// near 1 when reading and tracking overlap, towards 2 when they queue
// behind each other (detection, consistency checks and thinning add to it).

#include "FrameBench.h"

#include "clips/FileRasterClip.h"
#include "fileio/MetadataMap.h"
#include "fileio/RasterFileIO.h"
#include "fileio/RasterFileIOManager.h"
#include "nodes/tracking/Auto2DNode.h"
#include "nodes/tracking/AutoTrackMTParams.h"
#include "nodes/tracking/ReadClipFrame.h"
#include "nodes/tracking/engine/TrackingPyramid.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/MultiThreader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 10;
constexpr int kDx = 3;
constexpr int kDy = 2;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Frames 1..10 written once into the scratch folder.
FileRasterClip& clip()
{
    static FileRasterClip* made = [] {
        const int margin = 64;
        const int cw = kWidth + 2 * margin;
        const int ch = kHeight + 2 * margin;
        std::mt19937 random(11);
        std::vector<float> canvas(size_t(cw) * ch * 3);
        for (float& v : canvas)
            v = float(random() & 255);
        // Box blurs along rows and columns: blobs a few pixels wide.
        std::vector<float> tmp(canvas.size());
        for (int pass = 0; pass < 2; ++pass) {
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x)
                    for (int c = 0; c < 3; ++c) {
                        float sum = 0.0f;
                        for (int k = -2; k <= 2; ++k)
                            sum += canvas[(size_t(y) * cw + size_t(std::clamp(x + k, 0, cw - 1))) * 3 + c];
                        tmp[(size_t(y) * cw + x) * 3 + c] = sum / 5.0f;
                    }
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x)
                    for (int c = 0; c < 3; ++c) {
                        float sum = 0.0f;
                        for (int k = -2; k <= 2; ++k)
                            sum += tmp[(size_t(std::clamp(y + k, 0, ch - 1)) * cw + x) * 3 + c];
                        canvas[(size_t(y) * cw + x) * 3 + c] = sum / 5.0f;
                    }
        }
        const auto [lo, hi] = std::minmax_element(canvas.begin(), canvas.end());
        const float low = *lo;
        const float range = std::max(*hi - low, 1.0f);

        const std::string dir = kvbench::scratchFolder("autotrack");
        std::unique_ptr<RasterFileIO> tiff(RasterFileIOManager::instance()->findFormat("tif")->clone());
        std::unique_ptr<Raster> image(
            createRaster("frame", tiff->getWritePixelType(Pix::RGB8_), 0, kWidth - 1, 0, kHeight - 1, true));
        for (int f = 1; f <= kFrames; ++f) {
            const int left = margin - (f - 1) * kDx;
            const int top = margin - (f - 1) * kDy;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const float* p = &canvas[(size_t(y + top) * cw + size_t(x + left)) * 3];
                    image->setRGB(x, y, (p[0] - low) / range, (p[1] - low) / range, (p[2] - low) / range);
                }
            if (!tiff->writeRaster(SequenceFileName(dir, "plate_", "tif", f, 4), *image, 0, kWidth - 1, 0,
                                   kHeight - 1, MetadataMap()))
                std::abort();
        }
        auto* result = new FileRasterClip(SequenceFileName(dir, "plate_", "tif", 1, 4), 1, kFrames);
        if (!result->readFormat())
            std::abort();
        return result;
    }();
    return *made;
}

std::unique_ptr<Auto2DNode> defaultNode()
{
    auto node = std::make_unique<Auto2DNode>("bench");
    node->setClipDefaults(clip());
    node->setNodeRasterClip(0, &clip());
    return node;
}

std::unique_ptr<Raster> workingRaster()
{
    return std::unique_ptr<Raster>(createRaster("tmpRaster0", Pix::RGBA8_, 0, kWidth - 1, 0, kHeight - 1, true));
}

std::unique_ptr<TrackingPyramid> pyramidOf(const Raster& frame, const Auto2DNode& node)
{
    Extents copy(0, kWidth - 1, 0, kHeight - 1);
    return std::make_unique<TrackingPyramid>(frame, node.channels_, copy,
                                             Extents(-node.search_[0], node.search_[0], -node.search_[1],
                                                     node.search_[1]),
                                             node.blur_, true, -1, 0.65);
}

// The pyramid thread's work for one frame, averaged over the clip.
double buildSeconds(const Auto2DNode& node)
{
    auto raster = workingRaster();
    const auto start = Clock::now();
    for (int f = 1; f <= kFrames; ++f) {
        readClipFrame(&clip(), f, 0, *raster, false);
        benchmark::DoNotOptimize(pyramidOf(*raster, node)->levels());
    }
    return secondsSince(start) / kFrames;
}

// Tracking the run's tracks from frame 1 to 2 on the multi-threader, with
// fresh copies each time (their first step grabs reference windows, as a
// new track's does).
double trackSeconds(const Auto2DNode& tracked)
{
    auto raster = workingRaster();
    readClipFrame(&clip(), 1, 0, *raster, false);
    auto from = pyramidOf(*raster, tracked);
    readClipFrame(&clip(), 2, 0, *raster, false);
    auto to = pyramidOf(*raster, tracked);
    MultiThreader threader(1, -1);
    threader.setCallback(&Auto2DNode::trackFeature);

    double total = 0.0;
    int runs = 0;
    for (; runs < 5; ++runs) {
        std::vector<std::unique_ptr<UserTrack>> copies;
        AutoTrackMTParams params;
        for (const UserTrack* track : tracked.getTrackers()) {
            const UserTrackData* data = track->getTrackData(clip().trackClipId());
            if (!data || data->inPoint_ > 1 || data->outPoint_ < 2)
                continue;
            copies.emplace_back(track->clone());
            copies.back()->clearReferenceWindows();
            copies.back()->getTrackData(clip().trackClipId())->setEndFrame(1);
            params.trackers_.push_back(copies.back().get());
        }
        params.clip_ = &clip();
        params.fromFrame_ = 1;
        params.toFrame_ = 2;
        params.direction_ = 1;
        params.minLength_ = tracked.minLength_;
        params.region_ = IntRectangle(kWidth, kHeight);
        params.fromPyramid_ = from.get();
        params.toPyramid_ = to.get();
        const auto start = Clock::now();
        threader.run(0, int(params.trackers_.size()) - 1, &params);
        total += secondsSince(start);
    }
    return total / runs;
}

void autoTrackRun(benchmark::State& state)
{
    clip(); // the frames are written before the clock starts
    int steps = 0;
    std::unique_ptr<Auto2DNode> last;
    const auto start = Clock::now();
    for (auto _ : state) {
        last = defaultNode();
        last->runInBackground(nullptr, nullptr);
        steps += (kFrames - 1) * (last->back_ ? 2 : 1);
    }
    const double seconds = secondsSince(start);
    if (state.iterations() == 0 || steps == 0)
        return;
    const double perRun = seconds / double(state.iterations());
    const double step = seconds / steps;
    const double build = buildSeconds(*last);
    const double track = trackSeconds(*last);
    state.counters["frames"] = double(kFrames) / perRun;
    state.counters["tracks"] = double(last->getTrackers().size());
    state.counters["step_ms"] = step * 1e3;
    state.counters["build_ms"] = build * 1e3;
    state.counters["track_ms"] = track * 1e3;
    state.counters["overlap_ratio"] = step / std::max(build, track);
}

} // namespace

BENCHMARK(autoTrackRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
