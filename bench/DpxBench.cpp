// DPX read and write speed for a 2K 10-bit RGB frame (2048 x 1556, method A,
// big-endian), on one thread and across frames on every core (each thread
// reads or writes its own frame file). Bytes per second count the file's
// bytes; the 16-bit read goes through the general sample decoder.
//
//   build/bench/DpxBench [--benchmark_filter=Read]

#include "FrameBench.h"

#include "fileio/DPXRasterFileIO.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SequenceFileName.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 2048;
constexpr int HEIGHT = 1556;

// The frames live in a scratch folder removed at exit.
class Frames
{
public:
    static Frames& get()
    {
        static Frames frames;
        return frames;
    }

    std::string frame(int index) const { return folder_ + "/frame." + std::to_string(index) + ".dpx"; }
    std::string output(int index) const { return folder_ + "/out." + std::to_string(index) + ".dpx"; }
    const Raster& picture() const { return *picture_; }
    uint64_t fileBytes() const { return fileBytes_; }

private:
    Frames()
    {
        folder_ = kvbench::scratchFolder("dpx-bench");
        picture_.reset(createRaster("bench", Pix::RGB10_, 0, WIDTH - 1, 0, HEIGHT - 1, true));
        std::mt19937 random(7);
        auto* words = reinterpret_cast<uint32_t*>(picture_->data());
        for (size_t i = 0; i < size_t(WIDTH) * HEIGHT; ++i)
            words[i] = random() & ~3u;
        DPXRasterFileIO dpx;
        for (int i = 0; i < kvbench::threadCount(); ++i)
            dpx.writeRaster(SequenceFileName(frame(i)), *picture_, 0, WIDTH - 1, 0, HEIGHT - 1, MetadataMap());
        fileBytes_ = uint64_t(std::filesystem::file_size(frame(0)));
    }
    std::string folder_;
    std::unique_ptr<Raster> picture_;
    uint64_t fileBytes_ = 0;
};

void read(benchmark::State& state, int pixelType)
{
    Frames& frames = Frames::get();
    const std::string file = frames.frame(state.thread_index() % kvbench::threadCount());
    std::unique_ptr<Raster> raster(createRaster("read", pixelType, 0, WIDTH - 1, 0, HEIGHT - 1, true));
    DPXRasterFileIO dpx;
    for (auto _ : state) {
        if (!dpx.readRaster(SequenceFileName(file), *raster, 0, WIDTH - 1, 0, HEIGHT - 1, 0, 0))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(raster->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frames.fileBytes()));
}

void readRGB10(benchmark::State& state)
{
    read(state, Pix::RGB10_);
}

void readRGB16(benchmark::State& state)
{
    read(state, Pix::RGB16_);
}

void writeRGB10(benchmark::State& state)
{
    Frames& frames = Frames::get();
    const std::string file = frames.output(state.thread_index());
    DPXRasterFileIO dpx;
    for (auto _ : state) {
        if (!dpx.writeRaster(SequenceFileName(file), frames.picture(), 0, WIDTH - 1, 0, HEIGHT - 1, MetadataMap()))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frames.fileBytes()));
}

} // namespace

BENCHMARK(readRGB10)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(kvbench::threadCount());
BENCHMARK(readRGB16)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(kvbench::threadCount());
BENCHMARK(writeRGB10)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(kvbench::threadCount());
