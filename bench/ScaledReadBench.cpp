// Scaled reads of large pictures into a 256 x 256 thumbnail: a compressed
// TIFF (through the base form, band by band) and a JPEG (decoded once, row
// by row), both 12000 x 9000 RGB. The counter "peak MB" is how far the
// process's peak resident memory rose during the runs: the raster, a band
// and a block of gathered rows, never the whole picture (412 MB as RGBA8).
// The peak is the process's, so each benchmark shows its own figure when run
// alone (--benchmark_filter=Tiff, then =Jpeg).
//
//   build/bench/ScaledReadBench [--benchmark_filter=...]
//
// The inputs are written in a child process, so that the memory their
// writing takes never counts in the parent's peak.

#include "FrameBench.h"

#include "fileio/JPEGRasterFileIO.h"
#include "fileio/TIFFRasterFileIO.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SequenceFileName.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace
{

constexpr int WIDTH = 12000;
constexpr int HEIGHT = 9000;

double peakMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The picture written by format to name in the scratch folder, once.
std::string input(RasterFileIO& format, const std::string& name)
{
    const std::string path = kvbench::scratchFolder("scaledreadbench") + "/" + name;
    if (::access(path.c_str(), F_OK) == 0)
        return path;
    const pid_t child = ::fork();
    if (child == 0) {
        std::unique_ptr<Raster> r(createRaster("picture", Pix::RGB8_, 0, WIDTH - 1, 0, HEIGHT - 1, true));
        for (int y = 0; y < HEIGHT; ++y) {
            uint8_t* p = r->pixelAddress(0, y);
            for (int x = 0; x < WIDTH; ++x, p += 4) {
                p[0] = uint8_t(x / 47);
                p[1] = uint8_t(y / 35);
                p[2] = uint8_t((x ^ y) >> 6);
            }
        }
        ::_exit(format.writeRaster(SequenceFileName(path), *r, 0, WIDTH - 1, 0, HEIGHT - 1, MetadataMap()) ? 0
                                                                                                             : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return path;
}

void scaledRead(benchmark::State& state, RasterFileIO& format, const std::string& name)
{
    const std::string path = input(format, name);
    std::unique_ptr<Raster> thumbnail(createRaster("thumbnail", Pix::RGBA8_, 0, 255, 0, 255, true));
    const double before = peakMB();
    for (auto _ : state) {
        if (!format.readScaledRaster(SequenceFileName(path), *thumbnail, true))
            state.SkipWithError("read failed");
    }
    state.counters["peak MB"] = peakMB() - before;
}

void TiffScaledRead(benchmark::State& state)
{
    TIFFRasterFileIO tif;
    scaledRead(state, tif, "large.tif");
}

void JpegScaledRead(benchmark::State& state)
{
    JPEGRasterFileIO jpeg;
    scaledRead(state, jpeg, "large.jpg");
}

} // namespace

BENCHMARK(TiffScaledRead)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegScaledRead)->Unit(benchmark::kMillisecond);
