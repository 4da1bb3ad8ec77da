// The automatic choice of a solve's two initial frames over a 200-frame
// range with 2,000 trackers (1920 x 1080): every pair of frames is scored,
// the start frames spread over all cores. Trackers live 20 to 150 frames
// and drift across the image with a little jitter, so that pairs share from
// none to several hundred trackers.
//
// Counters: "pairs_per_s", frame pairs scored per second. No peer: no
// outside library chooses initial frames this way.

#include "nodes/solver/CameraSolveNode.h"

#include "geometry/Camera.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{

constexpr int kFrames = 200;
constexpr int kTrackers = 2000;

class BenchNode : public CameraSolveNode
{
public:
    BenchNode() : CameraSolveNode("bench") {}
    using CameraSolveNode::initialFrameA_;
    using CameraSolveNode::initialFrameB_;
    using CameraSolveNode::refineTrackers_;
};

void BM_FindInitialFrames(benchmark::State& state)
{
    const UniqueId clip = UniqueId::createRandom();
    Camera camera;
    camera.linkedId_ = clip;
    camera.extents_ = IntRectangle(1920, 1080);

    std::mt19937 random(17);
    std::uniform_real_distribution<double> x(0.0, 1920.0), y(0.0, 1080.0), speed(-4.0, 4.0);
    std::uniform_int_distribution<int> length(20, 150), start(0, kFrames - 20);
    std::normal_distribution<double> jitter(0.0, 0.4);
    std::vector<std::unique_ptr<UserTrack>> tracks;
    BenchNode node;
    for (int i = 0; i < kTrackers; ++i) {
        auto track = std::make_unique<UserTrack>("t", true);
        UserTrackData data;
        data.clipId_ = clip;
        const int first = start(random);
        const int last = std::min(kFrames - 1, first + length(random));
        data.setStartFrame(first);
        data.setEndFrame(last);
        const double x0 = x(random), y0 = y(random), vx = speed(random), vy = speed(random) * 0.3;
        for (int f = first; f <= last; ++f)
            data.setKey(f, UserTrackData::TRACKED,
                        Point2(x0 + vx * (f - first) + jitter(random), y0 + vy * (f - first) + jitter(random)),
                        1.0f, Vector3());
        track->addTrackData(data);
        node.refineTrackers_.push_back(track.get());
        tracks.push_back(std::move(track));
    }

    for (auto _ : state) {
        node.initialFrameA_ = -1;
        node.initialFrameB_ = -1;
        const bool found = node.findInitialFrames(&camera, 0, kFrames - 1, 20, 4);
        benchmark::DoNotOptimize(found);
    }
    const double pairs = double(kFrames) * double(kFrames - 1) / 2.0;
    state.counters["pairs_per_s"] =
        benchmark::Counter(pairs * double(state.iterations()), benchmark::Counter::kIsRate);
    node.refineTrackers_.clear();
}

} // namespace

BENCHMARK(BM_FindInitialFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
