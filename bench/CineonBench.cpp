// Cineon read and write speed of 2K frames (2048 x 1556, three 10-bit
// channels) through CineonRasterFileIO: writes from RGB10 rasters, reads of
// those files into RGB10 (the file's own words), RGB16 and RGBA8, and a read
// of a 512 x 512 region.
//
//   build/bench/CineonBench [--benchmark_filter=...]
//
// bytes_per_second counts the file's pixel bytes (4 a pixel).

#include "FrameBench.h"

#include "fileio/CineonRasterFileIO.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SequenceFileName.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{

constexpr int WIDTH = 2048;
constexpr int HEIGHT = 1556;

const std::string& folder()
{
    return kvbench::scratchFolder("cineonbench");
}

std::unique_ptr<Raster> frame(int type)
{
    std::unique_ptr<Raster> r(createRaster("frame", type, 0, WIDTH - 1, 0, HEIGHT - 1, true));
    uint8_t* p = r->data();
    const uint64_t n = r->dataSize(false);
    for (uint64_t i = 0; i < n; ++i)
        p[i] = uint8_t(i * 2654435761u >> 13);
    return r;
}

// One file written once and read by every read benchmark.
const SequenceFileName& source()
{
    static const SequenceFileName file = [] {
        SequenceFileName f(folder() + "/source.cin");
        auto r = frame(Pix::RGB10_);
        CineonRasterFileIO cin;
        if (!cin.writeRaster(f, *r, 0, WIDTH - 1, 0, HEIGHT - 1, MetadataMap()))
            std::abort();
        return f;
    }();
    return file;
}

void BM_Write(benchmark::State& state)
{
    auto r = frame(Pix::RGB10_);
    CineonRasterFileIO cin;
    const SequenceFileName f(folder() + "/write.cin");
    for (auto _ : state)
        if (!cin.writeRaster(f, *r, 0, WIDTH - 1, 0, HEIGHT - 1, MetadataMap()))
            state.SkipWithError("write failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * WIDTH * HEIGHT * 4);
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Read(benchmark::State& state)
{
    const int type = int(state.range(0));
    const SequenceFileName& f = source();
    auto r = frame(type);
    CineonRasterFileIO cin;
    for (auto _ : state)
        if (!cin.readRaster(f, *r, 0, WIDTH - 1, 0, HEIGHT - 1, 0, 0))
            state.SkipWithError("read failed");
    state.SetLabel(Pix::typeName(type));
    state.SetBytesProcessed(int64_t(state.iterations()) * WIDTH * HEIGHT * 4);
}
BENCHMARK(BM_Read)->Arg(Pix::RGB10_)->Arg(Pix::RGB16_)->Arg(Pix::RGBA8_)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadRegion(benchmark::State& state)
{
    const SequenceFileName& f = source();
    std::unique_ptr<Raster> r(createRaster("region", Pix::RGB10_, 0, 511, 0, 511, true));
    CineonRasterFileIO cin;
    for (auto _ : state)
        if (!cin.readRaster(f, *r, 0, 511, 0, 511, 700, 500))
            state.SkipWithError("read failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * 512 * 512 * 4);
}
BENCHMARK(BM_ReadRegion)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
