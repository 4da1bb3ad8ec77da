// Frame-map look-ups as playback does them: 1 M look-ups of consecutive
// output frames in a map of 10,000 entries (10 frames each, so the walk
// crosses an entry every tenth frame and wraps to the start ten times).
// Every look-up copies the entry, pan-and-scan curves included, as callers
// receive it.
//
// Peer: the same look-ups by binary search over the entries' first frames
// (std::upper_bound), copying the same entry: what a map without the
// remembered entry would cost. On the build machine (RelWithDebInfo, a
// shared 16-core host) the walk took 211 ms per million look-ups with
// default records, 0.93 of the peer's 227 ms, and 344 ms with keyed
// framings, 0.99 of the peer's 347 ms: copying the entry's five animated
// values (a parameter clone and a key vector each) costs far more than
// finding the entry, so both ways end up close.
//
//   build/bench/ClipFrameMapBench

#include "clips/ClipFrameMap.h"
#include "clips/ClipFrameMapMapEntry.h"
#include "clips/RasterClip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int ENTRIES = 10000;
constexpr int LENGTH = 10;
constexpr int LOOKUPS = 1000000;

struct Fixture
{
    explicit Fixture(bool keyed)
    {
        clips[0] = std::make_unique<RasterClip>();
        clips[1] = std::make_unique<RasterClip>();
        ClipFrameMap::PanAndScan framing;
        if (keyed) {
            framing.valid_ = true;
            framing.active_ = true;
            ClipFrameMap::PanAndScan::setPanAndScanKey(framing.xTranslate_, 0.0, 1.0f);
            ClipFrameMap::PanAndScan::setPanAndScanKey(framing.xTranslate_, 50.0, 4.0f);
            ClipFrameMap::PanAndScan::setPanAndScanKey(framing.scale_, 10.0, 1.5f);
            ClipFrameMap::PanAndScan::makeStaticParam(framing.aspect_, 1.0f);
            ClipFrameMap::PanAndScan::makeStaticParam(framing.rotate_, 0.0f);
        }
        // Alternating clips keep the ranges from merging.
        for (int i = 0; i < ENTRIES; ++i)
            map.addFrameRange(i * LENGTH, i * LENGTH + LENGTH - 1, clips[i % 2].get(), i * 7, 1, 1.0f, framing,
                              "edit", UniqueId());
        for (const ClipFrameMap::MapEntry& e : map.entries())
            starts.push_back(e.start_);
    }

    std::unique_ptr<RasterClip> clips[2];
    ClipFrameMap map;
    std::vector<int> starts;
};

void BM_FrameMapSequentialLookups(benchmark::State& state)
{
    Fixture fixture(state.range(0) != 0);
    if (fixture.map.numEntries() != ENTRIES) {
        state.SkipWithError("the ranges merged");
        return;
    }
    ClipFrameMap::MapEntry entry;
    const int frames = ENTRIES * LENGTH;
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < LOOKUPS; ++i)
            found += fixture.map.getMapEntry(i % frames, entry);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(entry.clipOffset_);
    }
    state.SetItemsProcessed(state.iterations() * LOOKUPS);
}

void BM_BinarySearchPeer(benchmark::State& state)
{
    Fixture fixture(state.range(0) != 0);
    const std::vector<ClipFrameMap::MapEntry>& entries = fixture.map.entries();
    ClipFrameMap::MapEntry entry;
    const int frames = ENTRIES * LENGTH;
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < LOOKUPS; ++i) {
            const int frame = i % frames;
            const auto it = std::upper_bound(fixture.starts.begin(), fixture.starts.end(), frame);
            if (it != fixture.starts.begin()) {
                const ClipFrameMap::MapEntry& e = entries[size_t(it - fixture.starts.begin() - 1)];
                if (e.holds(frame)) {
                    entry = e;
                    ++found;
                }
            }
        }
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(entry.clipOffset_);
    }
    state.SetItemsProcessed(state.iterations() * LOOKUPS);
}

} // namespace

BENCHMARK(BM_FrameMapSequentialLookups)->Arg(0)->Arg(1)->ArgName("keyed")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinarySearchPeer)->Arg(0)->Arg(1)->ArgName("keyed")->Unit(benchmark::kMillisecond);
